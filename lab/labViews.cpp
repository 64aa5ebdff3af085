#include "lab/labViews.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "app/font.h"
#include "app/frame.h"
#include "app/scene.h"
#include "lab/core/silhouette.h"
#include "lab/labFrame.h"
#include "light/cLight.h"

namespace {

// How far drawText moves the raster position over `text`: the glyphs it draws, each trimmed.
int textWidth(const char* text) {
    int width = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        const int code = static_cast<unsigned char>(*c);
        if (code >= kFirstGlyph && code <= kLastGlyph) width += kGlyphWidth - glyphTrim[code - kFirstGlyph];
    }
    return width;
}

// The depth-map view's grey ramp runs from the light to this far, in scene units: past the floor.
constexpr float kDepthShown = 45.0f;

// The walls (and for depth-fail the caps) a method draws for one caster, found afresh from its
// current positions. The demo's own are drawShadowVolume's; the others come from the silhouette
// search over adjacency made once per mesh, as the methods make it.
class casterVolume {
public:
    void draw(cDynamicObject& caster, shadowMethod method) {
        if (method == shadowMethod::everyEdge) {
            caster.drawShadowVolume(sceneLight);
            return;
        }
        if (caster.faceCount == 0) return;
        if (!adjacency_.matches(caster)) {
            adjacency_ = buildEdgeAdjacency(caster);
            found_.reserveFor(caster);
        }
        const cVector3f light{sceneLight.x, sceneLight.y, sceneLight.z};
        findSilhouette(caster, adjacency_, light, found_);
        const objVertex* v = caster.vertices;
        const bool toInfinity = method == shadowMethod::depthFail;
        glBegin(GL_QUADS);
        for (std::size_t i = 0; i + 1 < found_.edges.size(); i += 2) {
            const objVertex& a = v[found_.edges[i]];
            const objVertex& b = v[found_.edges[i + 1]];
            vertex(a.worldPos);
            vertex(b.worldPos);
            far(b, light, toInfinity);
            far(a, light, toInfinity);
        }
        glEnd();
        if (!toInfinity) return;
        // The near cap (the lit faces themselves) and the far cap (the same pushed to infinity).
        glBegin(GL_TRIANGLES);
        for (std::uint32_t f : found_.litFaces) {
            const std::int32_t* index = caster.faces[f].vertexIndex;
            for (int j = 0; j < 3; ++j) vertex(v[index[j]].worldPos);
            for (int j = 2; j >= 0; --j) far(v[index[j]], light, true);
        }
        glEnd();
    }

private:
    static void vertex(const cVector3f& p) { glVertex3f(p.x, p.y, p.z); }
    // Where the wall ends: on the floor (extrudedPos), or at infinity away from the light (w = 0).
    static void far(const objVertex& corner, const cVector3f& light, bool toInfinity) {
        if (!toInfinity) return vertex(corner.extrudedPos);
        const cVector3f& p = corner.worldPos;
        glVertex4f(p.x - light.x, p.y - light.y, p.z - light.z, 0.0f);
    }

    edgeAdjacency adjacency_;
    silhouetteSet found_;
};

