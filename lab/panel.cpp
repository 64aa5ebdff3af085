#include "lab/panel.h"

#include <GL/freeglut.h>
#include <imgui.h>
#include <backends/imgui_impl_glut.h>
#include <backends/imgui_impl_opengl2.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>

#include "app/scene.h"
#include "lab/errorPicture.h"
#include "lab/labModes.h"
#include "lab/labViews.h"
#include "lab/panelLight.h"
#include "light/cLight.h"

const char* const kLabKeyHelp[] = {
    "Space  pause or go on",
    ".      step one frame (paused)",
    "V / M  next view / next method",
    "D      next draw path",
    "E      eye inside a cube's shadow volume",
    "T      truth check: ray-cast this frame",
    "R      reset the view",
    "H      hide or show this panel",
    "P      save a PNG screenshot",
    "Esc    quit",
    "ALT + left drag: turn, + right drag: pan, + both: zoom",
    nullptr,
};

namespace {

// The panel's window as the last frame drew it. A press is tested against it directly: ImGui's own
// "wants the mouse" is from its last frame, which may not have seen the pointer arrive.
ImVec2 panelMin, panelMax;

// The light moved: everything that was computed from it is computed again, also while paused.
void relight() {
    floorPlane.bakeLighting(sceneLight);
    for (cDynamicObject* caster : {&cube1, &cube2, &pyramid1, &pyramid2}) {
        caster->bakeLighting(sceneLight);
        floorPlane.projectFromLight(*caster, sceneLight);
    }
}

void swatch(const char* label, const unsigned char rgb[3]) {
    ImGui::ColorButton(label, ImVec4(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f),
                       ImGuiColorEditFlags_NoTooltip, ImVec2(12, 12));
    ImGui::SameLine();
    ImGui::TextUnformatted(label);
}

// The error view's legend, from its picture's own colours, its figures, and how old it is.
void errorViewLines(labState& state) {
    const errorShot& shot = state.error;
    if (shot.rgb.empty()) return;
    char label[48];
    if (shot.soft) {
        for (const float e : {0.05f, 0.25f, 0.5f}) {
            unsigned char rgb[3];
            std::snprintf(label, sizeof label, "%.2f", static_cast<double>(e));
            softErrorColour(e, rgb);
            swatch(label, rgb);
            ImGui::SameLine();
        }
        ImGui::TextUnformatted("off the lit fraction");
        ImGui::Text("mean %.4f, 99th pct %.3f", shot.error.mean, shot.error.percentile99);
    } else {
        std::snprintf(label, sizeof label, "false shadow %zu", shot.falseShadow);
        swatch(label, kFalseShadowRgb);
        ImGui::SameLine();
        std::snprintf(label, sizeof label, "false light %zu", shot.falseLit);
        swatch(label, kFalseLitRgb);
        ImGui::Text("of %zu judged pixels", shot.judged);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - shot.castAt).count();
    if (!shot.frameChanged)
        ImGui::Text("of the frame on screen, cast in %.0f ms", shot.castMs);
    else if (shot.framesOld == 0)
        ImGui::TextUnformatted("of the frame before the view or light moved");
    else
        ImGui::Text("of the frame %d frames (%.1f s) ago", shot.framesOld, seconds);
    if (shot.castMs > state.followWithinMs) {
        ImGui::Text("too slow to follow the frame (%.0f ms, over %.0f)", shot.castMs, state.followWithinMs);
        ImGui::SameLine();
        if (ImGui::SmallButton("cast again")) state.castError = true;
    }
}

}  // namespace

void panelInit(int width, int height) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    // Drags inside the panel are for its controls; the panel moves by its title bar only.
    ImGui::GetIO().ConfigWindowsMoveFromTitleBarOnly = true;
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

