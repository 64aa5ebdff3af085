// The convert pipeline: each stage in turn, the closed check before anything is written.

#include "tools/convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <exception>
#include <new>

#include "tools/closure.h"
#include "tools/imageConvert.h"
#include "tools/import.h"
#include "tools/importProgramObj.h"
#include "tools/memoryBudget.h"
#include "tools/objPreRead.h"
#include "tools/repair.h"
#include "tools/stageProgress.h"
#include "tools/textFile.h"

namespace {

// A picture given as a model: the library only says it has no reader for it, not what does.
constexpr const char* kPictureNotModel = "is a picture, not a model: convert-image makes a texture of it";

bool isPicture(const void* bytes, std::size_t size) {
    std::uint64_t width = 0, height = 0;
    return declaredImageSides(static_cast<const unsigned char*>(bytes), size, width, height);
}

// The library's OBJ reader refused the text, in words that name no line ("OBJ: Invalid face
// index."): our pre-read finds the line and the corner. The library picks its reader by what the
// text holds, not by the file's name, so only a refusal in the OBJ reader's words is mapped.
bool refusedAsObj(const std::string& error) { return error.find("cannot read it: OBJ") != std::string::npos; }

// Asked after a refusal, so the path may be anything (a FIFO, a device): only a regular file is
// read, and opening without blocking keeps a FIFO with no writer from holding the tool.
bool isPictureFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    char head[4096];
    ssize_t got = 0;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) got = read(fd, head, sizeof head);
    close(fd);
    return got > 0 && isPicture(head, static_cast<std::size_t>(got));
}

// A count brought down to two significant figures, so an advice reads as a round number.
std::uint64_t roundDown(double value) {
    if (!(value >= 1.0)) return 1;
    const double scale = std::pow(10.0, std::floor(std::log10(value)) - 1.0);
    return static_cast<std::uint64_t>(std::floor(value / scale) * scale);
}

// Whether `triangles` of the mesh (simplified to that many when fewer than it has) can be written in
// the memory left; else the error names the budget that can, unless a budget was already tried.
bool fitsToWrite(const toolMesh& mesh, std::size_t triangles, bool simplified, std::string& error) {
    if (mesh.triangles.empty()) return true;
    const double share = double(triangles) / double(mesh.triangles.size());
    const std::size_t positions = static_cast<std::size_t>(std::ceil(share * double(mesh.positions.size())));
    const bool normalsGiven = mesh.cornerNormals.size() == mesh.triangles.size();
    const std::uint64_t needed = writeMemoryEstimate(positions, triangles, normalsGiven);
    if (fitsInMemory(needed, "writing " + countOf(triangles, "triangle", "triangles"), error)) return true;
    if (simplified) {
        error += ": simplifying could not bring it lower";
        return false;
    }
    const double fits = fractionThatFits(needed, memoryHeadroom());
    error += ": --max-triangles " + std::to_string(roundDown(0.9 * fits * double(triangles))) +
             " writes a simplified copy that fits";
    return false;
}

// A placed floor: mended where placing rounded a corner, and each part turned to face up. Turning
// a sheet changes how those sharing an edge with it pair up round that edge, and so what the mend
// separates: the two take turns until the mend finds the floor as it is and nothing is turned.
bool layOutFloor(toolMesh& mesh, const mendSettings& mend, toolReport& report, closure& shape,
                 std::string& error) {
    floorTurn turned;
    for (int round = 0; round < 4; ++round) {
        if (!mendStage(mesh, mend, report, shape, error)) return false;
        const floorTurn more = turnFloorPartsUp(mesh);
        if (more.parts == 0) break;
        turned.parts += more.parts, turned.triangles += more.triangles;
    }
    if (turned.parts > 0)
        report.changed("turned " + countOf(turned.parts, "part", "parts") + " of the floor to face up (" +
                       countOf(turned.triangles, "triangle", "triangles") + ")");
    putFlattestFirst(mesh, report);
    return true;
}

