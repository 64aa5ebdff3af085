// The cube shadow map: six faces of distances from the light, and the GLSL comparison against them.

#define GL_GLEXT_PROTOTYPES 1
#include "lab/core/shadowMap.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <tuple>

#include "app/scene.h"

namespace {

const char* const kVertexShader = R"(#version 120
varying vec3 worldPos;
void main() {
    worldPos = gl_Vertex.xyz;  // the scene's meshes are drawn in world positions
    gl_Position = ftransform();  // the same depth as the fixed-function base pass
}
)";

const char* const kDepthShader = R"(#version 120
uniform vec3 light;
varying vec3 worldPos;
uniform float farthest;
void main() { gl_FragColor = vec4(length(worldPos - light) / farthest); }
)";

// Where the comparison finds each fragment's world position and the surface's normal there: from
// the receivers drawn again, or from the frame's own depth under one rectangle over the viewport,
// turned back through the inverse of the window, projection and view transforms (`unproject`).
const char* const kDrawnPosition = R"(
varying vec3 worldPos;
vec3 place() {
    background = false;
    return worldPos;
}
vec3 surfaceNormal(vec3 p) { return normalize(cross(dFdx(p), dFdy(p))); }
float positionError(vec3 p) { return 0.0; }
)";

const char* const kScreenVertexShader = R"(#version 120
void main() { gl_Position = gl_Vertex; }
)";

// The depth buffer holds 24 bits, far coarser than the positions it came from where the near plane
// is close: the normal comes from depths two pixels apart (on the side that differs less, so not
// across an outline), and the distance half a depth step moves the position joins the bias.
const char* const kScreenPosition = R"(
uniform sampler2D frameDepth;
uniform mat4 eyeToWorld;
uniform vec4 viewportRect;  // x, y, width, height
// The projection's terms (see compareEveryPixel): the depth at an infinite distance as a float and
// its remainder, so the difference from it that gives the distance keeps the depth's every bit.
uniform vec2 farDepth;
uniform vec3 lens;    // the depth's scale of 1 / distance, the x and y scales
uniform vec2 offset;  // the x and y offsets
const float kDepthStep = 4.0 / 16777216.0;
float depthAt(vec2 window) { return texture2D(frameDepth, (window - viewportRect.xy) / viewportRect.zw).r; }
vec3 unprojected(vec2 window, float depth) {
    float e = lens.x / ((depth - farDepth.x) - farDepth.y);
    vec2 ndc = (window - viewportRect.xy) / viewportRect.zw * 2.0 - 1.0;
    vec4 eye = vec4(e * (ndc.x + offset.x) / lens.y, e * (ndc.y + offset.y) / lens.z, -e, 1.0);
    return (eyeToWorld * eye).xyz;
}
vec3 place() {
    float depth = depthAt(gl_FragCoord.xy);
    background = depth >= 1.0;
    return background ? light + vec3(1.0) : unprojected(gl_FragCoord.xy, depth);
}
vec3 across(vec3 p, float depth, vec2 step) {
    float ahead = depthAt(gl_FragCoord.xy + step), behind = depthAt(gl_FragCoord.xy - step);
    if (abs(ahead - depth) <= abs(behind - depth)) return unprojected(gl_FragCoord.xy + step, ahead) - p;
    return p - unprojected(gl_FragCoord.xy - step, behind);
}
vec3 surfaceNormal(vec3 p) {
    float depth = depthAt(gl_FragCoord.xy);
    return normalize(cross(across(p, depth, vec2(3.0, 0.0)), across(p, depth, vec2(0.0, 3.0))));
}
float positionError(vec3 p) {
    float depth = depthAt(gl_FragCoord.xy);
    return abs(length(unprojected(gl_FragCoord.xy, depth + kDepthStep) - light) -
                length(unprojected(gl_FragCoord.xy, depth - kDepthStep) - light));
}
)";

