// Edge adjacency by position, and the silhouette search over it.

#include "lab/core/silhouette.h"

#include <algorithm>
#include <cstring>

#include "shadow/shadowVolume.h"

namespace {

// Bit pattern of a coordinate with -0 read as +0, so the two weld together.
std::uint32_t coordinateKey(float value) {
    // Negative zero compares equal to 0.0f, so the assignment turns its pattern 0x80000000 into 0.
    // Other values keep their exact bits: two positions weld only when they are identical, not
    // when they are merely close.
    if (value == 0.0f) value = 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// weld[i]: one number per distinct model position (the smallest vertex index there).
std::vector<std::uint32_t> weldByModelPosition(const objFile& mesh) {
    struct keyed {
        std::uint32_t x, y, z, index;
    };
    std::vector<keyed> keys(mesh.vertexCount);
    for (std::uint32_t i = 0; i < mesh.vertexCount; ++i) {
        const cVector3f& p = mesh.vertices[i].modelPos;
        keys[i] = {coordinateKey(p.x), coordinateKey(p.y), coordinateKey(p.z), i};
    }
    // Keys are compared as integers, which is not numeric order for negative floats, but only the
    // grouping of equal positions matters. The index as last tie-break puts the smallest vertex
    // index first in each group.
    std::sort(keys.begin(), keys.end(), [](const keyed& a, const keyed& b) {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        if (a.z != b.z) return a.z < b.z;
        return a.index < b.index;
    });
    std::vector<std::uint32_t> weld(mesh.vertexCount);
    // Each pass handles one run of equal positions and gives all its vertices the first index of
    // the run. With vertices 0 and 2 at one place and 1 elsewhere, weld becomes {0, 1, 0}.
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i;
        while (j < keys.size() && keys[j].x == keys[i].x && keys[j].y == keys[i].y && keys[j].z == keys[i].z)
            weld[keys[j++].index] = keys[i].index;
        i = j;
    }
    return weld;
}

}  // namespace

edgeAdjacency buildEdgeAdjacency(const objFile& mesh) {
    edgeAdjacency result;
    result.faces = mesh.faces;
    result.vertices = mesh.vertices;
    result.faceCount = mesh.faceCount;
    result.vertexCount = mesh.vertexCount;
    result.neighbour.assign(std::size_t(mesh.faceCount) * 3, -1);
    result.corners.assign(std::size_t(mesh.faceCount) * 3, 0);

    const std::vector<std::uint32_t> weld = weldByModelPosition(mesh);

    // One record per edge use, keyed by its two welded ends, lower first; sorting brings the uses of
    // one edge together.
    struct edgeUse {
        std::uint32_t low, high;
        std::uint32_t faceEdge;  // 3 · face + corner the edge starts at
        bool forward;            // runs low -> high
    };
    std::vector<edgeUse> uses;
    uses.reserve(std::size_t(mesh.faceCount) * 3);
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        const std::int32_t* index = mesh.faces[f].vertexIndex;
        for (int j = 0; j < 3; ++j) result.corners[3 * f + j] = static_cast<std::uint32_t>(index[j]);
        for (int j = 0; j < 3; ++j) {
            const std::uint32_t a = weld[index[j]], b = weld[index[(j + 1) % 3]];
            if (a == b) continue;  // no length: its wall has no area, whichever way it is counted
            uses.push_back({std::min(a, b), std::max(a, b), 3 * f + j, a < b});
        }
    }
    std::sort(uses.begin(), uses.end(), [](const edgeUse& a, const edgeUse& b) {
        return a.low != b.low ? a.low < b.low : a.high != b.high ? a.high < b.high : a.faceEdge < b.faceEdge;
    });
    for (std::size_t i = 0; i < uses.size();) {
        std::size_t j = i + 1;
        while (j < uses.size() && uses[j].low == uses[i].low && uses[j].high == uses[i].high) ++j;
        if (j - i == 2 && uses[i].forward != uses[i + 1].forward) {
            result.neighbour[uses[i].faceEdge] = static_cast<std::int32_t>(uses[i + 1].faceEdge / 3);
            result.neighbour[uses[i + 1].faceEdge] = static_cast<std::int32_t>(uses[i].faceEdge / 3);
        }
        i = j;
    }
    return result;
}

void silhouetteSet::reserveFor(const objFile& mesh) {
    faceCount = mesh.faceCount;
    lit.assign(mesh.faceCount, 0);
    litFaces.clear();
    litFaces.reserve(mesh.faceCount);
    // Six is the upper bound, three edges of two indices for each face, so the search's push_back
    // calls never reallocate. A mesh of 12 faces reserves 72.
    edges.clear();
    edges.reserve(std::size_t(mesh.faceCount) * 6);
}

void findSilhouette(const objFile& mesh, const edgeAdjacency& adjacency, const cVector3f& lightPos,
                    silhouetteSet& out) {
    out.litFaces.clear();
    out.edges.clear();
    // A set or an adjacency made for other arrays finds nothing rather than reading past them.
    if (!adjacency.matches(mesh) || out.faceCount != mesh.faceCount) return;

    const objVertex* vertices = mesh.vertices;
    const std::uint32_t* corners = adjacency.corners.data();
    std::uint8_t* lit = out.lit.data();
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        const std::uint32_t* index = corners + 3 * f;
        lit[f] = faceSeesLight(vertices[index[0]].worldPos, vertices[index[1]].worldPos,
                               vertices[index[2]].worldPos, lightPos);
        if (lit[f]) out.litFaces.push_back(f);
    }
    const std::int32_t* neighbour = adjacency.neighbour.data();
    for (const std::uint32_t f : out.litFaces) {
        const std::uint32_t* index = corners + 3 * f;
        for (int j = 0; j < 3; ++j) {
            const std::int32_t across = neighbour[3 * f + j];
            if (across >= 0 && lit[across]) continue;  // both sides lit: the demo's two walls cancel
            out.edges.push_back(index[j]);
            out.edges.push_back(index[(j + 1) % 3]);
        }
    }
}

// Reads the faces' own indices without a range check, which holds because findSilhouette never
// puts an unusable face in litFaces; the set must come from this same mesh. Two lit faces sharing
// one edge give 6 walls here against 4 from the search.
void listEveryLitEdge(const objFile& mesh, const silhouetteSet& litOnly, std::vector<std::uint32_t>& edges) {
    edges.clear();
    for (const std::uint32_t f : litOnly.litFaces) {
        const std::int32_t* index = mesh.faces[f].vertexIndex;
        for (int j = 0; j < 3; ++j) {
            edges.push_back(static_cast<std::uint32_t>(index[j]));
            edges.push_back(static_cast<std::uint32_t>(index[(j + 1) % 3]));
        }
    }
}
