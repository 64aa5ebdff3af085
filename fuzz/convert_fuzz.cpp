// convert on arbitrary bytes, on the path the library takes: the model library reads them from
// memory (it tells the format from the bytes), then mend, wrap, simplify, place and write. Beyond
// what ASan and UBSan catch, a result that breaks convert's promises aborts: a refusal is one line
// and leaves no text; accepted text is read by the program's own reader, holds no "nan" or "inf",
// and is closed when it says so.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mesh/objReader.h"
#include "tools/checkCommon.h"
#include "tools/closure.h"
#include "tools/convert.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void convertAndCheck(const std::uint8_t* data, std::size_t size, const convertOptions& options) {
    convertResult result;
    std::string error;
    if (!convertModelMemory(data, size, "", options, result, error)) {
        require(result.objText.empty() && !error.empty() && error.find('\n') == std::string::npos);
        return;
    }
    const std::string& text = result.objText;
    require(text.find("nan") == std::string::npos && text.find("inf") == std::string::npos);
    objFile mesh;
    objReadError readError;
    require(readObj(text.data(), text.size(), mesh, readError));
    require(mesh.faceCount == result.counts.triangles);
    if (result.closed) {
        const triangleSoup read = soupOf(mesh);
        require(closureOf(read.positions, read.triangles).sound());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // As a caster must be (closed, or refused), and as a placed open surface may be. The envelope
    // at a coarse detail: its grid is what costs, not what is checked here.
    convertOptions closed;
    closed.wrapDetail = 16;
    convertAndCheck(data, size, closed);
    convertOptions placed;
    placed.allowOpen = true;
    placed.place.center = true;
    placed.place.scaleTo = 2.0;
    placed.place.up = upAxis::z;
    convertAndCheck(data, size, placed);
    return 0;
}