// What the comparison and the soft program share: the light's direction, the bias, and two axes
// across the direction along which the samples spread, in scene units at the surface's distance.
const char* const kCommon = R"(#version 120
uniform samplerCube map;
uniform vec3 light;
uniform float constantBias, slopeBias, texel, farthest;
uniform int toStencil;
bool background;  // no surface at this pixel
vec3 place();
vec3 surfaceNormal(vec3 p);
float positionError(vec3 p);  // how far the position may lie from the surface, in distance to the light
vec3 d;
float r, footprint, bias;
vec3 u, v;
void setUp() {
    vec3 p = place();
    d = p - light;
    r = length(d);
    vec3 n = surfaceNormal(p);
    float c = clamp(abs(dot(n, d / r)), 0.1, 1.0);
    footprint = r * texel;
    bias = constantBias + positionError(p) + slopeBias * footprint * sqrt(1.0 - c * c) / c;
    u = normalize(cross(d, abs(d.y) < 0.9 * r ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));
    v = cross(d / r, u);
    if (background) discard;
}
float litAt(vec2 offset) {
    return r - bias <= farthest * textureCube(map, d + u * offset.x + v * offset.y).r ? 1.0 : 0.0;
}
// Shadowed fragments mark the stencil (the others are discarded), through a 4 x 4 ordered dither
// where the lit fraction lies between 0 and 1; or the fraction goes out as red.
void finish(float lit) {
    if (toStencil == 0) {
        gl_FragColor = vec4(lit, 0.0, 0.0, 1.0);
        return;
    }
    int bx = int(mod(gl_FragCoord.x, 4.0)), by = int(mod(gl_FragCoord.y, 4.0));
    int b = bx == 0 ? (by == 0 ? 0 : by == 1 ? 12 : by == 2 ? 3 : 15)
          : bx == 1 ? (by == 0 ? 8 : by == 1 ? 4 : by == 2 ? 11 : 7)
          : bx == 2 ? (by == 0 ? 2 : by == 1 ? 14 : by == 2 ? 1 : 13)
                    : (by == 0 ? 10 : by == 1 ? 6 : by == 2 ? 9 : 5);
    if (lit > (float(b) + 0.5) / 16.0) discard;
    gl_FragColor = vec4(0.0);
}
)";

const char* const kCompareShader = R"(
uniform int kernel;
void main() {
    setUp();
    int reach = kernel / 2;
    float lit = 0.0;
    for (int i = -reach; i <= reach; ++i)
        for (int j = -reach; j <= reach; ++j) lit += litAt(vec2(float(i), float(j)) * footprint);
    lit /= float(kernel * kernel);
    // Hard: lit where most of the kernel is.
    finish(lit >= 0.5 ? 1.0 : 0.0);
}
)";

// Percentage-closer soft shadows: blockers searched over the square the light spans seen from the
// surface (as far as blockers half way to it), their mean distance t giving the penumbra's half
// width lightSide (r - t) / (2 t) at the surface's distance, PCF over that.
const char* const kSoftShader = R"(
uniform float lightSide;
void main() {
    setUp();
    float blockers = 0.0, found = 0.0;
    float search = 0.5 * lightSide;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            vec2 o = (vec2(float(i), float(j)) + 0.5) / 6.0 * 2.0 - 1.0;
            float stored = farthest * textureCube(map, d + (u * o.x + v * o.y) * search).r;
            if (stored < r - bias) {
                blockers += stored;
                found += 1.0;
            }
        }
    if (found == 0.0) {
        finish(1.0);
        return;
    }
    float t = blockers / found;
    float halfWidth = 0.5 * lightSide * (r - t) / t;
    float lit = 0.0;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) lit += litAt(((vec2(float(i), float(j)) + 0.5) / 8.0 * 2.0 - 1.0) * halfWidth);
    finish(lit / 64.0);
}
)";

const char* const kViewVertexShader = R"(#version 120
varying vec3 direction;
void main() {
    direction = gl_MultiTexCoord0.xyz;
    gl_Position = ftransform();
}
)";

const char* const kViewShader = R"(#version 120
uniform samplerCube map;
uniform float farthest, shown;
varying vec3 direction;
void main() {
    float stored = textureCube(map, direction).r;
    if (stored >= 1.0) {
        gl_FragColor = vec4(0.05, 0.05, 0.25, 1.0);
        return;
    }
    gl_FragColor = vec4(vec3(1.0 - clamp(stored * farthest / shown, 0.0, 1.0)), 1.0);
}
)";

