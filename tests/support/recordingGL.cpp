// Recording stand-in: defines the GL, GLU and GLUT entry points with the real headers' signatures
// (C linkage), so code built against those headers links against this instead of a driver.

#include "tests/support/recordingGL.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstring>
#include <set>

namespace recgl {
namespace {

// Everything the entry points share: the calls in the order they were made, the answers a test has
// set, and just enough bookkeeping to hand out list and texture names.
struct State {
    std::vector<Call> calls;
    int modifiers = 0;
    // List names in use, whether glGenLists reserved them or the program passed its own number to
    // glNewList.
    std::set<GLuint> usedLists;
    // The next texture name; it starts at 1 because GL keeps 0 for the default texture.
    GLuint nextTexture = 1;
    std::vector<unsigned char> texImage;
    Registered registered;
    // What glGetString answers: an OpenGL 1.1 without extensions unless a test says otherwise.
    std::string version = "1.1";
    std::string extensions;
};

// Built on first use, so a GL call made from another file's static initialiser still finds a
// constructed State.
State& state() {
    static State s;
    return s;
}

// For calls with numeric arguments only. Integers need the double(...) casts seen below because a
// braced list rejects int to double as narrowing; GLfloat widens without one and keeps its exact
// value.
void record(const char* name, std::initializer_list<double> args) {
    state().calls.push_back({name, args, {}});
}

}  // namespace

// The reference is mutable, so a test can clear the calls alone and keep the list names, texture
// counter and callbacks that reset() would drop.
std::vector<Call>& calls() { return state().calls; }

// Puts back the same starting values that State declares; a field added there has to be reset here
// too, or it leaks from one test into the next.
void reset() {
    State& s = state();
    s.calls.clear();
    s.modifiers = 0;
    s.usedLists.clear();
    s.nextTexture = 1;
    s.texImage.clear();
    s.registered = Registered{};
    s.version = "1.1";
    s.extensions.clear();
}

std::string toString(const Call& call) {
    std::string out = call.name + "(";
    if (!call.text.empty()) out += "\"" + call.text + "\"";
    for (size_t i = 0; i < call.args.size(); ++i) {
        char number[32];
        // %g keeps six significant digits: 0.1f prints as 0.1, but 1234567 prints as 1.23457e+06.
        // Values that differ only beyond that give equal strings, so exact comparisons need
        // Call::args.
        std::snprintf(number, sizeof number, "%g", call.args[i]);
        // The comma goes before each item except the first, and a text counts as the first item.
        if (i > 0 || !call.text.empty()) out += ",";
        out += number;
    }
    return out + ")";
}

std::vector<std::string> strings() {
    std::vector<std::string> out;
    for (const Call& c : state().calls) out.push_back(toString(c));
    return out;
}

// The result follows the order of the calls, not the order of `names`.
std::vector<std::string> strings(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const Call& c : state().calls)
        for (const std::string& n : names)
            if (c.name == n) {
                out.push_back(toString(c));
                // A name listed twice must not add the same call twice.
                break;
            }
    return out;
}

void setModifiers(int modifiers) { state().modifiers = modifiers; }
// Replacing the strings can invalidate pointers that glGetString returned earlier.
void setGlStrings(const std::string& version, const std::string& extensions) {
    state().version = version;
    state().extensions = extensions;
}
// Empty until a glTexImage2D call passes pixels, and again after one that passes null.
const std::vector<unsigned char>& lastTexImagePixels() { return state().texImage; }
const Registered& registered() { return state().registered; }

}  // namespace recgl

using recgl::record;
using recgl::state;

