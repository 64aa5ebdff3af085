// The families measured side by side on one motion.

#include "lab/compare.h"

#include <GL/gl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/frame.h"
#include "app/scene.h"
#include "lab/core/labScene.h"
#include "lab/errorPicture.h"
#include "lab/labFrame.h"
#include "lab/labModes.h"
#include "light/cLight.h"

namespace {

constexpr float kStepSeconds = 1.0f / 60.0f;  // every method sees the same motion, frame for frame

// What moves the casters: put back before each method, so each draws the same frames.
struct motion {
    double clock;
    cDouble3 spin;
    double orbitAngle;
    cFloat3 spinStep;
};
// Copies in caster order, so the result fits only the same list in the same order: entry i belongs
// to casters[i].
std::vector<motion> saveMotion(const std::vector<cDynamicObject*>& casters) {
    std::vector<motion> saved;
    for (const cDynamicObject* c : casters) saved.push_back({c->clock, c->spin, c->orbitAngle, c->spinStep});
    return saved;
}
// Writes the saved values back by position; saved must hold at least one entry per caster.
void restoreMotion(const std::vector<cDynamicObject*>& casters, const std::vector<motion>& saved) {
    for (std::size_t i = 0; i < casters.size(); ++i) {
        casters[i]->clock = saved[i].clock;
        casters[i]->spin = saved[i].spin;
        casters[i]->orbitAngle = saved[i].orbitAngle;
        casters[i]->spinStep = saved[i].spinStep;
    }
}

// One row to measure. The same name may appear twice with different paths, as silhouette does.
struct rowChoice {
    const char* name;  // as --method takes it
    drawPath path;
};

// Expects tightly packed rows of three bytes a pixel and a height of at least 1. With width 4 and
// height 3 the stride is 12, so writing starts at byte 24 and steps back to 12 and 0. On failure
// error names the path.
bool writePicture(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height,
                  std::string& error) {
    // GL's rows run bottom up: write them from the last.
    const int stride = 3 * width;
    const unsigned char* top = rgb.data() + std::size_t(stride) * (height - 1);
    if (stbi_write_png(path.c_str(), width, height, 3, top, -stride) == 0) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

// Makes a row's name fit for a file: commas go and spaces become dashes, so "silhouette, vertex
// arrays" gives "silhouette-vertex-arrays".
std::string fileName(const std::string& name) {
    std::string out;
    for (const char ch : name)
        if (ch != ',') out += ch == ' ' ? '-' : ch;
    return out;
}

}  // namespace

// Needs a current GL context. It collects the rows, times them in blocks, then draws one more
// frame of each to judge against the traced truth. The casters end where they began, but the
// shared lab keeps the request's settings. When a picture cannot be written, error is set and only
// the rows finished before it come back.
std::vector<compareRow> compareFamilies(const compareRequest& request, std::string& error) {
    const rowChoice choices[] = {
        {"none", drawPath::immediate},       {"demo", drawPath::immediate},
        {"silhouette", drawPath::immediate}, {"silhouette", drawPath::vertexArrays},
        {"depth-fail", drawPath::immediate}, {"shadow-map", drawPath::immediate},
        {"ray-traced", drawPath::immediate}, {"jittered", drawPath::immediate},
        {"pcss", drawPath::immediate},       {"ray-soft", drawPath::immediate},
    };
    std::size_t methodCount = 0;
    const labMethod* methods = labMethods(methodCount);
    shadowLab& lab = labShadows();
    const std::vector<cDynamicObject*> casters = sceneCastersInStencilOrder();
    const std::vector<const objFile*> truthCasters(casters.begin(), casters.end());
    const std::vector<motion> start = saveMotion(casters);
    const cVector3f lightPos{sceneLight.x, sceneLight.y, sceneLight.z};
    const float side = std::max(request.settings.lightSide, 0.0f);
    truthCheck check;
    // The soft truth of each projection: the frames under the far plane at infinity have depths of
    // their own, so surface points of their own.
    std::vector<float> softTruths[2];
    std::vector<compareRow> rows;

    for (const rowChoice& choice : choices) {
        std::size_t index = 0;
        // A name that is not found is left out, so from here on the loops go by rows and not by
        // choices.
        if (!findMethod(choice.name, index)) continue;
        compareRow row;
        row.method = methods[index].method;
        row.path = choice.path;
        row.name =
            std::string(choice.name) + (choice.path == drawPath::vertexArrays ? ", vertex arrays" : "");
        row.soft = isSoftMethod(row.method);
        row.judgedHard = !row.soft;
        rows.push_back(std::move(row));
    }

    // The timed frames in blocks, every method drawing a block's frames in turn from the same poses,
    // so a change of the machine's load falls on all of them alike; each method's frame time is the
    // median of its frames. Before the first block each draws one untimed frame: what a method makes
    // on its first frame (a map, a hierarchy) is not a frame's cost.
    lab.settings = request.settings;
    lab.settings.keepMapFraction = false;
    // At least one frame, so that each row has a time from which to take a median.
    const int frames = std::max(request.frames, 1);
    // Never more blocks than frames, so no block is empty.
    const int blocks = std::min(frames, 5);
    std::vector<std::vector<double>> frameSeconds(rows.size());
    for (const compareRow& row : rows) {
        drawLabScene(lab.frameMethod({row.method, stencilArithmetic::demoChoice, row.path}));
        glFinish();
    }
    std::vector<motion> blockStart = start;
    for (int block = 0; block < blocks; ++block) {
        // The remainder goes to the first blocks: 12 frames in 5 blocks are 3, 3, 2, 2 and 2.
        const int count = frames / blocks + (block < frames % blocks ? 1 : 0);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            restoreMotion(casters, blockStart);
            const labFrameMethod frameMethod =
                lab.frameMethod({rows[r].method, stencilArithmetic::demoChoice, rows[r].path});
            for (int f = 0; f < count; ++f) {
                // The casters move before the clock starts, so their motion is not counted in the
                // frame's time.
                moveCasters(kStepSeconds);
                const auto begin = std::chrono::steady_clock::now();
                drawLabScene(frameMethod);
                // Waits inside the timed stretch until GL has finished; without it the time could
                // cover little more than handing over the commands.
                glFinish();
                frameSeconds[r].push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
            }
        }
        // Each method took the same steps from the same start, so the poses the last one leaves
        // serve as the next block's start for all.
        blockStart = saveMotion(casters);
    }

