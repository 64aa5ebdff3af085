// lumivane_framerate: how fast the real scene draws under the GL at hand (Mesa's llvmpipe on a
// private Xvfb unless told otherwise), against a baseline that only clears and swaps, in one run.
//
//   lumivane_framerate [--frames N] [--big-faces F] [--display] [--keep-heap | --heap-both]
//
//   1. N frames of the real scene (an idle call and a frame, as GLUT's loop runs them) and N frames
//      of the baseline, in alternating blocks: frames per second of each and the ratio.
//   2. The same with a closed sphere of F faces (100000 by default) as both pyramids: the CPU part
//      of a frame (update with its bake, and the floor's projection, for the four casters) in ms,
//      split into its pieces, against the shipped scene's CPU part; and the whole frame's rate.
//
// The data are read from the repo's data/. --display uses $DISPLAY instead of a private server.
// --keep-heap makes the allocator setting the demo makes at start-up (app/heap.h); without it the
// allocator runs with glibc's defaults, as before that setting. --heap-both measures only the
// shipped scene, with glibc's default heap and with the kept one, against the baseline, in
// alternating blocks of the same run.
// --passes DIR draws one frame pass by pass instead and writes what each pass leaves into DIR
// (PPM files, for docs/passes.png; the stencil count shown as red where it is not 128).

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/frame.h"
#include "app/heap.h"
#include "app/scene.h"
#include "app/timing.h"
#include "bench/sceneWindow.h"
#include "light/cLight.h"
#include "tests/support/meshFixture.h"
#include "tests/support/xvfb.h"
#include "view/cViewControl.h"

namespace {

void sceneFrame() {
    idleCallback();
    displayCallback();
}

void baselineFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glutSwapBuffers();
}

// Frames per second of `a` and `b`, `frames` of each, in alternating blocks so that a change of
// machine load hits both alike. glFinish before each clock reading: the frame is really drawn.
std::pair<double, double> alternate(void (*a)(), void (*b)(), int frames) {
    const int blocks = std::max(1, std::min(10, frames / 10));
    double secondsA = 0.0, secondsB = 0.0;
    int doneA = 0, doneB = 0;
    for (int block = 0; block < blocks; ++block) {
        const int count = frames / blocks + (block < frames % blocks ? 1 : 0);
        for (auto [run, seconds, done] :
             {std::tuple{a, &secondsA, &doneA}, std::tuple{b, &secondsB, &doneB}}) {
            glFinish();
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < count; ++i) run();
            glFinish();
            *seconds += secondsSince(start);
            *done += count;
        }
    }
    return {doneA / secondsA, doneB / secondsB};
}

// glibc's starting values, set back by hand: more than 128 KiB free at the top of the heap goes
// back to the system at once, and the heap grows by 128 KiB more than asked, as without app/heap.h.
void defaultHeap() {
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    mallopt(M_TOP_PAD, 128 * 1024);
}

// Frames per second of the scene with the default heap, with the kept heap, and of the baseline,
// `frames` of each in alternating blocks. After each change of setting one frame goes untimed, so
// the heap has settled to it.
void compareHeaps(int frames) {
    const int blocks = std::max(1, std::min(10, frames / 10));
    double seconds[3] = {};
    int done[3] = {};
    for (int block = 0; block < blocks; ++block) {
        const int count = frames / blocks + (block < frames % blocks ? 1 : 0);
        for (int which = 0; which < 3; ++which) {
            if (which == 0) defaultHeap();
            if (which == 1) keepHeapBetweenFrames();
            if (which < 2) sceneFrame();
            void (*run)() = which < 2 ? sceneFrame : baselineFrame;
            glFinish();
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < count; ++i) run();
            glFinish();
            seconds[which] += secondsSince(start);
            done[which] += count;
        }
    }
    const double fps[3] = {done[0] / seconds[0], done[1] / seconds[1], done[2] / seconds[2]};
    std::printf("\nShipped scene, heap setting of app/heap.h off and on, in alternating blocks:\n");
    std::printf("  baseline (clear + swap)        %9.1f fps  %8.3f ms a frame\n", fps[2], 1000.0 / fps[2]);
    const char* labels[2] = {"scene, glibc's default heap", "scene, heap kept"};
    for (int which = 0; which < 2; ++which)
        std::printf("  %-30s %9.1f fps  %8.3f ms a frame   %.2f x the baseline's frame time\n", labels[which],
                    fps[which], 1000.0 / fps[which], fps[2] / fps[which]);
}

// The CPU part of one frame, as displayCallback does it before drawing anything.
struct CpuPart {
    double update = 0.0, project = 0.0;  // ms per frame
    double bake =
        0.0;  // bakeLighting run on its own for the four casters: the plain form of update's last step
};