GLuint compile(GLenum type, const char* const* sources, int count) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, count, sources, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "lumivane-lab: a shadow-map shader does not compile: %s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint link(const char* fragmentBody, const char* fragmentHead = nullptr,
            const char* vertexSource = kVertexShader, const char* positionHead = kDrawnPosition) {
    const GLuint vertex = compile(GL_VERTEX_SHADER, &vertexSource, 1);
    const char* fragmentSources[3] = {fragmentHead, positionHead, fragmentBody};
    const GLuint fragment = fragmentHead != nullptr ? compile(GL_FRAGMENT_SHADER, fragmentSources, 3)
                                                    : compile(GL_FRAGMENT_SHADER, &fragmentBody, 1);
    if (vertex == 0 || fragment == 0) return 0;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The inverse of a column-major 4 x 4 matrix by Gauss-Jordan with partial pivoting; false where
// it has none.
bool invert4(const double* m, double* inverse) {
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) a[r][c] = m[4 * c + r], a[r][c + 4] = r == c ? 1.0 : 0.0;
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (!(std::fabs(a[pivot][c]) > 1e-300)) return false;
        for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
        const double scale = 1.0 / a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] *= scale;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) inverse[4 * c + r] = a[r][c + 4];
    return true;
}

bool hasExtension(const char* extensions, const char* name) {
    if (extensions == nullptr) return false;
    const std::size_t length = std::strlen(name);
    for (const char* at = extensions; (at = std::strstr(at, name)) != nullptr; at += length)
        if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
    return false;
}

// The direction each face looks and its up, as GL's cube-map faces are laid out.
struct faceView {
    GLenum target;
    float look[3], up[3];
};
const faceView kFaces[6] = {
    {GL_TEXTURE_CUBE_MAP_POSITIVE_X, {1, 0, 0}, {0, -1, 0}},
    {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, {-1, 0, 0}, {0, -1, 0}},
    {GL_TEXTURE_CUBE_MAP_POSITIVE_Y, {0, 1, 0}, {0, 0, 1}},
    {GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, {0, -1, 0}, {0, 0, -1}},
    {GL_TEXTURE_CUBE_MAP_POSITIVE_Z, {0, 0, 1}, {0, -1, 0}},
    {GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, {0, 0, -1}, {0, -1, 0}},
};

// Distances go into the map divided by the far plane's, so they lie in [0, 1] where no GL clamps
// them, and the clear to 1 says no caster in that direction.
constexpr float kFarthest = 200.0f;

// Casters of at least this many indices are sorted into the faces on threads of their own.
constexpr std::size_t kThreadedSortIndices = 30000;

// The texels of `face` that the box from low to high (relative to the light) can cover, two
// texels to spare; empty where it lies outside the face's view. A box that reaches behind the
// face's plane (through the light's own plane) gets the whole face.
texelRect boxOnFace(const faceView& face, const cVector3f& low, const cVector3f& high, int size) {
    const cVector3f look{face.look[0], face.look[1], face.look[2]};
    const cVector3f up{face.up[0], face.up[1], face.up[2]};
    const cVector3f side = cross(look, up);  // the view's x axis, as gluLookAt makes it
    float sLow = 1e30f, sHigh = -1e30f, tLow = 1e30f, tHigh = -1e30f;
    int behind = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const cVector3f d{corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y,
                          corner & 4 ? high.z : low.z};
        const float depth = dot(d, look);
        if (!(depth > 1e-6f)) {
            ++behind;
            continue;
        }
        const float s = dot(d, side) / depth, t = dot(d, up) / depth;
        sLow = std::min(sLow, s), sHigh = std::max(sHigh, s);
        tLow = std::min(tLow, t), tHigh = std::max(tHigh, t);
    }
    if (behind == 8) return {};
    if (behind > 0) return {0, 0, size, size};
    if (sHigh < -1.0f || sLow > 1.0f || tHigh < -1.0f || tLow > 1.0f) return {};
    const auto texel = [size](float at, float round) {
        const float x = (std::clamp(at, -1.0f, 1.0f) + 1.0f) * 0.5f * static_cast<float>(size);
        return std::clamp(static_cast<int>(round < 0 ? std::floor(x) - 2.0f : std::ceil(x) + 2.0f), 0, size);
    };
    return {texel(sLow, -1), texel(tLow, -1), texel(sHigh, 1), texel(tHigh, 1)};
}

// Four bits a face (face f's at bit 4 f, in kFaces' order), one for each side plane of its 90-degree
// view through the light: set where `d` (relative to the light) lies beyond that plane by more than
// the rounding of the GL's own transform could undo. A triangle whose three corners share a bit lies
// wholly outside that face's view, so the face gets not one fragment from it.
std::uint32_t outsideFaces(const cVector3f& d) {
    const float margin = 1e-5f * (std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z)) + 1e-6f;
    const float axis[3] = {d.x, d.y, d.z};
    std::uint32_t bits = 0;
    for (int a = 0; a < 3; ++a) {
        const float b = axis[(a + 1) % 3], c = axis[(a + 2) % 3];
        for (int sign = 0; sign < 2; ++sign) {
            const float along = sign == 0 ? axis[a] : -axis[a];
            const std::uint32_t planes = (b - along > margin ? 1u : 0u) | (-b - along > margin ? 2u : 0u) |
                                         (c - along > margin ? 4u : 0u) | (-c - along > margin ? 8u : 0u);
            bits |= planes << (4 * (2 * a + sign));
        }
    }
    return bits;
}

