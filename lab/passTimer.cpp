/*
 * Times the passes of a frame in one of two ways and keeps a rolling history in milliseconds. init
 * picks the way once; begin and end then bracket a pass, and endFrame, called after the last pass,
 * shifts one value per pass into the history. With queries, two sets of ids alternate: one is
 * filled while the other, from the frame before, is read. Otherwise the wall clock runs between
 * two glFinish calls.
 */
#include "lab/passTimer.h"

#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <chrono>
#include <cstring>

const char* const kLabPassNames[kPassCount] = {"base", "stencil", "lit", "specular", "marker+text"};

namespace {

PFNGLGENQUERIESPROC genQueries = nullptr;
PFNGLBEGINQUERYPROC beginQuery = nullptr;
PFNGLENDQUERYPROC endQuery = nullptr;
PFNGLGETQUERYOBJECTIVPROC getQueryObjectiv = nullptr;
PFNGLGETQUERYOBJECTUI64VPROC getQueryObjectui64v = nullptr;

// Matches whole words in the space-separated list: a hit inside a longer extension name fails the
// start or end test, and the search goes on one character later.
bool hasExtension(const char* name) {
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (all == nullptr) return false;
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(all, name); at != nullptr; at = std::strstr(at + 1, name)) {
        const bool starts = at == all || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

template <typename T>
T entry(const char* name) {
    return reinterpret_cast<T>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void labPassTimer::init(passTimingMode timing) {
    off_ = timing == passTimingMode::off;
    if (timing != passTimingMode::queries) return;
    // Either extension gives GL_TIME_ELAPSED; the query objects themselves are GL 1.5's.
    if (!hasExtension("GL_ARB_timer_query") && !hasExtension("GL_EXT_timer_query")) return;
    // glXGetProcAddress may return a non-null pointer for a function the GL lacks, so the
    // extension check has to come first.
    genQueries = entry<PFNGLGENQUERIESPROC>("glGenQueries");
    beginQuery = entry<PFNGLBEGINQUERYPROC>("glBeginQuery");
    endQuery = entry<PFNGLENDQUERYPROC>("glEndQuery");
    getQueryObjectiv = entry<PFNGLGETQUERYOBJECTIVPROC>("glGetQueryObjectiv");
    getQueryObjectui64v = entry<PFNGLGETQUERYOBJECTUI64VPROC>("glGetQueryObjectui64v");
    if (getQueryObjectui64v == nullptr)
        getQueryObjectui64v = entry<PFNGLGETQUERYOBJECTUI64VPROC>("glGetQueryObjectui64vEXT");
    // With an entry point missing, queries_ stays false and begin and end use glFinish instead.
    if (genQueries == nullptr || beginQuery == nullptr || endQuery == nullptr ||
        getQueryObjectiv == nullptr || getQueryObjectui64v == nullptr)
        return;
    genQueries(2 * kPassCount, &ids_[0][0]);
    queries_ = true;
}

void labPassTimer::begin(labPass pass) {
    if (off_) return;
    if (queries_) {
        // GL allows one active GL_TIME_ELAPSED query at a time, so passes must not nest or
        // overlap.
        beginQuery(GL_TIME_ELAPSED, ids_[current_][pass]);
        return;
    }
    // Drains work queued earlier, which would otherwise count towards this pass.
    glFinish();
    started_ = wallSeconds();
}

void labPassTimer::end(labPass pass) {
    if (off_) return;
    if (queries_) {
        endQuery(GL_TIME_ELAPSED);
        issued_[current_][pass] = true;
        return;
    }
    glFinish();
    finished_[pass] = static_cast<float>((wallSeconds() - started_) * 1000.0);
}

void labPassTimer::endFrame() {
    if (off_) return;
    float now[kPassCount] = {};
    if (queries_) {
        // The other set holds last frame's queries: by now they are usually done; one that is not
        // keeps its old value rather than make the frame wait.
        const int previous = 1 - current_;
        for (int pass = 0; pass < kPassCount; ++pass) {
            // A pass that was not issued, or is not ready, repeats its last value.
            now[pass] = latest(static_cast<labPass>(pass));
            if (!issued_[previous][pass]) continue;
            GLint available = 0;
            getQueryObjectiv(ids_[previous][pass], GL_QUERY_RESULT_AVAILABLE, &available);
            if (available == 0) continue;
            GLuint64 nanoseconds = 0;
            getQueryObjectui64v(ids_[previous][pass], GL_QUERY_RESULT, &nanoseconds);
            // Nanoseconds to milliseconds: 2500000 becomes 2.5.
            now[pass] = static_cast<float>(static_cast<double>(nanoseconds) / 1e6);
            issued_[previous][pass] = false;
        }
        // Swapped only after reading: the next frame reuses the set just read, while this frame's
        // waits for the next endFrame.
        current_ = previous;
    } else {
        std::memcpy(now, finished_, sizeof now);
    }
    for (int pass = 0; pass < kPassCount; ++pass) {
        // The ranges overlap, hence memmove: the oldest value drops out and the last slot is
        // freed.
        std::memmove(history_[pass], history_[pass] + 1, (kPassHistory - 1) * sizeof(float));
        history_[pass][kPassHistory - 1] = now[pass];
    }
}
