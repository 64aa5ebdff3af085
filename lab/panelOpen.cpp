#include "lab/panelOpen.h"

#include <dirent.h>
#include <sys/stat.h>

#include <GL/freeglut.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "lab/modelOpen.h"

namespace {

// The folder's files offered are those with a model format's extension; any other path can still
// be typed, and the tool's checks judge it.
constexpr const char* kModelExtensions[] = {
    "obj", "stl", "ply",  "off", "fbx", "dae", "gltf", "glb", "3ds", "blend", "b3d", "ifc", "x",
    "lwo", "lws", "ms3d", "md2", "md3", "mdl", "ac",   "ase", "x3d", "3mf",   "dxf", "smd", "cob",
};
constexpr std::size_t kMaxListedFiles = 200;
constexpr double kListingSeconds = 2.0;  // the folder is looked at again this often while shown

int chosenSlot = 0;
char pathText[1024] = "";
bool focusWanted = false;
// From O until the field has the keyboard (two panel frames later): the keys typed meanwhile are
// the field's, held here until it can take them, and what it holds is selected, so the typing
// replaces it.
bool focusPending = false;
bool fieldActive = false;  // the field had the keyboard at the end of the latest panel frame
ImVector<ImWchar> typedEarly;
std::vector<std::string> folderFiles;
double listedAt = -1e9;

bool hasModelExtension(const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr || dot == name) return false;
    for (const char* extension : kModelExtensions)
        if (strcasecmp(dot + 1, extension) == 0) return true;
    return false;
}

void listWorkingFolder() {
    folderFiles.clear();
    DIR* folder = opendir(".");
    if (folder == nullptr) return;
    while (const dirent* e = readdir(folder)) {
        if (!hasModelExtension(e->d_name)) continue;
        struct stat info {};
        if (stat(e->d_name, &info) != 0 || !S_ISREG(info.st_mode)) continue;
        folderFiles.emplace_back(e->d_name);
        if (folderFiles.size() == kMaxListedFiles) break;
    }
    closedir(folder);
    std::sort(folderFiles.begin(), folderFiles.end());
}

double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void setPath(const std::string& path) {
    const std::size_t n = std::min(path.size(), sizeof pathText - 1);
    std::memcpy(pathText, path.data(), n);
    pathText[n] = '\0';
}

// A file to pick: a click puts it in the path field, a double click opens it.
bool pickable(const std::string& path, const char* label) {
    const bool selected = path == pathText;
    if (!ImGui::Selectable(label, selected, ImGuiSelectableFlags_AllowDoubleClick)) return false;
    setPath(path);
    return ImGui::IsMouseDoubleClicked(0);
}

}  // namespace

void panelOpenFocus() {
    focusWanted = true;
    focusPending = true;
    // The key that asked is queued as text too; it must not land in the field it opens.
    ImGui::GetIO().InputQueueCharacters.resize(0);
}

bool panelOpenWantsKeys() { return focusPending || fieldActive; }

void panelOpenTab() {
    ImVector<ImWchar>& queued = ImGui::GetIO().InputQueueCharacters;
    if (focusPending) {
        for (const ImWchar c : queued) typedEarly.push_back(c);
        queued.resize(0);
    }
    // Asked for, the tab is shown from the next frame of its bar on.
    if (!ImGui::BeginTabItem("open", nullptr, focusWanted ? ImGuiTabItemFlags_SetSelected : 0)) {
        if (focusWanted) {
            glutPostRedisplay();
        } else {  // another tab shown: the field, not drawn, has no keyboard to keep
            focusPending = fieldActive = false;
            typedEarly.resize(0);
        }
        return;
    }
    modelOpener& models = labModels();
    const double now = secondsNow();
    if (now - listedAt >= kListingSeconds) {
        listWorkingFolder();
        listedAt = now;
    }

    ImGui::SetNextItemWidth(ImGui::CalcTextSize("pyramids").x + 2.0f * ImGui::GetFrameHeight());
    ImGui::Combo("##slot", &chosenSlot, "cubes\0pyramids\0floor\0");
    ImGui::SameLine();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetNextItemWidth(
        -(ImGui::CalcTextSize("open").x + 2.0f * style.FramePadding.x + style.ItemSpacing.x));
    if (focusWanted) ImGui::SetKeyboardFocusHere();
    focusWanted = false;
    if (!focusPending && fieldActive && !typedEarly.empty()) {
        for (const ImWchar c : queued) typedEarly.push_back(c);
        queued.swap(typedEarly);
        typedEarly.resize(0);
    }
    const ImGuiInputTextFlags flags =
        ImGuiInputTextFlags_EnterReturnsTrue | (focusPending ? ImGuiInputTextFlags_AutoSelectAll : 0);
    bool openNow =
        ImGui::InputTextWithHint("##path", "file, from the working folder", pathText, sizeof pathText, flags);
    const bool wasActive = fieldActive;
    fieldActive = ImGui::IsItemActive();
    if (fieldActive) focusPending = false;
    if (!fieldActive && !focusPending) typedEarly.resize(0);
    // The frames in which the field takes the keyboard and then what was typed, and the one after
    // it lets go, in which ImGui's own word on text input (a frame late) catches up; paused or not.
    if (focusPending || !typedEarly.empty() || wasActive != fieldActive) glutPostRedisplay();
    ImGui::SameLine();
    openNow = ImGui::Button("open") || openNow;

    // This run's files first, then the working folder's.
    if (ImGui::BeginListBox("##files", ImVec2(-FLT_MIN, 4.0f * ImGui::GetTextLineHeightWithSpacing()))) {
        for (const std::string& path : models.recent())
            openNow = pickable(path, ("recent: " + path).c_str()) || openNow;
        for (const std::string& name : folderFiles) openNow = pickable(name, name.c_str()) || openNow;
        ImGui::EndListBox();
    }
    if (openNow && pathText[0] != '\0') models.open(static_cast<modelSlot>(chosenSlot), pathText);

    if (!models.reading().empty())
        ImGui::TextWrapped("reading %s ...", models.reading().c_str());
    else if (!models.lastLine().empty()) {
        const bool refused = models.lastRefused();
        if (refused) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.6f, 0.2f, 1.0f));
        ImGui::TextWrapped("%s", models.lastLine().c_str());
        if (refused) ImGui::PopStyleColor();
    }
    ImGui::EndTabItem();
}
