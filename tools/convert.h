#pragma once
// convert: a model file in any format the model library reads into the OBJ text the program
// reads, closed and wound outward unless the user allows it open. The stages, one file each:
// import → mend → wrap (when asked, or when still open) → simplify (with a budget) → place → write.
// An OBJ file the model library refuses without a word of where is looked through by our own
// pre-read (tools/objPreRead.h), which names the line and the corner.
//
// convertModelFile is also the entry point other programs use (the lab loads any model through
// it): it touches no file but the model (and its materials), and gives back the text, the report
// lines, or a one-line error.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "tools/import.h"
#include "tools/place.h"
#include "tools/report.h"
#include "tools/writeObj.h"

struct convertOptions {
    placeOptions place;
    writeOptions write;
    bool allowOpen = false;  // write a mesh that is still open (its shadow leaks)
    bool wrap = false;       // always wrap in an envelope
    int wrapDetail = 0;      // the envelope's voxels across the model's longest side; 0: the default
    // Lines while a stage runs past a second (tools/stageProgress.h): "mending it, 1 s so far",
    // "wrapping: distance field 40 %"; called from a thread of the conversion's, one line at a
    // time. Empty to stay quiet.
    std::function<void(const std::string&)> progress;
    std::uint32_t maxTriangles = 0;  // > 0: simplify down to at most this many
    importSettings import;           // the import child's time limit, its output, outside files
};

struct convertResult {
    std::string objText;
    toolReport report;  // changes and warnings, about the input file
    writeCounts counts;
    std::size_t trianglesIn = 0;  // as imported, once triangulated
    bool closed = false;          // sound for the shadow volume: closed, 2-manifold, outward
    bool wrapped = false;
    // The model's own diffuse texture, when it has one.
    bool hasTexture = false;
    std::string textureSource;
};

bool convertModelFile(const std::string& path, const convertOptions& options, convertResult& result,
                      std::string& error);
bool convertModelMemory(const void* bytes, std::size_t size, const char* formatHint,
                        const convertOptions& options, convertResult& result, std::string& error);
// The stages after the import, on a model already imported (`path` names it in messages): what
// convertModelFile runs on the child's answer, for the benchmark that compares it with an import
// in this process.
bool convertImportedModel(const std::string& path, importedModel& model, const convertOptions& options,
                          convertResult& result, std::string& error);

// The model's diffuse texture as a TGA the program loads, at `tgaPath` (written to a temporary file
// beside it, then renamed into place; in textureOut.cpp). False with `error` when it has none or it cannot be
// read.
bool writeModelTexture(const std::string& modelPath, const std::string& tgaPath,
                       const importSettings& settings, std::string& report, std::string& error);
