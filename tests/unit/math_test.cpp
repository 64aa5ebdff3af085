// Vectors, planes, transforms and the numeric rules, checked against hand-worked values.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math/cMatrix4f.h"
#include "math/cVector3f.h"
#include "math/numeric.h"
#include "math/plane4f.h"

namespace {

// Default slack for expectVector and for the plane components; TransformsOfPoints passes a wider
// value of its own.
constexpr float kTolerance = 1e-5f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The tolerance covers x, y and z, while w must match exactly, so a w that came out of rounded
// arithmetic would show. Passing a tolerance of 0 turns the other three into exact comparisons
// too, which the degenerate case at the end uses.
void expectVector(const cVector3f& v, float x, float y, float z, float w, float tolerance = kTolerance) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
    EXPECT_EQ(v.w, w);
}

cMatrix4f identity() { return cMatrix4f{}; }

}  // namespace

TEST(Math, DefaultsAreTheZeroPointTheZeroPlaneAndTheIdentity) {
    const cVector3f v;
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(v.w, 1.0f);
    const plane4f p;
    EXPECT_EQ(p.a, 0.0f);
    EXPECT_EQ(p.b, 0.0f);
    EXPECT_EQ(p.c, 0.0f);
    EXPECT_EQ(p.d, 0.0f);
    const cMatrix4f m;
    // Elements 0, 5, 10 and 15 are the multiples of 5 below 16, which is the diagonal of a 4 by 4
    // matrix.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << "element " << i;
}

TEST(Math, VectorOperationsIgnoreWAndReturnWOne) {
    // The odd values of w, 7 and 9, are there to be noticed: if w took part, a - b would end in -2
    // instead of 1 and the dot product would gain 63.
    const cVector3f a{1, 2, 3, 7}, b{4, -5, 6, 9};
    expectVector(a - b, -3, 7, -3, 1);
    expectVector(a + b, 5, -3, 9, 1);
    expectVector(a * 2.0f, 2, 4, 6, 1);
    EXPECT_EQ(dot(a, b), 4 - 10 + 18);
    expectVector(cross(cVector3f{1, 0, 0}, cVector3f{0, 1, 0}), 0, 0, 1, 1);
    // With w counted in, the length would be the square root of 50 instead of 5.
    EXPECT_EQ(length(cVector3f{3, 4, 0, 5}), 5.0f);
    expectVector(normalize(cVector3f{0, 0, 2, 3}), 0, 0, 1, 1);
}

TEST(Math, NormalizeScalesByTheFloatReciprocalOfTheLength) {
    const cVector3f v{1, 2, 3};
    // 1 + 4 + 9 = 14 is exact, so the root is taken in double and rounded to float once.
    const float len = static_cast<float>(std::sqrt(14.0));
    const float r = 1.0f / len;
    const cVector3f n = normalize(v);
    // Multiplying by the rounded reciprocal can differ in the last bit from dividing by the
    // length, so the exact comparison holds normalize to the first form.
    EXPECT_EQ(n.x, 1.0f * r);
    EXPECT_EQ(n.y, 2.0f * r);
    EXPECT_EQ(n.z, 3.0f * r);
}

// The values are kept in double so that one row can serve both overloads of safeDivide.
struct DivideCase {
    const char* name;
    double a, b, expected;
};

TEST(Math, SafeDivideNeverDividesByZero) {
    const DivideCase cases[] = {
        {"positive over zero", 1, 0, 0.0001},
        {"negative over zero", -3, 0, 0.0001},
        {"over negative zero", 5, -0.0, 0.0001},
        {"zero over five", 0, 5, 0},
        {"six over three", 6, 3, 2},
        {"over not a number", 1, std::numeric_limits<double>::quiet_NaN(), 0.0001},
    };
    for (const DivideCase& c : cases) {
        // The expected value is narrowed along with the inputs, because 0.0001 rounds to different
        // numbers in float and in double.
        EXPECT_EQ(safeDivide(static_cast<float>(c.a), static_cast<float>(c.b)),
                  static_cast<float>(c.expected))
            << c.name;
        EXPECT_EQ(safeDivide(c.a, c.b), c.expected) << c.name;
    }
    // Each overload answers with the constant of its own precision.
    EXPECT_EQ(safeDivide(1.0f, 0.0f), 0.0001f);
    EXPECT_EQ(safeDivide(1.0, 0.0), 0.0001);
}

