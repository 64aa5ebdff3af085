#pragma once
// The lab's shadow methods, each a function of its own beside the demo's, and the two ways of
// drawing their volumes. Every method fills the stencil the way the demo's two stencil passes do
// and leaves the state the demo's lit pass expects after them: stencil test on, back faces culled,
// depth and colour writes off, texturing off. A pixel outside every volume keeps 128.
//
// Winding is the demo's: every wall's front side faces into its volume, so a view ray entering a
// volume meets a back face and one leaving it a front face.
//
//   everyEdge        the demo's own: a wall on every edge of every lit face, ending on the floor
//                    (extrudedPos), counted where the walls are in front of the surface (z-pass).
//                    Interior walls come in pairs that cancel, but each pass alone counts all of
//                    them: behind a big mesh a clamping count saturates at 255 or 0 and the shadow
//                    comes out wrong; the wrapping arithmetic keeps it right.
//   silhouetteZPass  the walls that do not cancel only: edges between a lit and an unlit face (or
//                    without a partner), found per frame from adjacency built once per mesh.
//   depthFail        silhouette walls, a near cap (the lit faces) and a far cap (the lit faces
//                    pushed to infinity), counted where they are behind the surface. Right when
//                    the eye is inside a volume. Needs the far plane at infinity for the whole
//                    frame (labFrameMethod::farPlaneAtInfinity).
//
// The depth-fail volumes do not end on the floor: they run from each lit face away from the light
// to infinity. The floor is the only receiver below the casters and it is opaque, so all that the
// volume does below it is hidden behind it; what a floor pixel counts is the walls and the far cap
// behind it, and it lies inside the volume exactly where the floor-ended volume would cover it.
// The floor's shadow is therefore the same outline the demo draws. A far cap on the floor itself
// would lie in the floor's own depth and the depth test would decide it pixel by pixel; at
// infinity it is behind everything.

#include <cstdint>
#include <memory>
#include <vector>

#include "lab/core/casterArrays.h"
#include "lab/core/labScene.h"
#include "lab/core/shadowMap.h"
#include "lab/core/silhouette.h"
#include "light/cLight.h"
#include "shadow/cDynamicObject.h"

// The other families fill the same stencil, so the lit pass takes "lit" from them unchanged: 128
// where lit, 0 where shadowed. A soft method's lit fraction goes into it through a 4 x 4 ordered
// dither (litFraction keeps the fraction itself).
//
//   shadowMap        the cube shadow map's comparison (shadowMap.h), with its bias and PCF kernel.
//   rayTraced        one ray per visible pixel to the light (rayShadow.h), on every core.
//   jitteredVolumes  depth-fail volumes from N points of the square light, their lit pixels counted.
//   softShadowMap    percentage-closer soft shadows from the cube map.
//   raySoft          K rays per pixel to points of the square light.
//   noShadows        nothing: every pixel lit, the floor the others' frame times are measured from.
enum class shadowMethod {
    everyEdge,
    silhouetteZPass,
    depthFail,
    shadowMap,
    rayTraced,
    jitteredVolumes,
    softShadowMap,
    raySoft,
    noShadows
};
// How the stencil passes count: as the demo's on this GL (chooseStencilOps: wrapping where the GL
// has it), or always clamping (GL_INCR/GL_DECR: counts stop at 0 and 255, so behind a dense mesh
// the shadow comes out wrong where the demo's does not), or wrapping (GL_INCR_WRAP/GL_DECR_WRAP).
enum class stencilArithmetic { demoChoice, clamping, wrapping };
enum class drawPath { immediate, vertexArrays };

// A frame of the lab: the method, its arithmetic and the draw path of volumes and casters. The
// default is the demo's frame.
struct labFrameChoice {
    shadowMethod method = shadowMethod::everyEdge;
    stencilArithmetic arithmetic = stencilArithmetic::demoChoice;
    drawPath path = drawPath::immediate;
};

const char* methodName(shadowMethod method);  // "every edge", "silhouette z-pass", "depth-fail"
const char* pathName(drawPath path);          // "immediate", "vertex arrays"
// Depth-fail's far cap, and so every method that draws its volumes, needs the far plane at infinity.
bool needsInfiniteFarPlane(shadowMethod method);
// The methods whose "lit" is a fraction of a square light.
bool isSoftMethod(shadowMethod method);

