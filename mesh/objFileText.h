#pragma once
// objFileText: the bytes of a mesh file, mapped read-only for the reader instead of copied, so a
// load costs no buffer of the file's size and a file of any size costs only the pages read.
//
// A mapped file can change under its reader. Bytes appended after the file was opened are not
// seen (the text is the size it had then). A file cut short would make every read past its new end
// a bus error: while an objFileText exists, such a fault is caught, what is gone reads as zero
// bytes from there on, and changed() says so. Loads run on one thread; the catch is for the
// pages of these mappings only, and any other bus error is handled as it was before.

#include <sys/types.h>

#include <cstddef>
#include <ctime>

class objFileText {
public:
    enum class opened { ok, cannotOpen, cannotMap };

    objFileText() = default;
    ~objFileText();
    objFileText(const objFileText&) = delete;
    objFileText& operator=(const objFileText&) = delete;

    // Opens `path` and maps it. cannotOpen: missing, unreadable, or not a regular file (a
    // directory, a device, a pipe); cannotMap: opened, but no room to map it (mapError says why).
    opened open(const char* path);

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    int mapError() const { return mapError_; }

    // True when the file is no longer what was opened: it was cut short under the reader, or its
    // size or modification time differs now.
    bool changed() const;

    struct guard;  // the bus-error catch of one mapping (objFileText.cpp)

private:
    void close();

    int fd_ = -1;
    const char* data_ = "";
    std::size_t size_ = 0;
    std::size_t mappedBytes_ = 0;
    off_t openedSize_ = 0;
    timespec openedTime_{};
    int mapError_ = 0;
    guard* guard_ = nullptr;
};
