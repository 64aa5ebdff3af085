#pragma once
// Whole files in and out, with messages that name the path and what went wrong.

#include <string>

// False with `error` ("PATH: cannot be opened: ...") when the file cannot be read in full;
// a directory, a pipe or a device is refused like a missing file.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& error);

bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& error);