TEST(Math, Clamp01ClampsColourAndLeavesW) {
    struct Case {
        const char* name;
        cVector3f in;
        float x, y, z;
    };
    // NaN compares false with everything, so the third row fixes which way the clamp falls: to 0,
    // while the 2.0 beside it still becomes 1. The sign of a zero is left open, since EXPECT_EQ
    // takes -0 and 0 as equal.
    const Case cases[] = {
        {"above one, negative, inside", {1.5f, -0.2f, 0.5f, 7.0f}, 1, 0, 0.5f},
        {"the bounds stay", {0.0f, 1.0f, -0.0f, 7.0f}, 0, 1, 0},
        {"not a number becomes zero", {kNaN, kNaN, 2.0f, 7.0f}, 0, 0, 1},
        {"infinities", {INFINITY, -INFINITY, 0.25f, 7.0f}, 1, 0, 0.25f},
    };
    for (const Case& c : cases) {
        // clamp01 writes into its argument, so it is given a copy and the table stays const.
        cVector3f v = c.in;
        clamp01(v);
        EXPECT_EQ(v.x, c.x) << c.name;
        EXPECT_EQ(v.y, c.y) << c.name;
        EXPECT_EQ(v.z, c.z) << c.name;
        EXPECT_EQ(v.w, 7.0f) << c.name;
    }
}

TEST(Math, ProductReadsOnlyTheTopRowsAndYieldsAnAffineBottomRow) {
    cMatrix4f a = translation(1, 2, 3) * rotationZ(30);
    cMatrix4f b = rotationX(45) * translation(-4, 5, 6);
    const cMatrix4f clean = a * b;
    // Elements 12 to 15 are the bottom row. The junk runs from 21 to 24 in a and from -15 to -18
    // in b, so reading it would spoil the product.
    for (int i = 12; i < 16; ++i) {
        a.m[i] = 9.0f + i;
        b.m[i] = -3.0f - i;
    }
    const cMatrix4f dirty = a * b;
    // Exact equality is fair here because both products do the same arithmetic on the same twelve
    // inputs.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(dirty.m[i], clean.m[i]) << "element " << i;
    EXPECT_EQ(dirty.m[12], 0.0f);
    EXPECT_EQ(dirty.m[13], 0.0f);
    EXPECT_EQ(dirty.m[14], 0.0f);
    EXPECT_EQ(dirty.m[15], 1.0f);

    // Replacing M by M · X reads M before it is overwritten.
    cMatrix4f m = translation(1, 0, 0);
    m = m * translation(0, 2, 0);
    // The default vector is the origin with w 1, so the result is the translation part of m: one
    // step in x from the old value and two in y from the new factor.
    expectVector(m * cVector3f{}, 1, 2, 0, 1);
}

