#pragma once
// A caster's shadow on a horizontal floor worked out without the code under test: a ray from each
// visible floor point to the light, against the caster's world-space triangles, in double
// precision. Also the read-back of a shadowed frame and the pixel-by-pixel judgement of its stencil
// against that ray cast. Window pixels are counted from the bottom row, as glReadPixels gives them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "light/cLight.h"
#include "mesh/objFile.h"

struct Vec3d {
    double x, y, z;
};
inline Vec3d operator-(Vec3d a, Vec3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3d operator+(Vec3d a, Vec3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3d operator*(Vec3d a, double s) { return {a.x * s, a.y * s, a.z * s}; }

// Whether the segment origin + t * dir, 0 < t < 1, meets the triangle (Moeller-Trumbore).
bool segmentHits(Vec3d origin, Vec3d dir, const std::array<Vec3d, 3>& triangle);

// The caster's triangles, binned by where they fall on the floor seen from the light: a ray from a
// floor point to the light can only meet the triangles whose shadow's bounding box holds the point.
// Every corner must lie below the light.
class FloorRayCaster {
public:
    FloorRayCaster(const objFile& mesh, Vec3d light, double floorY);
    bool shadowed(Vec3d floorPoint) const;

private:
    static constexpr int kCells = 256;
    std::array<double, 2> onFloor(Vec3d p) const;  // x, z
    int cell(double v, int axis) const;

    Vec3d light_;
    double floorY_;
    std::vector<std::array<Vec3d, 3>> triangles_;
    double lo_[2] = {1e300, 1e300}, hi_[2] = {-1e300, -1e300};
    std::vector<std::vector<std::uint32_t>> cells_;
};

// Ready for a base pass over the floor and casters: texture, lighting, blending, culling and the
// stencil test off, colour cleared blue, stencil to `clearStencil`, depth test LESS with colour and
// depth writes on.
void startShadowFrame(unsigned char clearStencil);

// The window's stencil and colour, one byte and three bytes per pixel.
struct StencilFrame {
    std::vector<unsigned char> stencil, rgb;
};
StencilFrame readStencilFrame();

// Grey is floor; the caster is drawn red and the background cleared blue.
bool isFloorPixel(const StencilFrame& frame, std::size_t i);

struct ShadowAgreement {
    std::size_t judged = 0, agreeing = 0, shadowed = 0;
    std::size_t falselyShadowed = 0;  // marked by the stencil, lit by the ray cast
    double fraction() const { return judged == 0 ? 0.0 : double(agreeing) / double(judged); }
};

// Judged: every visible floor pixel whose centre and four neighbours the ray cast puts on the same
// side of the shadow's edge. It must be marked (stencil not `clearStencil`) exactly when the ray
// cast shadows it. Pixels go back to the floor y = floorY through the matrices and viewport GL
// holds now: set the view the frame was drawn with first.
ShadowAgreement judgeAgainstRayCast(const StencilFrame& frame, const objFile& mesh, const cLight& light,
                                    double floorY, unsigned char clearStencil);

// The mesh's triangles at their world positions, in the current colour, between glBegin/glEnd.
void drawWorldTriangles(const objFile& mesh);