extern "C" {

// --- GL
void glBegin(GLenum mode) { record("glBegin", {double(mode)}); }
void glEnd() { record("glEnd", {}); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { record("glVertex3f", {x, y, z}); }
// The values are read during the call, so the caller may reuse its array afterwards. The same
// holds for glColor4fv.
void glTexCoord2fv(const GLfloat* v) { record("glTexCoord2fv", {v[0], v[1]}); }
void glColor3f(GLfloat r, GLfloat g, GLfloat b) { record("glColor3f", {r, g, b}); }
void glColor4fv(const GLfloat* v) { record("glColor4fv", {v[0], v[1], v[2], v[3]}); }
// No matrix is computed here or in the other matrix calls; a test sees their order and arguments,
// not their effect.
void glPushMatrix() { record("glPushMatrix", {}); }
void glPopMatrix() { record("glPopMatrix", {}); }
void glClear(GLbitfield mask) { record("glClear", {double(mask)}); }
// Only the list name is recorded. The calls made while the list was being compiled are not
// replayed.
void glCallList(GLuint list) { record("glCallList", {double(list)}); }
void glEnable(GLenum cap) { record("glEnable", {double(cap)}); }
void glDisable(GLenum cap) { record("glDisable", {double(cap)}); }
void glDepthFunc(GLenum func) { record("glDepthFunc", {double(func)}); }
void glBindTexture(GLenum target, GLuint texture) {
    record("glBindTexture", {double(target), double(texture)});
}
void glStencilFunc(GLenum func, GLint ref, GLuint mask) {
    record("glStencilFunc", {double(func), double(ref), double(mask)});
}
void glStencilOp(GLenum fail, GLenum zfail, GLenum zpass) {
    record("glStencilOp", {double(fail), double(zfail), double(zpass)});
}
void glCullFace(GLenum mode) { record("glCullFace", {double(mode)}); }
void glDepthMask(GLboolean flag) { record("glDepthMask", {double(flag)}); }
void glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    record("glColorMask", {double(r), double(g), double(b), double(a)});
}
void glBlendFunc(GLenum sfactor, GLenum dfactor) {
    record("glBlendFunc", {double(sfactor), double(dfactor)});
}
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) { record("glTranslatef", {x, y, z}); }
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) { record("glRotatef", {angle, x, y, z}); }
void glDeleteLists(GLuint list, GLsizei range) {
    record("glDeleteLists", {double(list), double(range)});
    // Names that are not in use are passed over, as erase does nothing for them.
    for (GLsizei i = 0; i < range; ++i) state().usedLists.erase(list + GLuint(i));
}
GLuint glGenLists(GLsizei range) {
    record("glGenLists", {double(range)});
    // The lowest run of `range` free names, as a driver hands them out.
    GLuint first = 1;
    // Tries each start in turn until the whole run is free. With 1 and 3 in use, a range of 1
    // gives 2, while a range of 2 gives 4, since 2 is followed by the taken 3.
    for (;;) {
        bool free = true;
        for (GLsizei i = 0; i < range && free; ++i) free = state().usedLists.count(first + GLuint(i)) == 0;
        if (free) break;
        ++first;
    }
    for (GLsizei i = 0; i < range; ++i) state().usedLists.insert(first + GLuint(i));
    return first;
}
void glNewList(GLuint list, GLenum mode) {
    record("glNewList", {double(list), double(mode)});
    // Reserves a name the program chose itself, so that glGenLists won't hand it out. Calls made
    // before glEndList are recorded like any others.
    state().usedLists.insert(list);
}
void glEndList() { record("glEndList", {}); }
void glMatrixMode(GLenum mode) { record("glMatrixMode", {double(mode)}); }
void glLoadIdentity() { record("glLoadIdentity", {}); }
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    record("glViewport", {double(x), double(y), double(w), double(h)});
}
void glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    record("glOrtho", {l, r, b, t, n, f});
}
void glPixelStorei(GLenum pname, GLint param) { record("glPixelStorei", {double(pname), double(param)}); }
void glBitmap(GLsizei w, GLsizei h, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
              const GLubyte* bitmap) {
    recgl::Call call{"glBitmap", {double(w), double(h), xorig, yorig, xmove, ymove}, {}};
    // Each row is padded to whole bytes, the layout for unpack alignment 1: 10 x 2 pixels take 2
    // bytes a row, 4 in all, which follow the six numeric arguments.
    const GLsizei bytes = ((w + 7) / 8) * h;
    // GL accepts a null bitmap, which just moves the raster position; then no bytes are added.
    for (GLsizei i = 0; bitmap != nullptr && i < bytes; ++i) call.args.push_back(bitmap[i]);
    state().calls.push_back(call);
}
void glPushAttrib(GLbitfield mask) { record("glPushAttrib", {double(mask)}); }
void glPopAttrib() { record("glPopAttrib", {}); }
void glRasterPos2i(GLint x, GLint y) { record("glRasterPos2i", {double(x), double(y)}); }
void glCallLists(GLsizei n, GLenum type, const GLvoid* lists) {
    recgl::Call call{"glCallLists", {double(n), double(type)}, {}};
    // Only byte-sized names are expanded: the text "Hi" gives 2, 5121, 72, 105. For other types
    // the count and type alone are kept.
    if (type == GL_UNSIGNED_BYTE)
        for (GLsizei i = 0; i < n; ++i) call.args.push_back(static_cast<const GLubyte*>(lists)[i]);
    state().calls.push_back(call);
}
const GLubyte* glGetString(GLenum name) {
    record("glGetString", {double(name)});
    const std::string* answer = name == GL_VERSION      ? &state().version
                                : name == GL_EXTENSIONS ? &state().extensions
                                                        : nullptr;
    // Points into the stored string, so it stays valid until setGlStrings or reset changes that
    // string. Names other than these two get null.
    return answer == nullptr ? nullptr : reinterpret_cast<const GLubyte*>(answer->c_str());
}
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) { record("glClearColor", {r, g, b, a}); }
void glClearStencil(GLint s) { record("glClearStencil", {double(s)}); }
void glShadeModel(GLenum mode) { record("glShadeModel", {double(mode)}); }
void glGenTextures(GLsizei n, GLuint* textures) {
    record("glGenTextures", {double(n)});
    // Names keep counting up until reset: a request for 2 gives 1 and 2, the next request for 1
    // gives 3.
    for (GLsizei i = 0; i < n; ++i) textures[i] = state().nextTexture++;
}
void glTexParameteri(GLenum target, GLenum pname, GLint param) {
    record("glTexParameteri", {double(target), double(pname), double(param)});
}
void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    record("glTexImage2D", {double(target), double(level), double(internalFormat), double(width),
                            double(height), double(border), double(format), double(type)});
    // Assumes one byte per channel and tightly packed rows, whatever `type` and the unpack
    // alignment say: 64 x 64 in GL_RGB is 12288 bytes, and the caller's buffer must hold that
    // many.
    const size_t bytesPerPixel = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : 1;
    const size_t size = size_t(width) * size_t(height) * bytesPerPixel;
    const auto* bytes = static_cast<const unsigned char*>(pixels);
    // Copies the pixels, so the caller may free them. Each call replaces the last, whatever its
    // texture or level; null leaves the copy empty.
    state().texImage.assign(bytes, bytes == nullptr ? bytes : bytes + size);
}