    // The judged frame of each: the last timed one drawn again, the casters where they were.
    lab.settings.keepMapFraction = true;
    // Nothing moves the casters in this loop, so every row is judged on one pose and can share a
    // soft truth with the others of its projection.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        compareRow& row = rows[r];
        std::vector<double>& times = frameSeconds[r];
        // Only the middle element has to be in its place, so a full sort is not needed. With an
        // even count this is the upper of the two middle times: of 4 frames, the third smallest.
        std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(times.size() / 2), times.end());
        row.frameMs = 1000.0 * times[times.size() / 2];
        frameBuffers frame;
        drawLabScene(lab.frameMethod({row.method, stencilArithmetic::demoChoice, row.path}),
                     [&](labPass pass, bool starting) {
                         // Read as the stencil pass ends, so that whatever is drawn later in the
                         // frame does not reach the buffers being judged.
                         if (pass == kPassStencil && !starting) frame = readFrameBuffers();
                     });
        glFinish();
        const std::vector<unsigned char> rgb = readViewportRgb(frame);
        std::vector<float>& softTruth = softTruths[needsInfiniteFarPlane(row.method) ? 1 : 0];
        // Traced by the first row that needs this projection and reused by the later ones.
        if (softTruth.empty())
            softTruth =
                check.softTruth(frame, truthCasters, lightPos, side, request.settings.truthSamplesPerSide);
        row.truth = check.judge(frame, truthCasters, lightPos);
        for (const truthMark m : row.truth.mask) {
            row.falseLit += m == truthMark::stencilLitRayShadowed;
            row.falseShadow += m == truthMark::stencilShadowedRayLit;
        }
        // A soft method's fraction comes from the lab, so it must be fetched before the next row
        // draws; a hard one's is worked out from the frame's stencil.
        const std::vector<float> fraction = row.soft ? lab.litFraction() : stencilFraction(frame);
        row.error = compareFractions(fraction, softTruth);

        if (!request.picturesDir.empty()) {
            const std::string base = request.picturesDir + "/compare-" + fileName(row.name);
            if (!writePicture(base + ".png", rgb, frame.width, frame.height, error) ||
                !writePicture(base + "-error.png",
                              row.soft ? softErrorPicture(rgb, fraction, softTruth)
                                       : hardErrorPicture(rgb, row.truth.mask),
                              frame.width, frame.height, error)) {
                // Drops this row and the unjudged ones after it. The reference row is dead from
                // here, hence the break at once; the casters and settings are still put back
                // below.
                rows.resize(r);
                break;
            }
        }
        // The error picture was the last to need the mask for each pixel; the counts taken from it
        // stay in the row.
        row.truth.mask.clear();
    }
    restoreMotion(casters, start);
    lab.settings = request.settings;
    // Has to wait until every median is known. The first row is the divisor, so its own ratio is
    // 1, and a row of 6 ms against 2 ms gets 3.
    for (compareRow& row : rows) row.ratioToNone = rows.empty() ? 0.0 : row.frameMs / rows.front().frameMs;
    return rows;
}

