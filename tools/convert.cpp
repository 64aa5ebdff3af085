// The convert pipeline: each stage in turn, the closed check before anything is written.

#include "tools/convert.h"

#include "tools/closure.h"
#include "tools/import.h"
#include "tools/repair.h"

namespace {

bool runStages(importedModel& model, const convertOptions& options, convertResult& result,
               std::string& error) {
    toolReport& report = result.report;
    for (const std::string& change : model.changes) report.changed(change);
    for (const std::string& skipped : model.skipped) report.warning(skipped);
    result.trianglesIn = model.mesh.triangles.size();
    result.hasTexture = model.hasTexture;
    result.textureSource = model.texture.source;
    toolMesh& mesh = model.mesh;

    // A floor is open by nature: it is mended but not closed, and its shadow is not cast. An open
    // surface the user allows is left open too: holes are not capped.
    const bool floor = options.place.floor;
    mendSettings mend;
    mend.fillHoles = !floor && !options.allowOpen;
    bool closed = false;
    if (!mendStage(mesh, mend, report, closed, error)) return false;

    // The mend's verdict saves a second pass over a large mesh; what is still open is described.
    closure shape;
    if (!closed) shape = closureOf(mesh);
    const bool wantWrap = options.wrap || (!closed && !options.allowOpen && !floor);
    if (wantWrap) {
        if (!options.wrap)
            report.changed("still not closed after mending (" + describeFaults(shape) +
                           "): wrapping it in an envelope");
        if (!wrapStage(mesh, options.wrapDetail, options.progress, report, error)) {
            error = (options.wrap ? std::string("cannot be wrapped: ")
                                  : "not closed (" + describeFaults(shape) + ") and cannot be wrapped: ") +
                    error + ". --allow-open writes it as it is";
            return false;
        }
        result.wrapped = true;
        shape = closureOf(mesh);
        closed = shape.sound();
    }
    if (options.maxTriangles > 0 && mesh.triangles.size() > options.maxTriangles) {
        if (!simplifyStage(mesh, options.maxTriangles, report, error)) return false;
        shape = closureOf(mesh);
        closed = shape.sound();
    }

    std::string placeError;
    if (!placeModel(mesh, options.place, report, placeError)) {
        error = placeError;
        return false;
    }
    adviseOnPlacement(mesh, options.place, report);

    result.closed = closed;
    if (!result.closed && !floor) {
        if (!options.allowOpen) {
            error = "not closed (" + describeFaults(shape) +
                    "): its shadow would leak. --wrap closes it, "
                    "--allow-open writes it as it is";
            return false;
        }
        report.warning("written open as asked (" + describeFaults(shape) + "): its shadow will leak");
    }
    return writeProgramObj(mesh, options.write, result.objText, result.counts, report, error);
}

}  // namespace

bool convertModelFile(const std::string& path, const convertOptions& options, convertResult& result,
                      std::string& error) {
    result = convertResult{};
    importedModel model;
    if (!importModelFile(path, options.import, model, error)) return false;
    return convertImportedModel(path, model, options, result, error);
}

bool convertImportedModel(const std::string& path, importedModel& model, const convertOptions& options,
                          convertResult& result, std::string& error) {
    result = convertResult{};
    result.report = toolReport(path);
    if (!runStages(model, options, result, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool convertModelMemory(const void* bytes, std::size_t size, const char* formatHint,
                        const convertOptions& options, convertResult& result, std::string& error) {
    result = convertResult{};
    importedModel model;
    if (!importModelMemory(bytes, size, formatHint, model, error)) return false;
    return runStages(model, options, result, error);
}
