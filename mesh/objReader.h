#pragma once
// The OBJ reader behind objFile::load, over text already in memory, so that other programs (the
// asset tool) can read a mesh and get the same result, or the same refusal, with its line number.
//
// The text is a sequence of words (runs of characters other than blank, tab, newline, carriage
// return, vertical tab and form feed), examined one at a time. Only the whole words "v", "vn",
// "vt" and "f" start records, wherever they stand (a "v" inside a comment starts a vertex); every
// other word is skipped on its own.
//   v x y z         next vertex (three decimal numbers; more numbers are skipped as words)
//   vn x y z        next normal, not normalised
//   vt u v          next texture coordinate
//   f a/b/c d/e/f g/h/i   next triangle: the rest of the line, 1-based vertex/texcoord/normal
//                   numbers; anything after the third corner is ignored up to the line end.
// A first pass counts the keyword words and allocates every array once at that exact size; the
// second fills them in file order. A keyword after the third corner of a face line is counted but
// read as part of that line: its record keeps its initial values (vertices and normals (0, 0, 0, 1),
// texture coordinates (0, 0)), and a face counted that way has no corners, so the text is refused.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "mesh/objFile.h"

struct objReadError {
    std::uint32_t line = 0;  // 1-based line of the offending word or record
    std::string message;     // what is wrong, one line, without the path
};

// Reads `size` bytes of OBJ text into `mesh`, which must be empty (freshly constructed), then
// computes its face planes. On a text outside the accepted format (a number that cannot be read, a
// face that is not three v/t/n corners of positive numbers, a number past its array, no face at
// all, ...) returns false with `error` filled and `mesh` left empty: counts 0, arrays null.
// Arrays that cannot be allocated end the process through checkPointer.
bool readObj(const char* text, std::size_t size, objFile& mesh, objReadError& error);

// The whole of a regular file in memory, read as objFile::load reads it. False when it cannot be
// opened or read; a directory, a device or a pipe is not a mesh file. A buffer that cannot be
// allocated ends the process through checkPointer.
struct objFileText {
    struct release {
        void operator()(char* bytes) const noexcept { freeRecords(bytes); }
    };
    std::unique_ptr<char, release> bytes;
    std::size_t size = 0;
};
bool readObjFileText(const char* path, objFileText& text);
