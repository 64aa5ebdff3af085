// The light family against hand-worked values: attenuation, the unclamped ambient, the clamped
// point and directional colours, the Phong highlight, and the degenerate inputs that must carry on
// without a NaN reaching a colour.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "light/cLight.h"

namespace {

constexpr float kTolerance = 1e-6f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The statics rely on this: a light can be built at compile time, before any other static object.
[[maybe_unused]] constexpr cPointLight kConstantInitialised;

void setRgb(float* rgb, float r, float g, float b) { rgb[0] = r, rgb[1] = g, rgb[2] = b; }

cPointLight sceneValues() {
    cPointLight light;
    light.x = 0.0f, light.y = 25.0f, light.z = 0.0f;
    setRgb(light.ambientColor, 0.3f, 0.3f, 0.3f);
    setRgb(light.diffuseColor, 1.0f, 1.0f, 1.0f);
    light.linearAttenuation = 0.05f;
    light.quadraticAttenuation = 0.002f;
    return light;
}

// Restores the camera position the highlight reads, whatever a test leaves in it.
struct EyeAt {
    cVector3f saved = eyePosition;
    explicit EyeAt(const cVector3f& eye) { eyePosition = eye; }
    ~EyeAt() { eyePosition = saved; }
};

bool finite(const cVector3f& c) { return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z); }

}  // namespace

TEST(Light, DefaultsOfTheWholeChain) {
    const cPointLight light;
    EXPECT_EQ(light.x, 0.0f);
    EXPECT_EQ(light.y, 0.0f);
    EXPECT_EQ(light.z, 0.0f);
    EXPECT_EQ(light.w, 1.0f);
    EXPECT_EQ(light.constantAttenuation, 1.0f);
    EXPECT_EQ(light.linearAttenuation, 0.0f);
    EXPECT_EQ(light.quadraticAttenuation, 0.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(light.ambientColor[i], 0.0f);
        EXPECT_EQ(light.diffuseColor[i], 0.6f);
        EXPECT_EQ(light.specularColor[i], 1.0f);
    }
    EXPECT_EQ(light.direction.x, 0.0f);
    EXPECT_EQ(light.direction.y, 0.0f);
    EXPECT_EQ(light.direction.z, 0.0f);
}

TEST(Light, PlainLightWritesNothingAndReturnsZero) {
    const cLight light;
    cVector3f color{0.25f, 0.5f, 0.75f, 9.0f};
    EXPECT_EQ(light.illuminate({3, 4, 5}, {0, 1, 0}, color), 0.0f);
    EXPECT_EQ(color.x, 0.25f);
    EXPECT_EQ(color.y, 0.5f);
    EXPECT_EQ(color.z, 0.75f);
    EXPECT_EQ(color.w, 9.0f);
}

// The ambient light shows the attenuation factor directly: ambient 1 gives the factor as colour.
TEST(Light, AttenuationFactorAtDistance) {
    struct Case {
        const char* name;
        float constant, linear, quadratic, distance, factor;
    };
    // clang-format off
    const Case kCases[] = {
        {"default terms, at the light",      1, 0,    0,     0,    1},
        {"default terms, far away",          1, 0,    0,     1000, 1},
        {"scene terms, at the light",        1, 0.05f, 0.002f, 0,  1},
        {"scene terms, at 10",               1, 0.05f, 0.002f, 10, 1 / 1.7f},
        {"scene terms, at 25",               1, 0.05f, 0.002f, 25, 1 / 3.5f},
        {"all terms zero",                   0, 0,    0,     10,   0.0001f},
        {"all terms zero, at the light",     0, 0,    0,     0,    0.0001f},
    };
    // clang-format on
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        cAmbientLight light;
        light.x = 1.0f, light.y = 2.0f, light.z = 3.0f;
        light.constantAttenuation = c.constant;
        light.linearAttenuation = c.linear;
        light.quadraticAttenuation = c.quadratic;
        setRgb(light.ambientColor, 1.0f, 1.0f, 1.0f);
        cVector3f color;
        const float d = light.illuminate({1.0f, 2.0f + c.distance, 3.0f}, {0, 1, 0}, color);
        EXPECT_FLOAT_EQ(d, c.distance);
        EXPECT_NEAR(color.x, c.factor, kTolerance);
        EXPECT_NEAR(color.y, c.factor, kTolerance);
        EXPECT_NEAR(color.z, c.factor, kTolerance);
    }
}

