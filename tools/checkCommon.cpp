// The program's reading of a mesh as the checks see it: its refusal, and the line of each face.

#include "tools/checkCommon.h"

#include <cmath>
#include <cstring>

#include "math/plane4f.h"
#include "mesh/objReader.h"
#include "tools/convert.h"
#include "tools/imageConvert.h"

namespace {

// The line of every face record, found with the reader's own word rule: a face is an "f" word,
// and its record is the rest of that line. Only used on text the reader accepted.
std::vector<std::uint32_t> faceLines(const char* text, std::size_t size) {
    std::vector<std::uint32_t> lines;
    std::uint32_t line = 1;
    const char* p = text;
    const char* end = text + size;
    auto isSpace = [](char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') < 5; };
    while (p != end) {
        if (*p == '\n') ++line;
        if (isSpace(*p)) {
            ++p;
            continue;
        }
        const char* word = p;
        while (p != end && !isSpace(*p)) ++p;
        if (p - word == 1 && *word == 'f') {
            lines.push_back(line);
            p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (p == nullptr) p = end;
        }
    }
    return lines;
}

// Whether the first triangle, whose plane every shadow ends on, faces up as the program takes it.
bool firstTriangleFacesUp(const objFile& mesh) {
    const objFace& first = mesh.faces[0];
    const plane4f plane = planeFromPoints(mesh.vertices[first.vertexIndex[0]].modelPos,
                                          mesh.vertices[first.vertexIndex[1]].modelPos,
                                          mesh.vertices[first.vertexIndex[2]].modelPos);
    return plane.b > 0.0f;
}

// What mends a mesh the program refuses, found by trying: convert when it makes a mesh of the
// text; otherwise what does. A number that cannot be read is the line to edit even where the model
// library reads something there: no tool knows what was meant.
void reportRefusal(const char* text, std::size_t size, const objReadError& error, bool floor,
                   reporter& report) {
    const std::string refusal = "the program refuses this mesh and goes on without it: " + error.message;
    const std::string editLine = "editing line " + std::to_string(error.line);
    std::uint64_t width = 0, height = 0;
    if (declaredImageSides(reinterpret_cast<const unsigned char*>(text), size, width, height)) {
        report.add(findingLevel::error, error.line,
                   refusal + "; it is a picture, not a mesh: convert-image makes a texture of it");
        return;
    }
    const bool unreadableNumber = error.message.find("is not a number") != std::string::npos ||
                                  error.message.find("too large for a float") != std::string::npos;
    if (unreadableNumber) {
        report.add(findingLevel::error, error.line, refusal, editLine);
        return;
    }
    convertOptions options;
    options.place.floor = floor;
    convertResult converted;
    std::string convertError;
    if (convertModelMemory(text, size, "obj", options, converted, convertError)) {
        // A floor standing upright comes out readable but still on its side: the command that
        // mends it all is the one its next check would name.
        objFile laidOut;
        objReadError unused;
        const bool upright = floor &&
                             readObj(converted.objText.data(), converted.objText.size(), laidOut, unused) &&
                             laidOut.faceCount > 0 && !firstTriangleFacesUp(laidOut);
        report.add(findingLevel::error, error.line, refusal,
                   upright ? floorMendedBy(laidOut)
                   : floor ? "convert --floor"
                           : "convert");
        return;
    }
    if (convertError.find("no surface") != std::string::npos) {
        report.add(findingLevel::error, error.line,
                   refusal + "; it has no surface to convert: a modelling tool can give it one");
        return;
    }
    report.add(findingLevel::error, error.line, refusal, editLine);
}

}  // namespace

// convert --floor turns each part
// to face up and puts the triangle facing most nearly up first; a surface standing upright (every
// triangle in a vertical plane: a model made with z or x up) has none to put there, and needs
// --up naming the axis its faces point along.
std::string floorMendedBy(const objFile& mesh) {
    double alongX = 0.0, alongY = 0.0, alongZ = 0.0;
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        const objFace& face = mesh.faces[f];
        const cVector3f& p0 = mesh.vertices[face.vertexIndex[0]].modelPos;
        const cVector3f n = cross(mesh.vertices[face.vertexIndex[1]].modelPos - p0,
                                  mesh.vertices[face.vertexIndex[2]].modelPos - p0);
        alongX += std::fabs(n.x), alongY += std::fabs(n.y), alongZ += std::fabs(n.z);
    }
    if (alongY > 0.0 || alongX + alongZ == 0.0) return "convert --floor";
    return alongZ >= alongX ? "convert --floor --up z" : "convert --floor --up x";
}

bool readLikeTheProgram(const char* text, std::size_t size, objFile& mesh, reporter& report,
                        std::vector<std::uint32_t>& lines, bool floor) {
    objReadError error;
    if (!readObj(text, size, mesh, error)) {
        reportRefusal(text, size, error, floor, report);
        return false;
    }
    lines = faceLines(text, size);
    lines.resize(mesh.faceCount, 0);
    report.add(findingLevel::ok, 0,
               "read: " + countOf(mesh.vertexCount, "vertex", "vertices") + ", " +
                   countOf(mesh.normalCount, "normal", "normals") + ", " +
                   countOf(mesh.texCoordCount, "texture coordinate", "texture coordinates") + ", " +
                   countOf(mesh.faceCount, "triangle", "triangles"));
    return true;
}

triangleSoup soupOf(const objFile& mesh) {
    triangleSoup soup;
    soup.positions.reserve(mesh.vertexCount);
    for (std::uint32_t i = 0; i < mesh.vertexCount; ++i) soup.positions.push_back(mesh.vertices[i].modelPos);
    soup.triangles.reserve(mesh.faceCount);
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        const auto& vi = mesh.faces[f].vertexIndex;
        soup.triangles.push_back({static_cast<std::uint32_t>(vi[0]), static_cast<std::uint32_t>(vi[1]),
                                  static_cast<std::uint32_t>(vi[2])});
    }
    return soup;
}

std::string triangleName(std::uint32_t face) { return "triangle " + std::to_string(face + 1); }
