// Polygons into triangles: the count, the winding and the area are kept, for convex, concave and
// broken polygons in any orientation.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/triangulate.h"

namespace {

constexpr double kTolerance = 1e-5;

// A polygon drawn in the xy plane, counter-clockwise seen from +z, then placed by `place`.
std::vector<cVector3f> polygon(const std::vector<std::pair<float, float>>& xy, int place = 0) {
    std::vector<cVector3f> corners;
    for (const auto& [x, y] : xy) {
        switch (place) {
            case 0:
                corners.push_back({x, y, 0.0f});
                break;  // facing +z
            case 1:
                corners.push_back({x, 3.0f, y});
                break;  // in the xz plane, facing -y
            case 2:
                corners.push_back({2.0f, x, y});
                break;  // facing +x
            default:
                corners.push_back({x, y, 0.1f * x});
                break;  // tilted
        }
    }
    return corners;
}

cVector3f newellNormal(const std::vector<cVector3f>& c) {
    cVector3f n{0, 0, 0};
    for (std::size_t i = 0; i < c.size(); ++i) {
        const cVector3f& a = c[i];
        const cVector3f& b = c[(i + 1) % c.size()];
        n = n + cVector3f{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
    }
    return n;
}

}  // namespace

struct PolygonCase {
    const char* name;
    std::vector<std::pair<float, float>> xy;
    polygonShape shape;
    double area;  // < 0: a polygon with no meaningful area; only the count and indices are checked
};

TEST(Triangulate, CountWindingAndAreaAreKept) {
    const PolygonCase cases[] = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, polygonShape::triangle, 0.5},
        {"square", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, polygonShape::convex, 4},
        {"square with a corner on each side",
         {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}},
         polygonShape::convex,
         4},
        {"regular octagon",
         {{1, 0},
          {0.7071f, 0.7071f},
          {0, 1},
          {-0.7071f, 0.7071f},
          {-1, 0},
          {-0.7071f, -0.7071f},
          {0, -1},
          {0.7071f, -0.7071f}},
         polygonShape::convex,
         2.828427},
        {"L starting beside the notch",
         {{2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}, {2, 0}},
         polygonShape::concave,
         3},
        {"L with corners in line along its sides",
         {{2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 1}, {0, 0}, {1, 0}, {2, 0}},
         polygonShape::concave,
         3},
        {"arrow head", {{0, 0}, {4, 2}, {0, 4}, {1, 2}}, polygonShape::concave, 6},
        {"comb of three teeth",
         {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}},
         polygonShape::concave,
         11},
        {"star that crosses itself",
         {{0, 3}, {1.8f, -2.4f}, {-2.9f, 0.9f}, {2.9f, 0.9f}, {-1.8f, -2.4f}},
         polygonShape::concave,
         -1},
        {"all corners on one line", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, polygonShape::convex, -1},
    };
    for (const PolygonCase& c : cases) {
        for (int place = 0; place < 4; ++place) {
            SCOPED_TRACE(std::string(c.name) + ", placement " + std::to_string(place));
            const std::vector<cVector3f> corners = polygon(c.xy, place);
            std::vector<std::array<std::uint32_t, 3>> triangles;
            EXPECT_EQ(triangulatePolygon(corners, triangles), c.shape);
            ASSERT_EQ(triangles.size(), corners.size() - 2);
            std::vector<int> used(corners.size(), 0);
            for (const auto& t : triangles) {
                for (std::uint32_t i : t) {
                    ASSERT_LT(i, corners.size());
                    ++used[i];
                }
                EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]);
            }
            for (int count : used) EXPECT_GE(count, 1);  // no corner is lost
            if (c.area < 0) continue;

            // The triangles tile the polygon: their areas add up to its area, all facing its way.
            const cVector3f normal = newellNormal(corners);
            const double polygonArea = 0.5 * length(normal);
            double area = 0.0;
            for (const auto& t : triangles) {
                const cVector3f n = cross(corners[t[1]] - corners[t[0]], corners[t[2]] - corners[t[0]]);
                EXPECT_GE(dot(n, normal), -1e-6f) << "a triangle faces the other way";
                area += 0.5 * length(n);
            }
            EXPECT_NEAR(area, polygonArea, kTolerance * 10);
            if (place < 3) {
                EXPECT_NEAR(polygonArea, c.area, 1e-4);
            }
        }
    }
}

