#pragma once
// importFiles: the only way the model library opens a file while it reads a model (its IOSystem).
//
// A file is read only when its resolved path (links followed, ".." taken away) is the model itself
// or lies in the model's folder or beneath it, unless outside files are allowed; and only when it
// is a regular file (opened without blocking first, so a FIFO named as a material file cannot hang
// the read). Every file refused is noted once, with why, for the report.

#include <assimp/IOSystem.hpp>

#include <string>
#include <vector>

// The resolved folder of a model file ("/home/a/models" for "models/x.gltf"), or empty when the
// path cannot be resolved.
std::string modelFolderOf(const std::string& modelPath);

// Whether `path` resolves to a place outside `folder` (itself resolved) and beneath it; a path that
// does not resolve (nothing is there) leaves nothing.
bool leavesFolder(const std::string& folder, const std::string& path);

// The note for a file not read because it lies outside: names it as the model does.
std::string outsideNote(const std::string& name);

class modelFileSystem : public Assimp::IOSystem {
public:
    modelFileSystem(const std::string& modelPath, bool allowOutsideFiles, std::vector<std::string>& skipped);

    using Assimp::IOSystem::Exists;
    using Assimp::IOSystem::Open;
    bool Exists(const char* file) const override;
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* mode) override;
    void Close(Assimp::IOStream* stream) override;

private:
    // Whether `file` may be read; notes why not, once per file.
    bool allowed(const std::string& file) const;
    void note(const std::string& line) const;

    std::string modelPath_, modelReal_, folder_;
    bool allowOutside_;
    std::vector<std::string>& skipped_;
};
