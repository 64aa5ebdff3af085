#pragma once
// The lab's command line, GNU style: long options, "--name value" or "--name=value".

#include <cstddef>

#include "lab/core/shadowMethods.h"
#include "lab/labModes.h"
#include "lab/passTimer.h"
#include <string>
#include <vector>

struct labTexture {
    std::string slot;  // "ceiling" (floor and cubes), "cube" (pyramids) or "env" (never drawn)
    std::string path;
};

struct labOptions {
    std::string cubePath, pyramidPath, floorPath;  // empty: the shipped data/ file
    bool keepPlacement = false;                    // a cube or pyramid model keeps its own place and size
    std::vector<labTexture> textures;
    std::size_t method = 0;                        // index into labMethods
    std::size_t view = 0;                          // index into kLabViews
    std::size_t path = 0;                          // index into kLabPaths
    std::size_t splitWith = defaultSplitMethod();  // the split view's right half: index into labMethods
    bool clamping = false;   // GL_INCR / GL_DECR instead of the stencil operations the demo chose
    bool eyeInside = false;  // the eye inside cube1's shadow volume from the first frame
    bool truth = false;      // with frames: ray-cast the last frame, paint and print the disagreement
    bool paused = false;
    bool hidePanel = false;
    int width = 800, height = 600;
    int frames = 0;          // > 0: draw that many frames, then exit
    std::string screenshot;  // with frames: the last frame as PNG
    passTimingMode passTiming = passTimingMode::queries;
    double fixedClockSeconds = 0;  // > 0: every clock reading advances by this much
    familySettings families;       // the shadow map's, the square light's and the soft methods' settings
    bool compare = false;          // with frames: every method side by side, a table, then exit
    std::string compareCsv;        // with compare: the table as CSV too
    std::string comparePictures;   // with compare: each method's picture and error picture go here
    // How a model is read (its import child): the time limit, outside files, the library's output.
    double importTimeoutSeconds = 60.0;
    bool allowOutsideFiles = false;
    bool verbose = false;
};

enum class parseResult { run, help, bad };

// Parses argv into `options`. On bad input `error` holds one line naming the option and why.
parseResult parseLabOptions(int argc, char** argv, labOptions& options, std::string& error);

// The --help text.
std::string labUsage();
