#pragma once
// objFileText: the bytes of a big mesh file for the threaded reader (mesh/objReaderFast.h),
// mapped read-only instead of copied, so a load costs no buffer of the file's size and only the
// pages read. A file the system will not map (some file systems cannot) is read into memory
// instead. A hole that runs to the end of the file (nothing written past some point) is mapped
// only as far as its first page: that page's zeros are all a reader needs to refuse the rest, and
// a terabyte with nothing written costs no more than one page.
//
// A mapped file can change under its reader. Bytes appended after the file was opened are not
// seen (the text is the size it had then). A file cut short would make every read past its new end
// a bus error: while an objFileText exists, such a fault is caught, on whichever of the reader's
// threads it happens, what is gone reads as zero bytes from there on, and changed() says so.
// Objects are made and destroyed on one thread at a time (the catch keeps a list of the mappings
// without a lock); any other bus error is handled as it was before.

#include <cstddef>
#include <memory>

#include "mesh/objReader.h"

class objFileText {
public:
    objFileText() = default;
    ~objFileText();
    objFileText(const objFileText&) = delete;
    objFileText& operator=(const objFileText&) = delete;

    // Maps `file` (which must stay open while this object exists), or reads it when it cannot be
    // mapped; false when there is no memory to read it into.
    bool open(const objFileHandle& file);

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

    // True when the file is no longer what was opened: it was cut short under the reader, or its
    // size differs now. (A new modification time alone changes nothing that was read.)
    bool changed() const;

    struct guard;  // the bus-error catch of one mapping (objFileText.cpp)

private:
    void close();

    const objFileHandle* file_ = nullptr;
    const char* data_ = "";
    std::size_t size_ = 0;
    std::size_t mappedBytes_ = 0;
    std::unique_ptr<char[]> read_;  // the bytes, when they were read instead of mapped
    bool cutShort_ = false;         // the read ended before the size the file was opened with
    guard* guard_ = nullptr;
};