void panelDraw(labState& state, const labPassTimer& timer) {
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplGLUT_NewFrame();

    ImGui::SetNextWindowPos(ImVec2(8, 44), ImGuiCond_FirstUseEver);
    // Below the statistics lines, as tall as the window allows; what does not fit scrolls.
    const float height = ImGui::GetIO().DisplaySize.y - 52.0f;
    ImGui::SetNextWindowSize(ImVec2(340, height > 100.0f ? height : 100.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(0.8f);
    ImGui::Begin("Lab");

    std::size_t methodCount = 0;
    const labMethod* methods = labMethods(methodCount);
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
    if (kLabViews[state.view].view == labView::stencil) {
        // The ramp's legend: the colour of each count, from the view's own colour function.
        const struct {
            unsigned char stencil;
            const char* label;
        } legend[] = {{127, "-1"}, {128, "128"}, {129, "+1"},  {130, "+2"},
                      {131, "+3"}, {132, "+4"},  {133, "more"}};
        for (const auto& entry : legend) {
            unsigned char rgb[3];
            stencilRampColour(entry.stencil, rgb);
            ImGui::ColorButton(entry.label, ImVec4(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f),
                               ImGuiColorEditFlags_NoTooltip, ImVec2(12, 12));
            ImGui::SameLine();
            ImGui::TextUnformatted(entry.label);
            ImGui::SameLine();
        }
        ImGui::NewLine();
    }
    if (kLabViews[state.view].view == labView::split &&
        ImGui::BeginCombo("split with", methods[state.splitWith < methodCount ? state.splitWith : 0].name)) {
        for (std::size_t i = 0; i < methodCount; ++i)
            if (ImGui::Selectable(methods[i].name, i == state.splitWith)) state.splitWith = i;
        ImGui::EndCombo();
    }
    if (kLabViews[state.view].view == labView::error) errorViewLines(state);
    if (ImGui::BeginCombo("draw path", kLabPaths[state.path].name)) {
        for (std::size_t i = 0; i < kLabPathCount; ++i)
            if (ImGui::Selectable(kLabPaths[i].name, i == state.path)) state.path = i;
        ImGui::EndCombo();
    }
    // Off, the stencil counts as the demo's does on this GL; on, the picture is no longer the demo's.
    ImGui::Checkbox("clamping stencil ops (saturate at 0 and 255)", &state.clamping);
    if (ImGui::CollapsingHeader("shadow map, square light")) {
        familySettings& f = labShadows().settings;
        int sizeLog2 = 0;
        while ((kShadowMapMinSize << sizeLog2) < f.map.size && sizeLog2 < 4) ++sizeLog2;
        char sizeText[16];
        std::snprintf(sizeText, sizeof sizeText, "%d", kShadowMapMinSize << sizeLog2);
        if (ImGui::SliderInt("map size", &sizeLog2, 0, 4, sizeText))
            f.map.size = kShadowMapMinSize << sizeLog2;
        ImGui::SliderFloat("bias", &f.map.constantBias, 0.0f, 0.5f, "%.3f");
        ImGui::SliderFloat("slope bias", &f.map.slopeBias, 0.0f, 10.0f, "%.2f");
        int kernel = f.map.pcfKernel / 2;
        char kernelText[32];  // room for two ints in full, whatever the slider is given
        std::snprintf(kernelText, sizeof kernelText, "%d x %d", 2 * kernel + 1, 2 * kernel + 1);
        if (ImGui::SliderInt("PCF", &kernel, 0, kShadowMapMaxKernel / 2, kernelText))
            f.map.pcfKernel = 2 * kernel + 1;
        ImGui::SliderFloat("light size", &f.lightSide, 0.0f, 8.0f, "%.2f");
        ImGui::SliderInt("jittered lights", &f.jitterCount, 1, 64);
        ImGui::SliderInt("rays a pixel", &f.raySamples, 1, 64);
    }
    if (ImGui::Button("eye inside a cube's volume")) state.placeEyeInside = true;
    ImGui::SameLine();
    if (ImGui::Button("truth check")) state.checkTruth = true;
    if (state.truthShown) {
        if (state.truth.judged > 0)
            ImGui::Text("agreement %.3f %% of %zu judged pixels", 100.0 * state.truth.agreement(),
                        state.truth.judged);
        else
            ImGui::TextUnformatted("agreement: nothing judged");
        ImGui::Text("disagreeing (magenta) %zu, not judged %zu", state.truth.disagreeing(),
                    state.truth.notJudged);
        if (state.softTruthError.pixels > 0)
            ImGui::Text("off the soft truth: mean %.4f, 99th pct %.3f", state.softTruthError.mean,
                        state.softTruthError.percentile99);
    }
    if (ImGui::Button("compare every method")) state.compareNow = true;
    if (!state.compared.empty() &&
        ImGui::BeginTable("compared", 5, ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit)) {
        for (const char* heading : {"method", "agree %", "mean err", "p99 err", "ms"})
            ImGui::TableSetupColumn(heading);
        ImGui::TableHeadersRow();
        for (const compareRow& r : state.compared) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(r.name.c_str());
            ImGui::TableNextColumn();
            if (r.judgedHard)
                ImGui::Text("%.3f", 100.0 * r.truth.agreement());
            else
                ImGui::TextUnformatted("-");
            ImGui::TableNextColumn();
            ImGui::Text("%.4f", r.error.mean);
            ImGui::TableNextColumn();
            ImGui::Text("%.3f", r.error.percentile99);
            ImGui::TableNextColumn();
            ImGui::Text("%.1f", r.frameMs);
        }
        ImGui::EndTable();
    }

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
    const namedCaster casters[] = {
        {"cube 1", &cube1}, {"cube 2", &cube2}, {"pyramid 1", &pyramid1}, {"pyramid 2", &pyramid2}};
    const std::string lightWarning =
        lightPlacementWarning({sceneLight.x, sceneLight.y, sceneLight.z}, casters, 4, floorPlane);
    if (!lightWarning.empty()) ImGui::TextColored(ImVec4(1.0f, 0.6f, 0.2f, 1.0f), "%s", lightWarning.c_str());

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
                      static_cast<double>(timer.latest(static_cast<labPass>(pass))));
        ImGui::PlotLines(label, timer.history(static_cast<labPass>(pass)), static_cast<int>(kPassHistory), 0,
                         nullptr, 0.0f, FLT_MAX, ImVec2(190, 22));
    }

    ImGui::Separator();
    const passCounts& c = state.counts;
    ImGui::Text("caster faces %u, lit faces %u", c.faces, c.litFaces);
    ImGui::Text("walls %u, silhouette edges %u, cap triangles %u", c.walls, c.silhouetteEdges,
                c.capTriangles);

    ImGui::Separator();
    for (const char* const* line = kLabKeyHelp; *line != nullptr; ++line) ImGui::TextUnformatted(*line);
    panelMin = ImGui::GetWindowPos();
    panelMax = ImVec2(panelMin.x + ImGui::GetWindowSize().x, panelMin.y + ImGui::GetWindowSize().y);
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
    const bool onPanel = x >= panelMin.x && x < panelMax.x && y >= panelMin.y && y < panelMax.y;
    return onPanel || ImGui::GetIO().WantCaptureMouse;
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