CpuPart measureCpuPart(int frames) {
    cDynamicObject* casters[4] = {&cube1, &cube2, &pyramid1, &pyramid2};
    CpuPart part;
    for (int i = 0; i < frames; ++i) {
        Clock::time_point start = Clock::now();
        for (cDynamicObject* c : casters) c->update(averageFrameTime);
        part.update += secondsSince(start);
        start = Clock::now();
        for (cDynamicObject* c : casters) floorPlane.projectFromLight(*c, sceneLight);
        part.project += secondsSince(start);
        // The bake alone, again, on the world data update has just left: how much of update is light.
        start = Clock::now();
        for (cDynamicObject* c : casters) c->bakeLighting(sceneLight);
        part.bake += secondsSince(start);
    }
    part.update *= 1000.0 / frames;
    part.project *= 1000.0 / frames;
    part.bake *= 1000.0 / frames;
    return part;
}

void printCpuPart(const char* what, const CpuPart& p) {
    std::printf("  %-30s %9.3f ms: update %.3f + projection %.3f (bakeLighting alone %.3f)\n", what,
                p.update + p.project, p.update, p.project, p.bake);
}

// The GL side of a frame pass by pass, in ms: each pass as the frame draws it (same objects, same
// state), closed by glFinish so its rasterisation is counted with it.
struct GlPasses {
    double base = 0.0, volumes = 0.0, lit = 0.0, specular = 0.0, overlay = 0.0, swap = 0.0;
};

// The back buffer as a binary PPM (rows top first), for the picture of the passes.
void writePpm(const std::string& path, const std::vector<unsigned char>& rgb) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return;
    std::fprintf(out, "P6 800 600 255\n");
    for (int row = 599; row >= 0; --row) std::fwrite(&rgb[3 * 800 * row], 1, 3 * 800, out);
    std::fclose(out);
}