TEST(Light, AmbientIsNotClampedAndIgnoresTheNormal) {
    struct Case {
        const char* name;
        float ambient;
        cVector3f normal;
    };
    const Case kCases[] = {
        {"0.3 with an up normal", 0.3f, {0, 1, 0}},
        {"0.3 with a zero normal", 0.3f, {0, 0, 0}},
        {"2 stays 2", 2.0f, {1, 0, 0}},
        {"negative stays negative", -0.5f, {0, 0, -4}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        cAmbientLight light;
        setRgb(light.ambientColor, c.ambient, c.ambient, c.ambient);
        cVector3f color;
        light.illuminate({7, -2, 5}, c.normal, color);
        EXPECT_EQ(color.x, c.ambient);
        EXPECT_EQ(color.y, c.ambient);
        EXPECT_EQ(color.z, c.ambient);
    }
}

// Light at (0, 10, 0) over the origin; the normal (sqrt(1 − k²), k, 0) makes dot(n, l) = k.
TEST(Light, PointLightClampsAmbientPlusDiffuseTimesK) {
    struct Case {
        const char* name;
        float k, expected;
    };
    // clang-format off
    const Case kCases[] = {
        {"facing the light: 1.3 clamps to 1",  1.0f,  1.0f},
        {"edge-on: ambient alone",             0.0f,  0.3f},
        {"slightly away: 0.3 - 0.2",          -0.2f,  0.1f},
        {"facing away: clamps to 0",          -1.0f,  0.0f},
    };
    // clang-format on
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        cPointLight light;
        light.y = 10.0f;
        setRgb(light.ambientColor, 0.3f, 0.3f, 0.3f);
        setRgb(light.diffuseColor, 1.0f, 1.0f, 1.0f);
        cVector3f color;
        const cVector3f normal{std::sqrt(1.0f - c.k * c.k), c.k, 0.0f};
        EXPECT_EQ(light.illuminate({0, 0, 0}, normal, color), 10.0f);
        EXPECT_NEAR(color.x, c.expected, kTolerance);
        EXPECT_NEAR(color.y, c.expected, kTolerance);
        EXPECT_NEAR(color.z, c.expected, kTolerance);
    }
}

TEST(Light, PointLightAttenuatesAmbientTogetherWithDiffusePerChannel) {
    cPointLight light = sceneValues();
    setRgb(light.ambientColor, 0.1f, 0.2f, 0.3f);
    setRgb(light.diffuseColor, 0.5f, 0.25f, 1.0f);
    cVector3f color;
    // Distance 10 (factor 1/1.7); a normal of length 3 turned 60 degrees away from the light, k = 0.5.
    const cVector3f normal{3.0f * std::sqrt(0.75f), 1.5f, 0.0f};
    light.illuminate({0, 15, 0}, normal, color);
    EXPECT_NEAR(color.x, (0.1f + 0.5f * 0.5f) / 1.7f, kTolerance);
    EXPECT_NEAR(color.y, (0.2f + 0.25f * 0.5f) / 1.7f, kTolerance);
    EXPECT_NEAR(color.z, (0.3f + 1.0f * 0.5f) / 1.7f, kTolerance);
    // Facing away (k = −0.5), what the ambient keeps is attenuated too; blue's diffuse outweighs it.
    setRgb(light.ambientColor, 0.6f, 0.6f, 0.4f);
    light.illuminate({0, 15, 0}, {-normal.x, -normal.y, 0.0f}, color);
    EXPECT_NEAR(color.x, (0.6f - 0.5f * 0.5f) / 1.7f, kTolerance);
    EXPECT_NEAR(color.y, (0.6f - 0.25f * 0.5f) / 1.7f, kTolerance);
    EXPECT_EQ(color.z, 0.0f);
}

