#include "lab/panel.h"

#include <GL/freeglut.h>
#include <imgui.h>
#include <backends/imgui_impl_glut.h>
#include <backends/imgui_impl_opengl2.h>

#include <cfloat>
#include <chrono>
#include <cstdio>
#include <initializer_list>

#include "app/scene.h"
#include "lab/errorPicture.h"
#include "lab/labModes.h"
#include "lab/labViews.h"
#include "lab/panelLight.h"
#include "lab/panelOpen.h"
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
    "P / O  save a PNG / open a model",
    "Esc    quit",
    "ALT + left drag: turn, + right drag: pan, + both: zoom",
    nullptr,
};

namespace {

const ImVec4 kWarningColour(1.0f, 0.6f, 0.2f, 1.0f);

// Where the strip begins, as the last frame drew it: a press right of it is the panel's. ImGui's
// own "wants the mouse" is from its last frame, which may not have seen the pointer arrive.
float panelLeft = 0.0f;
panelLayout layout;
bool settled = false;  // the panel has been laid out once since panelInit

// The light moved: everything that was computed from it is computed again, also while paused.
void relight() {
    // The floor's and casters' lighting and each caster's projection onto the floor all depend on
    // the light's position, so each must be redone before the next draw shows the move.
    floorPlane.bakeLighting(sceneLight);
    for (cDynamicObject* caster : {&cube1, &cube2, &pyramid1, &pyramid2}) {
        caster->bakeLighting(sceneLight);
        floorPlane.projectFromLight(*caster, sceneLight);
    }
}

// A combo over `count` names, its label on the right.
template <typename Name>
void choiceCombo(const char* label, std::size_t& chosen, std::size_t count, Name name) {
    if (!ImGui::BeginCombo(label, name(chosen < count ? chosen : 0))) return;
    for (std::size_t i = 0; i < count; ++i)
        if (ImGui::Selectable(name(i), i == chosen)) chosen = i;
    ImGui::EndCombo();
}

void swatch(const char* label, const unsigned char rgb[3]) {
    ImGui::ColorButton(label, ImVec4(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f),
                       ImGuiColorEditFlags_NoTooltip, ImVec2(12, 12));
    ImGui::SameLine(0.0f, 3.0f);
    ImGui::TextUnformatted(label);
}

// The stencil view's legend: the colour of each count, from the view's own colour function.
void stencilLegend() {
    const struct {
        unsigned char stencil;
        const char* label;
    } legend[] = {{127, "-1"}, {128, "128"}, {129, "+1"},  {130, "+2"},
                  {131, "+3"}, {132, "+4"},  {133, "+5.."}};
    for (const auto& entry : legend) {
        unsigned char rgb[3];
        stencilRampColour(entry.stencil, rgb);
        swatch(entry.label, rgb);
        ImGui::SameLine();
    }
    ImGui::NewLine();
}

// The error view's legend, from its picture's own colours, its figures, and how old it is. The
// lines wrap and the two counts take a line each: the column is narrower than a full frame's.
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
        std::snprintf(label, sizeof label, "false light %zu", shot.falseLit);
        swatch(label, kFalseLitRgb);
        ImGui::Text("of %zu judged pixels", shot.judged);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - shot.castAt).count();
    if (!shot.frameChanged)
        ImGui::TextWrapped("of the frame on screen, cast in %.0f ms", shot.castMs);
    else if (shot.framesOld == 0)
        ImGui::TextWrapped("of the frame before the view or light moved");
    else
        ImGui::TextWrapped("of the frame %d frames (%.1f s) ago", shot.framesOld, seconds);
    if (shot.castMs > state.followWithinMs) {
        ImGui::TextWrapped("too slow to follow the frame (%.0f ms, over %.0f)", shot.castMs,
                           state.followWithinMs);
        if (ImGui::SmallButton("cast again")) state.castError = true;
    }
}

// What is drawn and how: method, view, draw path, the stencil arithmetic.
void shadowSection(labState& state) {
    std::size_t methodCount = 0;
    const labMethod* methods = labMethods(methodCount);
    choiceCombo("method", state.method, methodCount, [&](std::size_t i) { return methods[i].name; });
    ImGui::TextWrapped("%s", methods[state.method].teaches);
    choiceCombo("view", state.view, kLabViewCount, [](std::size_t i) { return kLabViews[i].name; });
    ImGui::TextWrapped("%s", kLabViews[state.view].about);
    const labView view = kLabViews[state.view].view;
    if (view == labView::stencil) stencilLegend();
    if (view == labView::split)
        choiceCombo("split with", state.splitWith, methodCount,
                    [&](std::size_t i) { return methods[i].name; });
    if (view == labView::error) errorViewLines(state);
    choiceCombo("draw path", state.path, kLabPathCount, [](std::size_t i) { return kLabPaths[i].name; });
    // Off, the stencil counts as the demo's does on this GL; on, the picture is no longer the demo's.
    ImGui::Checkbox("clamp the stencil at 0 and 255", &state.clamping);
}