std::vector<unsigned char> readBack() {
    std::vector<unsigned char> rgb(3 * 800 * 600);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 800, 600, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

// After the stencil passes: the base pass with every pixel whose count is not 128 tinted red.
std::vector<unsigned char> stencilView() {
    std::vector<unsigned char> rgb = readBack();
    std::vector<unsigned char> stencil(800 * 600);
    glReadPixels(0, 0, 800, 600, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    for (size_t i = 0; i < stencil.size(); ++i)
        if (stencil[i] != 128) rgb[3 * i] = static_cast<unsigned char>(std::min(255, rgb[3 * i] + 160));
    return rgb;
}

// `dumpDir`: when given, each pass's result is also written there as a PPM (one frame is enough).
GlPasses measurePasses(int frames, const char* dumpDir = nullptr) {
    GlPasses t;
    // Reads the picture back only when it is to be written, so timed runs read nothing.
    auto dump = [dumpDir](const char* name, auto&& picture) {
        if (dumpDir != nullptr) writePpm(std::string(dumpDir) + "/" + name + ".ppm", picture());
    };
    auto timed = [](double& total, auto&& pass) {
        glFinish();
        const Clock::time_point start = Clock::now();
        pass();
        glFinish();
        total += secondsSince(start);
    };
    for (int i = 0; i < frames; ++i) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glCallList(perspectiveList);
        glPushMatrix();
        viewControl.apply();
        glPushMatrix();
        timed(t.base, [] { drawBasePass(); });
        dump("1-base", readBack);
        timed(t.volumes, drawStencilPasses);
        dump("2-stencil", stencilView);
        timed(t.lit, [] { drawLitPass(); });
        dump("3-lit", readBack);
        timed(t.specular, [] { drawSpecularPass(); });
        dump("4-specular", readBack);
        drawLightMarker();
        glPopMatrix();
        glPopMatrix();
        timed(t.overlay, drawOverlay);
        dump("5-frame", readBack);
        timed(t.swap, [] { glutSwapBuffers(); });
    }
    for (double* v : {&t.base, &t.volumes, &t.lit, &t.specular, &t.overlay, &t.swap}) *v *= 1000.0 / frames;
    return t;
}

void printPasses(const char* what, const GlPasses& t) {
    std::printf("  %-30s base %.2f, stencil volumes %.2f, lit %.2f, specular %.2f, text %.2f, swap %.2f ms\n",
                what, t.base, t.volumes, t.lit, t.specular, t.overlay, t.swap);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 600;
    int bigFaces = 100000;
    bool useDisplay = false;
    bool keepHeap = false;
    bool heapBoth = false;
    const char* passesDir = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--big-faces") == 0 && i + 1 < argc)
            bigFaces = std::max(12, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--display") == 0)
            useDisplay = true;
        else if (std::strcmp(argv[i], "--keep-heap") == 0)
            keepHeap = true;
        else if (std::strcmp(argv[i], "--heap-both") == 0)
            heapBoth = true;
        else if (std::strcmp(argv[i], "--passes") == 0 && i + 1 < argc)
            passesDir = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: %s [--frames N] [--big-faces F] [--display] [--keep-heap | --heap-both] "
                         "[--passes DIR]\n",
                         argv[0]);
            return 2;
        }
    }
    if (keepHeap) keepHeapBetweenFrames();
    std::unique_ptr<PrivateXvfb> xvfb;
    if (!openSceneWindow(argc, argv, useDisplay, "lumivane frame rate", xvfb)) return 1;
    std::printf("%s, %s; %d frames of each at 800 x 600; allocator %s\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                useDisplay ? "$DISPLAY" : "private Xvfb", frames,
                keepHeap ? "keeps the heap (--keep-heap)" : "with glibc's defaults");

    if (passesDir != nullptr) {
        // Three seconds of the scene's own motion, then one frame pass by pass into passesDir.
        for (int i = 0; i < 150; ++i) sceneFrame();
        averageFrameTime = 0.02f;
        for (cDynamicObject* c : {&cube1, &cube2, &pyramid1, &pyramid2}) c->update(averageFrameTime);
        for (cDynamicObject* c : {&cube1, &cube2, &pyramid1, &pyramid2})
            floorPlane.projectFromLight(*c, sceneLight);
        measurePasses(1, passesDir);
        stopAndExit(xvfb);
    }

    for (int i = 0; i < 20; ++i) sceneFrame();  // warm up: caches, and a running average frame time
    if (heapBoth) {
        compareHeaps(frames);
        stopAndExit(xvfb);
    }
    const auto [sceneFps, baselineFps] = alternate(sceneFrame, baselineFrame, frames);
    std::printf("\nShipped scene (%u floor faces, 12 + 12 + 6 + 6 caster faces):\n", floorPlane.faceCount);
    std::printf("  baseline (clear + swap)        %9.1f fps  %8.3f ms a frame\n", baselineFps,
                1000.0 / baselineFps);
    std::printf(
        "  scene                          %9.1f fps  %8.3f ms a frame   %.2f x the baseline's frame time\n",
        sceneFps, 1000.0 / sceneFps, baselineFps / sceneFps);
    const CpuPart shipped = measureCpuPart(std::max(frames, 200));
    const GlPasses shippedPasses = measurePasses(std::max(3, frames / 4));

    // Both pyramids become closed spheres of about bigFaces faces, of the pyramids' size.
    meshfixture::OwnedMesh<objFile> big1, big2;
    meshfixture::buildSphereOfFaces(big1.mesh, bigFaces, 1.5f);
    meshfixture::buildSphereOfFaces(big2.mesh, bigFaces, 1.5f);
    swapRecords(pyramid1, big1.mesh);
    swapRecords(pyramid2, big2.mesh);
    const int bigFrames = std::max(3, frames / 20);
    const CpuPart heavy = measureCpuPart(bigFrames);
    for (int i = 0; i < 3; ++i) sceneFrame();
    const auto [heavyFps, baselineFps2] = alternate(sceneFrame, baselineFrame, bigFrames);
    const GlPasses heavyPasses = measurePasses(std::max(2, bigFrames / 4));
    swapRecords(pyramid1, big1.mesh);
    swapRecords(pyramid2, big2.mesh);

    std::printf("\nCPU part of a frame (update + projection of the four casters):\n");
    printCpuPart("shipped scene", shipped);
    char label[64];
    std::snprintf(label, sizeof label, "pyramids of %u faces each", big1.mesh.faceCount);
    printCpuPart(label, heavy);
    std::printf("  ratio                          %9.1f x the shipped scene's CPU part\n",
                (heavy.update + heavy.project) / (shipped.update + shipped.project));
    std::printf(
        "\nWhole frame with those pyramids: %.2f fps (%.1f ms), baseline %.1f fps: %.1f x the baseline's "
        "frame time; the CPU part is %.0f%% of it\n",
        heavyFps, 1000.0 / heavyFps, baselineFps2, baselineFps2 / heavyFps,
        100.0 * (heavy.update + heavy.project) / (1000.0 / heavyFps));

    std::printf("\nGL side of a frame, pass by pass:\n");
    printPasses("shipped scene", shippedPasses);
    printPasses(label, heavyPasses);

    stopAndExit(xvfb);
}
