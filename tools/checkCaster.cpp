// check of a caster (the cube or the pyramid): read as the program reads it, then what its
// shadow volume needs (closed, 2-manifold, wound outward), its normals, its reach against the
// light, and what it costs per frame beside the shipped scene.

#include <algorithm>
#include <cmath>
#include <functional>

#include "math/cVector3f.h"
#include "shadow/sceneLayout.h"
#include "tools/assetCheck.h"
#include "tools/checkCommon.h"
#include "tools/closure.h"

namespace {

// At most this many lines of one kind per file; the rest are counted.
constexpr std::size_t kShownPerKind = 5;

// The edge runs from its corner to the next one round the triangle, so corner 2 leads back to
// corner 0. Indices are stored from 0 and printed from 1, as the mesh file counts them.
std::string edgeName(const objFile& mesh, const edgeUse& e) {
    const auto& vi = mesh.faces[e.triangle].vertexIndex;
    const std::int32_t a = vi[e.corner], b = vi[(e.corner + 1) % 3];
    return "the edge from vertex " + std::to_string(a + 1) + " " + formatPoint(mesh.vertices[a].modelPos) +
           " to vertex " + std::to_string(b + 1) + " " + formatPoint(mesh.vertices[b].modelPos);
}

void reportEach(reporter& report, findingLevel level, const std::vector<std::uint32_t>& lines,
                const std::vector<std::uint32_t>& triangles,
                const std::function<std::string(std::uint32_t)>& say, const std::string& moreText,
                const std::string& command) {
    for (std::size_t i = 0; i < triangles.size() && i < kShownPerKind; ++i)
        report.add(level, lines[triangles[i]], say(static_cast<std::uint32_t>(i)), command);
    if (triangles.size() > kShownPerKind)
        report.add(level, 0, "and " + std::to_string(triangles.size() - kShownPerKind) + " more " + moreText,
                   command);
}

// What the shadow volumes rely on: closed, consistent, outward; and the lighting on the normals.
void checkCasterShape(const objFile& mesh, const std::vector<std::uint32_t>& lines, reporter& report) {
    // The soup keeps the faces in file order, so a triangle index from the topology is also an
    // index into `mesh.faces` and `lines`.
    const triangleSoup soup = soupOf(mesh);
    meshTopology topology;
    const closure shape = closureOf(soup.positions, soup.triangles, &topology);

    // Keeps one entry per edge, in the same order, so that position i means the same edge in both
    // lists. A triangle with two open edges appears twice.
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
        "open edges", "convert");
    const std::vector<std::uint32_t> overusedTriangles = trianglesOf(topology.overusedEdges);
    reportEach(
        report, findingLevel::error, lines, overusedTriangles,
        [&](std::uint32_t i) {
            return edgeName(mesh, topology.overusedEdges[i]) +
                   " is shared by more than two triangles: its walls do not cancel";
        },
        "edges shared by more than two triangles", "convert");

