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
// and a later pass fills them in file order. A keyword after the third corner of a face line is
// counted but read as part of that line: its record keeps its initial values (vertices and
// normals (0, 0, 0, 1), texture coordinates (0, 0)), and a face counted that way has no corners,
// so the text is refused.
//
// Memory and time: arrays of up to 4 MB are filled as the text is read, checked as they go (a
// refusal half-way frees them). A bigger text, and one the counts already condemn (no face, a
// zero byte, more records than an index can name), is first read through without storing
// anything: refusing a text then takes no memory beyond the text, and the refusal names its first
// fault. The check and the store cut the text into stretches of about a megabyte at line starts;
// texts of 8 MB and more have them read side by side, on one thread for every 4 MB, as many as
// this process may run at once, at most 8. Each stretch writes only the records the check found
// in it. The records, and any refusal, are the same however the text is cut.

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

// readObj with the check pass always first and the text cut into `parts` stretches (at least 1),
// each on a thread of its own up to 8: the same records or the same refusal, whatever `parts` is.
// What readObj does for a big text; for the tests and benchmarks that compare the two.
bool readObjInParts(const char* text, std::size_t size, unsigned parts, objFile& mesh, objReadError& error);
