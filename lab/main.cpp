// lumivane-lab: the demo's scene drawn by the demo's own passes, with a panel, views and keys for
// taking its stencil shadows apart. The demo itself stays as it is.

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "app/frame.h"
#include "app/heap.h"
#include "app/scene.h"
#include "app/timing.h"
#include "lab/compare.h"
#include "lab/fixedClock.h"
#include "lab/labFrame.h"
#include "lab/labModes.h"
#include "lab/modelOpen.h"
#include "lab/options.h"
#include "lab/panel.h"
#include "lab/panelOpen.h"
#include "lab/passTimer.h"
#include "light/cLight.h"
#include "view/cViewControl.h"

namespace {

labOptions options;
labState state;
labPassTimer timer;

bool reshaped = false;      // the first reshape has come: frames may be counted
bool fileRefused = false;   // a model or picture the user gave was not used: a capture ends with status 1
bool framePending = false;  // an idle call asked for this frame
int framesDrawn = 0;

bool capturing() { return options.frames > 0; }

void windowError(const char* format, va_list args) {
    char reason[256];
    std::vsnprintf(reason, sizeof reason, format, args);
    std::fprintf(stderr,
                 "lumivane-lab: cannot open the window (%s); it needs an X server (without a screen, a "
                 "virtual one such as Xvfb) with a double-buffered RGBA visual with depth and stencil "
                 "buffers\n",
                 reason);
    std::exit(EXIT_FAILURE);
}

void drawPanel() { panelDraw(state, timer); }

// Paused, nothing moves: no idle calls, so nothing is drawn but what input asks for. Going on
// again, the time spent paused is thrown away as a reshape throws its own away, or the next
// interval would hold the whole pause and jolt the motion.
void setPaused(bool paused) {
    state.paused = paused;
    if (!paused) timerElapsed();
}

void idle();
void updateIdle() { glutIdleFunc(state.paused && !capturing() ? nullptr : idle); }

void idle() {
    if (!reshaped) return;
    if (state.paused) {
        glutPostRedisplay();  // capturing only: the frames are drawn, the casters stay
    } else {
        idleCallback();
    }
    framePending = true;
}

std::string nextScreenshotName() {
    for (int n = 1;; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "lumivane-lab-%03d.png", n);
        struct stat info {};
        if (stat(name, &info) != 0) return name;
    }
}

void display() {
    // A capture counts only the frames its idle calls asked for, as the demo's loop does: an
    // expose of the window before the first one would otherwise add a frame of its own.
    if (capturing() && !framePending) return;
    framePending = false;
    const bool paused = state.paused;
    const bool last = capturing() && framesDrawn + 1 == options.frames;
    if (last) {
        state.saveAs = options.screenshot;
        state.checkTruth = options.truth;
        state.castError = true;  // the error view's picture is of the frame saved, soft or hard
        state.placeEyeInside = options.eyeInside;  // where the cube is now, not where it started
    }
    const bool saving = !state.saveAs.empty();
    const std::string savingAs = state.saveAs;

    drawLabFrame(state, timer, drawPanel);
    ++framesDrawn;

    if (saving) {
        if (!state.saveError.empty())
            std::fprintf(stderr, "lumivane-lab: %s\n", state.saveError.c_str());
        else if (!capturing())
            std::printf("saved %s\n", savingAs.c_str());
        std::fflush(stdout);
    }
    if (paused != state.paused) {  // the panel's checkbox
        setPaused(state.paused);
        updateIdle();
    }
    if (last && options.truth) {
        const truthResult& t = state.truth;
        std::printf("truth check: %s\n", describeTruth(t).c_str());
        const softError& e = state.softTruthError;
        if (e.pixels > 0)
            std::printf(
                "soft truth: lit fraction off by %.4f on average, %.3f at the 99th percentile, over %zu "
                "pixels (the truth's own standard error: at most %.3f across an outline)\n",
                e.mean, e.percentile99, e.pixels,
                softTruthStandardError(labShadows().settings.truthSamplesPerSide));
        std::fflush(stdout);
    }
    if (capturing() && framesDrawn >= options.frames) {
        // A scripted run can tell that a file it gave was not used: the frames are drawn, but it fails.
        if (!state.saveError.empty() || fileRefused) std::exit(EXIT_FAILURE);
        glutLeaveMainLoop();
    }
}

