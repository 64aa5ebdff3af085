// triangulatePolygon on polygons made from arbitrary bytes: corners on a small grid, so that they
// repeat, line up and cross often, in any plane. Beyond what ASan and UBSan catch, a broken promise
// aborts: exactly corners - 2 triangles, every index a corner, no triangle naming a corner twice.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/triangulate.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<cVector3f> corners;
    for (std::size_t at = 0; at + 3 <= size && corners.size() < 4096; at += 3)
        corners.push_back({float(data[at] % 16), float(data[at + 1] % 16), float(data[at + 2] % 4) * 0.25f});
    if (corners.size() < 3) return 0;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    triangulatePolygon(corners, triangles);
    require(triangles.size() == corners.size() - 2);
    for (const auto& t : triangles) {
        for (std::uint32_t i : t) require(i < corners.size());
        require(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]);
    }
    return 0;
}
