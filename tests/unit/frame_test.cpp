// The whole frame through the recording stand-in, with the shipped scene: initScene, the reshape
// and frame after frame. Each recorded mesh draw is recognised by what it sends (its corners must be
// exactly one object's world positions, its colours that object's corner colours, halved in the
// base pass), so the test reads the passes back as "floor.drawAmbient", "cube1.drawShadowVolume"
// and so on. The GL state in force at each of them is replayed from the recorded calls (display
// lists expanded), starting from OpenGL's defaults, and compared with the pass table.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/scene.h"
#include "app/timing.h"
#include "light/cLight.h"
#include "tests/support/files.h"
#include "tests/support/recordingGL.h"
#include "view/cViewControl.h"

namespace {

using recgl::Call;

// Formats an expected call with the recorder's own toString, so expected and recorded text agree
// on how numbers are written.
std::string gl(const char* name, std::vector<double> args = {}) { return recgl::toString({name, args, {}}); }

// --- GL state, replayed from the recorded calls --------------------------------------------------

struct GlState {
    // The initial values are OpenGL's own defaults, which is what lets the first frame be checked
    // for state nobody has set yet. Enums and numbers are kept as double because the recorder
    // stores arguments that way.
    bool texture2D = false, depthTest = false, stencilTest = false, cullFace = false, blend = false;
    double depthFunc = GL_LESS;
    bool depthMask = true;
    bool colorMask = true;  // all four channels
    // The default stencil mask has all 32 bits set, 2^32 - 1; the passes later narrow it to 255.
    double stencilFunc = GL_ALWAYS, stencilRef = 0, stencilMask = 4294967295.0;
    double stencilFail = GL_KEEP, stencilDepthFail = GL_KEEP, stencilPass = GL_KEEP;
    double cullMode = GL_BACK;
    double blendSrc = GL_ONE, blendDst = GL_ZERO;
    double boundTexture = 0;
};

// A small model of the GL state machine. Calls must be fed in the order they were issued and
// without gaps, because each one changes what the later ones find.
class GlReplay {
public:
    // Handles one call: it is stored if a list is being compiled, otherwise applied to the state.
    // Calls with no effect on the tracked fields fall through unnoticed.
    void feed(const Call& call) {
        // The lists are made with GL_COMPILE, so calls between glNewList and glEndList are stored
        // without taking effect. 0 can stand for no open list because GL does not use it as a list
        // name.
        if (compiling_ != 0) {
            if (call.name == "glEndList")
                compiling_ = 0;
            else
                lists_[compiling_].push_back(call);
            return;
        }
        // glPushAttrib and glPopAttrib need no handling here: drawText saves just the list state,
        // which is not tracked.
        const auto& a = call.args;
        const std::string& n = call.name;
        if (n == "glNewList")
            compiling_ = a[0];
        else if (n == "glCallList") {
            // find leaves unknown names alone, where operator[] would create an empty entry. The
            // stored calls are copied before they are fed back, so a call that changes lists_
            // cannot disturb the loop; feeding them through feed also expands lists within lists.
            const auto list = lists_.find(a[0]);
            if (list != lists_.end())
                for (const Call& c : std::vector<Call>(list->second)) feed(c);
        } else if (n == "glDeleteLists")
            lists_.erase(a[0]);
        else if (n == "glEnable" || n == "glDisable")
            flag(a[0]) = n == "glEnable";
        else if (n == "glDepthFunc")
            state.depthFunc = a[0];
        else if (n == "glDepthMask")
            state.depthMask = a[0] != 0;
        else if (n == "glColorMask")
            state.colorMask = a[0] != 0 && a[1] != 0 && a[2] != 0 && a[3] != 0;
        else if (n == "glStencilFunc")
            state.stencilFunc = a[0], state.stencilRef = a[1], state.stencilMask = a[2];
        else if (n == "glStencilOp")
            state.stencilFail = a[0], state.stencilDepthFail = a[1], state.stencilPass = a[2];
        else if (n == "glCullFace")
            state.cullMode = a[0];
        else if (n == "glBlendFunc")
            state.blendSrc = a[0], state.blendDst = a[1];
        else if (n == "glBindTexture")
            state.boundTexture = a[1];
    }

