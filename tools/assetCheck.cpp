// The findings of `check`, file by file.

#include "tools/assetCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "assets/texture.h"
#include "mesh/objFile.h"
#include "mesh/objReader.h"
#include "math/plane4f.h"
#include "tools/meshTopology.h"
#include "tools/textFile.h"

namespace {

// Where the scene puts things: the casters' orbits (radius, base height, bobbing by 1) and the light.
struct orbit {
    float radius, baseHeight;
};
constexpr orbit kCubeOrbit{13.0f, 8.0f};
constexpr orbit kPyramidOrbit{5.0f, 18.0f};
constexpr float kBob = 1.0f;
constexpr float kLightHeight = 25.0f;

// At most this many lines of one kind per file; the rest are counted.
constexpr std::size_t kShownPerKind = 5;

const char* levelName(findingLevel level) {
    switch (level) {
        case findingLevel::ok:
            return "ok";
        case findingLevel::warning:
            return "warning";
        case findingLevel::error:
            return "error";
    }
    return "";
}

std::string number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4g", value);
    return buffer;
}

std::string point(const cVector3f& p) {
    return "(" + number(p.x) + ", " + number(p.y) + ", " + number(p.z) + ")";
}

std::string plural(std::size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

class reporter {
public:
    reporter(const std::string& file, std::vector<finding>& findings) : file_(file), findings_(findings) {}
    void add(findingLevel level, std::uint32_t line, const std::string& text) {
        findings_.push_back({level, file_, line, text});
        if (level != findingLevel::ok) problems_ = true;
    }
    bool anyProblem() const { return problems_; }

private:
    const std::string& file_;
    std::vector<finding>& findings_;
    bool problems_ = false;
};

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

// The program's reader on the text; false (with the finding) when the program would refuse it.
bool readLikeTheProgram(const char* text, std::size_t size, objFile& mesh, reporter& report,
                        std::vector<std::uint32_t>& lines) {
    objReadError error;
    if (!readObj(text, size, mesh, error)) {
        report.add(findingLevel::error, error.line,
                   "the program refuses this mesh and goes on without it: " + error.message);
        return false;
    }
    lines = faceLines(text, size);
    lines.resize(mesh.faceCount, 0);
    report.add(findingLevel::ok, 0,
               "read: " + plural(mesh.vertexCount, "vertex", "vertices") + ", " +
                   plural(mesh.normalCount, "normal", "normals") + ", " +
                   plural(mesh.texCoordCount, "texture coordinate", "texture coordinates") + ", " +
                   plural(mesh.faceCount, "triangle", "triangles"));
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

std::string edgeName(const objFile& mesh, const edgeUse& e) {
    const auto& vi = mesh.faces[e.triangle].vertexIndex;
    const std::int32_t a = vi[e.corner], b = vi[(e.corner + 1) % 3];
    return "the edge from vertex " + std::to_string(a + 1) + " " + point(mesh.vertices[a].modelPos) +
           " to vertex " + std::to_string(b + 1) + " " + point(mesh.vertices[b].modelPos);
}

void reportEach(reporter& report, findingLevel level, const std::vector<std::uint32_t>& lines,
                const std::vector<std::uint32_t>& triangles,
                const std::function<std::string(std::uint32_t)>& say, const std::string& moreText) {
    for (std::size_t i = 0; i < triangles.size() && i < kShownPerKind; ++i)
        report.add(level, lines[triangles[i]], say(static_cast<std::uint32_t>(i)));
    if (triangles.size() > kShownPerKind)
        report.add(level, 0, "and " + std::to_string(triangles.size() - kShownPerKind) + " more " + moreText);
}

// What the shadow volumes rely on: closed, consistent, outward; and the lighting on the normals.
void checkCasterShape(const objFile& mesh, const std::vector<std::uint32_t>& lines, reporter& report) {
    const triangleSoup soup = soupOf(mesh);
    const meshTopology topology = analyseTopology(soup);

    auto trianglesOf = [](const std::vector<edgeUse>& edges) {
        std::vector<std::uint32_t> t;
        for (const edgeUse& e : edges) t.push_back(e.triangle);
        return t;
    };
    const std::vector<std::uint32_t> openTriangles = trianglesOf(topology.openEdges);
    reportEach(
        report, findingLevel::error, lines, openTriangles,
        [&](std::uint32_t i) {
            return "open edge: " + edgeName(mesh, topology.openEdges[i]) + " of " +
                   triangleName(topology.openEdges[i].triangle) +
                   " has no triangle on its other side, so the shadow leaks there";
        },
        "open edges");
    const std::vector<std::uint32_t> overusedTriangles = trianglesOf(topology.overusedEdges);
    reportEach(
        report, findingLevel::error, lines, overusedTriangles,
        [&](std::uint32_t i) {
            return edgeName(mesh, topology.overusedEdges[i]) + " is shared by more than two triangles";
        },
        "edges shared by more than two triangles");

    std::vector<std::uint32_t> against;
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f)
        if (topology.againstNeighbours[f]) against.push_back(f);
    reportEach(
        report, findingLevel::error, lines, against,
        [&](std::uint32_t i) {
            return triangleName(against[i]) +
                   " is wound against its neighbours (they use a shared edge in the same direction; convert "
                   "turns it)";
        },
        "triangles wound against their neighbours");

    for (const meshPart& part : topology.parts) {
        if (!part.orientable)
            report.add(findingLevel::error, 0,
                       "a part of " + plural(part.triangleCount, "triangle", "triangles") +
                           " has no consistent inside and outside (a twisted surface)");
        else if (part.inward)
            report.add(findingLevel::error, 0,
                       (topology.parts.size() == 1
                            ? std::string("the mesh")
                            : "a closed part of " + plural(part.triangleCount, "triangle", "triangles")) +
                           " is wound inside out (clockwise seen from outside, signed volume " +
                           number(part.signedVolume) + "): its shadow goes wrong (convert turns it outward)");
        else if (part.closed && part.triangleCount >= 4 && !(part.signedVolume > 0.0))
            report.add(findingLevel::warning, 0,
                       "a closed part of " + plural(part.triangleCount, "triangle", "triangles") +
                           " encloses no volume");
    }

    reportEach(
        report, findingLevel::warning, lines, topology.degenerate,
        [&](std::uint32_t i) {
            return triangleName(topology.degenerate[i]) + " has no area: it casts no walls";
        },
        "triangles without area");

    // The bake lights each corner with its normal: a zero one gets the ambient light only, one
    // pointing into the mesh lights the side away from the light.
    std::vector<std::uint32_t> zeroNormal, inwardNormal;
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        const objFace& face = mesh.faces[f];
        cVector3f sum;
        bool zero = false;
        for (int k = 0; k < 3; ++k) {
            const cVector3f& n = mesh.normals[face.normalIndex[k]].modelNormal;
            zero = zero || (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f);
            sum = sum + normalize(n);
        }
        const cVector3f& p0 = mesh.vertices[face.vertexIndex[0]].modelPos;
        const cVector3f faceNormal = cross(mesh.vertices[face.vertexIndex[1]].modelPos - p0,
                                           mesh.vertices[face.vertexIndex[2]].modelPos - p0);
        // Against the way the triangle faces once its winding is mended, so a mesh that is only
        // wound inside out is not blamed twice.
        const bool turned = (topology.againstNeighbours[f] != 0) != topology.parts[topology.partOf[f]].inward;
        const float facing = dot(sum, faceNormal) * (turned ? -1.0f : 1.0f);
        if (zero)
            zeroNormal.push_back(f);
        else if (facing < 0.0f)
            inwardNormal.push_back(f);
    }
    reportEach(
        report, findingLevel::warning, lines, zeroNormal,
        [&](std::uint32_t i) {
            return triangleName(zeroNormal[i]) +
                   " has a zero-length normal: that corner gets ambient light only";
        },
        "triangles with zero-length normals");
    reportEach(
        report, findingLevel::warning, lines, inwardNormal,
        [&](std::uint32_t i) {
            return triangleName(inwardNormal[i]) +
                   "'s normals point into the mesh: it is lit on the side away from the light";
        },
        "triangles with normals pointing into the mesh");

    if (!report.anyProblem()) {
        double volume = 0.0;
        for (const meshPart& part : topology.parts) volume += part.signedVolume;
        report.add(
            findingLevel::ok, 0,
            "closed, every edge used once in each direction, wound outward (" +
                (topology.parts.size() > 1 ? plural(topology.parts.size(), "part", "parts") + ", " : "") +
                "volume " + number(volume) + ")");
    }
}