// Where the light is (the slider shows it), with the warning when it stands where the frame is no
// longer the demo's scene.
void lightSection() {
    float light[3] = {sceneLight.x, sceneLight.y, sceneLight.z};
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 100.0f);  // room for the label and reset
    if (ImGui::SliderFloat3("light", light, -30.0f, 40.0f, "%.2f")) {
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
    const std::string warning =
        lightPlacementWarning({sceneLight.x, sceneLight.y, sceneLight.z}, casters, 4, floorPlane);
    if (warning.empty()) return;
    ImGui::PushStyleColor(ImGuiCol_Text, kWarningColour);
    ImGui::TextWrapped("%s", warning.c_str());
    ImGui::PopStyleColor();
}

// Pause and step, and the eye into a volume.
void actionSection(labState& state) {
    bool paused = state.paused;
    if (ImGui::Checkbox("paused", &paused)) state.paused = paused;  // main notices the change
    ImGui::SameLine();
    if (ImGui::Button("step")) state.stepOnce = true;
    ImGui::SameLine();
    if (ImGui::Button("eye inside a volume")) state.placeEyeInside = true;
}

// The truth check's button and, while they belong to the picture, its figures.
void truthSection(labState& state) {
    if (ImGui::Button("truth check")) state.checkTruth = true;
    if (!state.truthShown) return;
    if (state.truth.judged > 0)
        ImGui::TextWrapped("agreement %.3f %% of %zu judged pixels", 100.0 * state.truth.agreement(),
                           state.truth.judged);
    else
        ImGui::TextUnformatted("agreement: nothing judged");
    ImGui::TextWrapped("disagreeing (magenta) %zu, not judged %zu", state.truth.disagreeing(),
                       state.truth.notJudged);
    if (state.softTruthError.pixels > 0)
        ImGui::TextWrapped("off the soft truth: mean %.4f, 99th pct %.3f", state.softTruthError.mean,
                           state.softTruthError.percentile99);
}

// The method's counts for the casters as the frame placed them, two figures a row.
void countsSection(const passCounts& c) {
    ImGui::TextUnformatted("counts");
    const struct {
        const char* name;
        unsigned value;
    } figures[] = {{"caster faces", c.faces},
                   {"lit faces", c.litFaces},
                   {"walls", c.walls},
                   {"silhouette edges", c.silhouetteEdges},
                   {"cap triangles", c.capTriangles}};
    if (!ImGui::BeginTable("counts", 4, ImGuiTableFlags_SizingStretchProp)) return;
    for (const auto& figure : figures) {
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(figure.name);
        ImGui::TableNextColumn();
        ImGui::Text("%u", figure.value);
    }
    ImGui::EndTable();
    layout.countsBottom = ImGui::GetItemRectMax().y;
}

void timesTab(const labPassTimer& timer) {
    ImGui::Text("pass times, ms (%s)",
                timer.usesQueries() ? "GL timer queries" : "glFinish around each pass");
    if (!ImGui::BeginTable("times", 3, ImGuiTableFlags_SizingFixedFit)) return;
    ImGui::TableSetupColumn("pass");
    ImGui::TableSetupColumn("ms");
    ImGui::TableSetupColumn("plot", ImGuiTableColumnFlags_WidthStretch);
    for (int pass = 0; pass < kPassCount; ++pass) {
        const labPass p = static_cast<labPass>(pass);
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(kLabPassNames[pass]);
        ImGui::TableNextColumn();
        ImGui::Text("%.2f", static_cast<double>(timer.latest(p)));
        ImGui::TableNextColumn();
        ImGui::PushID(pass);
        ImGui::SetNextItemWidth(-FLT_MIN);
        ImGui::PlotLines("##plot", timer.history(p), static_cast<int>(kPassHistory), 0, nullptr, 0.0f,
                         FLT_MAX, ImVec2(0, 16));
        ImGui::PopID();
    }
    ImGui::EndTable();
}

