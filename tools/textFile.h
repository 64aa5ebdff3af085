#pragma once
// Whole files in and out, with one-line messages that name the path and what went wrong.
//
// Reading: only a regular file, and only after its size has been checked against the limit the
// caller gives for that kind of file, so a huge (or sparse) file is refused before anything is
// allocated for it. Writing: the bytes go to a new file beside the target and are renamed over it
// only once all of them are on the disk, so a failed write (a full disk, a vanished folder) leaves
// whatever was there before untouched and no temporary file behind.

#include <cstdint>
#include <string>

// Limits per kind of input: far beyond any real asset, small enough to be read whole into memory.
constexpr std::uint64_t kMaxMeshFileBytes = std::uint64_t{1} << 30;   // 1 GiB of text: ~10M triangles
constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t{1} << 28;  // 256 MiB: far past any texture

// False with `error` when the file cannot be read in full: "PATH: cannot be opened: REASON" (a
// missing file), "PATH: is a directory, not a file", "PATH: is not a regular file" (a pipe or a
// device, which may never end), "PATH: is too large: 20.0 GiB, more than the 256 MiB allowed",
// or "PATH: not enough memory to read its 3.2 GiB". `bytes` is empty after a failure.
bool readWholeFile(const std::string& path, std::uint64_t maxBytes, std::string& bytes, std::string& error);

// Writes `bytes` as the whole of `path` through a temporary file in the same folder, flushed to the
// disk and then renamed into place. The new file keeps the permissions (and, where allowed, the
// owner) of the regular file it replaces, or gets those of any new file (0666 less the umask). A symbolic
// link is followed: the file it points to is replaced, the link stays. A target that exists and is not a
// regular file (a device such as /dev/stdout, a pipe) is written to directly, since there is nothing in it to
// lose. False with `error` ("PATH: cannot be written: REASON") when any step fails.
bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& error);

// "512 bytes", "3.5 KiB", "20.0 GiB": a size as a message shows it.
std::string describeByteCount(std::uint64_t bytes);