// True where the triangle's front (counter-clockwise) side is turned away from the light beyond
// doubt: its plane passes the light by more than rounding, on its back side.
bool facesAway(const cVector3f& p0, const cVector3f& p1, const cVector3f& p2, const cVector3f& lightPos) {
    const cVector3f n = cross(p1 - p0, p2 - p0), toCorner = p0 - lightPos;
    const float along = dot(n, toCorner);
    return along > 0.0f && along * along > 1e-8f * dot(n, n) * dot(toCorner, toCorner);
}

// A closed surface turned outwards: with corners at the same model position taken as one, every
// edge is crossed once each way by the faces beside it, and the volume it encloses is positive.
// Seen from a light outside it, the nearest of its surfaces in every direction faces the light.
bool closedOutward(const objFile& mesh, const std::vector<std::uint32_t>& indices) {
    if (indices.empty()) return false;
    for (std::uint32_t i = 0; i < mesh.vertexCount; ++i) {
        const cVector3f& p = mesh.vertices[i].modelPos;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    }
    std::vector<std::uint32_t> order(mesh.vertexCount), weld(mesh.vertexCount);
    for (std::uint32_t i = 0; i < mesh.vertexCount; ++i) order[i] = i;
    const auto key = [&](std::uint32_t i) {
        const cVector3f& p = mesh.vertices[i].modelPos;
        return std::make_tuple(p.x, p.y, p.z);
    };
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    for (std::size_t k = 0; k < order.size(); ++k)
        weld[order[k]] = k > 0 && key(order[k]) == key(order[k - 1]) ? weld[order[k - 1]] : order[k];
    std::vector<std::uint64_t> edges;
    edges.reserve(indices.size());
    double volume = 0.0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::uint32_t v[3] = {weld[indices[t]], weld[indices[t + 1]], weld[indices[t + 2]]};
        if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) return false;
        for (int j = 0; j < 3; ++j) edges.push_back(std::uint64_t(v[j]) << 32 | v[(j + 1) % 3]);
        const cVector3f& a = mesh.vertices[v[0]].modelPos;
        volume += dot(a, cross(mesh.vertices[v[1]].modelPos - a, mesh.vertices[v[2]].modelPos - a));
    }
    std::sort(edges.begin(), edges.end());
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (e > 0 && edges[e] == edges[e - 1]) return false;  // an edge crossed twice the same way
        const std::uint64_t back = edges[e] << 32 | edges[e] >> 32;
        if (!std::binary_search(edges.begin(), edges.end(), back)) return false;  // an open edge
    }
    return volume > 0.0;
}

void setCommonUniforms(GLuint program, const cVector3f& lightPos, const shadowMapSettings& s, int size) {
    glUniform1i(glGetUniformLocation(program, "map"), 0);
    glUniform3f(glGetUniformLocation(program, "light"), lightPos.x, lightPos.y, lightPos.z);
    glUniform1f(glGetUniformLocation(program, "constantBias"), s.constantBias);
    glUniform1f(glGetUniformLocation(program, "slopeBias"), s.slopeBias);
    glUniform1f(glGetUniformLocation(program, "texel"), 2.0f / static_cast<float>(size));
    glUniform1f(glGetUniformLocation(program, "farthest"), kFarthest);
}

}  // namespace

shadowMapSettings clampedSettings(const shadowMapSettings& settings) {
    shadowMapSettings s = settings;
    int size = kShadowMapMinSize;
    while (size < kShadowMapMaxSize && size < s.size) size *= 2;
    s.size = size;
    s.pcfKernel = std::clamp(s.pcfKernel, 1, kShadowMapMaxKernel) | 1;
    if (!(s.constantBias >= 0.0f) || !std::isfinite(s.constantBias)) s.constantBias = 0.0f;
    if (!(s.slopeBias >= 0.0f) || !std::isfinite(s.slopeBias)) s.slopeBias = 0.0f;
    return s;
}

cubeShadowMap::~cubeShadowMap() {
    // The context may be gone by now (the window closed): GL objects die with it.
}

