#include "lab/panel.h"

#include <GL/freeglut.h>
#include <imgui.h>
#include <backends/imgui_impl_glut.h>
#include <backends/imgui_impl_opengl2.h>

#include <cstdio>

#include "app/scene.h"
#include "lab/labModes.h"
#include "light/cLight.h"
#include "shadow/shadowVolume.h"

const char* const kLabKeyHelp[] = {
    "Space  pause or go on",
    ".      step one frame (paused)",
    "V / M  next view / next method",
    "R      reset the view",
    "H      hide or show this panel",
    "P      save a PNG screenshot",
    "Esc    quit",
    "ALT + left drag: turn, + right drag: pan, + both: zoom",
    nullptr,
};

namespace {

struct Counts {
    unsigned faces = 0, litFaces = 0;
};

// The faces the light sees, as drawShadowVolume decides it: each one gives the demo's method three
// walls.
Counts countCaster(const objFile& object) {
    Counts counts;
    counts.faces = object.faceCount;
    const cVector3f& lightPos = sceneLight;
    for (std::uint32_t f = 0; f < object.faceCount; ++f) {
        const std::int32_t* index = object.faces[f].vertexIndex;
        if (static_cast<std::uint32_t>(index[0]) >= object.vertexCount ||
            static_cast<std::uint32_t>(index[1]) >= object.vertexCount ||
            static_cast<std::uint32_t>(index[2]) >= object.vertexCount)
            continue;
        if (faceSeesLight(object.vertices[index[0]].worldPos, object.vertices[index[1]].worldPos,
                          object.vertices[index[2]].worldPos, lightPos))
            ++counts.litFaces;
    }
    return counts;
}

// The light moved: everything that was computed from it is computed again, also while paused.
void relight() {
    floorPlane.bakeLighting(sceneLight);
    for (cDynamicObject* caster : {&cube1, &cube2, &pyramid1, &pyramid2}) {
        caster->bakeLighting(sceneLight);
        floorPlane.projectFromLight(*caster, sceneLight);
    }
}

}  // namespace

void panelInit(int width, int height) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplGLUT_Init();
    ImGui_ImplOpenGL2_Init();
    panelReshape(width, height);
}

void panelShutdown() {
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplGLUT_Shutdown();
    ImGui::DestroyContext();
}

void panelDraw(LabState& state, const PassTimer& timer) {
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplGLUT_NewFrame();

    ImGui::SetNextWindowPos(ImVec2(8, 44), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(330, 0), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(0.8f);
    ImGui::Begin("Lab");

    std::size_t methodCount = 0;
    const LabMethod* methods = labMethods(methodCount);
    if (ImGui::BeginCombo("method", methods[state.method].name)) {
        for (std::size_t i = 0; i < methodCount; ++i)
            if (ImGui::Selectable(methods[i].name, i == state.method)) state.method = i;
        ImGui::EndCombo();
    }
    ImGui::TextWrapped("%s", methods[state.method].teaches);

    if (ImGui::BeginCombo("view", kLabViews[state.view].name)) {
        for (std::size_t i = 0; i < kLabViewCount; ++i)
            if (ImGui::Selectable(kLabViews[i].name, i == state.view)) state.view = i;
        ImGui::EndCombo();
    }
    ImGui::TextWrapped("%s", kLabViews[state.view].about);
    ImGui::Text("draw path: immediate mode (glBegin/glEnd)");

    float light[3] = {sceneLight.x, sceneLight.y, sceneLight.z};
    if (ImGui::SliderFloat3("light", light, -30.0f, 40.0f)) {
        sceneLight.x = light[0];
        sceneLight.y = light[1];
        sceneLight.z = light[2];
        relight();
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("reset")) {
        sceneLight.x = 0.0f;
        sceneLight.y = 25.0f;
        sceneLight.z = 0.0f;
        relight();
    }

    bool paused = state.paused;
    if (ImGui::Checkbox("paused", &paused)) state.paused = paused;  // main notices the change
    ImGui::SameLine();
    if (ImGui::Button("step")) state.stepOnce = true;

    ImGui::Separator();
    ImGui::Text("pass times, ms (%s)",
                timer.usesQueries() ? "GL timer queries" : "glFinish around each pass");
    for (int pass = 0; pass < kPassCount; ++pass) {
        char label[48];
        std::snprintf(label, sizeof label, "%s %.2f", kLabPassNames[pass],
                      static_cast<double>(timer.latest(static_cast<LabPass>(pass))));
        ImGui::PlotLines(label, timer.history(static_cast<LabPass>(pass)), static_cast<int>(kPassHistory), 0,
                         nullptr, 0.0f, FLT_MAX, ImVec2(180, 28));
    }

    ImGui::Separator();
    Counts total;
    for (const objFile* caster :
         {static_cast<const objFile*>(&cube1), static_cast<const objFile*>(&cube2),
          static_cast<const objFile*>(&pyramid1), static_cast<const objFile*>(&pyramid2)}) {
        const Counts c = countCaster(*caster);
        total.faces += c.faces;
        total.litFaces += c.litFaces;
    }
    ImGui::Text("caster faces %u, lit %u, walls %u", total.faces, total.litFaces, 3 * total.litFaces);

    ImGui::Separator();
    for (const char* const* line = kLabKeyHelp; *line != nullptr; ++line) ImGui::TextUnformatted(*line);
    ImGui::End();

    ImGui::Render();
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
}

bool panelMouse(int button, int buttonState, int x, int y) {
    // GLUT reports the wheel as buttons 3 and 4.
    if ((button == 3 || button == 4) && buttonState == GLUT_DOWN) {
        ImGui_ImplGLUT_MouseWheelFunc(0, button == 3 ? 1 : -1, x, y);
    } else {
        ImGui_ImplGLUT_MouseFunc(button, buttonState, x, y);
    }
    return ImGui::GetIO().WantCaptureMouse;
}

void panelMotion(int x, int y) { ImGui_ImplGLUT_MotionFunc(x, y); }

bool panelKeyboard(unsigned char key, int x, int y, bool down) {
    if (down)
        ImGui_ImplGLUT_KeyboardFunc(key, x, y);
    else
        ImGui_ImplGLUT_KeyboardUpFunc(key, x, y);
    return ImGui::GetIO().WantTextInput;
}

void panelSpecial(int key, int x, int y, bool down) {
    if (down)
        ImGui_ImplGLUT_SpecialFunc(key, x, y);
    else
        ImGui_ImplGLUT_SpecialUpFunc(key, x, y);
}

void panelReshape(int width, int height) { ImGui_ImplGLUT_ReshapeFunc(width, height); }
