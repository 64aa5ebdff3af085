#pragma once
// fileWatch: tells when a file was saved again, through inotify on the folder that holds it. The
// folder is watched rather than the file, because an editor or an exporter that writes a new copy
// and renames it over the old one leaves a watch on the old file's inode with nothing to say. A
// save is a file of that name written and closed (IN_CLOSE_WRITE) or renamed into place
// (IN_MOVED_TO); it is reported once the folder has been quiet about that name for a moment, so a
// program that writes in several steps is read once, after its last.
// Nothing blocks: the descriptor is non-blocking and read whenever `changed` is asked.

#include <string>
#include <vector>

class fileWatch {
public:
    fileWatch();  // without inotify (no descriptors left) every watch fails and nothing is reported
    ~fileWatch();
    fileWatch(const fileWatch&) = delete;
    fileWatch& operator=(const fileWatch&) = delete;

    // Watches `path` under `key`, in place of what the key watched before (the same path stays as
    // it is); false when its folder cannot be watched (then the key watches nothing).
    bool watch(int key, const std::string& path);
    void forget(int key);

    // The keys whose file was saved and has then been quiet for `quietSeconds` by `nowSeconds`
    // (any clock that only goes forward), each once per such save.
    std::vector<int> changed(double nowSeconds, double quietSeconds);

private:
    struct entry {
        int key;
        int folder;        // the watch descriptor of the folder
        std::string path;  // as given
        std::string name;  // the file's name in it
        double savedAt;    // < 0: no save waiting to be reported
    };
    void readEvents(double nowSeconds);

    int fd_ = -1;
    std::vector<entry> entries_;
};
