// readObj on arbitrary bytes, in memory. Beyond what ASan and UBSan catch, a result that breaks the
// reader's promises aborts: a refusal leaves the mesh empty, an accepted mesh has every index
// inside its arrays, w still 1 and world data equal to model data. The threaded reader, on the
// bytes whole and cut into stretches read side by side, must give the same records or the same
// refusal.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mesh/objReader.h"
#include "mesh/objReaderFast.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool inside(std::int32_t index, std::uint32_t count) {
    return index >= 0 && static_cast<std::uint32_t>(index) < count;
}

void checkAccepted(const objFile& mesh) {
    require(mesh.faceCount > 0 && mesh.vertices && mesh.normals && mesh.texCoords && mesh.faces);
    for (std::uint32_t i = 0; i < mesh.faceCount; ++i) {
        const objFace& face = mesh.faces[i];
        for (int corner = 0; corner < 3; ++corner) {
            require(inside(face.vertexIndex[corner], mesh.vertexCount));
            require(inside(face.texCoordIndex[corner], mesh.texCoordCount));
            require(inside(face.normalIndex[corner], mesh.normalCount));
        }
    }
    for (std::uint32_t i = 0; i < mesh.vertexCount; ++i) {
        const objVertex& v = mesh.vertices[i];
        require(v.modelPos.x == v.worldPos.x && v.modelPos.y == v.worldPos.y && v.modelPos.z == v.worldPos.z);
        require(v.modelPos.w == 1.0f && v.worldPos.w == 1.0f && v.extrudedPos.w == 1.0f);
    }
    for (std::uint32_t i = 0; i < mesh.normalCount; ++i) {
        const objNormal& n = mesh.normals[i];
        require(n.modelNormal.x == n.worldNormal.x && n.modelNormal.y == n.worldNormal.y &&
                n.modelNormal.z == n.worldNormal.z);
    }
    // Every texture coordinate was written: reading it must be defined (MSan-clean, finite).
    for (std::uint32_t i = 0; i < mesh.texCoordCount; ++i)
        require(mesh.texCoords[i].u - mesh.texCoords[i].u == 0.0f &&
                mesh.texCoords[i].v - mesh.texCoords[i].v == 0.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    objFile mesh;
    objReadError error;
    if (readObj(reinterpret_cast<const char*>(data), size, mesh, error)) {
        checkAccepted(mesh);
    } else {
        require(mesh.vertexCount == 0 && mesh.normalCount == 0 && mesh.texCoordCount == 0 &&
                mesh.faceCount == 0);
        require(!mesh.vertices && !mesh.normals && !mesh.texCoords && !mesh.faces);
        require(error.line >= 1 && !error.message.empty());
        require(error.message.find('\n') == std::string::npos);
    }
    const auto same = [](const void* a, const void* b, std::size_t bytes) {
        return bytes == 0 || std::memcmp(a, b, bytes) == 0;
    };
    const auto requireSame = [&](bool accepted, const objFile& other, const objReadError& otherError) {
        require(accepted == (mesh.faceCount > 0));
        require(otherError.line == error.line && otherError.message == error.message);
        require(other.vertexCount == mesh.vertexCount && other.normalCount == mesh.normalCount &&
                other.texCoordCount == mesh.texCoordCount && other.faceCount == mesh.faceCount);
        require(same(other.vertices, mesh.vertices, mesh.vertexCount * sizeof(objVertex)) &&
                same(other.normals, mesh.normals, mesh.normalCount * sizeof(objNormal)) &&
                same(other.texCoords, mesh.texCoords, mesh.texCoordCount * sizeof(objTexCoord)) &&
                same(other.faces, mesh.faces, mesh.faceCount * sizeof(objFace)));
    };
    objFile fast;
    objReadError fastError;
    requireSame(readObjFast(reinterpret_cast<const char*>(data), size, fast, fastError), fast, fastError);
    objFile cut;
    objReadError cutError;
    const unsigned parts = size == 0 ? 1 : 2 + data[size / 2] % 7;
    requireSame(readObjFastInParts(reinterpret_cast<const char*>(data), size, parts, cut, cutError), cut,
                cutError);
    return 0;
}