bool runStages(importedModel& model, const convertOptions& options, convertResult& result,
               stageProgress& stage, std::string& error) {
    toolReport& report = result.report;
    for (const std::string& change : model.changes) report.changed(change);
    for (const std::string& skipped : model.skipped) report.warning(skipped);
    result.trianglesIn = model.mesh.triangles.size();
    result.hasTexture = model.hasTexture;
    result.textureSource = model.texture.source;
    toolMesh& mesh = model.mesh;

    // A model too large to write is refused now, before minutes of mending. A wrapped one is
    // judged once its envelope is made.
    const std::size_t toWrite = options.maxTriangles > 0
                                    ? std::min<std::size_t>(options.maxTriangles, mesh.triangles.size())
                                    : mesh.triangles.size();
    if (!options.wrap && !fitsToWrite(mesh, toWrite, false, error)) return false;

    // A floor is open by nature: it is mended but not closed, and its shadow is not cast. An open
    // surface the user allows is left open too: holes are not capped.
    const bool floor = options.place.floor;
    mendSettings mend;
    mend.fillHoles = !floor && !options.allowOpen;
    closure shape;
    stage.begin("mending it");
    if (!mendStage(mesh, mend, report, shape, error)) return false;
    const bool closed = shape.sound();

    // The mend's verdict saves a second pass over a large mesh; what is still open is described.
    const bool wantWrap = options.wrap || (!closed && !options.allowOpen && !floor);
    if (wantWrap) {
        if (!options.wrap)
            report.changed("still not closed after mending (" + describeFaults(shape) +
                           "): wrapping it in an envelope");
        stage.begin("wrapping it", false);
        if (!wrapStage(mesh, options.wrapDetail, stage.speaker(), report, error)) {
            error = (options.wrap ? std::string("cannot be wrapped: ")
                                  : "not closed (" + describeFaults(shape) + ") and cannot be wrapped: ") +
                    error +
                    (closed ? ". Without --wrap it is written closed as mended"
                            : ". --allow-open writes it as it is");
            return false;
        }
        result.wrapped = true;
        shape = closureOf(mesh);
    }
    const std::size_t flatBefore = shape.flatParts;
    bool simplified = false;
    if (options.maxTriangles > 0 && mesh.triangles.size() > options.maxTriangles) {
        stage.begin("simplifying it");
        if (!simplifyStage(mesh, options.maxTriangles, result.wrapped, report, error)) return false;
        shape = closureOf(mesh);
        simplified = true;
    }

    stage.begin("placing it");
    std::string placeError;
    if (!placeModel(mesh, options.place, report, placeError)) {
        error = placeError;
        return false;
    }
    // The verdict is on the numbers as they will be printed (the writer spells each float
    // exactly): placing rounds every corner anew, which can flip a sliver, flatten one or make
    // two corners one, and the envelope's thinning can leave a fin. What would still be mended
    // is mended now, moving nothing, so that converting the output again changes nothing.
    const placeOptions& place = options.place;
    const bool placed = place.up != upAxis::y || place.rotate || place.center || place.scaleTo > 0.0;
    stage.begin("mending it");
    mendSettings again = mend;
    again.weld = false;
    if (floor) {
        if (!layOutFloor(mesh, again, report, shape, error)) return false;
    } else if (placed || result.wrapped || simplified) {
        if (!mendStage(mesh, again, report, shape, error)) return false;
    }
    adviseOnPlacement(mesh, options.place, report);

    result.closed = shape.sound();
    if (!result.closed && !floor) {
        if (!options.allowOpen) {
            error = "not closed (" + describeFaults(shape) +
                    "): its shadow would leak. --wrap closes it, "
                    "--allow-open writes it as it is";
            return false;
        }
        report.warning("written open as asked (" + describeFaults(shape) + "): its shadow will leak");
    }
    if (result.closed && shape.flatParts > 0) {
        // As check says it of the written file, with the step that took the volume when one did.
        const std::string what = countOf(shape.flatParts, "closed part encloses", "closed parts enclose") +
                                 " no volume (a flat sheet, two-sided)";
        if (simplified && shape.flatParts > flatBefore)
            report.warning("simplified to " + countOf(mesh.triangles.size(), "triangle", "triangles") +
                           ", it lost its volume (" + what + "); a larger --max-triangles keeps it");
        else
            report.mendable(findingLevel::warning, what, "convert --wrap");
    }
    stage.begin("writing it");
    if (!fitsToWrite(mesh, mesh.triangles.size(), options.maxTriangles > 0, error)) return false;
    return writeProgramObj(mesh, options.write, result.objText, result.counts, report, error);
}

// Every stage after the import under one handler: whatever escapes one (no memory left, an error
// of OpenVDB's, any other) refuses the file in one line, and no text is handed on to be written.
bool runStagesGuarded(importedModel& model, const convertOptions& options, convertResult& result,
                      stageProgress& stage, std::string& error) {
    try {
        if (runStages(model, options, result, stage, error)) return true;
    } catch (const std::bad_alloc&) {
        error = std::string("ran out of memory ") + stage.name() + " (the tool may use " +
                describeByteCount(memoryCap()) + ")";
    } catch (const std::exception& e) {
        std::string what = e.what();
        for (char& c : what)
            if (c == '\n' || c == '\r') c = ' ';
        error = std::string("failed ") + stage.name() + ": " + what;
    } catch (...) {
        error = std::string("failed ") + stage.name();
    }
    std::string().swap(result.objText);
    return false;
}

// The stages after the import, on a model already imported (`path` names it in messages).
bool convertImported(const std::string& path, importedModel& model, const convertOptions& options,
                     convertResult& result, stageProgress& stage, std::string& error) {
    result = convertResult{};
    result.report = toolReport(path);
    if (!runStagesGuarded(model, options, result, stage, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace

bool convertModelFile(const std::string& path, const convertOptions& options, convertResult& result,
                      std::string& error) {
    result = convertResult{};
    stageProgress stage(options.progress);
    stage.begin("reading it", options.import.timeoutSeconds > 2.0);
    importedModel model;
    if (!importProgramObjFile(path, model) && !importModelFile(path, options.import, model, error)) {
        std::string lineError;
        if (isPictureFile(path))
            error = path + ": " + kPictureNotModel;
        else if (refusedAsObj(error) && !preReadObjFile(path, lineError))
            error = lineError;
        return false;
    }
    return convertImported(path, model, options, result, stage, error);
}

bool convertImportedModel(const std::string& path, importedModel& model, const convertOptions& options,
                          convertResult& result, std::string& error) {
    stageProgress stage(options.progress);
    stage.begin("reading it");
    return convertImported(path, model, options, result, stage, error);
}

bool convertModelMemory(const void* bytes, std::size_t size, const char* formatHint,
                        const convertOptions& options, convertResult& result, std::string& error) {
    result = convertResult{};
    stageProgress stage(options.progress);
    stage.begin("reading it");
    importedModel model;
    const bool programForm = formatHint != nullptr && std::string(formatHint) == "obj" &&
                             importProgramObj(static_cast<const char*>(bytes), size, model);
    if (!programForm && !importModelMemory(bytes, size, formatHint, model, error)) {
        objPreReadFault fault;
        if (isPicture(bytes, size))
            error = kPictureNotModel;
        else if (refusedAsObj(error) && !preReadObj(static_cast<const char*>(bytes), size, fault))
            error = "line " + std::to_string(fault.line) + ": " + fault.message;
        return false;
    }
    return runStagesGuarded(model, options, result, stage, error);
}
