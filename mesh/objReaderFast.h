#pragma once
// The threaded OBJ reader, for big files: the same records, and the same refusals with the same
// lines and words, as readObj and readObjFile (mesh/objReader.h says what is read and refused);
// only the way there differs. objFile::load takes it for a file of kFastReaderMinBytes and more;
// the tests and benchmarks compare the two readers.
//
// Memory and time: the file is mapped, not copied (mesh/objFileText.h). Arrays of up to 4 MB are
// filled as the text is read, checked as they go (a refusal half-way frees them). A bigger text,
// and one the counts already condemn (no face, a rest of zero bytes, more records than an index
// can name), is first read through without storing anything: refusing a text then takes no memory
// beyond the text, and the refusal names its first fault. The check and the store cut the text
// into stretches of about a megabyte at line starts; texts of 8 MB and more have them read side
// by side, on one thread for every 4 MB, as many as this process may run at once, at most 8. Each
// stretch writes only the records the check found in it. The records, and any refusal, are the
// same however the text is cut.

#include <cstddef>

#include "mesh/objReader.h"

// Below this size objFile::load reads plainly. The fast reader is quicker from about 10 kB on (a
// half to three quarters of the plain reader's time, lumivane_bench's ObjLoadBySize), but below a
// megabyte that saves two milliseconds at most, once per load: not worth a mapping, its bus-error
// guard and the SIMD for the files a reader of the demo meets first, every shipped one among them.
constexpr std::size_t kFastReaderMinBytes = std::size_t{1} << 20;

// readObjFile's result, the file mapped (read into memory when it cannot be mapped).
bool readObjFileFast(const objFileHandle& file, objFile& mesh, objReadError& error);

// readObj's result, on as many threads as the size of the text asks.
bool readObjFast(const char* text, std::size_t size, objFile& mesh, objReadError& error);

// readObjFast with the check pass always first and the text cut into `parts` stretches (at least
// 1), each on a thread of its own up to 8: the same result whatever `parts` is.
bool readObjFastInParts(const char* text, std::size_t size, unsigned parts, objFile& mesh,
                        objReadError& error);