    std::vector<std::uint32_t> against;
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f)
        if (topology.againstNeighbours[f]) against.push_back(f);
    reportEach(
        report, findingLevel::error, lines, against,
        [&](std::uint32_t i) {
            return triangleName(against[i]) +
                   " is wound against its neighbours (they use a shared edge in the same direction)";
        },
        "triangles wound against their neighbours", "convert");

    // The order of the tests matters: a part that is not orientable has no inside, so its volume
    // and direction say nothing. The flat-sheet test asks for four triangles because no fewer can
    // enclose a volume. It is only a warning, but one that keeps the verdict from calling the
    // shadows right.
    for (const meshPart& part : topology.parts) {
        if (!part.orientable)
            report.add(findingLevel::error, 0,
                       "a part of " + countOf(part.triangleCount, "triangle", "triangles") +
                           " has no consistent inside and outside (a twisted surface)",
                       "convert --wrap");
        else if (part.inward)
            report.add(findingLevel::error, 0,
                       (topology.parts.size() == 1
                            ? std::string("the mesh")
                            : "a closed part of " + countOf(part.triangleCount, "triangle", "triangles")) +
                           " is wound inside out (clockwise seen from outside, signed volume " +
                           formatNumber(part.signedVolume) + "): its shadow goes wrong",
                       "convert");
        else if (part.closed && part.triangleCount >= 4 && !(part.signedVolume > 0.0))
            report.addShadowWarning(0,
                                    "a closed part of " +
                                        countOf(part.triangleCount, "triangle", "triangles") +
                                        " encloses no volume (a flat sheet, two-sided)",
                                    "convert --wrap");
    }

    reportEach(
        report, findingLevel::warning, lines, topology.degenerate,
        [&](std::uint32_t i) {
            return triangleName(topology.degenerate[i]) + " has no area: it casts no walls";
        },
        "triangles without area", "convert");

    // The bake lights each corner with its normal: a zero one gets the ambient light only, one
    // pointing into the mesh lights the side away from the light.
    std::vector<std::uint32_t> zeroNormal, inwardNormal;
    // Each triangle lands in at most one of the two lists, with a zero normal taking precedence
    // over an inward one.
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        const objFace& face = mesh.faces[f];
        cVector3f sum;
        bool zero = false;
        for (int k = 0; k < 3; ++k) {
            const cVector3f& n = mesh.normals[face.normalIndex[k]].modelNormal;
            zero = zero || (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f);
            // Normalizing first gives the three corners equal weight, so a normal of (0, 0, 5)
            // counts the same as (0, 0, 1).
            sum = sum + normalize(n);
        }
        const cVector3f& p0 = mesh.vertices[face.vertexIndex[0]].modelPos;
        // Left at its raw length, since only the sign of the dot product below is used. A triangle
        // without area gives a zero vector, so it is never listed as inward here.
        const cVector3f faceNormal = cross(mesh.vertices[face.vertexIndex[1]].modelPos - p0,
                                           mesh.vertices[face.vertexIndex[2]].modelPos - p0);
        // Against the way the triangle faces once its winding is mended, so a mesh that is only
        // wound inside out is not blamed twice.
        const bool turned = (topology.againstNeighbours[f] != 0) != topology.parts[topology.partOf[f]].inward;
        // The sum is judged, not each corner, so one normal leaning inward passes when the other
        // two outweigh it.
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
        "triangles with zero-length normals", "convert");
    reportEach(
        report, findingLevel::warning, lines, inwardNormal,
        [&](std::uint32_t i) {
            return triangleName(inwardNormal[i]) +
                   "'s normals point into the mesh: it is lit on the side away from the light";
        },
        "triangles with normals pointing into the mesh", "convert");

    // The closing summary appears only if this file has had no warning or error so far; the
    // earlier "read:" line is an ok finding and does not count. The volume is the total over all
    // parts.
    if (!report.anyProblem()) {
        double volume = 0.0;
        for (const meshPart& part : topology.parts) volume += part.signedVolume;
        report.add(findingLevel::ok, 0,
                   describeClosure(shape) + " (" +
                       (shape.parts > 1 ? countOf(shape.parts, "part", "parts") + ", " : "") + "volume " +
                       formatNumber(volume) + ")");
    }
}

// Measured from the origin, not from the middle of the mesh, and over every vertex, even one no
// face uses. A cube of side 2 centred on the origin reaches about 1.73; moved 3 along x, its far
// corner (4, 1, 1) makes that about 4.24.
float reachOf(const objFile& mesh) {
    float radius = 0.0f;
    for (std::uint32_t i = 0; i < mesh.vertexCount; ++i)
        radius = std::max(radius, length(mesh.vertices[i].modelPos));
    return radius;
}

}  // namespace

void checkMeshText(const std::string& file, const char* text, std::size_t size, meshRole role,
                   std::vector<finding>& findings, casterReach* reach) {
    reporter report(file, findings);
    objFile mesh;
    std::vector<std::uint32_t> lines;
    // A refused mesh already has its finding, and `reach` keeps whatever the caller put there,
    // which is how an unloaded caster stays at -1.
    if (!readLikeTheProgram(text, size, mesh, report, lines)) return;
    checkCasterShape(mesh, lines, report);

    // It tumbles about its own origin, so any vertex can point straight up at the top of the bob.
    const float radius = reachOf(mesh);
    // Filled in even when the shape has errors, so the caller can still check the floor and the
    // cost against this caster.
    if (reach != nullptr) reach->radius = radius, reach->triangles = mesh.faceCount;
    const casterOrbit o = role == meshRole::cube ? kCubeOrbit : kPyramidOrbit;
    // The worst case adds up the orbit's height, the full bob and the radius: a height of 4, a bob
    // of 1 and a radius of 2 would give 7. Just touching the light's height already counts as an
    // error.
    const float top = o.height + kCasterBob + radius;
    if (!(top < kLightHeight))
        report.add(findingLevel::error, 0,
                   "reaches " + formatNumber(radius) + " from its origin, so up to height " +
                       formatNumber(top) + ", at or above the light (" + formatNumber(kLightHeight) +
                       "): those corners cast their shadow upward",
                   "convert --center --scale-to 2");
}
