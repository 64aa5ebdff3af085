#pragma once
// The user's models in the scene's three places (both cubes, both pyramids, the floor): given on
// the command line, opened from the panel while the lab runs, and read again when a loaded model's
// file is saved anew. Every one goes through loadModel as --cube, --pyramid and --floor do: the
// same checks, messages and placement. At run time the reading happens on a worker thread (the
// model library already runs in a child process; the convert after it can take seconds for a big
// model), into meshes of its own; the GL thread puts them in place between frames, so no frame sees
// half a model and a refused one changes nothing. One model is read at a time; what is asked
// meanwhile waits its turn.

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lab/fileWatch.h"
#include "lab/modelLoad.h"
#include "tools/import.h"

enum class modelSlot { cubes, pyramids, floor };
constexpr int kModelSlotCount = 3;

const char* modelSlotName(modelSlot slot);  // "cubes", "pyramids", "floor": what the lines call it

struct modelOpenSettings {
    bool keepPlacement = false;  // a cube or pyramid model keeps its own place and size
    importSettings import;
    bool watchFiles = false;  // read a loaded model again when its file is saved
};

class modelOpener {
public:
    modelOpener();
    ~modelOpener();  // as shutdown()
    modelOpener(const modelOpener&) = delete;
    modelOpener& operator=(const modelOpener&) = delete;

    void configure(const modelOpenSettings& settings) { settings_ = settings; }

    // Before the first frame, on this thread: the model in place of the shipped one. False when it
    // is refused, after its line on standard error ("...; the shipped cubes stay").
    bool loadAtStart(modelSlot slot, const std::string& path);

    // Asks for `path` in `slot`; it is read when the models asked before it are done.
    void open(modelSlot slot, const std::string& path);

    // On the GL thread between frames: saved files asked for again, a finished model put in place
    // (or its refusal told) and the next one started. Says what has changed for the picture.
    enum class news { none, panel, scene };
    news poll();

    // Stops the model being read, if any (its import child is killed), and waits for its thread;
    // nothing asked after is read.
    void shutdown();

    // For the panel.
    const std::string& reading() const { return reading_; }  // the file being read, or ""
    const std::string& lastLine() const { return lastLine_; }
    bool lastRefused() const { return lastRefused_; }
    const std::vector<std::string>& recent() const { return recent_; }  // this run's, latest first

private:
    struct request {
        modelSlot slot;
        std::string path;
        bool reload;  // the file of the model in place, saved again
    };
    struct job;

    void start(const request& r);
    bool finish();  // true when the model was put in place
    modelPlacement placementOf(modelSlot slot) const;
    std::string whatStays(modelSlot slot) const;
    void remember(const std::string& path);

    modelOpenSettings settings_;
    std::string source_[kModelSlotCount];  // the file each slot's model came from; "" while shipped
    fileWatch watch_;
    std::deque<request> queue_;
    std::unique_ptr<job> job_;
    std::thread worker_;
    std::string reading_, lastLine_;
    bool lastRefused_ = false;
    std::vector<std::string> recent_;
};

// The lab's one opener, shared by its start, its panel and its event loop.
modelOpener& labModels();