// Translucent faces and solid edges of every caster's volume, depth-tested against the scene but
// leaving the depth and stencil alone. Both sides are drawn: a volume is seen from outside and in.
void drawVolumes(shadowMethod method) {
    struct volumeCaster {
        cDynamicObject* object;
        float rgb[3];
    };
    const volumeCaster casters[] = {
        {&cube1, {1.0f, 0.35f, 0.2f}},
        {&cube2, {1.0f, 0.8f, 0.1f}},
        {&pyramid1, {0.2f, 0.6f, 1.0f}},
        {&pyramid2, {0.4f, 1.0f, 0.4f}},
    };
    static casterVolume volumes[4];
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (int i = 0; i < 4; ++i) {
        const volumeCaster& c = casters[i];
        glColor4f(c.rgb[0], c.rgb[1], c.rgb[2], 0.22f);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        volumes[i].draw(*c.object, method);
        glColor4f(c.rgb[0], c.rgb[1], c.rgb[2], 0.9f);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        volumes[i].draw(*c.object, method);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

}  // namespace

void drawPictureOverViewport(int width, int height, const unsigned char* rgb) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRasterPos2f(-1.0f, -1.0f);  // the viewport's bottom left corner, where glReadPixels starts
    glDrawPixels(width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

namespace {

// The stencil buffer read back and drawn over the whole window as colours.
void drawStencilRamp(int width, int height) {
    static std::vector<unsigned char> stencil, rgb;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    stencil.resize(pixels);
    rgb.resize(3 * pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    for (std::size_t i = 0; i < pixels; ++i) stencilRampColour(stencil[i], &rgb[3 * i]);

    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    drawPictureOverViewport(width, height, rgb.data());
}

// One pass of the frame again, alone: the colour cleared, the depth laid down afresh by a base
// pass with colour writes off where the pass needs it, the stencil counts left as they are.
void drawPassAlone(labView view, casterDraws& casters) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (view == labView::base) {
        glDisable(GL_STENCIL_TEST);
        drawBasePass(casters);
        return;
    }
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_STENCIL_TEST);
    drawBasePass(casters);
    glEnable(GL_STENCIL_TEST);
    drawLitPass(casters);  // sets its own colour writes, depth EQUAL and stencil EQUAL 128
    if (view == labView::lit) return;
    // The specular pass relies on the state the lit pass leaves (colour writes on, depth EQUAL,
    // stencil 128): the lit pass itself sets it, and its colours are cleared away again.
    glClear(GL_COLOR_BUFFER_BIT);
    drawSpecularPass(casters);
}

}  // namespace

void stencilRampColour(unsigned char stencil, unsigned char rgb[3]) {
    static const unsigned char kInside[][3] = {
        {255, 170, 0}, {255, 80, 0}, {220, 0, 60}, {200, 0, 200}, {255, 255, 255},
    };
    if (stencil == 128) {
        rgb[0] = rgb[1] = rgb[2] = 40;
    } else if (stencil > 128) {
        const int depth = stencil - 129;
        const unsigned char* c = kInside[depth < 4 ? depth : 4];
        rgb[0] = c[0], rgb[1] = c[1], rgb[2] = c[2];
    } else {
        const int below = 128 - stencil;
        rgb[0] = 0;
        rgb[1] = static_cast<unsigned char>(below >= 3 ? 200 : 60 * below);
        rgb[2] = 255;
    }
}

void drawLabView(labView view, shadowMethod method, casterDraws& casters, int width, int height) {
    if (view == labView::frame) return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    switch (view) {
        case labView::volumes:
            if (method == shadowMethod::shadowMap || method == shadowMethod::softShadowMap) {
                // What the map's methods draw to find shadows is the map: its faces as a cross.
                const int cell = std::max(16, std::min(width / 4, height / 3) / 2);
                labShadows().shadowMaps().drawFaces(width - 4 * cell - 8, 8, cell, width, height,
                                                    kDepthShown);
                break;
            }
            drawVolumes(method);
            break;
        case labView::stencil:
            drawStencilRamp(width, height);
            break;
        case labView::base:
        case labView::lit:
        case labView::specular:
            drawPassAlone(view, casters);
            break;
        case labView::frame:
        case labView::split:  // a frame of its own (drawSplitHalf)
        case labView::error:  // a picture of its own (errorView.h)
            break;
    }
    glPopAttrib();
}

void drawSplitHalf(const labFrameChoice& right, const char* leftName, const char* rightName) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2], height = viewport[3];
    const int middle = width / 2;  // the first column of the right half, from the viewport's left
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport[0] + middle, viewport[1], width - middle, height);
    drawLabScene(labShadows().frameMethod(right));
    glDisable(GL_SCISSOR_TEST);

    // The line and the labels, in the viewport's pixels from its bottom left.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_LINES);
    glVertex2f(static_cast<float>(middle) + 0.5f, 0.0f);
    glVertex2f(static_cast<float>(middle) + 0.5f, static_cast<float>(height));
    glEnd();
    // Each name on a dark box beside the line: the left one ending short of it, the right one
    // starting past it, so both stay clear of whatever covers the viewport's corners.
    const int leftWidth = textWidth(leftName), rightWidth = textWidth(rightName);
    const int baseline = 6, gap = 6;
    const int boxes[2][2] = {{middle - gap - leftWidth, leftWidth}, {middle + 1 + gap, rightWidth}};
    glColor3f(0.0f, 0.0f, 0.0f);
    for (const auto& box : boxes)
        glRecti(box[0] - 3, baseline - 4, box[0] + box[1] + 3, baseline + kGlyphHeight + 1);
    drawText(leftName, boxes[0][0], baseline, 1.0f, 1.0f, 1.0f);
    drawText(rightName, boxes[1][0], baseline, 1.0f, 1.0f, 1.0f);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
}