std::string compareMarkdown(const std::vector<compareRow>& rows, const compareRequest& request) {
    char line[512];
    std::snprintf(
        line, sizeof line,
        "Light side %.2f; shadow map %d², bias %.3f + %.2f slope, PCF %d; %d jittered lights, %d rays "
        "a pixel; %d timed frames, soft truth %d² rays a pixel (standard error at most %.3f across an "
        "outline).\n\n",
        request.settings.lightSide, request.settings.map.size, request.settings.map.constantBias,
        request.settings.map.slopeBias, request.settings.map.pcfKernel, request.settings.jitterCount,
        request.settings.raySamples, request.frames, request.settings.truthSamplesPerSide,
        softTruthStandardError(request.settings.truthSamplesPerSide));
    std::string out = line;
    out +=
        "| method | hard agreement % | false lit | false shadow | mean error | p99 error | frame ms | × none "
        "|\n";
    out += "| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n";
    for (const compareRow& r : rows) {
        // Fills three cells at once, so a row without a hard judgement still has all eight
        // columns.
        char hard[96] = "— | — | —";
        if (r.judgedHard && r.truth.judged > 0)
            std::snprintf(hard, sizeof hard, "%.3f | %zu | %zu", 100.0 * r.truth.agreement(), r.falseLit,
                          r.falseShadow);
        std::snprintf(line, sizeof line, "| %s | %s | %.4f | %.3f | %.2f | %.2f |\n", r.name.c_str(), hard,
                      r.error.mean, r.error.percentile99, r.frameMs, r.ratioToNone);
        out += line;
    }
    return out;
}

std::string compareCsv(const std::vector<compareRow>& rows) {
    std::string out =
        "method,hard_agreement,judged,false_lit,false_shadow,mean_error,p99_error,frame_ms,ratio_to_none\n";
    char line[256];
    for (const compareRow& r : rows) {
        // Agreement stays unscaled here, while the markdown table multiplies it by 100. The other
        // branch leaves four fields empty to keep the later columns in place.
        if (r.judgedHard && r.truth.judged > 0)
            std::snprintf(line, sizeof line, "%s,%.6f,%zu,%zu,%zu,%.6f,%.6f,%.4f,%.4f\n", r.name.c_str(),
                          r.truth.agreement(), r.truth.judged, r.falseLit, r.falseShadow, r.error.mean,
                          r.error.percentile99, r.frameMs, r.ratioToNone);
        else
            std::snprintf(line, sizeof line, "%s,,,,,%.6f,%.6f,%.4f,%.4f\n", r.name.c_str(), r.error.mean,
                          r.error.percentile99, r.frameMs, r.ratioToNone);
        // A name may hold a comma, as "silhouette, vertex arrays" does, so it is quoted. The
        // closing quote goes in first, at the name's length, while the name still starts at index
        // 0; the opening one is then put in front.
        out += '"' + std::string(line).insert(r.name.size(), "\"");
    }
    return out;
}
