// lumivane_labrate: frames per second of the lab's shadow methods with two big casters, on the GL at
// hand (Mesa's llvmpipe on a private Xvfb unless told otherwise), all in one run.
//
//   lumivane_labrate [--frames N] [--faces F] [--only TEXT]... [--display]
//
// With --only, the demo's frame and the runs whose names hold one of the TEXTs (say "no shadows" and
// "shadow map" for one of the families' ratios, without the minute the others take).
//
// Both cubes become closed spheres of F faces (65 000 by default). Each frame moves the casters by
// 20 ms, draws the scene with one method and draw path (lumivane-lab's frame: the demo's passes
// around the method's stencil passes) and swaps. The demo's frame (every edge with the operations
// the demo chose, immediate mode: its own drawStencilPasses) and each lab method run in alternating
// blocks, so a change of machine load hits them alike; the ratio to the demo's rate is printed, with the
// stencil passes timed alone (glFinish around them) and the ray-cast agreement of each on one frame.
// The other families run beside them: no shadows (the floor), the 2048 shadow map, ray-traced hard
// shadows, jittered volumes at N 4, 8 and 16, PCSS and 16 rays a pixel under a light of side 2; and
// the soft truth of one frame is timed once.

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "app/frame.h"
#include "app/scene.h"
#include "app/timing.h"
#include "bench/sceneWindow.h"
#include "lab/core/rayShadow.h"
#include "lab/core/shadowMethods.h"
#include "lab/core/truthCheck.h"
#include "light/cLight.h"
#include "tests/support/meshFixture.h"
#include "tests/support/xvfb.h"