// --- GLU
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    record("gluPerspective", {fovy, aspect, zNear, zFar});
}
void gluLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux,
               GLdouble uy, GLdouble uz) {
    record("gluLookAt", {ex, ey, ez, cx, cy, cz, ux, uy, uz});
}

// --- GLUT
void glutInitErrorFunc(void (*)(const char*, va_list)) { record("glutInitErrorFunc", {}); }
// argc and argv are left as they are; no GLUT options are taken out of them.
void glutInit(int* argc, char**) { record("glutInit", {double(*argc)}); }
void glutInitDisplayMode(unsigned int mode) { record("glutInitDisplayMode", {double(mode)}); }
void glutInitWindowSize(int w, int h) { record("glutInitWindowSize", {double(w), double(h)}); }
void glutInitWindowPosition(int x, int y) { record("glutInitWindowPosition", {double(x), double(y)}); }
int glutCreateWindow(const char* title) {
    // Pushed directly because record() has no place for a text. The window id is 1 on every call.
    state().calls.push_back({"glutCreateWindow", {}, title});
    return 1;
}
void glutDisplayFunc(void (*f)()) {
    record("glutDisplayFunc", {});
    // Kept so that a test can call it through registered(); nothing here calls it. A later
    // registration replaces it, and null clears it, as with the four callbacks below.
    state().registered.display = f;
}
void glutReshapeFunc(void (*f)(int, int)) {
    record("glutReshapeFunc", {});
    state().registered.reshape = f;
}
void glutMotionFunc(void (*f)(int, int)) {
    record("glutMotionFunc", {});
    state().registered.motion = f;
}
void glutMouseFunc(void (*f)(int, int, int, int)) {
    record("glutMouseFunc", {});
    state().registered.mouse = f;
}
void glutIdleFunc(void (*f)()) {
    record("glutIdleFunc", {});
    state().registered.idle = f;
}
// Returns at once, so code after the main loop runs and the test itself decides when each callback
// fires.
void glutMainLoop() { record("glutMainLoop", {}); }
int glutGetModifiers() {
    record("glutGetModifiers", {});
    // The value last given to setModifiers, or 0 after a reset.
    return state().modifiers;
}
void glutSetCursor(int cursor) { record("glutSetCursor", {double(cursor)}); }
void glutPostRedisplay() { record("glutPostRedisplay", {}); }
void glutSetWindow(int window) { record("glutSetWindow", {double(window)}); }
void glutSwapBuffers() { record("glutSwapBuffers", {}); }
void glutSolidCube(double size) { record("glutSolidCube", {size}); }

}  // extern "C"
