// The frame cost estimate: a straight line through the two measured figures.

#include "tools/frameCost.h"

#include <algorithm>
#include <cmath>

namespace {

// A frame slower than this (under 30 per second) is no longer smooth to move round.
constexpr double kSmoothFrameMs = 1000.0 / 30.0;

double frameMs(std::uint32_t cubeTriangles, std::uint32_t pyramidTriangles) {
    const double added = 2.0 * (double(cubeTriangles) - kShippedCubeTriangles) +
                         2.0 * (double(pyramidTriangles) - kShippedPyramidTriangles);
    return std::max(kShippedFrameMs * 0.5, kShippedFrameMs + added * kFrameMsPerCasterTriangle);
}

}  // namespace

double frameCostRatio(std::uint32_t cubeTriangles, std::uint32_t pyramidTriangles) {
    return frameMs(cubeTriangles, pyramidTriangles) / kShippedFrameMs;
}

void addFrameCost(const std::string& file, std::uint32_t cubeTriangles, std::uint32_t pyramidTriangles,
                  std::vector<finding>& findings) {
    const double ratio = frameCostRatio(cubeTriangles, pyramidTriangles);
    const double ms = frameMs(cubeTriangles, pyramidTriangles);
    std::string text = "casters of " + countOf(cubeTriangles, "triangle", "triangles") + " (cube) and " +
                       countOf(pyramidTriangles, "triangle", "triangles") +
                       " (pyramid): a frame costs about " + formatNumber(std::round(ratio * 10.0) / 10.0) +
                       " times the shipped scene's";
    if (ms <= kSmoothFrameMs) {
        findings.push_back({findingLevel::ok, file, 0, text, "", false});
        return;
    }
    // The largest pyramid that keeps the frame smooth with these cubes.
    const double spare = (kSmoothFrameMs - frameMs(cubeTriangles, kShippedPyramidTriangles)) /
                         (2.0 * kFrameMsPerCasterTriangle);
    const std::uint32_t budget =
        static_cast<std::uint32_t>(std::max(100.0, std::floor(spare / 100.0) * 100.0));
    findings.push_back({findingLevel::warning, file, 0,
                        text + ", under 30 frames a second where it was measured",
                        "convert --max-triangles " + std::to_string(budget), true});
}
