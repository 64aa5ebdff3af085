// --texture-out: the model's own diffuse texture through the image stage into a TGA.

#include "tools/convert.h"
#include "tools/imageConvert.h"
#include "tools/import.h"
#include "tools/importFiles.h"

// Imports the model, then writes its diffuse texture as a TGA from the first form that is filled
// in: a file path, then still-encoded image bytes, then raw RGBA pixels. The three branches share
// one image report and one success flag, so the closing message is built in a single place. On
// failure it returns false and leaves `report` untouched.
bool writeModelTexture(const std::string& modelPath, const std::string& tgaPath,
                       const importSettings& settings, std::string& report, std::string& error) {
    importedModel model;
    if (!importModelFile(modelPath, settings, model, error)) return false;
    if (!model.hasTexture) {
        error = modelPath + ": has no diffuse texture of its own";
        return false;
    }
    const importedTexture& t = model.texture;
    imageConvertReport imageReport;
    bool written = false;
    if (!t.path.empty()) {
        // The child kept to the model's folder; its answer is held to it again before a byte is read.
        if (!settings.allowOutsideFiles && leavesFolder(modelFolderOf(modelPath), t.path)) {
            error = modelPath + ": " + outsideNote(t.path);
            return false;
        }
        written = convertImageFile(t.path, tgaPath, imageReport, error);
    } else if (!t.encodedBytes.empty()) {
        written = convertImageBytesToFile(reinterpret_cast<const unsigned char*>(t.encodedBytes.data()),
                                          t.encodedBytes.size(), tgaPath, imageConvertOptions{}, imageReport,
                                          error);
        // Bytes in memory have no path to name, so the model and the texture's source go in front
        // of the converter's message.
        if (!written) error = modelPath + ": " + t.source + ": " + error;
    } else {
        // Bare pixels carry no header, so width, height and channel order have to be passed along.
        written = convertPixelsToFile(t.rgba.data(), t.width, t.height, pixelOrder::rgba, tgaPath,
                                      imageConvertOptions{}, imageReport, error);
        if (!written) error = modelPath + ": " + t.source + ": " + error;
    }
    if (!written) return false;
    report = "wrote " + tgaPath + " from " + t.source + ": uncompressed " +
             std::to_string(imageReport.depth) + "-bit TGA, " + std::to_string(imageReport.width) + " x " +
             std::to_string(imageReport.height);
    return true;
}