TEST(Triangulate, ALargeConcavePolygonFinishes) {
    // A 400-corner comb: ear clipping must neither stall nor cut across a tooth.
    std::vector<std::pair<float, float>> xy = {{0, 0}, {200, 0}, {200, 3}};
    for (int tooth = 199; tooth >= 1; --tooth) {
        xy.push_back({float(tooth), 3});
        xy.push_back({float(tooth), 1});
        xy.push_back({float(tooth) - 0.5f, 1});
        xy.push_back({float(tooth) - 0.5f, 3});
    }
    xy.push_back({0, 3});
    const std::vector<cVector3f> corners = polygon(xy);
    std::vector<std::array<std::uint32_t, 3>> triangles;
    EXPECT_EQ(triangulatePolygon(corners, triangles), polygonShape::concave);
    ASSERT_EQ(triangles.size(), corners.size() - 2);
    double area = 0.0;
    for (const auto& t : triangles)
        area += 0.5 * length(cross(corners[t[1]] - corners[t[0]], corners[t[2]] - corners[t[0]]));
    EXPECT_NEAR(area, 0.5 * length(newellNormal(corners)), 1e-2);
}

TEST(Triangulate, AFinelySampledCircleAsExportersRoundIt) {
    // 100 000 corners written to six decimals: the rounding makes about half of them turn the
    // wrong way, so the polygon counts as concave and goes through ear clipping, which must keep
    // the whole disc (and, not tested here, take well under a second).
    constexpr int kCorners = 100000;
    std::vector<cVector3f> corners;
    for (int i = 0; i < kCorners; ++i) {
        const double a = 2.0 * 3.14159265358979323846 * i / kCorners;
        corners.push_back(
            {float(std::round(std::cos(a) * 1e6) / 1e6), float(std::round(std::sin(a) * 1e6) / 1e6), 0.0f});
    }
    std::vector<std::array<std::uint32_t, 3>> triangles;
    EXPECT_EQ(triangulatePolygon(corners, triangles), polygonShape::concave);
    ASSERT_EQ(triangles.size(), corners.size() - 2);
    double area = 0.0;
    std::size_t facingBack = 0;
    for (const auto& t : triangles) {
        const cVector3f n = cross(corners[t[1]] - corners[t[0]], corners[t[2]] - corners[t[0]]);
        area += 0.5 * n.z;
        if (n.z < 0.0f) ++facingBack;
    }
    EXPECT_EQ(facingBack, 0u);
    EXPECT_NEAR(area, 3.14159265358979323846, 1e-4);
}

TEST(Triangulate, ARandomStarIsTiledWithoutOverlap) {
    // 20 000 corners at random distances round the centre: deep notches everywhere. Triangles
    // that overlapped (an ear cut past a corner the search missed) would add up to more than the
    // polygon's area.
    std::vector<cVector3f> corners;
    std::uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1664525u + 1013904223u;
        const double r = 0.3 + 0.7 * (state >> 8) / double(1u << 24),
                     a = 2.0 * 3.14159265358979323846 * i / 20000;
        corners.push_back({float(r * std::cos(a)), float(r * std::sin(a)), 0.0f});
    }
    std::vector<std::array<std::uint32_t, 3>> triangles;
    EXPECT_EQ(triangulatePolygon(corners, triangles), polygonShape::concave);
    ASSERT_EQ(triangles.size(), corners.size() - 2);
    double covered = 0.0;
    for (const auto& t : triangles) {
        const double z = cross(corners[t[1]] - corners[t[0]], corners[t[2]] - corners[t[0]]).z;
        EXPECT_GE(z, 0.0) << "a triangle faces the other way";
        covered += 0.5 * std::fabs(z);
    }
    EXPECT_NEAR(covered, 0.5 * length(newellNormal(corners)), 1e-4);
}