// The scene takes the window but for the panel's strip at its right. Its projection (and with it
// the statistics) is made again only when the scene's own size changes: showing or hiding the
// panel grows or shrinks the window around a scene that stays as it is.
void reshape(int width, int height) {
    const int panel = state.panelVisible ? kPanelWidth : 0;
    const int sceneWidth = width > panel ? width - panel : 1;
    if (!reshaped || sceneWidth != state.width || height != state.height) reshapeCallback(sceneWidth, height);
    panelReshape(width, height);
    state.width = sceneWidth;
    state.height = height;
    reshaped = true;
}

// The window follows: the scene keeps its size, the strip comes or goes beside it. A window
// manager that will not resize the window leaves the strip blank, and the scene as it was.
void setPanelVisible(bool visible) {
    state.panelVisible = visible;
    glutReshapeWindow(state.width + (visible ? kPanelWidth : 0), state.height);
}

void keyboard(unsigned char key, int x, int y) {
    if (state.panelVisible && (panelKeyboard(key, x, y, true) || panelOpenWantsKeys())) {
        glutPostRedisplay();
        return;
    }
    std::size_t methodCount = 0;
    labMethods(methodCount);
    switch (key) {
        case ' ':
            setPaused(!state.paused);
            updateIdle();
            break;
        case '.':
            state.stepOnce = true;
            break;
        case 'v':
        case 'V':
            state.view = (state.view + 1) % kLabViewCount;
            break;
        case 'm':
        case 'M':
            state.method = (state.method + 1) % methodCount;
            break;
        case 'd':
        case 'D':
            state.path = (state.path + 1) % kLabPathCount;
            break;
        case 'e':
        case 'E':
            state.placeEyeInside = true;
            break;
        case 't':
        case 'T':
            state.checkTruth = true;
            break;
        case 'r':
        case 'R': {
            // The view as the program starts with it; the buttons held stay held.
            const cViewControl fresh;
            viewControl.zoom = fresh.zoom;
            viewControl.panX = fresh.panX;
            viewControl.panY = fresh.panY;
            viewControl.pitch = fresh.pitch;
            viewControl.yaw = fresh.yaw;
            break;
        }
        case 'h':
        case 'H':
            setPanelVisible(!state.panelVisible);
            break;
        case 'p':
        case 'P':
            state.saveAs = nextScreenshotName();
            break;
        case 'o':
        case 'O':
            if (!state.panelVisible) setPanelVisible(true);
            panelOpenFocus();
            break;
        case 27:
            glutLeaveMainLoop();
            return;
        default:
            return;
    }
    glutPostRedisplay();
}

// Models asked for from the panel, and loaded ones whose files were saved again, are read on a
// worker thread; between frames (also while paused, when there are no idle calls) a finished one
// is put in place and the picture drawn again.
constexpr unsigned kModelPollMilliseconds = 100;
void pollModels(int) {
    const modelOpener::news news = labModels().poll();
    if (news == modelOpener::news::scene) {
        // What was cast for the frame belonged to the models before.
        state.truthShown = false;
        state.castError = true;
    }
    if (news != modelOpener::news::none) glutPostRedisplay();
    glutTimerFunc(kModelPollMilliseconds, pollModels, 0);
}

void keyboardUp(unsigned char key, int x, int y) { panelKeyboard(key, x, y, false); }
void special(int key, int x, int y) { panelSpecial(key, x, y, true); }
void specialUp(int key, int x, int y) { panelSpecial(key, x, y, false); }

// The demo's ALT drags, unchanged, on the scene; a press on the panel's strip is the panel's.
// Releases and drags reach both, so a drag that started on the scene ends there too. The scene
// lies at the window's top left, so its pixels are the window's: a drag needs no mapping.
void mouse(int button, int buttonState, int x, int y) {
    const bool panelWants = state.panelVisible && panelMouse(button, buttonState, x, y);
    if (panelWants && buttonState == GLUT_DOWN) {
        glutPostRedisplay();
        return;
    }
    mouseCallback(button, buttonState, x, y);
}

void motion(int x, int y) {
    if (state.panelVisible) panelMotion(x, y);
    motionCallback(x, y);
}

void passiveMotion(int x, int y) {
    if (!state.panelVisible) return;
    panelMotion(x, y);
    glutPostRedisplay();  // hover highlights
}

