// check of the floor: read as the program reads it; its first triangle, whose plane every shadow
// ends on, facing up below the casters' whole orbits and the light.

#include <algorithm>
#include <cmath>

#include "math/plane4f.h"
#include "shadow/sceneLayout.h"
#include "tools/assetCheck.h"
#include "tools/checkCommon.h"

// Judges a floor's text by the plane of its first triangle and adds what it finds, good or bad, to
// the caller's list. Text that cannot be read, a first triangle without area or one not facing up
// ends the check at once, since the rest measures against that plane. The light and both orbits
// are then held against it, and last the triangles, for flatness and facing. A light or caster too
// low is an error but does not stop those later tests.
void checkFloorText(const std::string& file, const char* text, std::size_t size, casterReach cube,
                    casterReach pyramid, std::vector<finding>& findings) {
    reporter report(file, findings);
    objFile mesh;
    std::vector<std::uint32_t> lines;
    // The code below indexes faces[0] and lines[0] with no test of its own, so a true return here
    // has to mean at least one triangle.
    if (!readLikeTheProgram(text, size, mesh, report, lines, true)) return;

    // The program takes the floor's plane from its first triangle, and every shadow ends there.
    const cVector3f* v0 = &mesh.vertices[mesh.faces[0].vertexIndex[0]].modelPos;
    const plane4f plane = planeFromPoints(*v0, mesh.vertices[mesh.faces[0].vertexIndex[1]].modelPos,
                                          mesh.vertices[mesh.faces[0].vertexIndex[2]].modelPos);
    const cVector3f normal{plane.a, plane.b, plane.c};
    const std::uint32_t firstLine = lines[0];
    // Comes before the facing test: a zero normal has plane.b at 0 too and would be reported as
    // facing sideways.
    if (normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f) {
        report.add(findingLevel::error, firstLine,
                   "the first triangle has no area, so the floor has no plane for the shadows to end on",
                   "convert --floor");
        return;
    }
    if (!(plane.b > 0.0f)) {
        report.add(findingLevel::error, firstLine,
                   "the first triangle faces " + std::string(plane.b < 0.0f ? "down" : "sideways") +
                       " (normal " + formatPoint(normal) +
                       "): it must run counter-clockwise seen from above, or no shadow falls on the floor",
                   floorMendedBy(mesh));
        return;
    }
    report.add(findingLevel::ok, firstLine,
               "the first triangle faces up (normal " + formatPoint(normal) + ")");

    // Lowest point of an orbit over the plane: the centre circle tilted against the plane's slope,
    // at the bottom of the bob, less the caster's reach.
    const float slope = std::sqrt(plane.a * plane.a + plane.c * plane.c);
    // Round a circle of radius R about the y axis, a*x + c*z falls as low as -R * slope. With a =
    // 0.6, b = 0.8, c = d = 0, height 3, bob 0.5, radius 2 and reach 1 this gives 0.8 * 2.5 - 1.2
    // - 1 = -0.2, below the plane. A negative reach counts as 0.
    auto lowestAbovePlane = [&](const casterOrbit& o, casterReach r) {
        return plane.b * (o.height - kCasterBob) - o.radius * slope + plane.d - std::max(r.radius, 0.0f);
    };
    // There is no x or z term: the light is taken to stand on the y axis.
    const float lightAbove = plane.b * kLightHeight + plane.d;
    bool placed = true;
    if (!(lightAbove > 0.0f)) {
        report.add(findingLevel::error, 0,
                   "the light (height " + formatNumber(kLightHeight) + ") is not above the floor's plane",
                   "convert --floor");
        placed = false;
    }
    const struct {
        const char* name;
        casterOrbit o;
        casterReach r;
    } casters[] = {{"cubes", kCubeOrbit, cube}, {"pyramids", kPyramidOrbit, pyramid}};
    for (const auto& c : casters) {
        const float clearance = lowestAbovePlane(c.o, c.r);
        if (!(clearance > 0.0f)) {
            report.add(findingLevel::error, 0,
                       std::string("the ") + c.name + " come down to " + formatNumber(-clearance) +
                           " below the floor's plane on their orbit (heights " +
                           formatNumber(c.o.height - kCasterBob) + " to " +
                           formatNumber(c.o.height + kCasterBob) + ", radius " + formatNumber(c.o.radius) +
                           "): move the floor down",
                       "convert --floor");
            placed = false;
        }
    }
    if (placed)
        report.add(findingLevel::ok, 0,
                   "the plane lies below the orbits (heights " +
                       formatNumber(kCubeOrbit.height - kCasterBob) + " to " +
                       formatNumber(kPyramidOrbit.height + kCasterBob) + ") and the light (" +
                       formatNumber(kLightHeight) + ")");

    // Shadows end on that plane: a floor that leaves it, or faces that turn away, look wrong.
    float size1 = 1.0f;
    // Starting from 1 keeps the tolerance below from shrinking under 1e-4 on a small floor; one
    // reaching 50 from its first corner is allowed 0.005.
    for (std::uint32_t i = 0; i < mesh.vertexCount; ++i)
        size1 = std::max(size1, length(mesh.vertices[i].modelPos - *v0));
    std::uint32_t offPlane = 0, facingDown = 0, firstOff = 0, firstDown = 0;
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        const objFace& face = mesh.faces[f];
        for (int k = 0; k < 3; ++k) {
            const float distance = signedDistance(plane, mesh.vertices[face.vertexIndex[k]].modelPos);
            if (std::fabs(distance) > 1e-4f * size1) {
                // The break counts a triangle once however many corners are off, and leaves only
                // the corner loop, so its facing is still tested.
                if (offPlane++ == 0) firstOff = f;
                break;
            }
        }
        const cVector3f& p0 = mesh.vertices[face.vertexIndex[0]].modelPos;
        const cVector3f n = cross(mesh.vertices[face.vertexIndex[1]].modelPos - p0,
                                  mesh.vertices[face.vertexIndex[2]].modelPos - p0);
        // Only the sign matters, so n needs no unit length. A triangle without area gives 0 and is
        // not counted.
        if (dot(n, normal) < 0.0f && facingDown++ == 0) firstDown = f;
    }
    if (offPlane > 0)
        report.addShadowWarning(
            lines[firstOff],
            countOf(offPlane, "triangle leaves", "triangles leave") +
                " the plane of the first one (first: " + triangleName(firstOff) +
                "): shadows end on that plane and look wrong where the floor is not on it; a floor "
                "should be flat");
    if (facingDown > 0)
        report.addShadowWarning(lines[firstDown],
                                countOf(facingDown, "triangle faces", "triangles face") +
                                    " away from the first one (first: " + triangleName(firstDown) +
                                    "): no shadow falls on them",
                                "convert --floor");
}
