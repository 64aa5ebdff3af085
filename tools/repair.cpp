// The repair stages. Welding here is exact (equal positions become one vertex); windings are made
// consistent and closed parts turned outward from the topology.

#include "tools/repair.h"

#include <algorithm>

#include "tools/meshTopology.h"

namespace {

// Triangles kept, with their corner attributes kept in step.
void keepTriangles(toolMesh& mesh, const std::vector<std::uint8_t>& keep) {
    std::size_t out = 0;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        if (!keep[t]) continue;
        mesh.triangles[out] = mesh.triangles[t];
        if (!mesh.cornerNormals.empty()) mesh.cornerNormals[out] = mesh.cornerNormals[t];
        if (!mesh.cornerTexCoords.empty()) mesh.cornerTexCoords[out] = mesh.cornerTexCoords[t];
        ++out;
    }
    mesh.triangles.resize(out);
    if (!mesh.cornerNormals.empty()) mesh.cornerNormals.resize(out);
    if (!mesh.cornerTexCoords.empty()) mesh.cornerTexCoords.resize(out);
}

void flipTriangle(toolMesh& mesh, std::size_t t, bool turnNormals) {
    const auto& tri = mesh.triangles[t];
    const cVector3f facing = cross(mesh.positions[tri[1]] - mesh.positions[tri[0]],
                                   mesh.positions[tri[2]] - mesh.positions[tri[0]]);
    std::swap(mesh.triangles[t][1], mesh.triangles[t][2]);
    if (!mesh.cornerTexCoords.empty()) std::swap(mesh.cornerTexCoords[t][1], mesh.cornerTexCoords[t][2]);
    if (mesh.cornerNormals.empty()) return;
    auto& normals = mesh.cornerNormals[t];
    std::swap(normals[1], normals[2]);
    // Normals made for the old facing turn with it; ones that already point the new way stay.
    if (turnNormals && dot(normals[0] + normals[1] + normals[2], facing) > 0.0f)
        for (cVector3f& n : normals) n = n * -1.0f;
}

}  // namespace

bool mendMesh(toolMesh& mesh, const mendSettings& settings, toolReport& report, std::string&) {
    (void)settings;
    // Exact weld: every corner names the first vertex at its place.
    const std::vector<std::uint32_t> weld = weldByPosition(mesh.positions);
    std::size_t merged = 0;
    for (std::size_t v = 0; v < weld.size(); ++v) merged += weld[v] != v ? 1 : 0;
    for (auto& tri : mesh.triangles)
        for (std::uint32_t& v : tri) v = weld[v];
    if (merged > 0)
        report.changed("welded " + countOf(merged, "vertex", "vertices") +
                       " lying at the same place as another");

    // No area, or the same three corners in the same turn as one already kept. Sorted by their
    // rotated corners, equal triangles sit side by side.
    std::vector<std::uint8_t> keep(mesh.triangles.size(), 1);
    std::size_t noArea = 0, duplicates = 0;
    std::vector<std::pair<std::array<std::uint32_t, 3>, std::uint32_t>> order;
    order.reserve(mesh.triangles.size());
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        auto tri = mesh.triangles[t];
        if (isDegenerate(mesh.positions[tri[0]], mesh.positions[tri[1]], mesh.positions[tri[2]])) {
            keep[t] = 0, ++noArea;
            continue;
        }
        std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end()), tri.end());
        order.push_back({tri, static_cast<std::uint32_t>(t)});
    }
    std::sort(order.begin(), order.end());
    for (std::size_t i = 1; i < order.size(); ++i)
        if (order[i].first == order[i - 1].first) keep[order[i].second] = 0, ++duplicates;
    if (noArea + duplicates > 0) keepTriangles(mesh, keep);
    if (noArea > 0) report.changed("dropped " + countOf(noArea, "triangle", "triangles") + " of no area");
    if (duplicates > 0)
        report.changed("dropped " + countOf(duplicates, "duplicate triangle", "duplicate triangles"));
    if (mesh.triangles.empty()) return true;

    // Consistent windings, closed parts outward.
    const meshTopology topology = analyseTopology(triangleSoup{mesh.positions, mesh.triangles});
    std::size_t against = 0, inwardParts = 0;
    for (const meshPart& part : topology.parts) inwardParts += part.inward ? 1 : 0;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        const bool turnPart = topology.parts[topology.partOf[t]].inward;
        const bool isAgainst = topology.againstNeighbours[t] != 0;
        if (isAgainst) ++against;
        if (isAgainst != turnPart) flipTriangle(mesh, t, true);
    }
    if (against > 0)
        report.changed("turned " + countOf(against, "triangle", "triangles") +
                       " round to agree with their neighbours");
    if (inwardParts > 0)
        report.changed("turned " + countOf(inwardParts, "closed part", "closed parts") +
                       " outward: wound inside out");
    return true;
}

bool wrapMesh(toolMesh&, float, toolReport&, std::string& error) {
    error = "the envelope is not built into this tool yet";
    return false;
}

bool simplifyMesh(toolMesh&, std::uint32_t, toolReport&, std::string& error) {
    error = "the triangle budget is not built into this tool yet";
    return false;
}