// The user's files replace the shipped ones after initScene has read those: a file that cannot be
// used leaves the shipped model in place, and the lab draws on.
void loadUserFiles() {
    modelOpenSettings settings;
    settings.keepPlacement = options.keepPlacement;
    settings.import.timeoutSeconds = options.importTimeoutSeconds;
    settings.import.allowOutsideFiles = options.allowOutsideFiles;
    settings.import.verbose = options.verbose;
    // A scripted run draws what it was given; a window someone looks at follows the files.
    settings.watchFiles = !capturing();
    labModels().configure(settings);
    const struct {
        const std::string& path;
        modelSlot slot;
    } given[] = {
        {options.cubePath, modelSlot::cubes},
        {options.pyramidPath, modelSlot::pyramids},
        {options.floorPath, modelSlot::floor},
    };
    for (const auto& g : given)
        if (!g.path.empty() && !labModels().loadAtStart(g.slot, g.path)) fileRefused = true;
    for (const labTexture& t : options.textures) {
        const std::uint32_t name = t.slot == "ceiling" ? ceilingTexture
                                   : t.slot == "cube"  ? cubeTexture
                                                       : envTexture;
        std::string error;
        if (!loadPicture(t.path, name, error)) {
            std::fprintf(stderr, "lumivane-lab: %s; the shipped %s texture stays\n", error.c_str(),
                         t.slot.c_str());
            fileRefused = true;
        }
    }
}

// --compare: every method on the same frames, the table printed (and written as CSV), no event loop.
int runCompare() {
    const int width = glutGet(GLUT_WINDOW_WIDTH), height = glutGet(GLUT_WINDOW_HEIGHT);
    reshapeCallback(width, height);
    compareRequest request;
    request.settings = options.families;
    request.frames = options.frames;
    request.picturesDir = options.comparePictures;
    std::string error;
    const std::vector<compareRow> rows = compareFamilies(request, error);
    if (!error.empty()) {
        std::fprintf(stderr, "lumivane-lab: %s\n", error.c_str());
        return EXIT_FAILURE;
    }
    std::fputs(compareMarkdown(rows, request).c_str(), stdout);
    std::fflush(stdout);
    if (options.compareCsv.empty()) return EXIT_SUCCESS;
    FILE* csv = std::fopen(options.compareCsv.c_str(), "w");
    const std::string text = compareCsv(rows);
    const bool written = csv != nullptr && std::fwrite(text.data(), 1, text.size(), csv) == text.size();
    if (csv != nullptr && std::fclose(csv) != 0) csv = nullptr;
    if (!written || csv == nullptr) {
        std::fprintf(stderr, "lumivane-lab: %s: cannot be written\n", options.compareCsv.c_str());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    keepHeapBetweenFrames();  // as the demo does: the frame loop's allocations stay put
    std::string error;
    switch (parseLabOptions(argc, argv, options, error)) {
        case parseResult::help:
            std::fputs(labUsage().c_str(), stdout);
            return EXIT_SUCCESS;
        case parseResult::bad:
            std::fprintf(stderr, "lumivane-lab: %s\nTry 'lumivane-lab --help'.\n", error.c_str());
            return 2;
        case parseResult::run:
            break;
    }
    state.method = options.method;
    state.view = options.view;
    state.path = options.path;
    state.splitWith = options.splitWith;
    state.clamping = options.clamping;
    state.placeEyeInside = options.eyeInside;
    state.paused = options.paused;
    state.stepOnce = options.paused;  // the casters take their places once, as in the demo's first frame
    state.panelVisible = !options.hidePanel;
    if (options.fixedClockSeconds > 0.0) useFixedClock(options.fixedClockSeconds);

    // GLUT gets no options of ours: the lab's own are read above.
    int glutArgc = 1;
    char* glutArgv[] = {argv[0], nullptr};
    glutInitErrorFunc(windowError);
    glutInit(&glutArgc, glutArgv);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
    // --compare draws no panel: its pictures are the window's.
    const bool panelStrip = state.panelVisible && !options.compare;
    glutInitWindowSize(options.width + (panelStrip ? kPanelWidth : 0), options.height);
    glutInitWindowPosition(100, 100);
    windowId = glutCreateWindow("Lumivane lab");
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    initScene();
    loadUserFiles();
    refreshLabCasters();
    labShadows().settings = options.families;
    if (options.compare) return runCompare();
    timer.init(options.passTiming);
    panelInit(glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
    glutMotionFunc(motion);
    glutMouseFunc(mouse);
    glutPassiveMotionFunc(passiveMotion);
    glutKeyboardFunc(keyboard);
    glutKeyboardUpFunc(keyboardUp);
    glutSpecialFunc(special);
    glutSpecialUpFunc(specialUp);
    updateIdle();
    if (!capturing()) glutTimerFunc(kModelPollMilliseconds, pollModels, 0);
    glutMainLoop();
    labModels().shutdown();  // a model still being read is stopped
    panelShutdown();
    return EXIT_SUCCESS;
}
