#include "lab/modelOpen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "app/scene.h"
#include "lab/labFrame.h"
#include "lab/modelLoad.h"
#include "light/cLight.h"

namespace {

// How long a saved file must stay quiet before it is read: an exporter that writes in several
// steps, or an editor that saves a copy and renames it, is read once, after its last step.
constexpr double kQuietSeconds = 0.2;
constexpr std::size_t kRecentCount = 8;

struct slotMeshes {
    const char* name;
    const char* stays;  // the verb for what stays when a file is refused
    objFile* meshes[2];
    std::size_t count;
};

const slotMeshes& meshesOf(modelSlot slot) {
    static const slotMeshes slots[kModelSlotCount] = {
        {"cubes", "stay", {&cube1, &cube2}, 2},
        {"pyramids", "stay", {&pyramid1, &pyramid2}, 2},
        {"floor", "stays", {&floorPlane, nullptr}, 1},
    };
    return slots[static_cast<int>(slot)];
}

double secondsNow() {
    // Not the frame timer: under --fixed-clock every reading of it moves the motion on.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A new caster mesh where its caster stands now, also while paused: update with no time passing
// takes the tumble one step further (its steps are per call), so that step is taken back before
// and the motion put back exactly after. The update also makes the caster's working arrays for the
// new mesh now: left for the freed one, they could pass for a later mesh given the same addresses.
void placeWhereItStands(cDynamicObject& caster) {
    const double clock = caster.clock, orbitAngle = caster.orbitAngle;
    const cDouble3 spin = caster.spin;
    const cFloat3 spinStep = caster.spinStep;
    caster.spin.x -= spinStep.x;
    caster.spin.y -= spinStep.y;
    caster.spin.z -= spinStep.z;
    caster.update(0.0f);
    caster.clock = clock, caster.orbitAngle = orbitAngle;
    caster.spin = spin;
    caster.spinStep = spinStep;
}

// The meshes read in place of a slot's; the old ones go out with `fresh`. Live (between frames),
// what the frame keeps from them is made again now: the casters' places and working data, the
// volumes' far ends on the floor, and the lab's per-mesh data.
void install(modelSlot slot, objFile* fresh, bool live) {
    const slotMeshes& s = meshesOf(slot);
    for (std::size_t i = 0; i < s.count; ++i) swapRecords(*s.meshes[i], fresh[i]);
    // The floor's plane is that of its first face, as its own load takes it; then it is lit once.
    if (slot == modelSlot::floor) {
        floorPlane.takePlaneFromFirstFace();
        floorPlane.bakeLighting(sceneLight);
    }
    if (!live) return;  // the first frame's motion does the rest
    if (slot != modelSlot::floor)
        for (std::size_t i = 0; i < s.count; ++i)
            placeWhereItStands(*static_cast<cDynamicObject*>(s.meshes[i]));
    for (cDynamicObject* caster : {&cube1, &cube2, &pyramid1, &pyramid2})
        floorPlane.projectFromLight(*caster, sceneLight);
    refreshLabCasters();
}

}  // namespace

const char* modelSlotName(modelSlot slot) { return meshesOf(slot).name; }

// A model being read on the worker thread, into meshes nothing else touches until it is done.
struct modelOpener::job {
    request asked;
    objFile fresh[2];
    bool loaded = false;
    std::string error;
    std::atomic<bool> done{false};
    std::atomic<bool> stop{false};  // the lab is quitting: the import child is killed
};

modelOpener::modelOpener() = default;
modelOpener::~modelOpener() { shutdown(); }

modelOpener& labModels() {
    static modelOpener opener;
    return opener;
}

std::string modelOpener::whatStays(modelSlot slot) const {
    const slotMeshes& s = meshesOf(slot);
    const std::string& from = source_[static_cast<int>(slot)];
    if (from.empty()) return std::string("the shipped ") + s.name + " " + s.stays;
    return std::string("the ") + s.name + " last read from " + from + " " + s.stays;
}

modelPlacement modelOpener::placementOf(modelSlot slot) const {
    if (slot == modelSlot::floor) return modelPlacement::floor;
    return settings_.keepPlacement ? modelPlacement::keepCaster : modelPlacement::fitCaster;
}

void modelOpener::remember(const std::string& path) {
    recent_.erase(std::remove(recent_.begin(), recent_.end(), path), recent_.end());
    recent_.insert(recent_.begin(), path);
    if (recent_.size() > kRecentCount) recent_.resize(kRecentCount);
}

bool modelOpener::loadAtStart(modelSlot slot, const std::string& path) {
    const slotMeshes& s = meshesOf(slot);
    objFile fresh[2];
    objFile* const targets[2] = {&fresh[0], &fresh[1]};
    std::string error;
    if (!loadModel(path, placementOf(slot), settings_.import, targets, s.count, error)) {
        std::fprintf(stderr, "lumivane-lab: %s; %s\n", error.c_str(), whatStays(slot).c_str());
        return false;
    }
    install(slot, fresh, false);
    source_[static_cast<int>(slot)] = path;
    remember(path);
    if (settings_.watchFiles) watch_.watch(static_cast<int>(slot), path);
    return true;
}

void modelOpener::open(modelSlot slot, const std::string& path) {
    // The newest ask for a slot is the one that counts.
    queue_.erase(
        std::remove_if(queue_.begin(), queue_.end(), [&](const request& r) { return r.slot == slot; }),
        queue_.end());
    queue_.push_back({slot, path, false});
}

void modelOpener::start(const request& r) {
    job_ = std::make_unique<job>();
    job_->asked = r;
    job* const j = job_.get();
    const std::size_t count = meshesOf(r.slot).count;
    const modelPlacement placement = placementOf(r.slot);
    importSettings import = settings_.import;
    import.stop = &j->stop;
    try {
        worker_ = std::thread([j, count, placement, import] {
            objFile* const targets[2] = {&j->fresh[0], &j->fresh[1]};
            j->loaded = loadModel(j->asked.path, placement, import, targets, count, j->error);
            j->done.store(true, std::memory_order_release);
        });
    } catch (const std::system_error& e) {
        j->error = j->asked.path + ": cannot be read now (no thread to read it on: " + e.what() + ")";
        j->done.store(true, std::memory_order_release);
    }
    reading_ = r.path;
}

bool modelOpener::finish() {
    if (worker_.joinable()) worker_.join();
    const request& r = job_->asked;
    const int slot = static_cast<int>(r.slot);
    if (job_->loaded) {
        install(r.slot, job_->fresh, true);
        source_[slot] = r.path;
        remember(r.path);
        if (settings_.watchFiles) watch_.watch(slot, r.path);
        char counted[64];
        std::snprintf(counted, sizeof counted, ", %u triangles", meshesOf(r.slot).meshes[0]->faceCount);
        lastLine_ =
            r.path + (r.reload ? ": reloaded as the " : ": opened as the ") + modelSlotName(r.slot) + counted;
        lastRefused_ = false;
        std::printf("%s\n", lastLine_.c_str());
        std::fflush(stdout);
    } else {
        lastLine_ = job_->error + "; " + whatStays(r.slot);
        lastRefused_ = true;
        std::fprintf(stderr, "lumivane-lab: %s\n", lastLine_.c_str());
    }
    const bool loaded = job_->loaded;
    job_.reset();  // the meshes swapped out go with it
    reading_.clear();
    return loaded;
}

modelOpener::news modelOpener::poll() {
    news result = news::none;
    for (const int key : watch_.changed(secondsNow(), kQuietSeconds)) {
        const modelSlot slot = static_cast<modelSlot>(key);
        // An ask already waiting for the slot reads a file anew anyway.
        const bool waiting =
            std::any_of(queue_.begin(), queue_.end(), [&](const request& r) { return r.slot == slot; });
        if (!waiting) queue_.push_back({slot, std::string(), true});
    }
    if (job_ && job_->done.load(std::memory_order_acquire)) {
        result = finish() ? news::scene : news::panel;
    }
    if (!job_ && !queue_.empty()) {
        request next = queue_.front();
        queue_.pop_front();
        // The file in place when it is read: a model opened meanwhile is the one saved again.
        if (next.reload) next.path = source_[static_cast<int>(next.slot)];
        start(next);
        if (result == news::none) result = news::panel;
    }
    return result;
}

void modelOpener::shutdown() {
    queue_.clear();
    if (job_) job_->stop.store(true, std::memory_order_relaxed);
    if (worker_.joinable()) worker_.join();
    job_.reset();
    reading_.clear();
}
