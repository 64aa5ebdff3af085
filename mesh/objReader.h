#pragma once
// The OBJ reader: text in memory to mesh records, one way. objFile::load gives it a mapped file
// and then computes the face planes; other programs (the asset tool) give it text of their own and
// get the same records, or the same refusal with its line number.
//
// The text is a sequence of words (runs of characters other than blank, tab, newline, carriage
// return, vertical tab and form feed), examined one at a time. Only the whole words "v", "vn",
// "vt" and "f" start records, wherever they stand (a "v" inside a comment starts a vertex); every
// other word, however long, is skipped on its own. A UTF-8 byte-order mark at the very start is
// not part of the text.
//   v x y z         next vertex (three decimal numbers; more numbers are skipped as words)
//   vn x y z        next normal, not normalised
//   vt u v          next texture coordinate
//   f a/b/c d/e/f g/h/i   next triangle: the rest of the line, 1-based vertex/texcoord/normal
//                   numbers (a leading + is allowed); anything after the third corner is ignored
//                   up to the line end, however long the line.
// A first pass counts the keyword words; the arrays are then allocated once at those exact sizes
// and the second pass fills them in file order, each record written as it is reached. A keyword
// after the third corner of a face line is counted but read as part of that line: its record keeps
// its initial values (vertices and normals (0, 0, 0, 1), texture coordinates (0, 0)), and a face
// counted that way has no corners, so the text is refused.
//
// Memory: a text the counts already condemn (no face, a zero byte, more records than an index can
// name) or whose arrays cannot be had is read through without storing anything, so that its
// refusal still names its first fault; a refused text never keeps its arrays.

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
// that is not three v/t/n corners, a number past its array, no face at all, a zero byte, arrays
// there is no memory for, ...): false with `error` filled and `mesh` left empty.
bool readObj(const char* text, std::size_t size, objFile& mesh, objReadError& error);
