#include "lab/modelLoad.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

#include "assets/texture.h"
#include "mesh/objReader.h"
#include "tools/imageConvert.h"
#include "tools/convert.h"
#include "tools/report.h"

namespace {

bool readWhole(const std::string& path, std::string& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    return true;
}

}  // namespace

bool loadModel(const std::string& path, bool floor, const importSettings& import, objFile* const* meshes,
               std::size_t count, std::string& error) {
    convertOptions options;
    options.place.floor = floor;
    options.import = import;
    convertResult converted;
    if (!convertModelFile(path, options, converted, error)) return false;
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

bool loadPicture(const std::string& path, std::uint32_t textureName, std::string& error) {
    std::string bytes;
    if (!readWhole(path, bytes, error)) return false;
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
