#pragma once
// preReadObj: an OBJ text the model library refused in words that name no place ("OBJ: Invalid
// face index.", "OBJ: vertex index out of range"), looked through for the fault: it is named by
// its line and corner in the words of the program's own reader, so convert and the lab say of a
// line what check and the demo say of it.
//
// The text is taken as the library takes it. A record ends at a line end ('\n', '\r', a zero byte
// or a form feed), unless a backslash stands just before it: the record then goes on after the
// next '\n'. Its first character decides what it is: 'v' followed by a blank or a tab is a vertex;
// 'f', 'l' and 'p' start a face, a line and a point, whose first word is the keyword and whose
// other words are corners; anything else (a record that starts with a blank included) is skipped.
// A corner is refused where a character of it that is not '/' does not start a number (a letter,
// '.', a comment), where a number is 0, and where a vertex number is past the file's vertices (a
// negative one: before the vertices above it). Texture and normal numbers past their arrays are
// let through, as the library lets them through.

#include <cstddef>
#include <cstdint>
#include <string>

struct objPreReadFault {
    std::uint32_t line = 0;  // 1-based line of the offending corner
    std::string message;     // "face corner 3 '4x/1/1' is not ...", without the path
};

// True when the library would find none of these faults in `size` bytes of `text`.
bool preReadObj(const char* text, std::size_t size, objPreReadFault& fault);

// The file at `path`; false with "PATH:LINE: MESSAGE" in `error` at the first fault. A file that
// cannot be opened or mapped passes: the import has said why.
bool preReadObjFile(const std::string& path, std::string& error);
