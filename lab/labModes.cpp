/*
 * Tables that give the lab's views, shadow methods and drawing paths their names, with lookups
 * from a name to a row. The lookups scan a table from its start and hand back an index, which
 * labState stores and drawLabFrame turns back into the row's enum value. Row order therefore
 * matters: row 0 is labState's starting choice for all three, and what drawLabFrame falls back to
 * when an index is out of range. The tables are constant and nothing here keeps other state, so
 * calls may come in any order.
 */
#include "lab/labModes.h"

#include <cstring>

// The header's extern declaration gives this const array external linkage. Its length is fixed
// there too: a row added here needs kLabViewCount raised, and a count larger than the rows would
// leave null names for findView to pass to strcmp.
const labViewInfo kLabViews[kLabViewCount] = {
    {labView::frame, "frame", "the finished frame, exactly as the demo draws it"},
    {labView::volumes, "volumes",
     "the shadow volumes the method draws, over the frame, one colour per caster, edges drawn"},
    {labView::stencil, "stencil", "the stencil count: grey outside every volume, warm colours inside"},
    {labView::base, "base", "the base pass alone: the scene at half its lit colour"},
    {labView::lit, "lit", "the lit pass alone: full colour where the stencil says lit, black in shadow"},
    {labView::specular, "specular", "the specular pass alone, over black"},
    {labView::split, "split",
     "left of the line the method, right of it the same frame by the method chosen for it (ray-traced "
     "unless another is)"},
    {labView::error, "error",
     "where the method is wrong, by the ray-cast truth, over the frame dimmed: a hard method's false "
     "shadow red and false light cyan, a soft one's error of the lit fraction as heat"},
};

namespace {

// The length is deduced from the rows, so a new method needs no count changed by hand.
const labMethod kMethods[] = {
    {"demo",
     "The demo's own: a wall on every edge of every lit face, counted where it lies in front of the surface "
     "(z-pass). Simple, but three walls a lit face, and the walls inside a mesh only cancel in the count.",
     shadowMethod::everyEdge},
    {"silhouette",
     "Walls only on the silhouette, the edges between a lit and an unlit face, found every frame from edge "
     "adjacency built once per mesh: the same shadows from far fewer walls. Still z-pass: wrong with the "
     "eye inside a volume.",
     shadowMethod::silhouetteZPass},
    {"depth-fail",
     "Silhouette walls with a near cap (the lit faces) and a far cap at infinity, counted where they lie "
     "behind the surface, under a projection with its far plane at infinity: right with the eye inside a "
     "volume too (E puts it there).",
     shadowMethod::depthFail},
    {"shadow-map",
     "A cube map of distances from the light, drawn from the casters, compared per pixel in GLSL: no "
     "volumes at all, but a bias against acne (too small) and peter-panning (too big), and the map's "
     "texels along the shadow's edge.",
     shadowMethod::shadowMap},
    {"ray-traced",
     "One ray per visible pixel to the light through Embree on every core, each mesh's hierarchy built "
     "once and moved as an instance: the truth's own question asked every frame.",
     shadowMethod::rayTraced},
    {"jittered",
     "Depth-fail volumes from N points of the square light, the lit pixels of each counted: soft shadows "
     "the fixed-function way, N times the stencil work.",
     shadowMethod::jitteredVolumes},
    {"pcss",
     "Percentage-closer soft shadows from the cube map: a blocker search, a penumbra from the blockers' "
     "distance, PCF across it. One map, a guess at the penumbra.",
     shadowMethod::softShadowMap},
    {"ray-soft",
     "K rays per pixel to points of the square light: the soft truth's own way, with fewer samples.",
     shadowMethod::raySoft},
    {"none",
     "No shadow at all: every visible pixel lit. What the frame costs without shadows, the floor every "
     "method's cost is measured from.",
     shadowMethod::noShadows},
};

}  // namespace

const labPathInfo kLabPaths[kLabPathCount] = {
    {drawPath::immediate, "immediate"},
    {drawPath::vertexArrays, "vertex-arrays"},
};

const labMethod* labMethods(std::size_t& count) {
    // Total bytes over the bytes of one row: nine rows give 9, whatever `count` held before.
    count = sizeof kMethods / sizeof kMethods[0];
    return kMethods;
}

bool findView(const char* name, std::size_t& index) {
    for (std::size_t i = 0; i < kLabViewCount; ++i) {
        // The match is exact, case included: "Frame" does not find "frame".
        if (std::strcmp(kLabViews[i].name, name) == 0) {
            index = i;
            return true;
        }
    }
    // `index` is written only on a match, so after a failed search the caller's earlier choice
    // still stands.
    return false;
}

bool findMethod(const char* name, std::size_t& index) {
    std::size_t count = 0;
    const labMethod* methods = labMethods(count);
    for (std::size_t i = 0; i < count; ++i) {
        // "depth-fail" fails against rows 0 and 1 and matches row 2, so `index` becomes 2.
        if (std::strcmp(methods[i].name, name) == 0) {
            index = i;
            return true;
        }
    }
    return false;
}

bool findPath(const char* name, std::size_t& index) {
    for (std::size_t i = 0; i < kLabPathCount; ++i) {
        if (std::strcmp(kLabPaths[i].name, name) == 0) {
            index = i;
            return true;
        }
    }
    return false;
}

std::size_t defaultSplitMethod() {
    // Stays 0, the demo's row, if no method bears the name below; with the present table the
    // search sets it to 4.
    std::size_t index = 0;
    findMethod("ray-traced", index);
    return index;
}