bool cubeShadowMap::available() {
    if (available_ >= 0) return available_ == 1;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    int major = 0, minor = 0;
    const bool twoPointOne = version != nullptr && std::sscanf(version, "%d.%d", &major, &minor) == 2 &&
                             (major > 2 || (major == 2 && minor >= 1));
    available_ = twoPointOne && (major >= 3 || hasExtension(extensions, "GL_ARB_framebuffer_object")) &&
                 hasExtension(extensions, "GL_ARB_texture_float") &&
                 hasExtension(extensions, "GL_ARB_texture_rg") && makePrograms();
    return available_ == 1;
}

bool cubeShadowMap::makePrograms() {
    depthProgram_ = link(kDepthShader);
    compareProgram_ = link(kCompareShader, kCommon);
    softProgram_ = link(kSoftShader, kCommon);
    viewProgram_ = link(kViewShader, nullptr, kViewVertexShader);
    screenCompareProgram_ = link(kCompareShader, kCommon, kScreenVertexShader, kScreenPosition);
    screenSoftProgram_ = link(kSoftShader, kCommon, kScreenVertexShader, kScreenPosition);
    return depthProgram_ != 0 && compareProgram_ != 0 && softProgram_ != 0 && viewProgram_ != 0 &&
           screenCompareProgram_ != 0 && screenSoftProgram_ != 0;
}

bool cubeShadowMap::render(const std::vector<cDynamicObject*>& casters, const cVector3f& lightPos,
                           const shadowMapSettings& settings) {
    if (!available()) return false;
    const int size = clampedSettings(settings).size;
    if (size != size_) {
        if (texture_ == 0) glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_CUBE_MAP, texture_);
        for (const faceView& face : kFaces)
            glTexImage2D(face.target, 0, GL_R32F, size, size, 0, GL_RED, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        if (framebuffer_ == 0) glGenFramebuffers(1, &framebuffer_);
        size_ = size;
        for (texelRect& r : written_)
            r = {0, 0, size, size};  // the new faces hold nothing yet, not even the clear
    }

    glPushAttrib(GL_VIEWPORT_BIT | GL_TRANSFORM_BIT | GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT |
                 GL_SCISSOR_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, size, size);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(90.0, 1.0, 0.05, kFarthest);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);  // both sides: a mesh open to the light still casts
    glDisable(GL_TEXTURE_2D);
    // Each texel keeps the least distance drawn into it: the nearest caster in its direction with no
    // depth buffer to clear or test, whatever order the triangles come in.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendEquation(GL_MIN);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glUseProgram(depthProgram_);
    glUniform3f(glGetUniformLocation(depthProgram_, "light"), lightPos.x, lightPos.y, lightPos.z);
    glUniform1f(glGetUniformLocation(depthProgram_, "farthest"), kFarthest);
    // Where on each face each caster's bounding box falls, in texels: only there is anything drawn,
    // and only what the last frame drew (and this one will) is cleared, so texels that hold the
    // clear stay clear without being written again. Under the light, the face looking up holds
    // nothing and costs nothing.
    std::vector<texelRect> places(casters.size() * 6);
    std::vector<char> frontOnly(casters.size(), 0);
    for (std::size_t c = 0; c < casters.size(); ++c) {
        const objFile& mesh = *casters[c];
        if (mesh.vertexCount == 0) continue;
        cVector3f low = mesh.vertices[0].worldPos, high = low;
        for (std::uint32_t i = 1; i < mesh.vertexCount; ++i) {
            const cVector3f& p = mesh.vertices[i].worldPos;
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
        for (int f = 0; f < 6; ++f)
            places[6 * c + f] = boxOnFace(kFaces[f], low - lightPos, high - lightPos, size);
        // A closed caster with the light outside its box shows the light only its front sides first:
        // its back sides lie behind them in every direction and need not be drawn.
        const cVector3f near = low - cVector3f{1e-3f, 1e-3f, 1e-3f},
                        far = high + cVector3f{1e-3f, 1e-3f, 1e-3f};
        const bool lightInBox = lightPos.x >= near.x && lightPos.x <= far.x && lightPos.y >= near.y &&
                                lightPos.y <= far.y && lightPos.z >= near.z && lightPos.z <= far.z;
        frontOnly[c] = !lightInBox && indicesFor(mesh).closed;
    }
    frontOnlyCasters_ = static_cast<int>(std::count(frontOnly.begin(), frontOnly.end(), 1));
    // Each big caster sorted on a thread of its own, the rest here, each into its own lists; the
    // indices were all made above, so the threads only read them.
    sorted_.resize(casters.size());
    std::vector<std::thread> sorting;
    for (std::size_t c = 0; c < casters.size(); ++c) {
        const objFile* mesh = casters[c];
        const std::vector<std::uint32_t>* list = mesh->vertexCount > 0 ? &indicesFor(*mesh).indices : nullptr;
        const auto sort = [this, &places, &frontOnly, &lightPos, c, mesh, list] {
            if (list != nullptr)
                sortCaster(*mesh, *list, lightPos, &places[6 * c], frontOnly[c] != 0, sorted_[c]);
        };
        if (list == nullptr || list->size() < kThreadedSortIndices || c + 1 == casters.size()) {
            sort();
            continue;
        }
        try {
            sorting.emplace_back(sort);
        } catch (const std::system_error&) {
            sort();  // no thread to be had: sorted here
        }
    }
    for (std::thread& t : sorting) t.join();
    glEnable(GL_SCISSOR_TEST);
    bool complete = true;
    facesDrawn_ = 0;
    for (int f = 0; f < 6; ++f) {
        const faceView& face = kFaces[f];
        texelRect drawn;
        for (std::size_t c = 0; c < casters.size(); ++c) drawn = drawn.joined(places[6 * c + f]);
        const texelRect cleared = drawn.joined(written_[f]);
        written_[f] = drawn;
        if (cleared.empty()) continue;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, face.target, texture_, 0);
        complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glScissor(cleared.x0, cleared.y0, cleared.x1 - cleared.x0, cleared.y1 - cleared.y0);
        glClear(GL_COLOR_BUFFER_BIT);
        if (drawn.empty()) continue;
        ++facesDrawn_;
        glLoadIdentity();
        gluLookAt(lightPos.x, lightPos.y, lightPos.z, lightPos.x + face.look[0], lightPos.y + face.look[1],
                  lightPos.z + face.look[2], face.up[0], face.up[1], face.up[2]);
        glEnableClientState(GL_VERTEX_ARRAY);
        for (std::size_t c = 0; c < casters.size(); ++c) {
            const std::vector<std::uint32_t>& list = sorted_[c].faces[f];
            if (list.empty() || casters[c]->vertexCount == 0) continue;
            glVertexPointer(3, GL_FLOAT, sizeof(objVertex), &casters[c]->vertices[0].worldPos);
            // The range spares the GL a scan of the indices for their least and greatest.
            glDrawRangeElements(GL_TRIANGLES, 0, casters[c]->vertexCount - 1,
                                static_cast<GLsizei>(list.size()), GL_UNSIGNED_INT, list.data());
        }
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();  // viewport, matrix mode, clear colour, colour mask, blending, stencil and scissor tests
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    return complete;
}

