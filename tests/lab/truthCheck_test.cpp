// The truth check's own rule, on a frame made by hand (no GL): a plane of pixels at z = 0 seen
// straight on, a square occluder between it and the light. Which pixels are judged, and how a
// wrong stencil pixel is found and marked.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "lab/core/softTruthRays.h"
#include "lab/core/truthCheck.h"
#include "tests/support/meshFixture.h"

namespace {

constexpr int kSide = 40;
const cVector3f kLight{0.0f, 0.0f, 10.0f};

// Pixel (x, y) shows the point (-1 + (2x + 1) / side, same for y, 0): identity matrices but for the
// depth axis, which glOrtho(-1, 1, -1, 1, -1, 1) turns over; depth 0.5 is z = 0.
frameBuffers planeFrame() {
    frameBuffers frame;
    frame.width = frame.height = kSide;
    for (int i = 0; i < 16; ++i) frame.modelview[i] = frame.projection[i] = (i % 5 == 0) ? 1.0 : 0.0;
    frame.projection[10] = -1.0;
    frame.depth.assign(kSide * kSide, 0.5f);
    frame.stencil.assign(kSide * kSide, 128);
    return frame;
}

double pixelCentre(int i) { return -1.0 + (2.0 * i + 1.0) / kSide; }

// The square of half-size 0.25 at z = 5, half way to the light: its shadow on z = 0 is the square
// of half-size 0.5.
meshfixture::BorrowedMesh<objFile> occluder() {
    return meshfixture::BorrowedMesh<objFile>(
        {{-0.25f, -0.25f, 5}, {0.25f, -0.25f, 5}, {0.25f, 0.25f, 5}, {-0.25f, 0.25f, 5}},
        {{0, 1, 2}, {0, 2, 3}});
}

bool inShadow(int x, int y) { return std::fabs(pixelCentre(x)) < 0.5 && std::fabs(pixelCentre(y)) < 0.5; }

}  // namespace

TEST(TruthCheck, JudgesAwayFromOutlinesAndBordersAndFindsAWrongPixel) {
    auto square = occluder();
    frameBuffers frame = planeFrame();
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) frame.stencil[y * kSide + x] = inShadow(x, y) ? 129 : 128;
    frame.stencil[20 * kSide + 20] = 128;  // inside the shadow, drawn lit
    frame.stencil[3 * kSide + 30] = 127;   // outside it, drawn shadowed
    frame.depth[1 * kSide + 1] = 1.0f;     // nothing drawn here

    truthCheck check;
    const truthResult result = check.judge(frame, {&square.mesh}, kLight);
    ASSERT_EQ(result.mask.size(), std::size_t(kSide * kSide));
    EXPECT_EQ(result.background, 1u);
    EXPECT_EQ(result.disagreeing(), 2u);
    EXPECT_EQ(result.mask[20 * kSide + 20], truthMark::stencilLitRayShadowed);
    EXPECT_EQ(result.mask[3 * kSide + 30], truthMark::stencilShadowedRayLit);
    EXPECT_EQ(result.mask[22 * kSide + 25], truthMark::agreeShadowed);
    EXPECT_EQ(result.mask[35 * kSide + 5], truthMark::agreeLit);

    std::size_t outline = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const truthMark mark = result.mask[y * kSide + x];
            const bool border = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1;
            bool mixed = false;  // a neighbour on the other side of the outline
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) mixed = mixed || inShadow(x + dx, y + dy) != inShadow(x, y);
            const bool nextToNothing = std::abs(x - 1) <= 1 && std::abs(y - 1) <= 1;
            if (border || mixed || nextToNothing) {
                if (!(x == 1 && y == 1)) {
                    EXPECT_EQ(mark, truthMark::notJudged) << x << ", " << y;
                }
                outline += mixed && !border;
            } else {
                EXPECT_NE(mark, truthMark::notJudged) << x << ", " << y;
            }
        }
    EXPECT_GT(outline, 0u);
    EXPECT_EQ(result.judged + result.notJudged + result.background, std::size_t(kSide * kSide));
    EXPECT_EQ(result.judged, result.agreeing + 2);
}

