#pragma once
// The user's own models and pictures, read through the asset tool's library in memory (no file is
// written), with the tool's messages. Every model path of the lab goes through loadModel, so a new
// importer is one edit here.

#include <cstddef>
#include <cstdint>
#include <string>

#include "mesh/objFile.h"
#include "tools/import.h"

// Where a model goes. A caster is placed as the tool's convert --center --scale-to 2 places it
// (its box's middle at the origin, which it tumbles about, its largest side 2, which its orbit
// has room for), or kept where the file puts it. A floor is converted as convert --floor does: an
// open surface turned to face up, its flattest upward triangle first, where the floor takes its
// plane from.
enum class modelPlacement { fitCaster, keepCaster, floor };

// Reads any model the tool's convert reads, once, into each of the `count` meshes (which must be
// empty) in program form. The tool's changes and warnings go to standard output as it prints them
// ("FILE: changed: ..."), after a line that says how a caster is placed; false with the tool's
// one-line message in `error` when the model cannot be used, and then every mesh is left empty.
bool loadModel(const std::string& path, modelPlacement placement, const importSettings& import,
               objFile* const* meshes, std::size_t count, std::string& error);

// Reads any picture the tool's convert-image reads into the existing texture `textureName`
// (resampled as the tool would); needs a current GL context. False with a one-line `error`.
bool loadPicture(const std::string& path, std::uint32_t textureName, std::string& error);