void cubeShadowMap::sortCaster(const objFile& mesh, const std::vector<std::uint32_t>& list,
                               const cVector3f& lightPos, const texelRect* place, bool frontOnly,
                               sortedCaster& into) const {
    for (std::vector<std::uint32_t>& face : into.faces) face.clear();
    std::uint32_t reached = 0;  // the faces' own four bits each, where the box reaches the face
    for (int f = 0; f < 6; ++f)
        if (!place[f].empty()) reached |= 15u << (4 * f);
    if (reached == 0) return;
    if (plainMap_) {
        for (int f = 0; f < 6; ++f)
            if (!place[f].empty()) into.faces[f] = list;
        return;
    }
    into.outside.resize(mesh.vertexCount);
    for (std::uint32_t i = 0; i < mesh.vertexCount; ++i)
        into.outside[i] = outsideFaces(mesh.vertices[i].worldPos - lightPos);
    const std::uint32_t* const outside = into.outside.data();
    for (std::size_t t = 0; t + 2 < list.size(); t += 3) {
        const std::uint32_t i0 = list[t], i1 = list[t + 1], i2 = list[t + 2];
        // The faces whose views the triangle may reach: those with none of their four bits set in
        // all three corners (and reached by the box).
        const std::uint32_t out = (outside[i0] & outside[i1] & outside[i2]) | ~reached;
        unsigned faces = 0;
        for (int f = 0; f < 6; ++f)
            if (((out >> (4 * f)) & 15u) == 0) faces |= 1u << f;
        if (faces == 0) continue;
        if (frontOnly && facesAway(mesh.vertices[i0].worldPos, mesh.vertices[i1].worldPos,
                                   mesh.vertices[i2].worldPos, lightPos))
            continue;
        for (int f = 0; f < 6; ++f) {
            if ((faces & (1u << f)) == 0) continue;
            std::vector<std::uint32_t>& face = into.faces[f];
            face.push_back(i0), face.push_back(i1), face.push_back(i2);
        }
    }
}

