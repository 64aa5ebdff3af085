// The error picture: the frame dimmed, the truth's disagreement over it.

#include "lab/errorPicture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

std::vector<unsigned char> dimmed(const std::vector<unsigned char>& rgb) {
    std::vector<unsigned char> out(rgb.size());
    for (std::size_t i = 0; i < rgb.size(); ++i) out[i] = static_cast<unsigned char>(rgb[i] / 3);
    return out;
}

void put(unsigned char* pixel, const unsigned char rgb[3]) { std::copy(rgb, rgb + 3, pixel); }

}  // namespace

bool softErrorColour(float absError, unsigned char rgb[3]) {
    if (!(absError >= kSoftErrorShown)) return false;
    const float e = std::min(1.0f, absError * 2.0f);
    rgb[0] = static_cast<unsigned char>(128 + 127 * std::min(1.0f, e * 2.0f));
    rgb[1] = static_cast<unsigned char>(255 * std::max(0.0f, e * 2.0f - 1.0f));
    rgb[2] = 0;
    return true;
}

std::vector<unsigned char> hardErrorPicture(const std::vector<unsigned char>& rgb,
                                            const std::vector<truthMark>& marks) {
    std::vector<unsigned char> out = dimmed(rgb);
    const std::size_t pixels = std::min(out.size() / 3, marks.size());
    for (std::size_t i = 0; i < pixels; ++i) {
        if (marks[i] == truthMark::stencilShadowedRayLit) put(&out[3 * i], kFalseShadowRgb);
        if (marks[i] == truthMark::stencilLitRayShadowed) put(&out[3 * i], kFalseLitRgb);
    }
    return out;
}

std::vector<unsigned char> softErrorPicture(const std::vector<unsigned char>& rgb,
                                            const std::vector<float>& fraction,
                                            const std::vector<float>& truth) {
    std::vector<unsigned char> out = dimmed(rgb);
    const std::size_t pixels = std::min({out.size() / 3, fraction.size(), truth.size()});
    for (std::size_t i = 0; i < pixels; ++i) {
        if (fraction[i] < 0.0f || truth[i] < 0.0f) continue;
        unsigned char heat[3];
        if (softErrorColour(std::fabs(fraction[i] - truth[i]), heat)) put(&out[3 * i], heat);
    }
    return out;
}

std::vector<unsigned char> readViewportRgb(const frameBuffers& frame) {
    std::vector<unsigned char> rgb(std::size_t(3) * frame.width * frame.height);
    if (rgb.empty()) return rgb;
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(frame.x, frame.y, frame.width, frame.height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    return rgb;
}
