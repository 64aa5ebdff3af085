#include "lab/fileWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

fileWatch::fileWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

fileWatch::~fileWatch() {
    if (fd_ >= 0) close(fd_);  // takes every watch with it
}

bool fileWatch::watch(int key, const std::string& path) {
    // The same file again keeps its watch, and with it a save not reported yet.
    for (const entry& e : entries_)
        if (e.key == key && e.path == path) return true;
    forget(key);
    if (fd_ < 0) return false;
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return false;
    // The same folder twice gives the same descriptor: one watch serves every file in it.
    const int wd = inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR);
    if (wd < 0) return false;
    entries_.push_back({key, wd, path, name, -1.0});
    return true;
}

void fileWatch::forget(int key) {
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const entry& e) { return e.key == key; });
    if (it == entries_.end()) return;
    const int wd = it->folder;
    entries_.erase(it);
    const bool stillUsed =
        std::any_of(entries_.begin(), entries_.end(), [&](const entry& e) { return e.folder == wd; });
    if (!stillUsed) inotify_rm_watch(fd_, wd);
}

void fileWatch::readEvents(double nowSeconds) {
    // Aligned as the events in it are; a name is at most NAME_MAX + 1 bytes past its header.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + 256)];
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // EAGAIN: nothing more now
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                // Events were lost: any file may have been saved, so each counts as saved now.
                for (entry& e : entries_) e.savedAt = nowSeconds;
                continue;
            }
            if ((event->mask & IN_IGNORED) != 0) {
                // The folder went away (or was unmounted): its files can no longer be saved there.
                entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                              [&](const entry& e) { return e.folder == event->wd; }),
                               entries_.end());
                continue;
            }
            if (event->len == 0) continue;
            for (entry& e : entries_)
                if (e.folder == event->wd && std::strcmp(e.name.c_str(), event->name) == 0)
                    e.savedAt = nowSeconds;
        }
    }
}

std::vector<int> fileWatch::changed(double nowSeconds, double quietSeconds) {
    std::vector<int> keys;
    if (fd_ < 0) return keys;
    readEvents(nowSeconds);
    for (entry& e : entries_)
        if (e.savedAt >= 0.0 && nowSeconds - e.savedAt >= quietSeconds) {
            keys.push_back(e.key);
            e.savedAt = -1.0;
        }
    return keys;
}
