#pragma once
// What the lab shows (views) and how it counts shadows (methods): names as the command line and
// the panel use them, and a line on what each is for.

#include <cstddef>

enum class labView {
    frame,     // the finished frame, as the demo draws it
    volumes,   // the shadow volumes, translucent over the frame, one colour per caster
    stencil,   // the stencil count after the stencil passes, as a colour ramp
    base,      // the base pass alone
    lit,       // the lit pass alone (black where the stencil says shadow)
    specular,  // the specular pass alone, over black
    split,     // left half the method, right half another one (ray traced unless another is chosen)
    error,     // the method's error against the ray-cast truth, as a picture over the frame
};
constexpr std::size_t kLabViewCount = 8;

struct labViewInfo {
    labView view;
    const char* name;
    const char* about;
};
extern const labViewInfo kLabViews[kLabViewCount];

#include "lab/core/shadowMethods.h"

// How the stencil counts the shadows (lab/core/shadowMethods.h), and what each method teaches.
struct labMethod {
    const char* name;
    const char* teaches;
    shadowMethod method;
};
const labMethod* labMethods(std::size_t& count);

struct labPathInfo {
    drawPath path;
    const char* name;
};
constexpr std::size_t kLabPathCount = 2;
extern const labPathInfo kLabPaths[kLabPathCount];

// Index into kLabViews or labMethods for `name`; false when there is none of that name.
bool findView(const char* name, std::size_t& index);
bool findMethod(const char* name, std::size_t& index);
bool findPath(const char* name, std::size_t& index);

// The split view's right half unless another method is chosen: ray-traced, the truth's own answer.
std::size_t defaultSplitMethod();
