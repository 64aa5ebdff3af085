#pragma once
// A recording stand-in for every GL, GLU and GLUT entry point the program calls. Each call is kept
// with its name and its arguments as numbers (pointer arguments expanded into the values they point
// at), so a test can compare a whole call sequence with the one it expects.

#include <string>
#include <vector>

namespace recgl {

struct Call {
    std::string name;
    std::vector<double> args;
    std::string text;  // a string argument (a window title), else empty
};

std::vector<Call>& calls();
void reset();  // forgets the calls and the counters below

// "glVertex3f(1,2,3)": the name and the arguments with %g, for readable expectations.
std::string toString(const Call& call);
std::vector<std::string> strings();  // every recorded call through toString

// Only the calls whose name is in `names`.
std::vector<std::string> strings(const std::vector<std::string>& names);

// What the stand-in answers.
void setModifiers(int modifiers);  // glutGetModifiers
// glGetString(GL_VERSION) and glGetString(GL_EXTENSIONS); "1.1" and "" until set, and after reset.
void setGlStrings(const std::string& version, const std::string& extensions);

// The pixels handed to the latest glTexImage2D (width x height x bytes per pixel).
const std::vector<unsigned char>& lastTexImagePixels();

// Callbacks registered through the stand-in, for tests that drive main's wiring.
struct Registered {
    void (*display)() = nullptr;
    void (*reshape)(int, int) = nullptr;
    void (*motion)(int, int) = nullptr;
    void (*mouse)(int, int, int, int) = nullptr;
    void (*idle)() = nullptr;
};
const Registered& registered();

}  // namespace recgl
