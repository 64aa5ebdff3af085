#pragma once
// Temporary directories and whole-file helpers for tests that write fixtures.

#include <string>

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);  // empty when it cannot be read
bool fileExists(const std::string& path);

// A directory laid out like the repo root for running the real program: a copy of the shipped
// data/ and an empty logs/.
class DemoSandbox : public TempDir {
public:
    DemoSandbox();
    std::string data(const std::string& name) const { return file("data/" + name); }
    std::string logText() const { return readFile(file("logs/runtime_error_log.txt")); }
};
