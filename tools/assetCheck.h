#pragma once
// `check`: will the program read its data files, and will the shadows be right.
//
// Meshes go through the program's own reader (readObj), so a refusal here is the refusal the
// program would print, with its line. Casters (the cube and the pyramid) must be closed, every
// edge used exactly twice, once in each direction, and wound outward (positive signed volume).
// The floor's first triangle must face up, and its plane, where every shadow volume ends, must lie
// below the casters' whole orbits and below the light. Textures get the result code the
// program's loader would return. Every problem names the command that mends it.
//
// What "its shadows will be right" assumes of the program as built: the GL offers wrapping
// stencil operations (version 1.4, or GL_EXT_stencil_wrap; Mesa does), so no count of walls in
// front of a surface, however large, saturates the stencil. With only GL 1.1's clamping ones, a
// view ray that crosses more than 127 walls (a closed caster of many thousand triangles) marks
// too much shadow.
// One check per file: checkCaster.cpp, checkFloor.cpp, checkTexture.cpp; this header's
// checkAssets and checkPath in assetCheck.cpp.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/report.h"

// How far a caster reaches from its own origin (it tumbles, so in every direction), -1 when it did
// not load, and its triangles (what it costs per frame).
struct casterReach {
    float radius = -1.0f;
    std::uint32_t triangles = 0;
};

enum class meshRole { cube, pyramid };

void checkMeshText(const std::string& file, const char* text, std::size_t size, meshRole role,
                   std::vector<finding>& findings, casterReach* reach = nullptr);

// The floor against the orbits: call with the reaches of the two casters (-1: use their centres).
void checkFloorText(const std::string& file, const char* text, std::size_t size, casterReach cube,
                    casterReach pyramid, std::vector<finding>& findings);

void checkTextureFile(const std::string& file, std::vector<finding>& findings);

struct checkSummary {
    std::vector<finding> findings;
    std::size_t errors = 0, warnings = 0;
    std::string verdict;  // the last line's conclusion
};

// All six files of `dir`, casters before the floor.
checkSummary checkAssets(const std::string& dir);

// A data folder, or one file: a .tga as a texture, scene_floor.obj (or any name with "floor")
// as the floor, any other mesh as a caster in the pyramid's place. False with a one-line `error`
// when the target is neither a folder nor a file.
bool checkPath(const std::string& target, checkSummary& summary, std::string& error);