TEST(Light, DirectionalColourDependsOnlyOnTheNormal) {
    cDirectionalLight light;
    setRgb(light.ambientColor, 0.2f, 0.1f, 0.0f);
    setRgb(light.diffuseColor, 0.5f, 0.5f, 2.0f);
    light.direction = {0.0f, 4.0f, 0.0f};      // any length
    const cVector3f normal{0.0f, 1.0f, 1.0f};  // k = cos 45°
    const float k = std::sqrt(0.5f);
    struct Case {
        cVector3f lightPos, position;
    };
    const Case kCases[] = {{{0, 0, 0}, {0, 0, 0}},
                           {{0, 25, 0}, {3, 4, 0}},
                           {{-100, 5, 7}, {0, -50, 12}},
                           {{1, 1, 1}, {1, 1, 1}}};
    for (const Case& c : kCases) {
        light.x = c.lightPos.x, light.y = c.lightPos.y, light.z = c.lightPos.z;
        cVector3f color;
        EXPECT_EQ(light.illuminate(c.position, normal, color), length(c.position));
        EXPECT_NEAR(color.x, 0.2f + 0.5f * k, kTolerance);
        EXPECT_NEAR(color.y, 0.1f + 0.5f * k, kTolerance);
        EXPECT_EQ(color.z, 1.0f);  // 2·k clamps
    }
}

TEST(Light, NoEvaluationWritesTheWOfItsOutput) {
    const cPointLight point = sceneValues();
    cDirectionalLight directional;
    directional.direction = {0, 1, 0};
    const cAmbientLight ambient;
    const cLight* lights[] = {&point, &directional, &ambient};
    for (const cLight* light : lights) {
        cVector3f color{0, 0, 0, -3.5f};
        light->illuminate({1, 2, 3}, {0, 1, 0}, color);
        EXPECT_EQ(color.w, -3.5f);
    }
}

TEST(Light, SpecularMirrorDirectionGivesFullIntensityWithTheSpecularColour) {
    const EyeAt eye({10, 10, 0});
    for (float scale : {1.0f, 7.5f}) {  // the highlight has no distance attenuation
        cPointLight light = sceneValues();
        light.x = -10.0f * scale, light.y = 10.0f * scale, light.z = 0.0f;
        setRgb(light.specularColor, 0.2f, 0.4f, 0.8f);
        for (float shininess : {1.0f, 15.0f, 17.0f, 2.5f}) {
            SCOPED_TRACE(shininess);
            float color[4] = {-1, -1, -1, -1};
            EXPECT_EQ(light.specular({0, 0, 0}, {0, 1, 0}, color, shininess), 0.0f);
            EXPECT_EQ(color[0], 0.2f);
            EXPECT_EQ(color[1], 0.4f);
            EXPECT_EQ(color[2], 0.8f);
            EXPECT_NEAR(color[3], 1.0f, 1e-5f);
        }
    }
}

TEST(Light, SpecularFarFromTheMirrorDirectionIsPracticallyZero) {
    const EyeAt eye({0, 1, 50});
    const cPointLight light = sceneValues();
    float color[4];
    light.specular({0, 0, 0}, {0, 1, 0}, color, 17.0f);
    // s = cos of the angle between straight up and the eye direction: 1/sqrt(2501), about 0.02.
    EXPECT_NEAR(color[3], std::pow(1.0 / std::sqrt(2501.0), 17.0), 1e-30);
    EXPECT_LT(color[3], 1e-28f);
    EXPECT_GE(color[3], 0.0f);
    float linear[4];
    light.specular({0, 0, 0}, {0, 1, 0}, linear, 1.0f);
    EXPECT_NEAR(linear[3], 0.02f, 0.0005f);
}