float reachOf(const objFile& mesh) {
    float radius = 0.0f;
    for (std::uint32_t i = 0; i < mesh.vertexCount; ++i)
        radius = std::max(radius, length(mesh.vertices[i].modelPos));
    return radius;
}

}  // namespace

std::string formatFinding(const finding& f) {
    std::string text = f.file;
    if (f.line > 0) text += ":" + std::to_string(f.line);
    return text + ": " + levelName(f.level) + ": " + f.text;
}

void checkMeshText(const std::string& file, const char* text, std::size_t size, meshRole role,
                   std::vector<finding>& findings, casterReach* reach) {
    reporter report(file, findings);
    objFile mesh;
    std::vector<std::uint32_t> lines;
    if (!readLikeTheProgram(text, size, mesh, report, lines)) return;
    checkCasterShape(mesh, lines, report);

    // It tumbles about its own origin, so any vertex can point straight up at the top of the bob.
    const float radius = reachOf(mesh);
    if (reach != nullptr) reach->radius = radius;
    const orbit o = role == meshRole::cube ? kCubeOrbit : kPyramidOrbit;
    const float top = o.baseHeight + kBob + radius;
    if (!(top < kLightHeight))
        report.add(findingLevel::error, 0,
                   "reaches " + number(radius) + " from its origin, so up to height " + number(top) +
                       ", at or above the light (" + number(kLightHeight) +
                       "): those corners cast their shadow upward. Scale it down (convert --scale-to 2)");
}

