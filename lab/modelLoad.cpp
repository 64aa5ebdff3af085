#include "lab/modelLoad.h"

#include <cstdio>
#include <exception>
#include <new>
#include <utility>

#include "assets/texture.h"
#include "mesh/objReader.h"
#include "tools/imageConvert.h"
#include "tools/convert.h"
#include "tools/report.h"
#include "tools/textFile.h"

namespace {

bool loadModelUnguarded(const std::string& path, modelPlacement placement, const importSettings& import,
                        objFile* const* meshes, std::size_t count, std::string& error) {
    convertOptions options;
    options.place.floor = placement == modelPlacement::floor;
    if (placement == modelPlacement::fitCaster) {
        options.place.center = true;
        options.place.scaleTo = 2.0;
    }
    options.import = import;
    convertResult converted;
    if (!convertModelFile(path, options, converted, error)) return false;
    if (placement == modelPlacement::fitCaster)
        std::printf(
            "%s: placed as convert --center --scale-to 2 places it (--keep-placement keeps its own "
            "place and size)\n",
            path.c_str());
    converted.report.setFile(path);
    for (const finding& f : converted.report.findings()) std::printf("%s\n", formatFinding(f).c_str());
    std::fflush(stdout);

    // What the tool writes the program's reader must take; a refusal here is the tool's fault,
    // but the user still gets the reader's line and reason.
    const std::string& text = converted.objText;
    for (std::size_t i = 0; i < count; ++i) {
        objReadError readError;
        if (!readObj(text.data(), text.size(), *meshes[i], readError)) {
            error = path + ": converted text refused at line " + std::to_string(readError.line) + ": " +
                    readError.message;
            for (std::size_t j = 0; j < i; ++j) releaseRecords(*meshes[j]);
            return false;
        }
        meshes[i]->computeFacePlanes();  // as objFile::load leaves them
    }
    return true;
}

bool loadPictureUnguarded(const std::string& path, std::uint32_t textureName, std::string& error) {
    // As convert-image reads its input: a regular file only, and no larger than any picture.
    std::string bytes;
    if (!readWholeFile(path, kMaxImageFileBytes, bytes, error)) return false;
    std::string tga;
    imageConvertReport report;
    if (!convertImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), tga, report,
                      error)) {
        error = path + ": " + error;
        return false;
    }
    for (const std::string& change : report.changes)
        std::printf("%s: changed: %s\n", path.c_str(), change.c_str());
    std::fflush(stdout);

    tgaImage image;
    const int code = decodeTGA(reinterpret_cast<const unsigned char*>(tga.data()), tga.size(), image);
    if (code != kTextureLoaded) {
        error =
            path + ": converted picture refused by the texture loader (code " + std::to_string(code) + ")";
        return false;
    }
    uploadTGA(image, textureName);  // exactly as the demo uploads its own textures
    return true;
}

// What escapes the lab's own steps (no memory left for a mesh or a picture, most often) refuses
// the file in one line, and the lab draws on with what it has.
template <typename load>
bool guarded(const std::string& path, std::string& error, load step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        error = path + ": not enough memory to load it";
    } catch (const std::exception& e) {
        error = path + ": cannot be loaded: " + e.what();
    }
    return false;
}

}  // namespace

bool loadModel(const std::string& path, modelPlacement placement, const importSettings& import,
               objFile* const* meshes, std::size_t count, std::string& error) {
    if (guarded(path, error,
                [&] { return loadModelUnguarded(path, placement, import, meshes, count, error); }))
        return true;
    for (std::size_t i = 0; i < count; ++i) releaseRecords(*meshes[i]);  // a throw may leave some filled
    return false;
}

bool loadPicture(const std::string& path, std::uint32_t textureName, std::string& error) {
    return guarded(path, error, [&] { return loadPictureUnguarded(path, textureName, error); });
}