TEST(Math, TransformsOfPoints) {
    struct Case {
        const char* name;
        cMatrix4f m;
        cVector3f p;
        float x, y, z;
    };
    // Angles are in degrees. In the last row (1, 0, 0) first turns to (0, 1, 0) and then moves to
    // (10, 1, 0); the opposite order would give (0, 11, 0).
    const Case cases[] = {
        {"translation", translation(1, 2, 3), {4, 5, 6}, 5, 7, 9},
        {"rotationX(90) turns y into z", rotationX(90), {0, 1, 0}, 0, 0, 1},
        {"rotationY(90) turns x into -z", rotationY(90), {1, 0, 0}, 0, 0, -1},
        {"rotationZ(90) turns x into y", rotationZ(90), {1, 0, 0}, 0, 1, 0},
        {"rotationY(180) of the cube's orbit point", rotationY(180), {13, 8, 0}, -13, 8, 0},
        {"identity", identity(), {-2, 3, 9}, -2, 3, 9},
        // The last step listed is applied first: rotate, then translate.
        {"built on the right", translation(10, 0, 0) * rotationZ(90), {1, 0, 0}, 10, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sines and cosines of right angles do not round to exact zeros, and their error is scaled
        // by coordinates of up to 13, so the results need some slack.
        expectVector(c.m * c.p, c.x, c.y, c.z, 1, 1e-4f);
    }
}

TEST(Math, RotationsUseTheDegreeConstantAndDoubleSineRoundedToFloat) {
    // The expected values must start from the same shortened degree constant, since a longer π/180
    // could change the last bit of a sine.
    const double rad = 30.0 * 0.017453293;
    const float s = static_cast<float>(std::sin(rad)), c = static_cast<float>(std::cos(rad));
    const cMatrix4f x = rotationX(30), y = rotationY(30), z = rotationZ(30);
    // The layout is row by row, element 4 · row + column: index 6 is row 1, column 2, and holds
    // the negative sine of a turn about x.
    EXPECT_EQ(x.m[5], c);
    EXPECT_EQ(x.m[6], -s);
    EXPECT_EQ(x.m[9], s);
    EXPECT_EQ(y.m[0], c);
    EXPECT_EQ(y.m[2], s);
    EXPECT_EQ(y.m[8], -s);
    EXPECT_EQ(z.m[1], -s);
    EXPECT_EQ(z.m[4], s);
    EXPECT_EQ(z.m[10], 1.0f);
    // The w of a point goes through element 15 only.
    cVector3f p{1, 2, 3, 2};
    cMatrix4f m = translation(1, 1, 1);
    m.m[12] = 5.0f;
    m.m[15] = 3.0f;
    // If the bottom row were multiplied out in full, the 5 in element 12 would make w 5 · 1 + 3 ·
    // 2 = 11. Expected is 3 · 2 = 6, while x is 1 + 1 · 2 = 3 because the translation is scaled by
    // the point's w.
    const cVector3f q = m * p;
    EXPECT_EQ(q.w, 6.0f);
    EXPECT_EQ(q.x, 3.0f);
}

TEST(Math, PlanesFromTrianglesAndSideTests) {
    struct Case {
        const char* name;
        cVector3f p0, p1, p2;
        float a, b, c, d;
    };
    // In these rows the normal points along (p1 - p0) × (p2 - p0), so swapping two corners flips
    // it. d is minus the dot product of the normal and a corner: a plane at height 2 facing up has
    // d = -2.
    const Case cases[] = {
        {"counter-clockwise seen from +z", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 0, 1, 0},
        {"the other winding", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 0, 0, -1, 0},
        {"floor-like, seen from above", {0, 0, 0}, {1, 0, 0}, {0, 0, -1}, 0, 1, 0, 0},
        {"offset plane", {0, 2, 0}, {1, 2, 0}, {0, 2, -1}, 0, 1, 0, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const plane4f p = planeFromPoints(c.p0, c.p1, c.p2);
        EXPECT_NEAR(p.a, c.a, kTolerance);
        EXPECT_NEAR(p.b, c.b, kTolerance);
        EXPECT_NEAR(p.c, c.c, kTolerance);
        EXPECT_NEAR(p.d, c.d, kTolerance);
    }
    const plane4f up = planeFromPoints({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // The 99 in w would show if it were multiplied by d or added; the distance is c · z = 5 alone.
    EXPECT_EQ(signedDistance(up, cVector3f{0, 0, 5, 99}), 5.0f);
    EXPECT_EQ(signedDistance(up, cVector3f{3, 3, -2}), -2.0f);
}

// Degenerate input has a defined result: no trap, no NaN, and no point is on either side.
TEST(Math, DegenerateNormalsAndPlanesCompareFalseOnBothSides) {
    // A plain reciprocal of a zero length is infinite, and 0 times infinity is NaN, so normalize
    // needs an answer of its own here: the zero vector with w 1.
    const cVector3f zero = normalize(cVector3f{0, 0, 0});
    expectVector(zero, 0, 0, 0, 1, 0);
    const cVector3f tiny = normalize(cVector3f{1e-30f, 0, 0});  // length underflows in the square
    EXPECT_FALSE(std::isnan(tiny.x));

    const cVector3f points[][3] = {
        {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}},  // one point three times
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}},  // collinear
        {{0, 5, 0}, {0, 5, 0}, {3, 5, 0}},  // two corners equal
    };
    const cVector3f probes[] = {{0, 25, 0}, {-100, 3, 7}, {1, 1, 1}};
    for (const auto& tri : points) {
        const plane4f p = planeFromPoints(tri[0], tri[1], tri[2]);
        for (const cVector3f& probe : probes) {
            const float s = signedDistance(p, probe);
            // NaN would also pass the two side tests below, as it compares false both ways, so it
            // has to be ruled out separately. Together the three checks leave zero as the one
            // possible distance.
            EXPECT_FALSE(std::isnan(s));
            EXPECT_FALSE(s > 0.0f);
            EXPECT_FALSE(s < 0.0f);
        }
    }
}
