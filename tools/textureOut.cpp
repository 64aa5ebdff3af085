// --texture-out: the model's own diffuse texture through the image stage into a TGA.

#include "tools/convert.h"
#include "tools/imageConvert.h"
#include "tools/import.h"
#include "tools/textFile.h"

bool writeModelTexture(const std::string& modelPath, const std::string& tgaPath, std::string& report,
                       std::string& error) {
    importedModel model;
    if (!importModelFile(modelPath, model, error)) return false;
    if (!model.hasTexture) {
        error = modelPath + ": has no diffuse texture of its own";
        return false;
    }
    const importedTexture& t = model.texture;
    imageConvertReport imageReport;
    if (!t.path.empty()) {
        if (!convertImageFile(t.path, tgaPath, imageReport, error)) return false;
    } else {
        std::string encoded = t.encodedBytes;
        if (encoded.empty()) {
            // A TGA header holds sides up to 65535: larger raw texels are not a texture we can pass on.
            if (t.width < 1 || t.height < 1 || t.width > 65535 || t.height > 65535) {
                error = modelPath + ": " + t.source + " is " + std::to_string(t.width) + " x " +
                        std::to_string(t.height) + ": too large";
                return false;
            }
            encoded = encodeTGA(t.rgba.data(), t.width, t.height, 4);
        }
        std::string tga;
        if (!convertImage(reinterpret_cast<const unsigned char*>(encoded.data()), encoded.size(), tga,
                          imageReport, error)) {
            error = modelPath + ": " + t.source + ": " + error;
            return false;
        }
        if (!writeWholeFile(tgaPath, tga, error)) return false;
    }
    report = "wrote " + tgaPath + " from " + t.source + ": uncompressed " +
             std::to_string(imageReport.depth) + "-bit TGA, " + std::to_string(imageReport.width) + " x " +
             std::to_string(imageReport.height);
    return true;
}