    GlState state;

private:
    // Returns a reference so that one statement in feed serves both glEnable and glDisable.
    // Capabilities that are not tracked share the static dummy, which must be static because the
    // reference outlives the call.
    bool& flag(double cap) {
        static bool ignored;
        if (cap == GL_TEXTURE_2D) return state.texture2D;
        if (cap == GL_DEPTH_TEST) return state.depthTest;
        if (cap == GL_STENCIL_TEST) return state.stencilTest;
        if (cap == GL_CULL_FACE) return state.cullFace;
        if (cap == GL_BLEND) return state.blend;
        return ignored;
    }
    // Name of the list being compiled, 0 when there is none.
    double compiling_ = 0;
    std::map<double, std::vector<Call>> lists_;
};

// --- recognising the scene objects in a recorded draw --------------------------------------------

struct SceneObject {
    const char* name;
    // Points at the scene's global object and does not own it.
    objFile* mesh;
};

// The order matters when a draw is matched, since the first object that fits gives the name. Both
// cubes have 12 faces, so their world positions have to tell them apart.
std::vector<SceneObject> sceneObjects() {
    return {{"cube1", &cube1},
            {"cube2", &cube2},
            {"pyramid1", &pyramid1},
            {"pyramid2", &pyramid2},
            {"floor", &floorPlane}};
}

// A float survives the trip into double unchanged, so casting back allows an exact comparison and
// no tolerance is needed.
bool sameFloat(double recorded, float expected) { return static_cast<float>(recorded) == expected; }

bool samePoint(const std::vector<double>& a, const cVector3f& p) {
    return sameFloat(a[0], p.x) && sameFloat(a[1], p.y) && sameFloat(a[2], p.z);
}

// calls[begin, end) is glPushMatrix, glBegin(GL_TRIANGLES) ... glEnd, glPopMatrix.
std::string nameTriangles(const std::vector<Call>& calls, size_t begin, size_t end) {
    // Pointers into calls, so calls must not change while they are in use. Sorting by function
    // name lets the k-th vertex be paired with the k-th colour and texture coordinate.
    std::vector<const Call*> vertices, colours3, colours4, texCoords;
    for (size_t i = begin; i < end; ++i) {
        const std::string& n = calls[i].name;
        if (n == "glVertex3f")
            vertices.push_back(&calls[i]);
        else if (n == "glColor3f")
            colours3.push_back(&calls[i]);
        else if (n == "glColor4fv")
            colours4.push_back(&calls[i]);
        else if (n == "glTexCoord2fv")
            texCoords.push_back(&calls[i]);
    }
    for (const SceneObject& object : sceneObjects()) {
        const objFile& m = *object.mesh;
        // A cheap first filter, which also keeps k / 3 below within the object's faces.
        if (vertices.size() != size_t(m.faceCount) * 3) continue;
        // lit and half start true if there is one glColor3f per vertex, and each mismatch below
        // clears them. In the specular pass the colours come through glColor4fv, so both stay
        // false.
        bool corners = true, lit = colours3.size() == vertices.size(), half = lit;
        bool uvs = texCoords.size() == vertices.size();
        for (size_t k = 0; k < vertices.size() && corners; ++k) {
            // Three vertices in a row make a face: k = 7 is corner 1 of face 2.
            const objFace& face = m.faces[k / 3];
            const int j = int(k % 3);
            corners = samePoint(vertices[k]->args, m.vertices[face.vertexIndex[j]].worldPos);
            if (uvs) {
                const objTexCoord& t = m.texCoords[face.texCoordIndex[j]];
                uvs = sameFloat(texCoords[k]->args[0], t.u) && sameFloat(texCoords[k]->args[1], t.v);
            }
            for (int c = 0; c < 3 && (lit || half); ++c) {
                // cornerColor holds three channels per corner, so the blue of corner 2 is at 3 * 2
                // + 2 = 8.
                const float colour = face.cornerColor[3 * j + c];
                lit = lit && sameFloat(colours3[k]->args[c], colour);
                half = half && sameFloat(colours3[k]->args[c], colour * 0.5f);
            }
        }
        // Positions decide which object it is; colours and texture coordinates only decide which
        // kind of draw.
        if (!corners) continue;
        const std::string who = object.name;
        if (colours4.size() == vertices.size()) {
            // Which shininess: the recorded alpha is the highlight strength at the first corner.
            const objFace& face = m.faces[0];
            // These are the two values the specular pass uses, pyramids 17 and floor 15. The
            // exponent itself is not sent to GL, so it is found by computing the highlight again
            // with each and comparing alpha.
            for (float shininess : {17.0f, 15.0f}) {
                float colour[4];
                // Uses the light and the mesh as they are now, so the draw has to be read back
                // before the next frame moves the casters.
                sceneLight.specular(m.vertices[face.vertexIndex[0]].worldPos,
                                    m.normals[face.normalIndex[0]].worldNormal, colour, shininess);
                if (sameFloat(colours4[0]->args[3], colour[3]))
                    return who + ".drawSpecular(" + std::to_string(int(shininess)) + ")";
            }
            // Matches no name in the expected frame, so an unknown shininess fails the comparison
            // and says where.
            return who + ".drawSpecular(?)";
        }
        // lit is asked first because a colour of 0 equals its own half.
        if (uvs && lit) return who + ".draw";
        if (uvs && half) return who + ".drawAmbient";
        // The right shape in unexpected colours or without matching texture coordinates gets a
        // name of its own, which makes the failure easier to place.
        return who + ".draw(with other colours)";
    }
    return "triangles of no scene object";
}

// A volume's corners are one caster's world and extruded positions.
std::string nameQuads(const std::vector<Call>& calls, size_t begin, size_t end) {
    // Each quad corner must be a world or an extruded position of one and the same object. Which
    // edges the quads join, and in what order, is not examined.
    for (const SceneObject& object : sceneObjects()) {
        const objFile& m = *object.mesh;
        bool all = true;
        size_t count = 0;
        for (size_t i = begin; i < end && all; ++i) {
            if (calls[i].name != "glVertex3f") continue;
            ++count;
            bool found = false;
            for (std::uint32_t v = 0; v < m.vertexCount && !found; ++v)
                found = samePoint(calls[i].args, m.vertices[v].worldPos) ||
                        samePoint(calls[i].args, m.vertices[v].extrudedPos);
            all = found;
        }
        // count > 0 is needed because all stays true for a draw without vertices; quads come in
        // fours.
        if (all && count > 0 && count % 4 == 0) return std::string(object.name) + ".drawShadowVolume";
    }
    return "quads of no scene object";
}

// One step of a frame as the test reads it back, with the state in force when it was issued.
struct Step {
    std::string what;
    // Taken before the step's own calls are replayed. A step that is itself a state change
    // therefore shows the state before it.
    GlState state;
};

// Folds mesh draws, the view and text into named steps; every other call stays as it is.
std::vector<Step> readBack(const std::vector<Call>& calls, GlReplay& replay) {
    // Walks the calls once. Each branch first notes the step with the current state, then feeds
    // the calls it covers to the replay, so the state stays correct even for calls that are folded
    // away.
    std::vector<Step> steps;
    size_t i = 0;
    auto feedUpTo = [&](size_t end) {
        // Moves the shared index i as well, so feeding a range also consumes it.
        for (; i < end; ++i) replay.feed(calls[i]);
    };
    while (i < calls.size()) {
        const std::string& n = calls[i].name;
        // A mesh draw is a glPushMatrix directly followed by glBegin. A glPushMatrix that opens a
        // pass is followed by something else and stays a step of its own.
        if (n == "glPushMatrix" && i + 1 < calls.size() && calls[i + 1].name == "glBegin") {
            size_t end = i + 2;
            while (end < calls.size() && calls[end].name != "glEnd") ++end;
            // end is exclusive and starts at glEnd, so 2 more takes in glEnd and glPopMatrix. The
            // clamp covers a recording that stops early.
            end = std::min(end + 2, calls.size());  // glEnd, glPopMatrix
            const bool quads = calls[i + 1].args[0] == GL_QUADS;
            steps.push_back({quads ? nameQuads(calls, i, end) : nameTriangles(calls, i, end), replay.state});
            feedUpTo(end);
        } else if (n == "gluLookAt" && i + 3 < calls.size()) {
            // gluLookAt and the three calls after it count as one step.
            steps.push_back({"viewControl.apply", replay.state});
            feedUpTo(i + 4);
        } else if (n == "glPushAttrib") {
            // Text is folded from glPushAttrib to glPopAttrib. The font's own calls are checked
            // elsewhere, so the position is what tells the lines apart here.
            size_t end = i;
            while (end < calls.size() && calls[end].name != "glPopAttrib") ++end;
            std::string text = "drawText";
            // "glRasterPos2i" has 13 characters, so substr(13) leaves the arguments, such as
            // "(5,12)".
            for (size_t k = i; k < end; ++k)
                if (calls[k].name == "glRasterPos2i")
                    text = "drawText at " + recgl::toString(calls[k]).substr(13);
            steps.push_back({text, replay.state});
            feedUpTo(std::min(end + 1, calls.size()));
        } else {
            // Keeps the full text with arguments, so the comparison also covers the values passed
            // to each state call.
            steps.push_back({recgl::toString(calls[i]), replay.state});
            feedUpTo(i + 1);
        }
    }
    return steps;
}

// Equal sequences, or where they part: a frame is too long to read whole in a failure message.
testing::AssertionResult sameSequence(const std::vector<std::string>& got,
                                      const std::vector<std::string>& expected) {
    // Runs to the longer length and fills in "(end)", so a missing or surplus step at the end is
    // reported too.
    for (size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
        const std::string g = i < got.size() ? got[i] : "(end)";
        const std::string e = i < expected.size() ? expected[i] : "(end)";
        if (g != e) return testing::AssertionFailure() << "step " << i << ": got " << g << ", expected " << e;
    }
    return testing::AssertionSuccess();
}

// Drops the states, leaving the names for the sequence comparison.
std::vector<std::string> names(const std::vector<Step>& steps) {
    std::vector<std::string> out;
    for (const Step& s : steps) out.push_back(s.what);
    return out;
}

// --- the scene, once per process ----------------------------------------------------------------

// initScene in a copy of the shipped data, the first reshape and the first frame: made once, since
// the scene objects are loaded once and only the first frame of a run starts from GL's defaults.
class RecordedRun {
public:
    // Built on first use, so any test can run alone. The tests share it, and one that changes the
    // GL strings or the window size has to put them back.
    static RecordedRun& get() {
        static RecordedRun run;
        return run;
    }

