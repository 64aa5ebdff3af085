// The program's own form of OBJ read by the program's own reader, corner values and all.

#include "tools/importProgramObj.h"

#include <cctype>
#include <string_view>

#include "mesh/objFile.h"
#include "mesh/objReader.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Every line is a comment, blank, a "v", "vt" or "vn" record, or a face of exactly three corners:
// the reader takes more (it skips other records, and a face's fourth corner), which the library
// must then read instead.
bool inProgramForm(std::string_view text) {
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        std::size_t p = 0;
        while (p < line.size() && isBlank(line[p])) ++p;
        if (p == line.size() || line[p] == '#') continue;
        std::size_t wordEnd = p;
        while (wordEnd < line.size() && !isBlank(line[wordEnd])) ++wordEnd;
        const std::string_view keyword = line.substr(p, wordEnd - p);
        if (keyword == "v" || keyword == "vt" || keyword == "vn") continue;
        if (keyword != "f") return false;
        int corners = 0;
        for (std::size_t q = wordEnd; q < line.size();) {
            while (q < line.size() && isBlank(line[q])) ++q;
            if (q == line.size()) break;
            ++corners;
            int slashes = 0;
            for (; q < line.size() && !isBlank(line[q]); ++q) slashes += line[q] == '/';
            if (slashes != 2) return false;  // every corner v/t/n, as the reader wants
        }
        if (corners != 3) return false;
    }
    return true;
}

}  // namespace

bool importProgramObj(const char* text, std::size_t size, importedModel& model) {
    if (!inProgramForm(std::string_view(text, size))) return false;
    objFile mesh;
    objReadError error;
    if (!readObj(text, size, mesh, error) || mesh.faceCount == 0) return false;
    importedModel read;
    read.format = "the program's own OBJ form";
    read.meshCount = read.instanceCount = 1;
    toolMesh& out = read.mesh;
    out.positions.reserve(mesh.vertexCount);
    for (std::uint32_t i = 0; i < mesh.vertexCount; ++i) out.positions.push_back(mesh.vertices[i].modelPos);
    out.triangles.resize(mesh.faceCount);
    out.cornerNormals.resize(mesh.faceCount);
    out.cornerTexCoords.resize(mesh.faceCount);
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        const objFace& face = mesh.faces[f];
        for (int k = 0; k < 3; ++k) {
            out.triangles[f][k] = static_cast<std::uint32_t>(face.vertexIndex[k]);
            out.cornerNormals[f][k] = mesh.normals[face.normalIndex[k]].modelNormal;
            const objTexCoord& t = mesh.texCoords[face.texCoordIndex[k]];
            out.cornerTexCoords[f][k] = {t.u, t.v};
        }
    }
    model = std::move(read);
    return true;
}

bool importProgramObjFile(const std::string& path, importedModel& model) {
    if (path.size() < 4) return false;
    std::string extension = path.substr(path.size() - 4);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".obj") return false;
    std::string text, error;
    if (!readWholeFile(path, kMaxModelFileBytes, text, error)) return false;
    return importProgramObj(text.data(), text.size(), model);
}