// The highlight is not clamped: a whole odd exponent keeps a negative intensity (the pipeline clamps
// it), and nothing the light returns is NaN.
TEST(Light, SpecularSignAndDegenerateCases) {
    struct Case {
        const char* name;
        cVector3f position, normal, eye;
        float shininess;
        float intensity;  // expected, within 1e-5
    };
    // Light at (0, 25, 0) over a point at the origin facing up: an eye straight above sees the mirror
    // image (s = 1), an eye straight below sees s = −1.
    // clang-format off
    const Case kCases[] = {
        {"eye below the surface, odd exponent",        {0, 0, 0},  {0, 1, 0}, {0, -50, 0}, 17.0f, -1.0f},
        {"eye below the surface, even exponent",       {0, 0, 0},  {0, 1, 0}, {0, -50, 0}, 16.0f,  1.0f},
        {"negative s, fractional exponent: none",      {0, 0, 0},  {0, 1, 0}, {0, -50, 0}, 2.5f,   0.0f},
        {"eye in the mirror direction",                {0, 0, 0},  {0, 1, 0}, {0, 50, 0},  17.0f,  1.0f},
        {"zero normal: none",                          {0, 0, 0},  {0, 0, 0}, {10, 10, 0}, 17.0f,  0.0f},
        {"NaN normal: none",                           {0, 0, 0},  {kNaN, 0, 0}, {10, 10, 0}, 17.0f, 0.0f},
        {"point at the eye: none",                     {3, 1, 2},  {0, 1, 0}, {3, 1, 2},   17.0f,  0.0f},
        {"point at the light: none",                   {0, 25, 0}, {0, 1, 0}, {10, 10, 0}, 17.0f,  0.0f},
    };
    // clang-format on
    const cPointLight light = sceneValues();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const EyeAt eye(c.eye);
        float color[4];
        light.specular(c.position, c.normal, color, c.shininess);
        ASSERT_FALSE(std::isnan(color[3]));
        EXPECT_NEAR(color[3], c.intensity, 1e-5f);
    }
}

// Zero-length vectors normalise to zero: the colour carries on as if k were 0.
TEST(Light, DegenerateVectorsGiveTheAmbientPartAndNeverNaN) {
    struct Case {
        const char* name;
        cVector3f position, normal;
        float expected;  // every channel
    };
    // Scene light at (0, 25, 0): a = 1 at the light, 1/3.5 at the origin.
    // clang-format off
    const Case kCases[] = {
        {"zero normal",               {0, 0, 0},    {0, 0, 0},    0.3f / 3.5f},
        {"point at the light",        {0, 25, 0},   {0, 1, 0},    0.3f},
        {"NaN normal",                {0, 0, 0},    {kNaN, 1, 0}, 0.3f / 3.5f},
        {"NaN position: factor 0.0001", {kNaN, 0, 0}, {0, 1, 0},  0.3f * 0.0001f},
        {"infinite normal: NaN k, clamped to 0", {0, 0, 0}, {INFINITY, 0, 0}, 0.0f},
    };
    // clang-format on
    const cPointLight light = sceneValues();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        cVector3f color;
        light.illuminate(c.position, c.normal, color);
        ASSERT_TRUE(finite(color));
        EXPECT_NEAR(color.x, c.expected, kTolerance);
        EXPECT_NEAR(color.y, c.expected, kTolerance);
        EXPECT_NEAR(color.z, c.expected, kTolerance);
    }
    const cDirectionalLight noDirection;  // the default direction is the zero vector
    cVector3f color;
    noDirection.illuminate({1, 2, 3}, {0, 1, 0}, color);
    EXPECT_EQ(color.x, 0.0f);
    EXPECT_TRUE(finite(color));
}