// What the other families are asked to do: the map's settings, and the square light of the soft ones.
struct familySettings {
    shadowMapSettings map;
    float lightSide = 0.0f;  // scene units; 0 is the point light
    int jitterCount = 16;    // light points of jitteredVolumes
    int raySamples = 16;     // rays per pixel of raySoft
    // Rays a side of the square light for the soft truth a check compares with: 16 (256 a pixel)
    // lies within 0.005 on average of four times as many over the shipped scene's penumbrae, its
    // standard error at most 0.011 across an outline (softTruthStandardError).
    int truthSamplesPerSide = 16;
    // The soft shadow map's fraction is read back for litFraction too (its red pass, then the
    // frame's colour put back): for a measurement, not for a timed frame.
    bool keepMapFraction = false;
};
class rayShadows;

// What one method draws for the casters in one frame, summed over them.
struct passCounts {
    std::uint32_t faces = 0;            // every caster face
    std::uint32_t litFaces = 0;         // faces with the light strictly in front
    std::uint32_t walls = 0;            // wall quads per stencil pass
    std::uint32_t silhouetteEdges = 0;  // edges between a lit face and an unlit one (or unpaired)
    std::uint32_t capTriangles = 0;     // near and far cap triangles per pass (depth-fail only)
};

// The stencil wrap operations need GL 1.4 or GL_EXT_stencil_wrap. Needs a current context.
bool stencilWrapAvailable();

// The casters the lab shades, with the working data of each: adjacency made once per mesh, and
// arrays for the per-frame search and the vertex-array path, sized once. Nothing is allocated per
// frame while the meshes stay the same.
class shadowLab {
public:
    // The casters in the order the stencil passes draw them. A mesh's adjacency is built here, and
    // the vertex-array draws, the shadow map's index lists and the ray casts' hierarchies forget
    // every mesh they had data for.
    void setCasters(const std::vector<cDynamicObject*>& casters);
    // Rebuilds the working data of any caster whose arrays changed since (a model loaded in its
    // place). A mesh is told by its array addresses and counts, and a new mesh can reuse both; after
    // replacing one, call setCasters again to be sure.
    void refresh();

    // What `choice` puts into the demo's frame (drawLabScene): its stencil passes as the way "lit"
    // is found, the far plane at infinity for depth-fail, and the casters' draws of its path. The
    // method refers to this lab, which must outlive it.
    labFrameMethod frameMethod(const labFrameChoice& choice);
    // The casters' vertex-array draws of the colour passes, kept from frame to frame.
    casterArrays& arrays() { return arrays_; }

    // Both stencil passes of `method`, for the current world and extruded positions (moveCasters
    // has run). Wrapping falls back to clamping where the GL lacks it (asked of the first context
    // drawn with); the result says whether the arithmetic asked for was used.
    bool drawStencilPasses(shadowMethod method, stencilArithmetic arithmetic, drawPath path,
                           const cLight& light);

    // The counts of `method` for the current positions, searched afresh (the demo's own method
    // searches nothing while it draws, so asking costs one search).
    passCounts countPasses(shadowMethod method, const cLight& light);

    std::size_t casterCount() const { return casters_.size(); }

    familySettings settings;
    // The lit fraction per viewport pixel (bottom row first, -1 where no surface) that the latest
    // soft method's stencil was dithered from; empty after any other method.
    const std::vector<float>& litFraction() const { return fraction_; }
    cubeShadowMap& shadowMaps() { return map_; }
    rayShadows& rays();  // made on first use: it holds an Embree device

private:
    struct caster {
        cDynamicObject* object = nullptr;
        edgeAdjacency adjacency;
        silhouetteSet found;
        std::vector<std::uint32_t> everyEdge;  // the demo's walls, for its vertex-array path
        std::vector<std::uint32_t> quadIndices;
        std::vector<std::uint32_t> nearCapIndices;
        std::vector<std::uint32_t> farCapIndices;
        std::vector<float> homogeneous;  // per vertex: worldPos (w 1), then worldPos - light (w 0)
    };
    void prepare(caster& c);
    void search(caster& c, shadowMethod method, const cLight& light);
    void drawZPassVolumes(shadowMethod method, drawPath path);
    void drawDepthFailVolumes(drawPath path, bool nearCap);

    bool fillFromFamily(shadowMethod method, stencilArithmetic arithmetic, drawPath path,
                        const cLight& light);
    std::vector<cDynamicObject*> casterObjects() const;
    void keepMapFraction(const cVector3f& lightPos, float side);

    std::vector<caster> casters_;
    casterArrays arrays_;
    cubeShadowMap map_;
    std::shared_ptr<rayShadows> rays_;
    std::vector<float> fraction_;
    std::vector<std::uint8_t> lit_, stencil_;
    cVector3f lightPos_;      // of the frame being drawn
    int wrapAvailable_ = -1;  // stencilWrapAvailable of the context, once asked
};

// The demo's casters in the order its stencil passes draw them: pyramid1, pyramid2, cube1, cube2.
std::vector<cDynamicObject*> sceneCastersInStencilOrder();