void checkFloorText(const std::string& file, const char* text, std::size_t size, casterReach cube,
                    casterReach pyramid, std::vector<finding>& findings) {
    reporter report(file, findings);
    objFile mesh;
    std::vector<std::uint32_t> lines;
    if (!readLikeTheProgram(text, size, mesh, report, lines)) return;

    // The program takes the floor's plane from its first triangle, and every shadow ends there.
    const cVector3f* v0 = &mesh.vertices[mesh.faces[0].vertexIndex[0]].modelPos;
    const plane4f plane = planeFromPoints(*v0, mesh.vertices[mesh.faces[0].vertexIndex[1]].modelPos,
                                          mesh.vertices[mesh.faces[0].vertexIndex[2]].modelPos);
    const cVector3f normal{plane.a, plane.b, plane.c};
    const std::uint32_t firstLine = lines[0];
    if (normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f) {
        report.add(findingLevel::error, firstLine,
                   "the first triangle has no area, so the floor has no plane for the shadows to end on");
        return;
    }
    if (!(plane.b > 0.0f)) {
        report.add(findingLevel::error, firstLine,
                   "the first triangle faces " + std::string(plane.b < 0.0f ? "down" : "sideways") +
                       " (normal " + point(normal) +
                       "): it must run counter-clockwise seen from above, or no shadow falls on the floor");
        return;
    }
    report.add(findingLevel::ok, firstLine, "the first triangle faces up (normal " + point(normal) + ")");

    // Lowest point of an orbit over the plane: the centre circle tilted against the plane's slope,
    // at the bottom of the bob, less the caster's reach.
    const float slope = std::sqrt(plane.a * plane.a + plane.c * plane.c);
    auto lowestAbovePlane = [&](const orbit& o, casterReach r) {
        return plane.b * (o.baseHeight - kBob) - o.radius * slope + plane.d - std::max(r.radius, 0.0f);
    };
    const float lightAbove = plane.b * kLightHeight + plane.d;
    bool placed = true;
    if (!(lightAbove > 0.0f)) {
        report.add(findingLevel::error, 0,
                   "the light (height " + number(kLightHeight) + ") is not above the floor's plane");
        placed = false;
    }
    const struct {
        const char* name;
        orbit o;
        casterReach r;
    } casters[] = {{"cubes", kCubeOrbit, cube}, {"pyramids", kPyramidOrbit, pyramid}};
    for (const auto& c : casters) {
        const float clearance = lowestAbovePlane(c.o, c.r);
        if (!(clearance > 0.0f)) {
            report.add(findingLevel::error, 0,
                       std::string("the ") + c.name + " come down to " + number(-clearance) +
                           " below the floor's plane on their orbit (heights " +
                           number(c.o.baseHeight - kBob) + " to " + number(c.o.baseHeight + kBob) +
                           ", radius " + number(c.o.radius) + "): move the floor down");
            placed = false;
        }
    }
    if (placed)
        report.add(findingLevel::ok, 0,
                   "the plane lies below the orbits (heights " + number(kCubeOrbit.baseHeight - kBob) +
                       " to " + number(kPyramidOrbit.baseHeight + kBob) + ") and the light (" +
                       number(kLightHeight) + ")");

    // Shadows end on that plane: a floor that leaves it, or faces that turn away, look wrong.
    float size1 = 1.0f;
    for (std::uint32_t i = 0; i < mesh.vertexCount; ++i)
        size1 = std::max(size1, length(mesh.vertices[i].modelPos - *v0));
    std::uint32_t offPlane = 0, facingDown = 0, firstOff = 0, firstDown = 0;
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        const objFace& face = mesh.faces[f];
        for (int k = 0; k < 3; ++k) {
            const float distance = signedDistance(plane, mesh.vertices[face.vertexIndex[k]].modelPos);
            if (std::fabs(distance) > 1e-4f * size1) {
                if (offPlane++ == 0) firstOff = f;
                break;
            }
        }
        const cVector3f& p0 = mesh.vertices[face.vertexIndex[0]].modelPos;
        const cVector3f n = cross(mesh.vertices[face.vertexIndex[1]].modelPos - p0,
                                  mesh.vertices[face.vertexIndex[2]].modelPos - p0);
        if (dot(n, normal) < 0.0f && facingDown++ == 0) firstDown = f;
    }
    if (offPlane > 0)
        report.add(findingLevel::warning, lines[firstOff],
                   plural(offPlane, "triangle leaves", "triangles leave") +
                       " the plane of the first one (first: " + triangleName(firstOff) +
                       "): shadows end on that plane and look wrong where the floor is not on it");
    if (facingDown > 0)
        report.add(findingLevel::warning, lines[firstDown],
                   plural(facingDown, "triangle faces", "triangles face") +
                       " away from the first one (first: " + triangleName(firstDown) + ")");
}

