#include "lab/labModes.h"

#include <cstring>

#include "app/frame.h"

const LabViewInfo kLabViews[kLabViewCount] = {
    {LabView::frame, "frame", "the finished frame, exactly as the demo draws it"},
    {LabView::volumes, "volumes", "the shadow volumes over the frame, one colour per caster, edges drawn"},
    {LabView::stencil, "stencil", "the stencil count: grey outside every volume, warm colours inside"},
    {LabView::base, "base", "the base pass alone: the scene at half its lit colour"},
    {LabView::lit, "lit", "the lit pass alone: full colour where the stencil says lit, black in shadow"},
    {LabView::specular, "specular", "the specular pass alone, over black"},
};

namespace {

const LabMethod kMethods[] = {
    {"demo", "walls on every edge of every lit face, counted with z-pass: simple, and three walls a lit face",
     drawStencilPasses},
};

}  // namespace

const LabMethod* labMethods(std::size_t& count) {
    count = sizeof kMethods / sizeof kMethods[0];
    return kMethods;
}

bool findView(const char* name, std::size_t& index) {
    for (std::size_t i = 0; i < kLabViewCount; ++i) {
        if (std::strcmp(kLabViews[i].name, name) == 0) {
            index = i;
            return true;
        }
    }
    return false;
}

bool findMethod(const char* name, std::size_t& index) {
    std::size_t count = 0;
    const LabMethod* methods = labMethods(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (std::strcmp(methods[i].name, name) == 0) {
            index = i;
            return true;
        }
    }
    return false;
}