const cubeShadowMap::casterIndices& cubeShadowMap::indicesFor(const objFile& mesh) {
    std::size_t slot = 0;
    while (slot < indices_.size() && indices_[slot].mesh != &mesh) ++slot;
    if (slot == indices_.size()) indices_.emplace_back();
    casterIndices& c = indices_[slot];
    c.mesh = &mesh;
    if (c.vertices == mesh.vertices && c.faces == mesh.faces && c.vertexCount == mesh.vertexCount &&
        c.faceCount == mesh.faceCount)
        return c;
    c.vertices = mesh.vertices, c.faces = mesh.faces;
    c.vertexCount = mesh.vertexCount, c.faceCount = mesh.faceCount;
    c.indices.clear();
    c.indices.reserve(std::size_t(3) * mesh.faceCount);
    // Element i of the array GL reads (from the first worldPos, one objVertex apart) is vertex i's worldPos.
    // The faces' indices lie inside the vertex array (the rule of mesh/objRecords.h).
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f)
        for (int j = 0; j < 3; ++j)
            c.indices.push_back(static_cast<std::uint32_t>(mesh.faces[f].vertexIndex[j]));
    c.closed = closedOutward(mesh, c.indices);
    return c;
}

void cubeShadowMap::drawFaces(int x, int y, int cell, int width, int height, float farDistance) {
    if (texture_ == 0 || viewProgram_ == 0 || width <= 0 || height <= 0) return;
    // Where each face sits in the cross, in cells from the bottom left.
    const int column[6] = {2, 0, 1, 1, 1, 3}, row[6] = {1, 1, 2, 0, 1, 1};
    glPushAttrib(GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture_);
    glUseProgram(viewProgram_);
    glUniform1i(glGetUniformLocation(viewProgram_, "map"), 0);
    glUniform1f(glGetUniformLocation(viewProgram_, "farthest"), kFarthest);
    glUniform1f(glGetUniformLocation(viewProgram_, "shown"), farDistance > 0.0f ? farDistance : kFarthest);
    glBegin(GL_QUADS);
    for (int f = 0; f < 6; ++f) {
        // A face's point (s, t) in [-1, 1]² is the direction look + s side + t up, as it was drawn.
        const faceView& face = kFaces[f];
        const cVector3f look{face.look[0], face.look[1], face.look[2]};
        const cVector3f up{face.up[0], face.up[1], face.up[2]};
        const cVector3f side = cross(look, up);
        const float x0 = static_cast<float>(x + column[f] * cell), y0 = static_cast<float>(y + row[f] * cell);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            const cVector3f d = look + side * c[0] + up * c[1];
            glTexCoord3f(d.x, d.y, d.z);
            glVertex2f(x0 + (c[0] + 1.0f) * 0.5f * cell, y0 + (c[1] + 1.0f) * 0.5f * cell);
        }
    }
    glEnd();
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
}

void cubeShadowMap::drawArrays(const objFile& mesh) {
    const std::vector<std::uint32_t>& list = indicesFor(mesh).indices;
    if (list.empty()) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(objVertex), &mesh.vertices[0].worldPos);
    glDrawRangeElements(GL_TRIANGLES, 0, mesh.vertexCount - 1, static_cast<GLsizei>(list.size()),
                        GL_UNSIGNED_INT, list.data());
    glDisableClientState(GL_VERTEX_ARRAY);
}

void cubeShadowMap::drawReceivers() {
    // The base pass's objects in its order, so the depth EQUAL finds its depth: the floor as the base
    // pass draws it (a clipped triangle can cover a pixel differently from an array draw, which is
    // why casterArrays leaves the floor immediate too), the casters from arrays of their world
    // positions, the same values per corner.
    floorPlane.drawAmbient();
    for (const objFile* mesh :
         {static_cast<const objFile*>(&cube1), static_cast<const objFile*>(&cube2),
          static_cast<const objFile*>(&pyramid1), static_cast<const objFile*>(&pyramid2)})
        drawArrays(*mesh);
}

bool cubeShadowMap::comparesOnScreen() const {
    if (redrawReceivers_) return false;
    // The rectangle turns depths back through a perspective projection onto the whole depth range;
    // any other frame draws its receivers again.
    GLdouble projection[16], range[2];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_DEPTH_RANGE, range);
    return projection[11] == -1.0 && projection[15] == 0.0 && projection[14] != 0.0 && range[0] == 0.0 &&
           range[1] == 1.0;
}

