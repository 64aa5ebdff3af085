// The panel's warning on the light's place: a light lower than a caster's top, or under the floor,
// gets its line; above every caster and over the floor it gets none.

#include <gtest/gtest.h>

#include <string>

#include "lab/panelLight.h"
#include "tests/support/meshFixture.h"

TEST(PanelLight, ALightBelowACastersTopOrUnderTheFloorIsWarnedOf) {
    // A caster from height 7 to 9, and the shipped floor's plane: y = -10, facing up.
    meshfixture::BorrowedMesh<objFile> cube({{-1, 7, -1}, {1, 9, 1}, {1, 7, -1}}, {{0, 1, 2}});
    const namedCaster casters[] = {{"cube 1", &cube.mesh}};
    const plane4f floor{0.0f, 1.0f, 0.0f, 10.0f};
    struct LightCase {
        const char* name;
        cVector3f light;
        plane4f floor;
        const char* warning;
    };
    const LightCase cases[] = {
        {"the shipped light, high above", {0, 25, 0}, floor, ""},
        {"just above the top", {0, 9.5f, 0}, floor, ""},
        {"level with the top",
         {0, 9, 0},
         floor,
         "the light is below the top of cube 1 (height 9.0): part of its shadow falls up"},
        {"between the casters and the floor",
         {4, 5, 0},
         floor,
         "the light is below the top of cube 1 (height 9.0): part of its shadow falls up"},
        {"under the floor",
         {0, -12, 0},
         floor,
         "the light is under the floor: it lights the floor from behind"},
        {"under a floor that did not load",
         {0, -12, 0},
         plane4f{},
         "the light is below the top of cube 1 (height 9.0): part of its shadow falls up"},
    };
    for (const LightCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lightPlacementWarning(c.light, casters, 1, c.floor), c.warning);
    }
}
