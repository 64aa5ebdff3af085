// check on arbitrary bytes as a caster and as the floor. Beyond what ASan and UBSan catch, a result
// that breaks check's promises aborts: every finding is one line about the file it was given, and
// a text the program's reader refuses is never approved.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "mesh/objReader.h"
#include "tools/assetCheck.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void requireSound(const std::vector<finding>& findings, bool readable) {
    require(!findings.empty());
    bool anyError = false;
    for (const finding& f : findings) {
        require(f.file == "fuzz.obj");
        require(formatFinding(f).find('\n') == std::string::npos);
        anyError = anyError || f.level == findingLevel::error;
    }
    if (!readable) require(anyError);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    objFile mesh;
    objReadError error;
    const bool readable = readObj(text, size, mesh, error);

    std::vector<finding> caster;
    casterReach reach;
    checkMeshText("fuzz.obj", text, size, meshRole::pyramid, caster, &reach);
    requireSound(caster, readable);

    std::vector<finding> floor;
    checkFloorText("fuzz.obj", text, size, reach, reach, floor);
    requireSound(floor, readable);
    return 0;
}
