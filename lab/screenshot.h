#pragma once
// The back buffer as a PNG picture: what the frame drew before its buffer swap.

#include <string>

// Reads width x height pixels of the back buffer and writes them to `path`, top row first, as the
// tool writes its files (tools/textFile.h: a temporary file beside it, renamed once complete). False
// with `error` ("PATH: cannot be written: REASON") when any of it fails; nothing cut is left.
bool saveBackBuffer(const std::string& path, int width, int height, std::string& error);