    std::vector<Call> initCalls;
    std::vector<Call> firstReshapeCalls;
    // Kept from construction, because a later call of frame() can no longer show GL's default
    // culling and stencil state.
    std::vector<Step> firstFrame;
    // Must see initScene, each reshape and each frame in order, since the state and the lists
    // carry over between them.
    GlReplay replay;  // every call since initScene

    // Returns just the calls that action made. Older recordings stay in place before the mark.
    std::vector<Call> record(const std::function<void()>& action) {
        const size_t mark = recgl::calls().size();
        action();
        // Copied before the resize below discards them.
        std::vector<Call> out(recgl::calls().begin() + long(mark), recgl::calls().end());
        recgl::calls().resize(mark);  // the floor alone is tens of thousands of calls a frame
        return out;
    }
    // Fed to the replay at once, since the next frame calls the lists compiled here.
    std::vector<Call> reshape(int width, int height) {
        const std::vector<Call> calls = record([=] { reshapeCallback(width, height); });
        for (const Call& c : calls) replay.feed(c);
        return calls;
    }
    // Recording finishes before the read-back starts, and the read-back follows directly, so the
    // objects still stand where this frame drew them.
    std::vector<Step> frame() { return readBack(record(displayCallback), replay); }

private:
    RecordedRun() {
        // sandbox_ is a member and so exists before this body runs. The change of directory comes
        // before initScene so that relative paths lead into the copy; if it fails, nothing after
        // it would make sense.
        if (chdir(sandbox_.path().c_str()) != 0) std::abort();
        // Removes what earlier tests of the same process recorded.
        recgl::reset();
        initCalls = record(initScene);
        for (const Call& c : initCalls) replay.feed(c);
        // Needed before the first frame, which calls the two lists that reshape creates.
        firstReshapeCalls = reshape(800, 600);
        firstFrame = frame();
    }
    DemoSandbox sandbox_;
};

// The expected frame: the sixteen steps with the objects in their orders, the stencil passes with
// the clamping operations (an OpenGL 1.1 without extensions, as the stand-in answers by default)
// or the ones given.
std::vector<std::string> expectedFrame(double increment = GL_INCR, double decrement = GL_DECR) {
    // Texture and list names are read when this is called, so after a reshape the expectation
    // contains the new lists. They are converted to double because a braced list of doubles does
    // not accept a narrowing integer variable.
    const double ceiling = ceilingTexture, crate = cubeTexture;
    return {
        gl("glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT}),
        gl("glCallList", {double(perspectiveList)}),
        // update and projectFromLight make no GL calls
        gl("glPushMatrix"),
        "viewControl.apply",
        gl("glPushMatrix"),
        // base
        gl("glEnable", {GL_TEXTURE_2D}),
        gl("glEnable", {GL_DEPTH_TEST}),
        gl("glDepthFunc", {GL_LESS}),
        gl("glPushMatrix"),
        gl("glBindTexture", {GL_TEXTURE_2D, ceiling}),
        "floor.drawAmbient",
        "cube1.drawAmbient",
        "cube2.drawAmbient",
        gl("glBindTexture", {GL_TEXTURE_2D, crate}),
        "pyramid1.drawAmbient",
        "pyramid2.drawAmbient",
        gl("glPopMatrix"),
        // stencil 1
        gl("glDisable", {GL_TEXTURE_2D}),
        gl("glEnable", {GL_STENCIL_TEST}),
        gl("glStencilFunc", {GL_ALWAYS, 0, 255}),
        gl("glStencilOp", {GL_KEEP, GL_KEEP, increment}),
        gl("glCullFace", {GL_FRONT}),
        gl("glEnable", {GL_CULL_FACE}),
        gl("glDepthMask", {GL_FALSE}),
        gl("glColorMask", {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE}),
        gl("glPushMatrix"),
        "pyramid1.drawShadowVolume",
        "pyramid2.drawShadowVolume",
        "cube1.drawShadowVolume",
        "cube2.drawShadowVolume",
        gl("glPopMatrix"),
        // stencil 2
        gl("glStencilOp", {GL_KEEP, GL_KEEP, decrement}),
        gl("glCullFace", {GL_BACK}),
        gl("glPushMatrix"),
        "pyramid1.drawShadowVolume",
        "pyramid2.drawShadowVolume",
        "cube1.drawShadowVolume",
        "cube2.drawShadowVolume",
        gl("glPopMatrix"),
        // lit
        gl("glDepthMask", {GL_TRUE}),
        gl("glColorMask", {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE}),
        gl("glEnable", {GL_CULL_FACE}),
        gl("glEnable", {GL_TEXTURE_2D}),
        gl("glEnable", {GL_DEPTH_TEST}),
        gl("glDepthFunc", {GL_EQUAL}),
        gl("glStencilOp", {GL_KEEP, GL_KEEP, GL_KEEP}),
        gl("glStencilFunc", {GL_EQUAL, 128, 255}),
        gl("glPushMatrix"),
        gl("glBindTexture", {GL_TEXTURE_2D, ceiling}),
        "cube1.draw",
        "cube2.draw",
        "floor.draw",
        gl("glBindTexture", {GL_TEXTURE_2D, crate}),
        "pyramid1.draw",
        "pyramid2.draw",
        gl("glPopMatrix"),
        // specular
        gl("glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}),
        gl("glEnable", {GL_BLEND}),
        gl("glDisable", {GL_TEXTURE_2D}),
        gl("glPushMatrix"),
        "pyramid1.drawSpecular(17)",
        "pyramid2.drawSpecular(17)",
        "floor.drawSpecular(15)",
        gl("glPopMatrix"),
        gl("glDisable", {GL_BLEND}),
        // light marker
        gl("glPushMatrix"),
        gl("glDepthFunc", {GL_LESS}),
        gl("glColor3f", {1, 1, 0}),
        gl("glTranslatef", {0, 25, 0}),
        gl("glutSolidCube", {0.1}),
        gl("glPopMatrix"),
        gl("glPopMatrix"),
        gl("glPopMatrix"),
        // overlay
        gl("glCallList", {double(overlayList)}),
        "drawText at (5,12)",
        "drawText at (5,22)",
        "drawText at (5,32)",
        gl("glutSwapBuffers"),
    };
}

// The state each pass draws with, as the pass table gives it. `carried` marks the cells the base
// pass inherits from the previous frame (stencil and culling), which the first frame has at GL's
// defaults instead.
struct PassRow {
    // One row per pass. The depth function, the stencil function and the cull face are compared
    // only where their test is enabled, since GL ignores them otherwise.
    const char* pass;
    bool texture, depthTest;
    double depthFunc;
    bool depthMask, colorMask, stencilTest;
    // stencilOp lists the operations for stencil fail, depth fail and depth pass. In the two
    // volume passes the third entry gives way to the operation handed to expectPassStates.
    double stencilFunc, stencilRef, stencilOp[3];
    bool cull;
    double cullMode;
    bool blend;
};

// clang-format off
const PassRow kBaseLater = {"base",     true,  true,  GL_LESS,  true,  true,  true,  GL_EQUAL,  128, {GL_KEEP, GL_KEEP, GL_KEEP}, true,  GL_BACK,  false};
// Nothing has enabled the stencil test or culling before the first base pass. In later frames both
// are still on, yet the base pass is not held back: the stencil was just cleared to 128, which is
// the value it compares with.
const PassRow kBaseFirst = {"base",     true,  true,  GL_LESS,  true,  true,  false, GL_ALWAYS, 0,   {GL_KEEP, GL_KEEP, GL_KEEP}, false, GL_BACK,  false};
// With front faces culled, back faces that pass the depth test add 1. The buffer starts at 128,
// leaving room in both directions for the clamping operations.
const PassRow kStencil1  = {"stencil1", false, true,  GL_LESS,  false, false, true,  GL_ALWAYS, 0,   {GL_KEEP, GL_KEEP, GL_INCR}, true,  GL_FRONT, false};
// Front faces now subtract 1. A point behind the whole volume gets +1 and -1 and is back at 128; a
// point inside it gets only the -1, ends at 127 and fails the lit pass.
const PassRow kStencil2  = {"stencil2", false, true,  GL_LESS,  false, false, true,  GL_ALWAYS, 0,   {GL_KEEP, GL_KEEP, GL_DECR}, true,  GL_BACK,  false};
// GL_EQUAL on depth restricts drawing to the surfaces the base pass left visible, and the stencil
// restricts it to points outside the shadows. There the full colours replace the halved ones.
const PassRow kLit       = {"lit",      true,  true,  GL_EQUAL, true,  true,  true,  GL_EQUAL,  128, {GL_KEEP, GL_KEEP, GL_KEEP}, true,  GL_BACK,  false};
// Keeps the depth and stencil tests of the lit pass, so highlights do not appear in shadow.
// Blending lays them over the lit colours.
const PassRow kSpecular  = {"specular", false, true,  GL_EQUAL, true,  true,  true,  GL_EQUAL,  128, {GL_KEEP, GL_KEEP, GL_KEEP}, true,  GL_BACK,  true};
// Back to GL_LESS, because the marker was not drawn in the base pass and has no equal depth to
// match. The stencil test is still on.
const PassRow kMarker    = {"marker",   false, true,  GL_LESS,  true,  true,  true,  GL_EQUAL,  128, {GL_KEEP, GL_KEEP, GL_KEEP}, true,  GL_BACK,  false};
// The overlay list turns texturing and the depth test off; stencil and culling stay as the earlier
// passes left them, and the next frame's base pass inherits them.
const PassRow kOverlay   = {"overlay",  false, false, GL_LESS,  true,  true,  true,  GL_EQUAL,  128, {GL_KEEP, GL_KEEP, GL_KEEP}, true,  GL_BACK,  false};
// clang-format on

const PassRow* passOf(const std::string& step, bool firstFrame, int& volumesSeen) {
    // The length is checked first, because the subtraction is unsigned and would wrap for a step
    // shorter than the suffix.
    auto ends = [&](const char* suffix) {
        const std::string s = suffix;
        return step.size() >= s.size() && step.compare(step.size() - s.size(), s.size(), s) == 0;
    };
    // Suffixes are compared at the very end of the name, so ".draw" does not match ".drawAmbient".
    if (ends(".drawAmbient")) return firstFrame ? &kBaseFirst : &kBaseLater;
    // Both stencil passes give the same names, so they are told apart by count: the first four
    // volumes of a frame are stencil 1, the rest stencil 2.
    if (ends(".drawShadowVolume")) return volumesSeen++ < 4 ? &kStencil1 : &kStencil2;
    if (ends(".draw")) return &kLit;
    // Searched for anywhere in the name, because the shininess in brackets follows it.
    if (step.find(".drawSpecular") != std::string::npos) return &kSpecular;
    if (step.rfind("glutSolidCube", 0) == 0) return &kMarker;
    if (step.rfind("drawText", 0) == 0) return &kOverlay;
    // Plain state calls have no row; the sequence comparison covers those.
    return nullptr;
}

// Checks the state at each draw against its row. The expected operations are parameters, so the
// same rows serve a GL that wraps.
void expectPassStates(const std::vector<Step>& frame, bool firstFrame, double increment = GL_INCR,
                      double decrement = GL_DECR) {
    // Starts at zero for each frame, otherwise the volumes of a second frame would be taken for
    // stencil 2.
    int volumesSeen = 0;
    int checked = 0;
    for (const Step& step : frame) {
        const PassRow* row = passOf(step.what, firstFrame, volumesSeen);
        if (row == nullptr) continue;
        ++checked;
        const GlState& s = step.state;
        SCOPED_TRACE(std::string(row->pass) + " pass, " + step.what);
        EXPECT_EQ(s.texture2D, row->texture);
        EXPECT_EQ(s.depthTest, row->depthTest);
        if (row->depthTest) {
            EXPECT_EQ(s.depthFunc, row->depthFunc);
        }
        EXPECT_EQ(s.depthMask, row->depthMask);
        EXPECT_EQ(s.colorMask, row->colorMask);
        EXPECT_EQ(s.stencilTest, row->stencilTest);
        if (row->stencilTest) {
            EXPECT_EQ(s.stencilFunc, row->stencilFunc);
            EXPECT_EQ(s.stencilRef, row->stencilRef);
            EXPECT_EQ(s.stencilMask, 255);
        }
        // Compared even with the stencil test off: in the first base pass they must still be GL's
        // defaults, which the row gives as GL_KEEP.
        EXPECT_EQ(s.stencilFail, row->stencilOp[0]);
        EXPECT_EQ(s.stencilDepthFail, row->stencilOp[1]);
        const double pass = row == &kStencil1 ? increment : row == &kStencil2 ? decrement : row->stencilOp[2];
        EXPECT_EQ(s.stencilPass, pass);
        EXPECT_EQ(s.cullFace, row->cull);
        if (row->cull) {
            EXPECT_EQ(s.cullMode, row->cullMode);
        }
        EXPECT_EQ(s.blend, row->blend);
        if (row->blend) {
            EXPECT_EQ(s.blendSrc, GL_SRC_ALPHA);
            EXPECT_EQ(s.blendDst, GL_ONE_MINUS_SRC_ALPHA);
        }
        if (row == &kBaseFirst || row == &kBaseLater || row == &kLit) {
            // The pyramids wear cubeTexture, while the cubes and the floor wear ceilingTexture.
            const bool pyramid = step.what.rfind("pyramid", 0) == 0;
            EXPECT_EQ(s.boundTexture, pyramid ? cubeTexture : ceilingTexture);
        }
    }
    // Ambient draws, volumes (four casters in two passes), lit draws, highlights, the marker and
    // the text lines: 25 in all. Without this count, renamed steps that match no row would pass
    // unchecked.
    EXPECT_EQ(checked, 5 + 8 + 5 + 3 + 1 + 3);
}

}  // namespace

TEST(Frame, FirstFrameFollowsThePassTableWithCullingAndStencilStillOff) {
    RecordedRun& run = RecordedRun::get();
    // Without faces the sequence would differ for a reason unrelated to the passes, so the test
    // stops here with a clear message.
    ASSERT_GT(floorPlane.faceCount, 0u) << "the shipped data did not load";
    EXPECT_TRUE(sameSequence(names(run.firstFrame), expectedFrame()));
    expectPassStates(run.firstFrame, true);
}

TEST(Frame, LaterFramesRepeatTheSequenceStartingFromTheStateTheLastOneLeft) {
    RecordedRun& run = RecordedRun::get();
    // The number is a label for messages; each turn draws one further frame of the shared run,
    // whichever tests came before.
    for (int frame = 2; frame <= 4; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const std::vector<Step> steps = run.frame();
        EXPECT_TRUE(sameSequence(names(steps), expectedFrame()));
        expectPassStates(steps, false);
    }
}

// The casters move between frames; the floor, lit once at start-up, keeps its colours.
TEST(Frame, EveryFrameDrawsTheCastersWhereTheirUpdateLeftThemAndTheFloorAsBaked) {
    RecordedRun& run = RecordedRun::get();
    const cVector3f before = cube1.vertices[0].worldPos;
    // Index 4 is 3 * 1 + 1, the green channel of corner 1.
    const float floorColour = floorPlane.faces[100].cornerColor[4];
    const double spinBefore = pyramid2.spin.x;
    // The steps are not compared here; the call is made for its effect on the objects.
    run.frame();  // recognised draws above already tie every draw to the objects' current data
    EXPECT_NE(cube1.vertices[0].worldPos.x, before.x);
    EXPECT_NE(pyramid2.spin.x, spinBefore);  // kept within one turn, so it may wrap to a smaller value
    EXPECT_EQ(floorPlane.faces[100].cornerColor[4], floorColour);
}

// The GL is asked once, by initScene; a GL that wraps gets the wrapping operations in both stencil
// passes and nothing else in the frame changes.
TEST(Frame, WhereTheGlWrapsTheStencilPassesUseTheWrappingOperations) {
    RecordedRun& run = RecordedRun::get();
    std::vector<std::string> asked;
    for (const Call& c : run.initCalls)
        if (c.name == "glGetString") asked.push_back(recgl::toString(c));
    // The order counts: the version is asked for first, then the extension list.
    EXPECT_EQ(asked, (std::vector<std::string>{gl("glGetString", {GL_VERSION}),
                                               gl("glGetString", {GL_EXTENSIONS})}));

    struct GlCase {
        const char* name;
        const char* version;
        const char* extensions;
    };
    // One row for each way to qualify: the version alone, or an older version whose list names the
    // extension.
    const GlCase cases[] = {
        {"version 1.4", "1.4", ""},
        {"version 1.3 with the extension", "1.3", "GL_ARB_multitexture GL_EXT_stencil_wrap GL_EXT_bgra"},
    };
    for (const GlCase& c : cases) {
        SCOPED_TRACE(c.name);
        recgl::setGlStrings(c.version, c.extensions);
        // The choice is made once and kept, so new strings take effect only after this call. It
        // runs outside record, so its own glGetString calls do not show up in the frame below.
        chooseStencilOps();
        const std::vector<Step> steps = run.frame();
        EXPECT_TRUE(sameSequence(names(steps), expectedFrame(GL_INCR_WRAP, GL_DECR_WRAP)));
        expectPassStates(steps, false, GL_INCR_WRAP, GL_DECR_WRAP);
        for (const Step& step : steps) EXPECT_EQ(step.what.rfind("glGetString", 0), std::string::npos);
    }
    // Puts the clamping operations back for the other tests of the shared run, and the frame below
    // confirms that the switch works in this direction too.
    recgl::setGlStrings("1.1", "");
    chooseStencilOps();
    EXPECT_TRUE(sameSequence(names(run.frame()), expectedFrame()));
}

// The version has to be read as numbers: "10.0" is above 1.4 although it sorts below it as text,
// and the long minor of the 1.00000000000000000003 row is just 3. Digits too many for an int must
// not overflow. The extension must match as a whole word between spaces, and either string may be
// null.
TEST(StencilOps, WrapOnlyWhereTheVersionOrTheExtensionListOffersIt) {
    struct WrapCase {
        const char* name;
        const char* version;
        const char* extensions;
        bool wrap;
    };
    // clang-format off
    const WrapCase cases[] = {
        {"1.1 without extensions",          "1.1",                                  "",                                 false},
        {"1.3",                             "1.3 Vendor 9.9",                       "GL_ARB_multitexture",              false},
        {"1.4",                             "1.4",                                  "",                                 true},
        {"a Mesa compatibility profile",    "4.5 (Compatibility Profile) Mesa 22.3.6", nullptr,                         true},
        {"2.0",                             "2.0",                                  nullptr,                            true},
        {"a two-digit major",               "10.0",                                 nullptr,                            true},
        {"digits past any int",             "99999999999999999999.99999999999999999999", nullptr,               true},
        {"1.3 with a long minor",           "1.00000000000000000003",               nullptr,                            false},
        {"the extension alone",             "1.2",                                  "GL_EXT_stencil_wrap",              true},
        {"the extension among others",      "1.3",                                  "GL_A GL_EXT_stencil_wrap GL_B ",   true},
        {"a longer name is not it",         "1.3",                                  "GL_EXT_stencil_wrap_more GL_B",    false},
        {"a name ending in it is not it",   "1.3",                                  "GL_XEXT_stencil_wrap",             false},
        {"no number",                       "OpenGL ES 3.2",                        "",                                 false},
        {"no minor",                        "2",                                    "",                                 false},
        {"no context: both null",           nullptr,                                nullptr,                            false},
    };
    // clang-format on
    for (const WrapCase& c : cases) EXPECT_EQ(hasStencilWrap(c.version, c.extensions), c.wrap) << c.name;
}

TEST(Reshape, RebuildsBothListsAndGuardsAZeroHeight) {
    RecordedRun& run = RecordedRun::get();
    // Read before the reshape, which replaces both variables.
    const double oldPerspective = perspectiveList, oldOverlay = overlayList;
    // Width / height would divide by zero here. The viewport still gets the height 0, while
    // gluPerspective must receive the finite aspect 0.0001.
    const std::vector<Call> calls = run.reshape(640, 0);
    std::vector<std::string> got;
    for (const Call& c : calls) got.push_back(recgl::toString(c));
    // Read after the reshape. Both names are generated before either list is compiled, which the
    // expected order below fixes.
    const double p = perspectiveList, o = overlayList;
    const std::vector<std::string> expected = {
        gl("glDeleteLists", {oldPerspective, 1}),
        gl("glDeleteLists", {oldOverlay, 1}),
        gl("glGenLists", {1}),
        gl("glGenLists", {1}),
        gl("glNewList", {p, GL_COMPILE}),
        gl("glMatrixMode", {GL_TEXTURE}),
        gl("glLoadIdentity"),
        gl("glViewport", {0, 0, 640, 0}),
        gl("glMatrixMode", {GL_PROJECTION}),
        gl("glLoadIdentity"),
        gl("gluPerspective", {55, 0.0001, 0.01, 500}),
        gl("glMatrixMode", {GL_MODELVIEW}),
        gl("glLoadIdentity"),
        gl("glEndList"),
        gl("glNewList", {o, GL_COMPILE}),
        gl("glViewport", {0, 0, 640, 0}),
        gl("glMatrixMode", {GL_PROJECTION}),
        gl("glLoadIdentity"),
        gl("glOrtho", {0, 640, 0, 0, -1, 1}),
        gl("glMatrixMode", {GL_MODELVIEW}),
        gl("glLoadIdentity"),
        gl("glDisable", {GL_TEXTURE_2D}),
        gl("glDisable", {GL_DEPTH_TEST}),
        gl("glEndList"),
        gl("glCallList", {p}),
    };
    EXPECT_TRUE(sameSequence(got, expected));
    EXPECT_NE(p, o);
    // The font's lists are named by their character codes (32..127): the projection lists are not.
    for (double list : {p, o}) EXPECT_TRUE(list < 32 || list > 127) << list;

    // The next frame replays the new lists.
    const std::vector<std::string> frame = names(run.frame());
    // Step 0 is the glClear, step 1 the perspective list. A frame that kept the old name would
    // call a deleted list.
    EXPECT_EQ(frame[1], gl("glCallList", {p}));
    EXPECT_NE(std::find(frame.begin(), frame.end(), gl("glCallList", {o})), frame.end());

    // Gives the shared run its usual window size back.
    run.reshape(800, 600);
}

TEST(Reshape, RestartsTheStatistics) {
    RecordedRun& run = RecordedRun::get();
    // Non-zero values, so that a statistic the reshape forgets shows up. The window size is the
    // usual one, which means that a reshape restarts them even without a new size.
    frameCount = 7;
    totalProcessingTime = totalDisplayTime = 1.5f;
    lastProcessingTime = lastDisplayTime = 0.25f;
    averageFrameTime = 0.4f;
    run.reshape(800, 600);
    EXPECT_EQ(frameCount, 0);
    EXPECT_EQ(totalProcessingTime, 0.0f);
    EXPECT_EQ(totalDisplayTime, 0.0f);
    EXPECT_EQ(lastProcessingTime, 0.0f);
    EXPECT_EQ(lastDisplayTime, 0.0f);
    EXPECT_EQ(averageFrameTime, 0.0f);
}

// initScene's GL work in its order: the font, the fixed render state, then the three textures.
TEST(InitScene, SetsTheFixedStateAndLoadsTheTexturesInOrder) {
    RecordedRun& run = RecordedRun::get();
    // Collects just the functions named in the loop below; anything else initScene calls does not
    // affect the comparison.
    std::vector<std::string> got;
    size_t fontLists = 0;
    bool fontFirst = true;
    for (const Call& c : run.initCalls) {
        if (c.name == "glNewList") {
            ++fontLists;
            // Turns false for good if a list is opened after the first of the collected calls.
            fontFirst = fontFirst && got.empty();
        }
        for (const char* n : {"glClearColor", "glClearStencil", "glShadeModel", "glDepthFunc", "glBlendFunc",
                              "glDisable", "glEnable", "glGenTextures", "glBindTexture", "glTexImage2D"})
            if (c.name == n) got.push_back(recgl::toString(c));
    }
    // One list for each code from 32 to 127.
    EXPECT_EQ(fontLists, 96u);
    EXPECT_TRUE(fontFirst) << "the font lists come before the render state";
    // The three calls expected for each texture. They must stay together, because glTexImage2D
    // loads into whichever texture is bound.
    auto texture = [](double name) {
        return std::vector<std::string>{
            gl("glGenTextures", {1}), gl("glBindTexture", {GL_TEXTURE_2D, name}),
            gl("glTexImage2D", {GL_TEXTURE_2D, 0, GL_RGB, 256, 256, 0, GL_RGB, GL_UNSIGNED_BYTE})};
    };
    std::vector<std::string> expected = {gl("glClearColor", {0, 0, 0, 0}),
                                         gl("glClearStencil", {128}),
                                         gl("glShadeModel", {GL_SMOOTH}),
                                         gl("glDepthFunc", {GL_LESS}),
                                         gl("glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}),
                                         gl("glDisable", {GL_TEXTURE_2D})};
    // The names count up from 1 in the order of loading, so a swapped pair of textures would show
    // in the variables checked below.
    for (double name : {1, 2, 3})
        for (const std::string& s : texture(name)) expected.push_back(s);
    EXPECT_TRUE(sameSequence(got, expected));
    EXPECT_EQ(ceilingTexture, 1u);
    EXPECT_EQ(cubeTexture, 2u);
    EXPECT_EQ(envTexture, 3u);
}

TEST(InitScene, GivesTheLightAndTheCastersTheirSceneValues) {
    // Called for its effect: it makes sure initScene has run, even if this test runs alone.
    RecordedRun::get();
    EXPECT_EQ(sceneLight.x, 0.0f);
    EXPECT_EQ(sceneLight.y, 25.0f);
    EXPECT_EQ(sceneLight.z, 0.0f);
    EXPECT_EQ(sceneLight.w, 1.0f);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(sceneLight.ambientColor[c], 0.3f);
        EXPECT_EQ(sceneLight.diffuseColor[c], 1.0f);
        EXPECT_EQ(sceneLight.specularColor[c], 1.0f);
    }
    EXPECT_EQ(sceneLight.constantAttenuation, 1.0f);
    EXPECT_EQ(sceneLight.linearAttenuation, 0.05f);
    EXPECT_EQ(sceneLight.quadraticAttenuation, 0.002f);

    struct CasterCase {
        const char* name;
        // A reference to the scene's own object, so the checks read its present values and make no
        // copy.
        const cDynamicObject& object;
        // radius and height are the x and y of orbitOffset. The sign of speed is the direction, so
        // the pyramids circle the opposite way to the cubes.
        float radius, height, speed;
        std::uint32_t faces;
    };
    const CasterCase cases[] = {
        {"cube1", cube1, 13.0f, 8.0f, 70.0f, 12},
        {"cube2", cube2, 13.0f, 8.0f, 70.0f, 12},
        {"pyramid1", pyramid1, 5.0f, 18.0f, -40.0f, 6},
        {"pyramid2", pyramid2, 5.0f, 18.0f, -40.0f, 6},
    };
    for (const CasterCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.object.orbitOffset.x, c.radius);
        EXPECT_EQ(c.object.orbitOffset.y, c.height);
        EXPECT_EQ(c.object.orbitOffset.z, 0.0f);
        EXPECT_EQ(c.object.orbitSpeed, c.speed);
        EXPECT_EQ(c.object.faceCount, c.faces);
    }
    // Half a turn apart; the frames drawn so far had a time step of 0 (no idle call since the
    // reshape), so the orbits have not moved.
    EXPECT_EQ(cube1.orbitAngle, 0.0f);
    EXPECT_EQ(cube2.orbitAngle, 180.0f);
    EXPECT_EQ(pyramid1.orbitAngle, 0.0f);
    EXPECT_EQ(pyramid2.orbitAngle, 180.0f);
}

// The floor is lit once, with the light's scene values: every corner holds what sceneLight gives it.
TEST(InitScene, BakesTheFloorAgainstTheLightItHasJustSet) {
    RecordedRun::get();
    ASSERT_GT(floorPlane.faceCount, 0u);
    EXPECT_GT(floorPlane.b, 0.99f) << "the floor's plane faces up";
    // Looks at every 37th face, a sample spread over the floor that keeps the number of checks
    // small.
    for (std::uint32_t f = 0; f < floorPlane.faceCount; f += 37) {
        const objFace& face = floorPlane.faces[f];
        for (int j = 0; j < 3; ++j) {
            cVector3f colour;
            // Works out the corner's light again from the same position, normal and light. The
            // same inputs give the same floats, so the comparison needs no tolerance.
            sceneLight.illuminate(floorPlane.vertices[face.vertexIndex[j]].worldPos,
                                  floorPlane.normals[face.normalIndex[j]].worldNormal, colour);
            EXPECT_EQ(face.cornerColor[3 * j], colour.x) << "face " << f << " corner " << j;
            EXPECT_EQ(face.cornerColor[3 * j + 1], colour.y);
            EXPECT_EQ(face.cornerColor[3 * j + 2], colour.z);
        }
    }
}

// The casters draw their spin rates in construction order: cube1, cube2, pyramid1, pyramid2, three
// each. A generator that is never initialised gives the sequence that srand(1) starts; other
// statics of this test program may draw before the scene's, so the run of twelve is looked for
// near the start of that sequence.
TEST(SceneObjects, DrawTheirSpinRatesInConstructionOrder) {
    // Listed in the order they should have been drawn, so a changed construction order breaks the
    // match below.
    const float rates[12] = {cube1.spinRate.x,    cube1.spinRate.y,    cube1.spinRate.z,
                             cube2.spinRate.x,    cube2.spinRate.y,    cube2.spinRate.z,
                             pyramid1.spinRate.x, pyramid1.spinRate.y, pyramid1.spinRate.z,
                             pyramid2.spinRate.x, pyramid2.spinRate.y, pyramid2.spinRate.z};
    std::srand(1);
    // Repeats the formula for a spin rate: rand() % 10000 + 4000 runs from 4000 to 13999, which
    // gives 0.4 to 1.3999. It must stay the same as the one the objects use, because the floats
    // are compared exactly.
    std::vector<float> sequence;
    for (int i = 0; i < 100; ++i)
        sequence.push_back(static_cast<float>((std::rand() % 10000 + 4000) * 0.0001));
    bool found = false;
    // Tries each start from 0 to 88; start + 12 <= 100 keeps the twelve within the sequence. They
    // must appear side by side, so a draw by something else between two casters fails as well.
    for (size_t start = 0; start + 12 <= sequence.size() && !found; ++start)
        found = std::equal(rates, rates + 12, sequence.begin() + long(start));
    EXPECT_TRUE(found);
}
