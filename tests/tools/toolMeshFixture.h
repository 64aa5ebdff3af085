#pragma once
// toolMesh shapes built in memory for the mend, wrap and simplify tests and benchmarks: boxes,
// spheres and flat grids, counter-clockwise seen from outside, with a face normal at each corner.

#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/toolMesh.h"

namespace toolfixture {

inline void addTriangle(toolMesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    m.triangles.push_back({a, b, c});
    const cVector3f n = normalize(cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]));
    m.cornerNormals.push_back({n, n, n});
    m.cornerTexCoords.push_back({});
}

// Corner i of the box is at (x, y, z) = (i & 1, i & 2, i & 4) between lo and hi.
inline toolMesh box(const cVector3f& lo, const cVector3f& hi) {
    toolMesh m;
    for (int i = 0; i < 8; ++i)
        m.positions.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
    const std::uint32_t quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& q : quads) {
        addTriangle(m, q[0], q[1], q[2]);
        addTriangle(m, q[0], q[2], q[3]);
    }
    return m;
}

// Latitude-longitude sphere of radius 1 with one vertex at each pole: 2 * sides * (rings - 1) triangles.
inline toolMesh sphere(int rings, int sides) {
    const double pi = 3.14159265358979323846;
    toolMesh m;
    m.positions.push_back({0, 1, 0});
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < sides; ++s) {
            const double polar = pi * r / rings, around = 2 * pi * s / sides;
            m.positions.push_back({float(std::sin(polar) * std::cos(around)), float(std::cos(polar)),
                                   float(-std::sin(polar) * std::sin(around))});
        }
    m.positions.push_back({0, -1, 0});
    const std::uint32_t south = static_cast<std::uint32_t>(m.positions.size() - 1);
    auto at = [&](int r, int s) { return std::uint32_t(1 + (r - 1) * sides + (s % sides)); };
    for (int s = 0; s < sides; ++s) addTriangle(m, 0, at(1, s), at(1, s + 1));
    for (int r = 1; r + 1 < rings; ++r)
        for (int s = 0; s < sides; ++s) {
            addTriangle(m, at(r, s), at(r + 1, s), at(r + 1, s + 1));
            addTriangle(m, at(r, s), at(r + 1, s + 1), at(r, s + 1));
        }
    for (int s = 0; s < sides; ++s) addTriangle(m, at(rings - 1, s), south, at(rings - 1, s + 1));
    return m;
}

// n x n quads over [0, 1]² in the xy plane, facing +z (a floor from a Z-up modelling tool).
inline toolMesh grid(int n) {
    toolMesh m;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) m.positions.push_back({float(x) / n, float(y) / n, 0.0f});
    auto at = [&](int x, int y) { return std::uint32_t(y * (n + 1) + x); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            addTriangle(m, at(x, y), at(x + 1, y), at(x + 1, y + 1));
            addTriangle(m, at(x, y), at(x + 1, y + 1), at(x, y + 1));
        }
    return m;
}

inline void append(toolMesh& to, const toolMesh& from) {
    const std::uint32_t base = static_cast<std::uint32_t>(to.positions.size());
    to.positions.insert(to.positions.end(), from.positions.begin(), from.positions.end());
    for (auto t : from.triangles) to.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
    to.cornerNormals.insert(to.cornerNormals.end(), from.cornerNormals.begin(), from.cornerNormals.end());
    to.cornerTexCoords.insert(to.cornerTexCoords.end(), from.cornerTexCoords.begin(),
                              from.cornerTexCoords.end());
}

// Every triangle with corners of its own, as a triangle soup or a per-face export has them.
inline toolMesh unwelded(const toolMesh& m) {
    toolMesh soup = m;
    soup.positions.clear();
    for (auto& t : soup.triangles)
        for (std::uint32_t& v : t) {
            soup.positions.push_back(m.positions[v]);
            v = static_cast<std::uint32_t>(soup.positions.size() - 1);
        }
    return soup;
}

// Turns triangle t round, its normals made for the new (wrong) winding as an exporter would.
inline void flip(toolMesh& m, std::size_t t) {
    std::swap(m.triangles[t][1], m.triangles[t][2]);
    for (cVector3f& n : m.cornerNormals[t]) n = n * -1.0f;
}

inline void removeTriangles(toolMesh& m, std::size_t first, std::size_t count) {
    m.triangles.erase(m.triangles.begin() + first, m.triangles.begin() + first + count);
    m.cornerNormals.erase(m.cornerNormals.begin() + first, m.cornerNormals.begin() + first + count);
    m.cornerTexCoords.erase(m.cornerTexCoords.begin() + first, m.cornerTexCoords.begin() + first + count);
}

}  // namespace toolfixture
