#pragma once
// The back buffer as a PNG picture: what the frame drew before its buffer swap.

#include <string>

// Reads width x height pixels of the back buffer and writes them to `path`, top row first. False
// with `error` when the file cannot be written.
bool saveBackBuffer(const std::string& path, int width, int height, std::string& error);
