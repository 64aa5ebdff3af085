// The convert pipeline: each stage in turn, the closed check before anything is written.

#include "tools/convert.h"

#include "tools/closure.h"
#include "tools/import.h"
#include "tools/repair.h"

namespace {

// Works on the model in place, so the order of the stages matters: mend, wrap if needed, simplify,
// place, then the closed check and the writing. A stage that fails ends the run with `error` set,
// and `result` keeps what was filled in up to then, the report included.
bool runStages(importedModel& model, const convertOptions& options, convertResult& result,
               std::string& error) {
    toolReport& report = result.report;
    for (const std::string& change : model.changes) report.changed(change);
    // Counted before mending, which may add or remove triangles.
    result.trianglesIn = model.mesh.triangles.size();
    result.hasTexture = model.hasTexture;
    result.textureSource = model.texture.source;
    toolMesh& mesh = model.mesh;

    // A floor is open by nature: it is mended but not closed, and its shadow is not cast. An open
    // surface the user allows is left open too: holes are not capped.
    const bool floor = options.place.floor;
    mendSettings mend;
    mend.fillHoles = !floor && !options.allowOpen;
    if (!mendStage(mesh, mend, report, error)) return false;

    closure shape = closureOf(mesh);
    // --wrap wraps even a mesh that is already sound. Without it, wrapping is the fallback for a
    // caster that mending could not close, unless the user allows it open.
    const bool wantWrap = options.wrap || (!shape.sound() && !options.allowOpen && !floor);
    if (wantWrap) {
        if (!options.wrap)
            report.changed("still not closed after mending (" + describeFaults(shape) +
                           "): wrapping it in an envelope");
        // `shape` still describes the mesh before wrapping here, so the error can say what was
        // wrong with it as well as why the envelope failed.
        if (!wrapStage(mesh, options.wrapDetail, report, error)) {
            if (!options.wrap)
                error = "not closed (" + describeFaults(shape) + ") and " + error +
                        ": its shadow would leak. --allow-open writes it as it is";
            return false;
        }
        result.wrapped = true;
        shape = closureOf(mesh);
    }
    // A limit of 0 means none. Simplifying replaces triangles, so the closure measured before no
    // longer holds and is taken again.
    if (options.maxTriangles > 0 && mesh.triangles.size() > options.maxTriangles) {
        if (!simplifyStage(mesh, options.maxTriangles, report, error)) return false;
        shape = closureOf(mesh);
    }

    std::string placeError;
    // The closure is not measured again after this, so the verdict below rests on placing leaving
    // the mesh as closed as it was.
    if (!placeModel(mesh, options.place, report, placeError)) {
        error = placeError;
        return false;
    }
    adviseOnPlacement(mesh, options.place, report);

    // Recorded for a floor too, where false is expected and neither an error nor a warning
    // follows.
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
    // The OBJ text goes into `result`, so it is up to the caller to store it.
    return writeProgramObj(mesh, options.write, result.objText, result.counts, report, error);
}

}  // namespace

// The result is reset first, so nothing from an earlier call remains. Errors from the stages get
// the path put in front; an import error is passed on as it came.
bool convertModelFile(const std::string& path, const convertOptions& options, convertResult& result,
                      std::string& error) {
    result = convertResult{};
    result.report = toolReport(path);
    importedModel model;
    if (!importModelFile(path, model, error)) return false;
    if (!runStages(model, options, result, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// There is no path here, so neither the report nor the errors name one.
bool convertModelMemory(const void* bytes, std::size_t size, const char* formatHint,
                        const convertOptions& options, convertResult& result, std::string& error) {
    result = convertResult{};
    importedModel model;
    if (!importModelMemory(bytes, size, formatHint, model, error)) return false;
    return runStages(model, options, result, error);
}
