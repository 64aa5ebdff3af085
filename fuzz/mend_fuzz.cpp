// The mend, and the triangle budget after it, on meshes made from arbitrary bytes: corners on a
// small grid so that they meet, repeat and line up often, an odd one far off or not a number, and
// indices that may point past the end. Beyond what ASan and UBSan catch, a broken promise aborts:
// every index inside the positions, corner values in step with the triangles, and a mesh called
// closed is closed when judged again.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "tools/mend.h"
#include "tools/simplify.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

float coordinate(std::uint8_t byte) {
    switch (byte) {
        case 250:
            return std::numeric_limits<float>::quiet_NaN();
        case 251:
            return std::numeric_limits<float>::infinity();
        case 252:
            return 3e38f;
        case 253:
            return -3e38f;
        case 254:
            return 1e-30f;
        default:
            return float(byte % 5) * 0.5f - 1.0f + float(byte / 5 % 2) * 1e-7f;
    }
}

void checkMesh(const toolMesh& mesh) {
    for (const auto& t : mesh.triangles)
        for (std::uint32_t v : t) require(v < mesh.positions.size());
    require(mesh.cornerNormals.empty() || mesh.cornerNormals.size() == mesh.triangles.size());
    require(mesh.cornerTexCoords.empty() || mesh.cornerTexCoords.size() == mesh.triangles.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t flags = data[0];
    const std::size_t positionCount = 1 + data[1] % 48;
    std::size_t at = 2;
    toolMesh mesh;
    for (std::size_t i = 0; i < positionCount && at + 3 <= size; ++i, at += 3)
        mesh.positions.push_back({coordinate(data[at]), coordinate(data[at + 1]), coordinate(data[at + 2])});
    if (mesh.positions.empty()) return 0;
    for (; at + 3 <= size && mesh.triangles.size() < 512; at += 3) {
        // Index 255 stands for one past the end.
        auto index = [&](std::uint8_t b) {
            return b == 255 ? std::uint32_t(mesh.positions.size()) : std::uint32_t(b % mesh.positions.size());
        };
        mesh.triangles.push_back({index(data[at]), index(data[at + 1]), index(data[at + 2])});
        if (flags & 1)
            mesh.cornerNormals.push_back({cVector3f{0, 0, 1}, cVector3f{0, 1, 0}, cVector3f{1, 0, 0}});
        if (flags & 2) mesh.cornerTexCoords.push_back({});
    }

    std::vector<std::string> changes;
    mendOptions options;
    options.fillHoles = (flags & 4) == 0;
    options.weldTolerance = (flags & 8) ? 0.0 : 1e-5;
    const mendResult result = mendMesh(mesh, options, changes);
    checkMesh(mesh);
    require(result.triangles == mesh.triangles.size());
    if (result.closed) require(closureOf(mesh).sound());
    for (const cVector3f& p : mesh.positions)
        require(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));

    if (flags & 16) {
        simplifyOptions budget;
        budget.maxTriangles = 1 + (flags >> 5);
        const simplifyResult simplified = simplifyMesh(mesh, budget, changes);
        checkMesh(mesh);
        if (simplified.simplified && simplified.closed) require(closureOf(mesh).sound());
    }
    return 0;
}
