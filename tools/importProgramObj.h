#pragma once
// importProgramObj: an OBJ file already in the form the program reads (what convert writes: only
// "v", "vt", "vn" records, triangles "f v/t/n v/t/n v/t/n", comments) comes in through the
// program's own reader, not the model library. Its numbers are then the very floats the file
// spells (the library's number parser is off by a step now and then), and its vertex numbers are
// kept: a vertex written twice to keep touching closed parts apart stays two. So converting
// convert's output again, or loading it in the lab, sees exactly what was written.
//
// Anything else (quads, other records, a file the reader refuses) is left to the model library:
// false, and `model` untouched.

#include <cstddef>
#include <string>

#include "tools/import.h"

bool importProgramObj(const char* text, std::size_t size, importedModel& model);
// The file at `path`, when its name ends in ".obj" and it reads as above.
bool importProgramObjFile(const std::string& path, importedModel& model);