void cubeShadowMap::compareEveryPixel(unsigned program, bool onScreen) {
    if (!onScreen) {
        drawReceivers();
        return;
    }
    // The frame's depth into a texture of the viewport's size, and the inverse of what took a world
    // position to its window position and depth: one rectangle then finds every visible pixel's
    // position, however many vertices the receivers have.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0) return;
    // A perspective projection takes eye distance e (along -z) to window depth c + p14 / (2 e), c
    // the depth at infinity, and (x, y) to (p0 x + p8 z, p5 y + p9 z) / e: turned back from the
    // depth's difference from c, where a matrix inverse would lose the depth's low bits.
    GLdouble projection[16], view[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, view);
    double eyeToWorld[16];
    if (!invert4(view, eyeToWorld)) return;
    const double farDepth = (1.0 - projection[10]) / 2.0;
    const float farHigh = static_cast<float>(farDepth);
    GLfloat toWorld[16];
    for (int i = 0; i < 16; ++i) toWorld[i] = static_cast<GLfloat>(eyeToWorld[i]);
    glActiveTexture(GL_TEXTURE1);
    if (depthTexture_ == 0) glGenTextures(1, &depthTexture_);
    glBindTexture(GL_TEXTURE_2D, depthTexture_);
    if (depthWidth_ != viewport[2] || depthHeight_ != viewport[3]) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, viewport[2], viewport[3], 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        depthWidth_ = viewport[2], depthHeight_ = viewport[3];
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, viewport[0], viewport[1], viewport[2], viewport[3]);
    glUniform1i(glGetUniformLocation(program, "frameDepth"), 1);
    glUniformMatrix4fv(glGetUniformLocation(program, "eyeToWorld"), 1, GL_FALSE, toWorld);
    glUniform2f(glGetUniformLocation(program, "farDepth"), farHigh, static_cast<float>(farDepth - farHigh));
    glUniform3f(glGetUniformLocation(program, "lens"), static_cast<float>(projection[14] / 2.0),
                static_cast<float>(projection[0]), static_cast<float>(projection[5]));
    glUniform2f(glGetUniformLocation(program, "offset"), static_cast<float>(projection[8]),
                static_cast<float>(projection[9]));
    glUniform4f(glGetUniformLocation(program, "viewportRect"), static_cast<float>(viewport[0]),
                static_cast<float>(viewport[1]), static_cast<float>(viewport[2]),
                static_cast<float>(viewport[3]));
    // The rectangle needs no depth test: the texture holds the depth, and the stencil's pass
    // operation marks what the program does not discard.
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glPopAttrib();
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

void cubeShadowMap::markShadows(const cVector3f& lightPos, const shadowMapSettings& settings) {
    const shadowMapSettings s = clampedSettings(settings);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_EQUAL);
    glDepthMask(GL_FALSE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 255);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture_);
    const bool onScreen = comparesOnScreen();
    const GLuint program = onScreen ? screenCompareProgram_ : compareProgram_;
    glUseProgram(program);
    setCommonUniforms(program, lightPos, s, size_ > 0 ? size_ : s.size);
    glUniform1i(glGetUniformLocation(program, "kernel"), s.pcfKernel);
    glUniform1i(glGetUniformLocation(program, "toStencil"), 1);
    compareEveryPixel(program, onScreen);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glDepthFunc(GL_LESS);
}

void cubeShadowMap::drawSoftFraction(const cVector3f& lightPos, const shadowMapSettings& settings,
                                     float lightSide, bool toStencil) {
    const shadowMapSettings s = clampedSettings(settings);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_EQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 255);
    glStencilOp(GL_KEEP, GL_KEEP, toStencil ? GL_REPLACE : GL_KEEP);
    glColorMask(!toStencil, !toStencil, !toStencil, !toStencil);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture_);
    const bool onScreen = comparesOnScreen();
    const GLuint program = onScreen ? screenSoftProgram_ : softProgram_;
    glUseProgram(program);
    setCommonUniforms(program, lightPos, s, size_ > 0 ? size_ : s.size);
    glUniform1f(glGetUniformLocation(program, "lightSide"), lightSide);
    glUniform1i(glGetUniformLocation(program, "toStencil"), toStencil ? 1 : 0);
    compareEveryPixel(program, onScreen);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthFunc(GL_LESS);
}