namespace {

struct Measured {
    const char* name;
    labFrameChoice choice;
    familySettings settings{};  // the lab's defaults unless a run says otherwise
    double seconds = 0.0;
    int frames = 0;
    double agreement = 0.0;
    // One frame's parts, each closed by glFinish: moving the casters (CPU), the base pass, the
    // stencil passes, the lit and specular passes, the marker and the swap.
    double move = 0.0, base = 0.0, stencil = 0.0, colour = 0.0, rest = 0.0;
    int partFrames = 0;
};

shadowLab lab;

// Where the casters are: every method draws the same sequence of poses.
struct Poses {
    struct Pose {
        double clock, orbitAngle;
        cDouble3 spin;
        cFloat3 spinStep;
    } saved[4];
    cDynamicObject* casters[4] = {&cube1, &cube2, &pyramid1, &pyramid2};
    void save() {
        for (int i = 0; i < 4; ++i)
            saved[i] = {casters[i]->clock, casters[i]->orbitAngle, casters[i]->spin, casters[i]->spinStep};
    }
    void restore() {
        for (int i = 0; i < 4; ++i) {
            casters[i]->clock = saved[i].clock, casters[i]->orbitAngle = saved[i].orbitAngle;
            casters[i]->spin = saved[i].spin, casters[i]->spinStep = saved[i].spinStep;
        }
    }
};

constexpr float kStep = 0.02f;  // seconds of motion a frame

void frame(const Measured& m) {
    lab.settings = m.settings;
    moveCasters(kStep);
    drawLabScene(lab.frameMethod(m.choice));
    glutSwapBuffers();
}

// The same frame with its parts timed through drawLabScene's hook, each part closed by glFinish.
void timedFrame(Measured& m) {
    Clock::time_point start;
    const auto begin = [&] {
        glFinish();
        start = Clock::now();
    };
    const auto end = [&](double& total) {
        glFinish();
        total += secondsSince(start);
    };
    lab.settings = m.settings;
    begin();
    moveCasters(kStep);
    end(m.move);
    double* const parts[kPassCount] = {&m.base, &m.stencil, &m.colour, &m.colour, &m.rest};
    drawLabScene(lab.frameMethod(m.choice), [&](labPass pass, bool starting) {
        if (starting) begin();
        if (!starting && pass != kPassRest) end(*parts[pass]);
    });
    glutSwapBuffers();
    end(m.rest);  // the marker and the swap
    ++m.partFrames;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 40;
    int faces = 65000;
    bool useDisplay = false;
    std::vector<const char*> only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::max(2, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--faces") == 0 && i + 1 < argc)
            faces = std::max(12, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only.push_back(argv[++i]);
        else if (std::strcmp(argv[i], "--display") == 0)
            useDisplay = true;
        else {
            std::fprintf(stderr, "usage: %s [--frames N] [--faces F] [--only TEXT]... [--display]\n",
                         argv[0]);
            return 2;
        }
    }
    std::unique_ptr<PrivateXvfb> xvfb;
    if (!openSceneWindow(argc, argv, useDisplay, "lumivane lab frame rate", xvfb)) return 1;

    meshfixture::OwnedMesh<objFile> big1, big2;
    meshfixture::buildSphereOfFaces(big1.mesh, faces, 2.6f);
    meshfixture::buildSphereOfFaces(big2.mesh, faces, 2.6f);
    swapRecords(cube1, big1.mesh);
    swapRecords(cube2, big2.mesh);
    lab.setCasters(sceneCastersInStencilOrder());

    // clang-format off
    std::vector<Measured> runs = {
        {"demo: every edge, immediate",           {shadowMethod::everyEdge, stencilArithmetic::demoChoice, drawPath::immediate}},
        {"every edge, wrapping, vertex arrays",   {shadowMethod::everyEdge, stencilArithmetic::wrapping, drawPath::vertexArrays}},
        {"silhouette z-pass, immediate",          {shadowMethod::silhouetteZPass, stencilArithmetic::clamping, drawPath::immediate}},
        {"silhouette z-pass, vertex arrays",      {shadowMethod::silhouetteZPass, stencilArithmetic::clamping, drawPath::vertexArrays}},
        {"depth-fail, vertex arrays",             {shadowMethod::depthFail, stencilArithmetic::clamping, drawPath::vertexArrays}},
        {"no shadows, immediate",                 {shadowMethod::noShadows, stencilArithmetic::demoChoice, drawPath::immediate}},
        {"shadow map 2048, immediate",            {shadowMethod::shadowMap, stencilArithmetic::demoChoice, drawPath::immediate}},
        {"ray traced, immediate",                 {shadowMethod::rayTraced, stencilArithmetic::demoChoice, drawPath::immediate}},
        {"jittered N 4, light 2, immediate",      {shadowMethod::jitteredVolumes, stencilArithmetic::wrapping, drawPath::immediate}},
        {"jittered N 8, light 2, immediate",      {shadowMethod::jitteredVolumes, stencilArithmetic::wrapping, drawPath::immediate}},
        {"jittered N 16, light 2, immediate",     {shadowMethod::jitteredVolumes, stencilArithmetic::wrapping, drawPath::immediate}},
        {"pcss 2048, light 2, immediate",         {shadowMethod::softShadowMap, stencilArithmetic::demoChoice, drawPath::immediate}},
        {"ray traced K 16, light 2, immediate",   {shadowMethod::raySoft, stencilArithmetic::demoChoice, drawPath::immediate}},
    };
    // clang-format on
    if (!only.empty()) {
        const auto chosen = [&](const Measured& m) {
            for (const char* text : only)
                if (std::strstr(m.name, text) != nullptr) return true;
            return false;
        };
        runs.erase(
            std::remove_if(runs.begin() + 1, runs.end(), [&](const Measured& m) { return !chosen(m); }),
            runs.end());
    }
    // The soft ones under a square light of side 2; the jittered ones with N light points.
    for (Measured& m : runs) {
        if (!isSoftMethod(m.choice.method)) continue;
        m.settings.lightSide = 2.0f;
        if (std::strstr(m.name, "N 4,") != nullptr) m.settings.jitterCount = 4;
        if (std::strstr(m.name, "N 8,") != nullptr) m.settings.jitterCount = 8;
    }
    std::printf("%s, %s; two spheres of %u faces as the cubes, 800 x 600, %d frames of each\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                useDisplay ? "$DISPLAY" : "private Xvfb", cube1.faceCount, frames);

    truthCheck check;
    double softTruthSeconds = 0.0;
    for (Measured& m : runs) {
        frame(m);  // warm up this path
        moveCasters(0.0f);
        drawLabScene(lab.frameMethod(m.choice), [&](labPass pass, bool starting) {
            if (pass != kPassStencil || starting) return;
            if (m.choice.method == shadowMethod::noShadows) {
                // The soft truth of this frame for a light of side 2, 16 x 16 rays a pixel, on every core.
                const frameBuffers frameRead = readFrameBuffers();
                const cVector3f at{sceneLight.x, sceneLight.y, sceneLight.z};
                const Clock::time_point start = Clock::now();
                check.softTruth(frameRead, {&pyramid1, &pyramid2, &cube1, &cube2}, at, 2.0f, 16);
                softTruthSeconds = secondsSince(start);
            }
            m.agreement =
                check.checkCurrentFrame({&pyramid1, &pyramid2, &cube1, &cube2}, sceneLight).agreement();
        });
        glutSwapBuffers();
    }
    // Blocks of frames, each method drawing the same poses in turn, then the same poses again with
    // every part timed.
    const int blocks = std::max(1, std::min(5, frames / 4));
    Poses poses;
    for (int block = 0; block < blocks; ++block) {
        const int count = frames / blocks + (block < frames % blocks ? 1 : 0);
        poses.save();
        for (Measured& m : runs) {
            poses.restore();
            glFinish();
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < count; ++i) frame(m);
            glFinish();
            m.seconds += secondsSince(start);
            m.frames += count;
        }
        for (Measured& m : runs) {
            poses.restore();
            for (int i = 0; i < std::max(1, count / 4); ++i) timedFrame(m);
        }
    }

    const passCounts demoCounts = lab.countPasses(shadowMethod::everyEdge, sceneLight);
    const passCounts silhouetteCounts = lab.countPasses(shadowMethod::silhouetteZPass, sceneLight);
    std::printf("caster faces %u, lit %u; walls per pass: every edge %u, silhouette %u\n\n", demoCounts.faces,
                demoCounts.litFaces, demoCounts.walls, silhouetteCounts.walls);
    const double demoFps = runs[0].frames / runs[0].seconds;
    for (const Measured& m : runs) {
        const double fps = m.frames / m.seconds;
        const double perFrame = 1000.0 / std::max(1, m.partFrames);
        std::printf("  %-40s %7.2f fps %7.1f ms a frame %6.2f x the demo's rate, agreement %.5f\n", m.name,
                    fps, 1000.0 / fps, fps / demoFps, m.agreement);
        std::printf(
            "  %-40s move %.1f, base %.1f, stencil %.1f, lit + specular %.1f, marker + swap %.1f ms\n", "",
            m.move * perFrame, m.base * perFrame, m.stencil * perFrame, m.colour * perFrame,
            m.rest * perFrame);
    }
    // The shadow map's frame against the one with no shadow passes, as the target reads it.
    const auto named = [&](const char* name) -> const Measured* {
        for (const Measured& m : runs)
            if (std::strcmp(m.name, name) == 0) return &m;
        return nullptr;
    };
    const Measured* none = named("no shadows, immediate");
    const Measured* map = named("shadow map 2048, immediate");
    if (none != nullptr && map != nullptr)
        std::printf("\n  shadow map 2048 frame / no shadows frame: %.3f\n",
                    (map->seconds / map->frames) / (none->seconds / none->frames));
    swapRecords(cube1, big1.mesh);
    swapRecords(cube2, big2.mesh);
    if (none != nullptr)
        std::printf("\n  soft truth of one frame (light side 2, 16 x 16 rays a pixel, %u threads): %.2f s\n",
                    rayThreads(), softTruthSeconds);
    stopAndExit(xvfb);
}
