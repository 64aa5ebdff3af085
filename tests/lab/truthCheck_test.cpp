// The truth check's own rule, on a frame made by hand (no GL): a plane of pixels at z = 0 seen
// straight on, a square occluder between it and the light. Which pixels are judged, and how a
// wrong stencil pixel is found and marked.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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
