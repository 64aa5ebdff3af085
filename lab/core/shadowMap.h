#pragma once
// A shadow map for the point light: a cube map of six faces, each holding the distance from the light
// to the nearest caster in its 90-degree view. The comparison needs a cube of depths per pixel, which
// fixed-function GL cannot do (its depth-texture comparison is for 2D maps, one projection); so the
// map is drawn and read by GLSL 1.20 programs on GL 2.1: the faces are a float colour cube map
// (GL_ARB_texture_float, one red channel: GL_ARB_texture_rg), rendered through a framebuffer object
// (GL_ARB_framebuffer_object, whose entry points carry no suffix and so link from the GL library as GL 3.0's
// do) so the map's size does not depend on the window's and the frame's own depth is untouched. A
// texel keeps the least distance blended into it (GL_MIN), which is the nearest caster's whatever the
// order, so the faces need no depth buffer; each face gets only the triangles that can reach its view.
//
// The comparison marks the stencil: where the map finds a visible surface farther from the light
// than the nearest caster (plus the bias), the stencil becomes 0; everywhere else it keeps the 128
// the clear left. So the lit pass takes "lit" from the map exactly as it takes it from the volumes.
// Only casters are drawn into the map: the floor receives and casts nothing, as in the demo.

#include <cstdint>
#include <vector>

#include "math/cVector3f.h"
#include "shadow/cDynamicObject.h"

struct shadowMapSettings {
    int size = 2048;             // texels on a face's side, 256 to 4096
    float constantBias = 0.02f;  // scene units added to the stored distance
    float slopeBias = 2.0f;      // texel footprints, times the tangent of the light's angle to the surface
    int pcfKernel = 1;           // odd, 1 (no filtering) to 7: the side of the square of samples
};

constexpr int kShadowMapMinSize = 256;
constexpr int kShadowMapMaxSize = 4096;
constexpr int kShadowMapMaxKernel = 7;

// Settings brought into range: the size to a power of two within the limits, the kernel to an odd
// number from 1 to kShadowMapMaxKernel, the biases to be finite and not negative.
shadowMapSettings clampedSettings(const shadowMapSettings& settings);

// A rectangle of a face's texels, x0 <= x < x1 and y0 <= y < y1; empty when either side is 0.
struct texelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    texelRect joined(const texelRect& b) const {
        if (empty()) return b;
        if (b.empty()) return *this;
        return {x0 < b.x0 ? x0 : b.x0, y0 < b.y0 ? y0 : b.y0, x1 > b.x1 ? x1 : b.x1, y1 > b.y1 ? y1 : b.y1};
    }
};

class cubeShadowMap {
public:
    ~cubeShadowMap();

    // GL 2.0 shading, framebuffer objects and float textures: asked of the current context once.
    bool available();

    // The six faces for the casters' current world positions. Leaves the viewport, matrices and
    // framebuffer as it found them; depth test on, depth writes on, culling off.
    bool render(const std::vector<cDynamicObject*>& casters, const cVector3f& lightPos,
                const shadowMapSettings& settings);
    // Marks the stencil 0 where the visible surface is in the map's shadow, drawing the scene's
    // objects (floor, cubes, pyramids) as the base pass does, with depth EQUAL against its depth and
    // the view matrix current. Leaves what the stencil passes leave: stencil test on, back faces
    // culled, depth and colour writes off, texturing off, no program.
    void markShadows(const cVector3f& lightPos, const shadowMapSettings& settings);

    // The lit fraction (0 to 1) of each visible pixel under percentage-closer soft shadows for a
    // square light of `lightSide`: a blocker search, a penumbra from the blockers' distance, PCF over
    // it. Into the colour buffer's red channel (depth EQUAL), for the caller to read back; or, with
    // `toStencil`, into the stencil as markShadows does, through a 4 x 4 ordered dither. Leaves the
    // stencil passes' state.
    void drawSoftFraction(const cVector3f& lightPos, const shadowMapSettings& settings, float lightSide,
                          bool toStencil);

    // The six faces unfolded as a cross (+Y above, -X +Z +X -Z across, -Y below), each `cell`
    // window pixels square, its bottom left corner at (x, y) in window pixels of a width x height
    // viewport: grey from white at the light to black at `farDistance` scene units, dark blue where
    // no caster is. Restores what it changes.
    void drawFaces(int x, int y, int cell, int width, int height, float farDistance);

    int size() const { return size_; }
    unsigned texture() const { return texture_; }  // the cube map, for a view of it

    // Drops every caster's index list. A list is remade when a mesh's arrays or counts change; a
    // new mesh can reuse both, so call this after loading one in a caster's place.
    void forgetMeshes() { indices_.clear(); }

    // Faces drawn by the latest render: those whose 90-degree view holds some caster's bounding box.
    int facesDrawn() const { return facesDrawn_; }
    // Casters the latest render drew by their front sides only: closed ones with the light outside.
    int frontOnlyCasters() const { return frontOnlyCasters_; }

    // Every caster's every triangle into each face its box reaches, as the reference a test holds the
    // sorted faces equal to; off by default.
    void drawWholeCasters(bool whole) { plainMap_ = whole; }

    // Compares by drawing the receivers again with depth EQUAL, as the reference the one rectangle
    // over the frame's depth is held to; off by default.
    void redrawReceivers(bool redraw) { redrawReceivers_ = redraw; }

private:
    // A caster's triangles as indices into its vertex array, three a face;
    // made once per mesh (told by its arrays' addresses and counts).
    struct casterIndices {
        const objFile* mesh = nullptr;
        const objVertex* vertices = nullptr;
        const objFace* faces = nullptr;
        std::uint32_t vertexCount = 0, faceCount = 0;
        std::vector<std::uint32_t> indices;
        bool closed = false;  // a closed surface turned outwards (closedOutward in the .cpp)
    };
    const casterIndices& indicesFor(const objFile& mesh);
    // A caster's triangles (from `list`) into the faces whose views they can reach, of those its box
    // reaches (`place`, six): only its sides facing the light where `frontOnly`. Reads no member but
    // plainMap_, so casters sort on threads of their own.
    struct sortedCaster {
        std::vector<std::uint32_t> faces[6], outside;  // outside: outsideFaces of each vertex
    };
    void sortCaster(const objFile& mesh, const std::vector<std::uint32_t>& list, const cVector3f& lightPos,
                    const texelRect* place, bool frontOnly, sortedCaster& into) const;
    void drawArrays(const objFile& mesh);
    bool makePrograms();
    void drawReceivers();
    // True where the comparison can run on one rectangle over the frame's depth (a perspective
    // frame, the whole depth range, not told to draw the receivers again).
    bool comparesOnScreen() const;
    // Runs the bound comparison `program` on every visible pixel of the viewport: on one rectangle
    // `onScreen`, else on the receivers drawn again.
    void compareEveryPixel(unsigned program, bool onScreen);

    std::vector<casterIndices> indices_;
    std::vector<sortedCaster> sorted_;  // per caster, as render last sorted them
    texelRect written_[6];              // per face: where the latest render drew; the rest holds the clear
    int facesDrawn_ = 0, frontOnlyCasters_ = 0;
    bool plainMap_ = false, redrawReceivers_ = false;
    unsigned depthTexture_ = 0;
    int depthWidth_ = 0, depthHeight_ = 0;

    int available_ = -1;
    int size_ = 0;
    unsigned texture_ = 0, framebuffer_ = 0;
    unsigned depthProgram_ = 0, compareProgram_ = 0, softProgram_ = 0, viewProgram_ = 0;
    unsigned screenCompareProgram_ = 0, screenSoftProgram_ = 0;
};
