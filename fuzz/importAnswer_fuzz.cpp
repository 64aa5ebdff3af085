// The parent's reading of an import child's answer on arbitrary bytes. Beyond what ASan and UBSan
// catch, a result that breaks the answer's promises aborts: a refused answer leaves no model and
// says why in one line; an accepted model names only positions it has, holds only finite numbers
// (but the texture coordinate the import writes for "none"), keeps each corner attribute in step
// with the triangles, and comes back the same when sent again.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/importAnswer.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void requireSound(const importedModel& model) {
    const toolMesh& mesh = model.mesh;
    require(!mesh.triangles.empty());
    for (const auto& t : mesh.triangles)
        for (std::uint32_t i : t) require(i < mesh.positions.size());
    for (const cVector3f& p : mesh.positions)
        require(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    require(mesh.cornerNormals.empty() || mesh.cornerNormals.size() == mesh.triangles.size());
    require(mesh.cornerTexCoords.empty() || mesh.cornerTexCoords.size() == mesh.triangles.size());
    for (const auto& corners : mesh.cornerTexCoords)
        for (const toolTexCoord& t : corners)
            require((std::isfinite(t.u) && std::isfinite(t.v)) || (std::isnan(t.u) && t.v == 0.0f));
    const importedTexture& texture = model.texture;
    require(texture.rgba.size() == std::size_t(texture.width) * std::size_t(texture.height) * 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    importedModel model;
    std::string message;
    const answerKind kind = decodeAnswer(data, size, model, message);
    if (kind == answerKind::malformed) {
        require(!message.empty() && message.find('\n') == std::string::npos && model.mesh.positions.empty());
        return 0;
    }
    if (kind == answerKind::refusal) {
        require(message.find('\n') == std::string::npos && model.mesh.positions.empty());
        return 0;
    }
    requireSound(model);
    std::string again;
    encodeModelAnswer(model, again);
    importedModel back;
    require(decodeAnswer(reinterpret_cast<const std::uint8_t*>(again.data()), again.size(), back, message) ==
            answerKind::model);
    std::string twice;
    encodeModelAnswer(back, twice);
    require(twice == again);
    return 0;
}