// The shadow map's and the square light's settings, which only the map and soft methods read.
void softTab() {
    familySettings& f = labShadows().settings;
    int sizeLog2 = 0;
    while ((kShadowMapMinSize << sizeLog2) < f.map.size && sizeLog2 < 4) ++sizeLog2;
    char sizeText[16];
    std::snprintf(sizeText, sizeof sizeText, "%d", kShadowMapMinSize << sizeLog2);
    if (ImGui::SliderInt("map size", &sizeLog2, 0, 4, sizeText)) f.map.size = kShadowMapMinSize << sizeLog2;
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

void compareTab(labState& state) {
    if (ImGui::Button("compare every method")) state.compareNow = true;
    if (state.compared.empty()) {
        ImGui::TextWrapped("ten frames of every method from this frame, each judged by the truth check");
        return;
    }
    // Short headings, said once above the table: the column is as wide as its figures.
    ImGui::TextWrapped("agree: %% of the judged pixels; mean, p99: error of the lit fraction; ms a frame");
    if (!ImGui::BeginTable("compared", 5, ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit)) return;
    ImGui::TableSetupColumn("method", ImGuiTableColumnFlags_WidthStretch);
    for (const char* heading : {"agree", "mean", "p99", "ms"}) ImGui::TableSetupColumn(heading);
    ImGui::TableHeadersRow();
    for (const compareRow& r : state.compared) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextWrapped("%s", r.name.c_str());  // "silhouette, vertex arrays" takes two lines
        ImGui::TableNextColumn();
        if (r.judgedHard)
            ImGui::Text("%.2f", 100.0 * r.truth.agreement());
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

// The figures column's tabs take turns in one place: the comparison's table alone is as tall as
// the column, so it could not share it with the settings and the plots.
void figureTabs(labState& state, const labPassTimer& timer) {
    if (!ImGui::BeginTabBar("figures")) return;
    const char* const names[3] = {"pass times", "soft shadows", "compare"};
    for (int tab = 0; tab < 3; ++tab) {
        const bool open = ImGui::BeginTabItem(names[tab]);
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        layout.tabCentres[tab][0] = 0.5f * (min.x + max.x);
        layout.tabCentres[tab][1] = 0.5f * (min.y + max.y);
        if (!open) continue;
        if (tab == 0) timesTab(timer);
        if (tab == 1) softTab();
        if (tab == 2) compareTab(state);
        ImGui::EndTabItem();
    }
    panelOpenTab();
    ImGui::EndTabBar();
}

// The keys two to a row; the ALT line, the widest, alone at the end.
void keysSection() {
    if (ImGui::BeginTable("keys", 2, ImGuiTableFlags_SizingStretchSame)) {
        const char* const* line = kLabKeyHelp;
        for (; line[0] != nullptr && line[1] != nullptr; ++line) {
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(*line);
        }
        ImGui::EndTable();
        ImGui::TextUnformatted(*line);
    }
    layout.keysBottom = ImGui::GetItemRectMax().y;
}

// One frame of the panel, built but not yet drawn.
void buildPanel(labState& state, const labPassTimer& timer) {
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplGLUT_NewFrame();

    // The strip right of the scene, as high as the window: fixed, opaque, no title.
    panelLeft = static_cast<float>(state.width);
    const float height = ImGui::GetIO().DisplaySize.y;
    ImGui::SetNextWindowPos(ImVec2(panelLeft, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(kPanelWidth), height));
    ImGui::SetNextWindowBgAlpha(1.0f);
    ImGui::Begin("Lab", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
    layout.left = panelLeft;
    layout.scrollMaxY = ImGui::GetScrollMaxY();

    // What the frame is in the left column, what it measures in the right. A section of its own
    // goes where it is read with the others: a choice of what is drawn under shadowSection, a
    // figure under countsSection, or a tab of figureTabs when it is tall.
    if (ImGui::BeginTable("columns", 2, ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingStretchSame)) {
        ImGui::TableNextColumn();
        ImGui::PushItemWidth(-80.0f);  // the widest label, "draw path", beside every control
        shadowSection(state);
        ImGui::Separator();
        lightSection();
        ImGui::Separator();
        actionSection(state);
        ImGui::PopItemWidth();
        layout.columnBottoms[0] = ImGui::GetCursorScreenPos().y;

        ImGui::TableNextColumn();
        ImGui::PushItemWidth(-110.0f);  // "jittered lights"
        countsSection(state.counts);
        truthSection(state);
        ImGui::Separator();
        figureTabs(state, timer);
        ImGui::PopItemWidth();
        layout.columnBottoms[1] = ImGui::GetCursorScreenPos().y;
        ImGui::EndTable();
    }
    ImGui::Separator();
    keysSection();
    ImGui::End();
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
    settled = false;
}

void panelShutdown() {
    // The backends keep their data in the ImGui context, so they must be shut down before it is
    // destroyed.
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplGLUT_Shutdown();
    ImGui::DestroyContext();
}

void panelDraw(labState& state, const labPassTimer& timer) {
    // ImGui measures a table's columns and a window's content in one frame and lays them out by
    // that in the next: the first panel is built unseen first, or a lab started paused would show
    // the unsettled one until some input came.
    if (!settled) {
        buildPanel(state, timer);
        ImGui::EndFrame();
        settled = true;
    }
    buildPanel(state, timer);
    ImGui::Render();
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
}

const panelLayout& lastPanelLayout() { return layout; }

bool panelMouse(int button, int buttonState, int x, int y) {
    // GLUT reports the wheel as buttons 3 and 4.
    if ((button == 3 || button == 4) && buttonState == GLUT_DOWN) {
        ImGui_ImplGLUT_MouseWheelFunc(0, button == 3 ? 1 : -1, x, y);
    } else {
        ImGui_ImplGLUT_MouseFunc(button, buttonState, x, y);
    }
    return static_cast<float>(x) >= panelLeft || ImGui::GetIO().WantCaptureMouse;
}

void panelMotion(int x, int y) { ImGui_ImplGLUT_MotionFunc(x, y); }

// Presses and releases are both passed on, or ImGui would take a key as still held. True means a
// text field is taking the typing, so the caller can keep its shortcuts from firing.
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

// Needed on every window resize, so that ImGui lays out and draws for the current size.
void panelReshape(int width, int height) { ImGui_ImplGLUT_ReshapeFunc(width, height); }
