// convert keeps what check calls closed, and says what it made: a dense closed sphere comes
// through whole at every scale, a result that lost its volume says so, and converting the output
// again changes nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "tools/convert.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A closed UV sphere whose first and last rings stand a thousandth of a radian from the poles:
// its pole triangles are far smaller than the weld's tolerance, yet have area.
std::string denseSphere(double radius, int sides, int rings, std::size_t& triangles) {
    std::ostringstream out;
    out.precision(9);
    out << "v 0 " << radius << " 0\n";
    for (int r = 0; r <= rings; ++r) {
        const double polar = r == 0 ? 1e-3 : r == rings ? kPi - 1e-3 : kPi * r / rings;
        for (int s = 0; s < sides; ++s) {
            const double around = 2 * kPi * s / sides;
            out << "v " << radius * std::sin(polar) * std::cos(around) << ' ' << radius * std::cos(polar)
                << ' ' << -radius * std::sin(polar) * std::sin(around) << '\n';
        }
    }
    out << "v 0 " << -radius << " 0\n";
    const int south = 2 + (rings + 1) * sides;
    auto at = [&](int r, int s) { return 2 + r * sides + s % sides; };
    triangles = 0;
    for (int s = 0; s < sides; ++s, ++triangles) out << "f 1 " << at(0, s) << ' ' << at(0, s + 1) << '\n';
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < sides; ++s, triangles += 2) {
            out << "f " << at(r, s) << ' ' << at(r + 1, s) << ' ' << at(r + 1, s + 1) << '\n';
            out << "f " << at(r, s) << ' ' << at(r + 1, s + 1) << ' ' << at(r, s + 1) << '\n';
        }
    for (int s = 0; s < sides; ++s, ++triangles)
        out << "f " << at(rings, s) << ' ' << south << ' ' << at(rings, s + 1) << '\n';
    return out.str();
}

std::string linesOf(const toolReport& report) {
    std::string text;
    for (const finding& f : report.findings()) text += formatFinding(f) + "\n";
    return text;
}

}  // namespace

TEST(ConvertTruth, ADenseClosedSphereComesThroughWholeAtEveryScale) {
    for (const double radius : {2.6, 2.6e-3, 2.6e3}) {
        SCOPED_TRACE(radius);
        std::size_t triangles = 0;
        const std::string text = denseSphere(radius, 200, 16, triangles);
        convertOptions options;
        convertResult result;
        std::string error;
        ASSERT_TRUE(convertModelMemory(text.data(), text.size(), "obj", options, result, error)) << error;
        EXPECT_TRUE(result.closed);
        EXPECT_EQ(result.counts.triangles, triangles) << linesOf(result.report);
        EXPECT_EQ(result.counts.vertices, 2u + 17u * 200u) << linesOf(result.report);
        const std::string lines = linesOf(result.report);
        EXPECT_EQ(lines.find("dropped"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("filled"), std::string::npos) << lines;
    }
}

TEST(ConvertTruth, AResultThatLostItsVolumeSaysSo) {
    const char box[] =
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
        "f 1 4 3\nf 1 3 2\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
        "f 4 8 7\nf 4 7 3\nf 1 5 8\nf 1 8 4\nf 2 3 7\nf 2 7 6\n";
    convertOptions options;
    options.maxTriangles = 2;
    convertResult result;
    std::string error;
    ASSERT_TRUE(convertModelMemory(box, sizeof box - 1, "obj", options, result, error)) << error;
    const std::string lines = linesOf(result.report);
    EXPECT_NE(lines.find("warning: simplified to"), std::string::npos) << lines;
    EXPECT_NE(lines.find("it lost its volume"), std::string::npos) << lines;
}

// Converting the output again changes nothing: no change line, the same bytes. A box a hair over
// 2 across and far from the origin is scaled by a step too small to take: its middle must then be
// moved by the box's own middle, not by that scaled, or the next conversion centres it again.
TEST(ConvertTruth, ItsOwnOutputConvertsAgainToTheSameBytes) {
    const std::string box =
        "v 1.0769218 3.6462936 -6.7526455\nv 3.076922 3.6462936 -6.7526455\nv 3.076922 5.646294 "
        "-6.7526455\nv 1.0769218 5.646294 -6.7526455\nv 1.0769218 3.6462936 -4.7526455\nv 3.076922 "
        "3.6462936 -4.7526455\nv 3.076922 5.646294 -4.7526455\nv 1.0769218 5.646294 -4.7526455\n"
        "f 1 4 3\nf 1 3 2\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
        "f 4 8 7\nf 4 7 3\nf 1 5 8\nf 1 8 4\nf 2 3 7\nf 2 7 6\n";
    struct AgainCase {
        const char* name;
        placeOptions place;
    };
    placeOptions caster, floor;
    caster.center = true, caster.scaleTo = 2.0;
    floor.floor = true;
    for (const AgainCase& c :
         {AgainCase{"centred and scaled to 2", caster}, AgainCase{"as the floor", floor}}) {
        SCOPED_TRACE(c.name);
        convertOptions options;
        options.place = c.place;
        convertResult first, again;
        std::string error;
        ASSERT_TRUE(convertModelMemory(box.data(), box.size(), "obj", options, first, error)) << error;
        const std::string& text = first.objText;
        ASSERT_TRUE(convertModelMemory(text.data(), text.size(), "obj", options, again, error)) << error;
        EXPECT_EQ(again.report.countAt(findingLevel::changed), 0u) << linesOf(again.report);
        EXPECT_EQ(again.objText, text);
    }
}
