#pragma once
// The OBJ reader: text to mesh records. objFile::load opens the file (objFileHandle), reads it with
// readObjFile (or, for a big file, with the threaded reader of mesh/objReaderFast.h, which gives
// the same records and refusals) and then computes the face planes; other programs (the asset
// tool) give readObj text of their own and get the same records, or the same refusal with its line.
//
// The text is a sequence of words (runs of characters other than blank, tab, newline, carriage
// return, vertical tab and form feed; a zero byte is a word byte like any other), examined one at
// a time. Only the whole words "v", "vn", "vt" and "f" start records, wherever they stand (a "v"
// inside a comment starts a vertex); every other word, however long, is skipped on its own. A
// UTF-8 byte-order mark at the very start is not part of the text.
//   v x y z         next vertex (three decimal numbers; more numbers are skipped as words)
//   vn x y z        next normal, not normalised
//   vt u v          next texture coordinate
//   f a/b/c d/e/f g/h/i   next triangle: the rest of the line, 1-based vertex/texcoord/normal
//                   numbers (a leading + is allowed); anything after the third corner is ignored
//                   up to the line end, however long the line.
// A first pass counts the keyword words; the arrays are then allocated once at those exact sizes
// and a second pass fills them in file order. A keyword after the third corner of a face line is
// counted but read as part of that line: the records after it take its place, and its array ends
// with one record at its initial values for it (vertices and normals (0, 0, 0, 1), texture
// coordinates (0, 0)); an "f" there would be a face with no corners, so the text is refused. A text whose
// rest is all zero bytes (a file with nothing written past some point) is refused at the first of them, after
// the faults of what comes before.

#include <cstddef>
#include <cstdint>
#include <string>

#include "mesh/objFile.h"

struct objReadError {
    std::uint32_t line = 0;  // 1-based line of the offending word or record
    std::string message;     // what is wrong, one line, without the path
};

// Reads `size` bytes of OBJ text into `mesh`, releasing whatever it held first. Accepted: every
// record as read, world data equal to model data, every index inside its array; the face planes
// are left at zero (objFile::load computes them). Refused (a number that cannot be read, a face
// that is not three v/t/n corners, a number past its array, no face at all, a rest of zero bytes,
// no memory for the arrays, ...): false with `error` filled and `mesh` left empty.
bool readObj(const char* text, std::size_t size, objFile& mesh, objReadError& error);

// A mesh file open for reading: a regular file (a directory holds no text, and a device or a pipe
// may never end), opened without waiting for a writer, and its size then. Closed with the object.
class objFileHandle {
public:
    explicit objFileHandle(const char* path);
    ~objFileHandle();
    objFileHandle(const objFileHandle&) = delete;
    objFileHandle& operator=(const objFileHandle&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    std::size_t size() const { return size_; }  // as it was opened

    // The first `count` bytes of the file into `bytes`; false when the file ends sooner now.
    bool readInto(char* bytes, std::size_t count) const;
    // True when the file's size is no longer the size it was opened with.
    bool sizeChanged() const;

private:
    int fd_ = -1;
    std::size_t size_ = 0;
};

// The whole file read into memory, then readObj. Refused besides: no memory for the text, and a
// file whose size changed while it was read ("the file changed while it was read").
bool readObjFile(const objFileHandle& file, objFile& mesh, objReadError& error);
