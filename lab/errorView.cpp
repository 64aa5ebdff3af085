// The error view: cast the frame's error picture, and draw it over the scene.

#include "lab/errorView.h"

#include <GL/gl.h>

#include "lab/errorPicture.h"
#include "lab/labViews.h"

errorShot errorShotOf(const frameBuffers& frame, bool soft, const truthResult& judged,
                      const std::vector<float>& fraction, const std::vector<float>& truth) {
    errorShot shot;
    shot.x = frame.x, shot.y = frame.y, shot.width = frame.width, shot.height = frame.height;
    shot.soft = soft;
    const std::vector<unsigned char> rgb = readViewportRgb(frame);
    if (soft) {
        shot.error = compareFractions(fraction, truth);
        shot.rgb = softErrorPicture(rgb, fraction, truth);
        return shot;
    }
    for (const truthMark m : judged.mask) {
        shot.falseShadow += m == truthMark::stencilShadowedRayLit;
        shot.falseLit += m == truthMark::stencilLitRayShadowed;
    }
    shot.judged = judged.judged;
    shot.rgb = hardErrorPicture(rgb, judged.mask);
    return shot;
}

void drawErrorShot(const errorShot& shot) {
    if (shot.rgb.size() != std::size_t(3) * shot.width * shot.height || shot.rgb.empty()) return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glViewport(shot.x, shot.y, shot.width, shot.height);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GLint unpackAlignment = 4;  // client state: no attribute push keeps it
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    drawPictureOverViewport(shot.width, shot.height, shot.rgb.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    glPopAttrib();
}
