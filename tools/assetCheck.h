#pragma once
// `check`: will the program read each of its six data files, and will the shadows be right.
//
// Meshes go through the program's own reader (readObj), so a refusal here is the refusal the
// program would print, with its line. Casters (the cube and the pyramid) must be closed, every
// edge used exactly twice, once in each direction, and wound outward (positive signed volume).
// The floor's first triangle must face up, and its plane, where every shadow volume ends, must lie
// below the casters' whole orbits and below the light. Textures get the result code the
// program's loader would return.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class findingLevel { ok, warning, error };

struct finding {
    findingLevel level;
    std::string file;        // as given: DIR/name
    std::uint32_t line = 0;  // 0 when the finding is about the whole file
    std::string text;
};

// "data/scene_cube.obj:14: error: ..." or "data/cube.tga: ok: ...".
std::string formatFinding(const finding& f);

// How far a caster reaches from its own origin (it tumbles, so in every direction); -1 when it
// did not load.
struct casterReach {
    float radius = -1.0f;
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
};

// All six files of `dir`, casters before the floor.
checkSummary checkAssets(const std::string& dir);