void checkTextureFile(const std::string& file, std::vector<finding>& findings) {
    reporter report(file, findings);
    tgaImage image;
    const int code = readTGA(file.c_str(), image);
    if (code == kTextureNotFound) {
        report.add(
            findingLevel::error, 0,
            "cannot be opened: the program logs \"Texture File Not Found\" (result 13) and draws without it");
        return;
    }
    // The header as it stands, for the user: what kind of file it is, whatever the program makes of it.
    unsigned char h[kTgaHeaderSize];
    std::size_t headerBytes = 0;
    struct stat info {};
    const bool directory = stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (!directory) {
        if (std::FILE* in = std::fopen(file.c_str(), "rb")) {
            headerBytes = std::fread(h, 1, sizeof h, in);
            std::fclose(in);
        }
    }
    std::string kind;
    if (directory) {
        kind = "a directory, not a file: ";
    } else if (headerBytes == kTgaHeaderSize) {
        kind = "type " + std::to_string(h[2]) + (h[1] != 0 ? " with a colour map" : "") + ", " +
               std::to_string(h[16]) + " bits, " + std::to_string(h[12] + 256 * h[13]) + " x " +
               std::to_string(h[14] + 256 * h[15]) + ": ";
        if (code == kTextureLoaded && (h[17] & 0x20) != 0)
            report.add(findingLevel::warning, 0,
                       "stored top row first: the program ignores the origin, so it shows upside down "
                       "(convert-image writes it the other way)");
    } else {
        kind = std::to_string(headerBytes) + " bytes, shorter than a TGA header: ";
    }
    if (code == kTextureLoaded) {
        report.add(findingLevel::ok, 0, kind + "loads (result 1)");
        if (image.bytesPerPixel == 1)
            report.add(findingLevel::warning, 0,
                       "8-bit pixels become an alpha-only texture: the picture itself does not show "
                       "(convert-image writes grey as 24 bits)");
        return;
    }
    std::string message = textureErrorMessage(code) != nullptr ? textureErrorMessage(code) : "";
    while (!message.empty() && (message.back() == ' ' || message.back() == ':')) message.pop_back();
    report.add(findingLevel::error, 0,
               kind + "the program refuses it with result " + std::to_string(code) + " (\"" + message +
                   "\"); lumivane-assets convert-image makes one it reads");
}

checkSummary checkAssets(const std::string& dir) {
    checkSummary summary;
    std::string base = dir.empty() ? std::string("data") : dir;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    auto path = [&](const char* name) { return base + "/" + name; };

    auto withText = [&](const std::string& file, auto&& use) {
        std::string text, error;
        if (!readWholeFile(file, kMaxMeshFileBytes, text, error)) {
            summary.findings.push_back(
                {findingLevel::error, file, 0,
                 "cannot be opened: the program prints \"Error : Unable to open File\" "
                 "and goes on without this mesh"});
            return;
        }
        use(text);
    };
    casterReach cube, pyramid;
    const std::string cubePath = path("scene_cube.obj"), pyramidPath = path("scene_pyramid.obj"),
                      floorPath = path("scene_floor.obj");
    withText(cubePath, [&](const std::string& text) {
        checkMeshText(cubePath, text.data(), text.size(), meshRole::cube, summary.findings, &cube);
    });
    withText(pyramidPath, [&](const std::string& text) {
        checkMeshText(pyramidPath, text.data(), text.size(), meshRole::pyramid, summary.findings, &pyramid);
    });
    withText(floorPath, [&](const std::string& text) {
        checkFloorText(floorPath, text.data(), text.size(), cube, pyramid, summary.findings);
    });
    for (const char* name : {"ceiling.tga", "cube.tga", "scene_env.tga"})
        checkTextureFile(path(name), summary.findings);

    for (const finding& f : summary.findings) {
        if (f.level == findingLevel::error) ++summary.errors;
        if (f.level == findingLevel::warning) ++summary.warnings;
    }
    return summary;
}
