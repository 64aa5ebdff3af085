// The record arrays of a mesh: where they come from and where they go back.
#include "mesh/objRecords.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#include "mesh/objFile.h"

// Freeing an array is freeing its bytes: no record has anything to destroy.
static_assert(std::is_trivially_destructible_v<objVertex> && std::is_trivially_destructible_v<objNormal> &&
              std::is_trivially_destructible_v<objTexCoord> && std::is_trivially_destructible_v<objFace>);

void* allocateRecordBytes(std::size_t bytes) noexcept {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (bytes < 2 * kHugePage) return std::malloc(bytes == 0 ? 1 : bytes);
    if (bytes > SIZE_MAX - kHugePage) return nullptr;
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* array = std::aligned_alloc(kHugePage, rounded);
    // Only a hint: where huge pages are off, the array simply has ordinary pages.
    if (array != nullptr) madvise(array, rounded, MADV_HUGEPAGE);
    return array;
}

void freeRecordBytes(void* bytes) noexcept { std::free(bytes); }

namespace {

// `count` records of type T, at their defaults or as bare storage; null when there is no memory.
template <typename T>
T* allocateArray(std::uint32_t count, recordStart start) {
    if (count > SIZE_MAX / sizeof(T)) return nullptr;
    void* bytes = allocateRecordBytes(std::size_t{count} * sizeof(T));
    if (bytes == nullptr) return nullptr;
    T* array = static_cast<T*>(bytes);
    if (start == recordStart::defaults)
        // The analyzer takes the byte a zero count allocates for the array's size; it never sees
        // that the loop then does not run.
        for (std::uint32_t i = 0; i < count; ++i)
            ::new (static_cast<void*>(array + i)) T{};  // NOLINT(clang-analyzer-cplusplus.PlacementNew)
    return array;
}

}  // namespace

bool allocateRecords(objFile& mesh, const objRecordCounts& counts, recordStart start) {
    releaseRecords(mesh);
    mesh.vertices = allocateArray<objVertex>(counts.vertices, start);
    mesh.normals = allocateArray<objNormal>(counts.normals, start);
    mesh.texCoords = allocateArray<objTexCoord>(counts.texCoords, start);
    mesh.faces = allocateArray<objFace>(counts.faces, start);
    if (mesh.vertices == nullptr || mesh.normals == nullptr || mesh.texCoords == nullptr ||
        mesh.faces == nullptr) {
        releaseRecords(mesh);
        return false;
    }
    mesh.vertexCount = counts.vertices;
    mesh.normalCount = counts.normals;
    mesh.texCoordCount = counts.texCoords;
    mesh.faceCount = counts.faces;
    return true;
}

void releaseRecords(objFile& mesh) {
    freeRecordBytes(mesh.vertices);
    freeRecordBytes(mesh.normals);
    freeRecordBytes(mesh.texCoords);
    freeRecordBytes(mesh.faces);
    mesh.vertices = nullptr;
    mesh.normals = nullptr;
    mesh.texCoords = nullptr;
    mesh.faces = nullptr;
    mesh.vertexCount = mesh.normalCount = mesh.texCoordCount = mesh.faceCount = 0;
}

void swapRecords(objFile& a, objFile& b) {
    std::swap(a.vertexCount, b.vertexCount);
    std::swap(a.vertices, b.vertices);
    std::swap(a.normalCount, b.normalCount);
    std::swap(a.normals, b.normals);
    std::swap(a.texCoordCount, b.texCoordCount);
    std::swap(a.texCoords, b.texCoords);
    std::swap(a.faceCount, b.faceCount);
    std::swap(a.faces, b.faces);
}