TEST(TruthCheck, ANullCasterIsSkippedAndBuffersThatDoNotFitJudgeNothing) {
    auto square = occluder();
    truthCheck check;

    frameBuffers frame = planeFrame();
    EXPECT_GT(check.judge(frame, {&square.mesh, nullptr}, kLight).rayShadowed, 0u);

    frameBuffers empty;
    EXPECT_EQ(check.judge(empty, {&square.mesh}, kLight).judged, 0u);
    frameBuffers short_ = planeFrame();
    short_.depth.resize(10);  // buffers that do not match the size
    const truthResult mismatched = check.judge(short_, {&square.mesh}, kLight);
    EXPECT_EQ(mismatched.judged, 0u);
    EXPECT_EQ(mismatched.agreement(), 1.0);
    frameBuffers singular = planeFrame();
    for (double& v : singular.projection) v = 0.0;  // no way back from the window
    EXPECT_EQ(check.judge(singular, {&square.mesh}, kLight).judged, 0u);
}

// Whether a caster can hide part of the light from a surface point, asked of its bounds: the point
// at the origin, the square light of side 2 at height 10, so the pyramid from one to the other is
// |x|, |z| <= y / 10 for y in [0, 10]. A wrong "true" would make the soft truth's fast cast call a
// shadowed pixel lit; a needless "false" only costs rays.
TEST(TruthCheck, ACasterIsOutOfTheLightsWayOnlyWhenItsBoundsMissThePyramidToTheLight) {
    struct Case {
        const char* name;
        std::vector<cVector3f> corners;  // a caster's vertices; its faces are a fan over them
        float side;
        bool inFullView;
    };
    // An axis-aligned box of half-size `h` about c, and an octahedron of radius r (its box's corners
    // lie out where its bounding sphere does not reach).
    const auto box = [](cVector3f c, float h) {
        std::vector<cVector3f> v;
        for (int k = 0; k < 8; ++k)
            v.push_back({c.x + ((k & 1) ? h : -h), c.y + ((k & 2) ? h : -h), c.z + ((k & 4) ? h : -h)});
        return v;
    };
    const auto octahedron = [](cVector3f c, float r) {
        return std::vector<cVector3f>{{c.x + r, c.y, c.z}, {c.x - r, c.y, c.z}, {c.x, c.y + r, c.z},
                                      {c.x, c.y - r, c.z}, {c.x, c.y, c.z + r}, {c.x, c.y, c.z - r}};
    };
    const Case cases[] = {
        {"straight between", box({0, 5, 0}, 0.25f), 2.0f, false},
        {"far beside", box({5, 5, 0}, 0.25f), 2.0f, true},
        {"beyond the light", box({0, 11, 0}, 0.25f), 2.0f, true},
        {"below the surface", box({0, -1, 0}, 0.25f), 2.0f, true},
        // At y 5 the pyramid's side is x = 0.5; the box reaches y 5.05, where it is x = 0.505.
        {"just outside a slanted side", box({0.6f, 5, 0}, 0.05f), 2.0f, true},
        {"just inside a slanted side", box({0.54f, 5, 0}, 0.05f), 2.0f, false},
        {"round, its box's corner in the pyramid", octahedron({0.71f, 5, 0.71f}, 0.2f), 2.0f, true},
        {"round, reaching into the pyramid", octahedron({0.6f, 5, 0}, 0.25f), 2.0f, false},
        {"the surface inside the caster", box({0, 0, 0}, 0.25f), 2.0f, false},
        {"point light: beside the segment", box({0.3f, 5, 0}, 0.25f), 0.0f, true},
        {"point light: on the segment", box({0, 5, 0}, 0.25f), 0.0f, false},
        {"a wider light reaches it", box({2.5f, 8, 0}, 0.25f), 6.0f, false},
    };
    const cVector3f light{0.0f, 10.0f, 0.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::array<int, 3>> fan;
        for (int k = 1; k + 1 < int(c.corners.size()); ++k) fan.push_back({0, k, k + 1});
        meshfixture::BorrowedMesh<objFile> caster(c.corners, fan);
        EXPECT_EQ(lightInFullView({0, 0, 0}, light, c.side, boundsOf({&caster.mesh})), c.inFullView);
    }
    EXPECT_TRUE(lightInFullView({0, 0, 0}, light, 2.0f, {})) << "nothing casts";
    // Any one caster in the way is enough.
    meshfixture::BorrowedMesh<objFile> beside(box({5, 5, 0}, 0.25f), {{0, 1, 2}});
    meshfixture::BorrowedMesh<objFile> between(box({0, 5, 0}, 0.25f), {{0, 1, 2}});
    EXPECT_FALSE(lightInFullView({0, 0, 0}, light, 2.0f, boundsOf({&beside.mesh, &between.mesh})));
}
