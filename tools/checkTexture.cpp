// check of a texture: the result code the program's loader gives it, and what the header says.

#include <sys/stat.h>

#include <cstdio>

#include "assets/texture.h"
#include "tools/assetCheck.h"
#include "tools/checkCommon.h"

// Takes the verdict from the program's own loader, then reads the header a second time only to
// describe the file to the user. The header does not change the result code; it supplies the
// wording and the warning about the row order.
void checkTextureFile(const std::string& file, std::vector<finding>& findings) {
    reporter report(file, findings);
    tgaImage image;
    const int code = readTGA(file.c_str(), image);
    if (code == kTextureNotFound) {
        report.add(
            findingLevel::error, 0,
            "cannot be opened: the program logs \"Texture File Not Found\" (result 13) and draws without it",
            "convert-image");
        return;
    }
    // The header as it stands, for the user: what kind of file it is, whatever the program makes of it.
    unsigned char h[kTgaHeaderSize];
    std::size_t headerBytes = 0;
    struct stat info {};
    // Asked first because opening a directory for reading can succeed on some systems and only the
    // read fails, which would describe it as a file of 0 bytes.
    const bool directory = stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (!directory) {
        if (std::FILE* in = std::fopen(file.c_str(), "rb")) {
            headerBytes = std::fread(h, 1, sizeof h, in);
            std::fclose(in);
        }
    }
    std::string kind;
    if (directory) {
        // `h` is not initialised, so its bytes may be used only in the branch below, where the
        // whole header was read.
        kind = "a directory, not a file: ";
    } else if (headerBytes == kTgaHeaderSize) {
        // Width and height are stored low byte first: the bytes 128 and 2 give 128 + 256 * 2 =
        // 640.
        kind = "type " + std::to_string(h[2]) + (h[1] != 0 ? " with a colour map" : "") + ", " +
               std::to_string(h[16]) + " bits, " + std::to_string(h[12] + 256 * h[13]) + " x " +
               std::to_string(h[14] + 256 * h[15]) + ": ";
        // Bit 0x20 of the descriptor byte marks the top row as stored first. It is looked at only
        // for an image that loaded, as a refused one shows nothing.
        if (code == kTextureLoaded && (h[17] & 0x20) != 0)
            report.add(findingLevel::warning, 0,
                       "stored top row first: the program ignores the origin, so it shows upside down",
                       "convert-image");
    } else {
        kind = std::to_string(headerBytes) + " bytes, shorter than a TGA header: ";
    }
    if (code == kTextureLoaded) {
        report.add(findingLevel::ok, 0, kind + "loads (result 1)");
        if (image.bytesPerPixel == 1)
            report.add(findingLevel::warning, 0,
                       "8-bit pixels become an alpha-only texture: the picture itself does not show",
                       "convert-image");
        return;
    }
    // A code without a text gives a null pointer, which a std::string must not be built from.
    // Trailing blanks and colons are then cut so that the text sits neatly inside the quotes.
    std::string message = textureErrorMessage(code) != nullptr ? textureErrorMessage(code) : "";
    while (!message.empty() && (message.back() == ' ' || message.back() == ':')) message.pop_back();
    report.add(findingLevel::error, 0,
               kind + "the program refuses it with result " + std::to_string(code) + " (\"" + message + "\")",
               "convert-image");
}
