// The shadow families beside the volumes, on real GL, judged by the ray-cast truth: ray-traced hard
// shadows, the cube shadow map (with its acne at no bias), and the soft methods against the soft
// truth of a square light, on the shipped scene and on two 65 000-triangle spheres.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/frame.h"
#include "app/scene.h"
#include "lab/core/labScene.h"
#include "lab/core/rayShadow.h"
#include "lab/core/shadowMethods.h"
#include "lab/core/truthCheck.h"
#include "light/cLight.h"
#include "tests/support/demoScene.h"
#include "tests/support/glWindow.h"
#include "tests/support/meshFixture.h"
#include "view/cViewControl.h"

namespace {

constexpr double kRayTracedAgreement = 0.9999;  // the truth's own question, on the GL's depth
constexpr double kShadowMapAgreement = 0.995;   // 2048 texels a face, the default bias
// The soft methods' stated mean error of the lit fraction against the truth at a light side of 2,
// over every visible pixel (most of them fully lit, where every method is exact).
constexpr double kSoftMeanError = 0.01;
constexpr int kTruthSamplesPerSide = 16;

void sceneOnce() {
    demoSceneOnce();
    static bool done = false;
    if (done) return;
    reshapeCallback(kGlWindowWidth, kGlWindowHeight);
    displayCallback();  // every frame judged is a later one, from the state a frame leaves
    done = true;
}

void poseCasters(float orbitDeg) {
    for (cDynamicObject* c : {&cube1, &cube2, &pyramid1, &pyramid2}) {
        c->clock = 0.0f;
        c->spin = {20.0f, 35.0f, 10.0f};
    }
    cube1.orbitAngle = orbitDeg;
    cube2.orbitAngle = orbitDeg + 180.0f;
    pyramid1.orbitAngle = -orbitDeg;
    pyramid2.orbitAngle = 180.0f - orbitDeg;
    moveCasters(0.0f);
}

std::vector<const objFile*> sceneCasters() { return {&pyramid1, &pyramid2, &cube1, &cube2}; }

struct Shot {
    frameBuffers frame;  // depth, stencil and matrices as the method left them for the lit pass
    truthResult truth;
};

Shot shoot(shadowLab& lab, shadowMethod method, truthCheck& check) {
    Shot shot;
    const labFrameChoice choice{method, stencilArithmetic::wrapping, drawPath::immediate};
    drawLabScene(lab.frameMethod(choice), [&](labPass pass, bool starting) {
        if (pass != kPassStencil || starting) return;
        shot.frame = readFrameBuffers();
        shot.truth = check.judge(shot.frame, sceneCasters(), sceneLight);
    });
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return shot;
}

// Pixels lit in one frame and shadowed in the other with no change of lit within two pixels of
// them in `a`: a shadow's outline moved by more than a pixel or two, or a shadow come or gone.
std::size_t litDifferencesAwayFromOutlines(const frameBuffers& a, const frameBuffers& b) {
    const auto lit = [](const frameBuffers& f, int x, int y) {
        return f.stencil[std::size_t(y) * f.width + x] == 128;
    };
    std::size_t count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (lit(a, x, y) == lit(b, x, y)) continue;
            bool outline = false;
            for (int dy = -2; dy <= 2 && !outline; ++dy)
                for (int dx = -2; dx <= 2 && !outline; ++dx) {
                    const int u = x + dx, v = y + dy;
                    outline = u >= 0 && v >= 0 && u < a.width && v < a.height && lit(a, u, v) != lit(a, x, y);
                }
            count += !outline;
        }
    return count;
}

std::size_t litDifferences(const frameBuffers& a, const frameBuffers& b) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.stencil.size() && i < b.stencil.size(); ++i)
        count += (a.stencil[i] == 128) != (b.stencil[i] == 128);
    return count;
}

class BigSpheres {
public:
    BigSpheres() {
        for (auto* s : {&first_, &second_}) meshfixture::buildSphere(s->mesh, 250, 131, 2.6f);
        swapRecords(cube1, first_.mesh);
        swapRecords(cube2, second_.mesh);
    }
    ~BigSpheres() {
        swapRecords(cube1, first_.mesh);
        swapRecords(cube2, second_.mesh);
    }

private:
    meshfixture::OwnedMesh<objFile> first_, second_;
};

class LabFamilies : public testing::Test {
protected:
    void SetUp() override {
        sceneOnce();
        savedView_ = viewControl;
        lab_.setCasters(sceneCastersInStencilOrder());
    }
    void TearDown() override { viewControl = savedView_; }

    shadowLab lab_;
    truthCheck check_;
    cViewControl savedView_;
};

}  // namespace

TEST_F(LabFamilies, RayTracedShadowsAndTheShadowMapAgreeWithTheTruthAndTheRaysBuildEachMeshOnce) {
    for (bool big : {false, true}) {
        std::unique_ptr<BigSpheres> spheres;
        if (big) spheres = std::make_unique<BigSpheres>();
        lab_.setCasters(sceneCastersInStencilOrder());
        const std::size_t buildsBefore = lab_.rays().meshBuilds();
        for (float orbit : {15.0f, 110.0f, 200.0f}) {
            SCOPED_TRACE(testing::Message() << "orbit " << orbit << (big ? ", big spheres" : ""));
            poseCasters(orbit);
            const Shot shot = shoot(lab_, shadowMethod::rayTraced, check_);
            std::printf("[ figures  ] %s, orbit %.0f, ray traced: %.5f of %zu judged pixels agree\n",
                        big ? "two 65k spheres" : "shipped scene", orbit, shot.truth.agreement(),
                        shot.truth.judged);
            EXPECT_GE(shot.truth.agreement(), kRayTracedAgreement) << shot.truth.disagreeing() << " disagree";
            EXPECT_GT(shot.truth.rayShadowed, 3000u) << "the casters' shadows should be on the screen";
            // The shadow map on the same frame, at its defaults.
            lab_.settings.map = shadowMapSettings{};
            const Shot mapped = shoot(lab_, shadowMethod::shadowMap, check_);
            std::printf("[ figures  ] %s, orbit %.0f, shadow map 2048: %.5f agree, %zu judged\n",
                        big ? "two 65k spheres" : "shipped scene", orbit, mapped.truth.agreement(),
                        mapped.truth.judged);
            EXPECT_GE(mapped.truth.agreement(), kShadowMapAgreement)
                << mapped.truth.disagreeing() << " disagree";
        }
        // Three frames of moving casters: one hierarchy per mesh, made on the first.
        EXPECT_EQ(lab_.rays().meshBuilds() - buildsBefore, 4u);
    }
}

TEST_F(LabFamilies, ShadowMapAgreesAtTheDefaultBiasAndShowsAcneWithoutOne) {
    ASSERT_TRUE(lab_.shadowMaps().available()) << "needs GLSL 1.20, framebuffer objects and float textures";
    for (float orbit : {15.0f, 110.0f}) {
        SCOPED_TRACE(testing::Message() << "orbit " << orbit);
        poseCasters(orbit);
        lab_.settings.map = shadowMapSettings{};
        ASSERT_EQ(lab_.settings.map.size, 2048);
        const Shot biased = shoot(lab_, shadowMethod::shadowMap, check_);
        lab_.settings.map.constantBias = 0.0f;
        lab_.settings.map.slopeBias = 0.0f;
        const Shot unbiased = shoot(lab_, shadowMethod::shadowMap, check_);
        std::size_t acne = 0;  // false shadow on surfaces the truth sees lit
        for (const truthMark m : unbiased.truth.mask) acne += m == truthMark::stencilShadowedRayLit;
        std::printf(
            "[ figures  ] shipped scene, orbit %.0f, shadow map 2048: %.5f agree at the default bias, "
            "%.5f at none (%zu false-shadow pixels)\n",
            orbit, biased.truth.agreement(), unbiased.truth.agreement(), acne);
        EXPECT_GE(biased.truth.agreement(), kShadowMapAgreement) << biased.truth.disagreeing() << " disagree";
        // Every caster is below the light: the face looking up holds none and is not drawn.
        EXPECT_LT(lab_.shadowMaps().facesDrawn(), 6);
        EXPECT_GE(lab_.shadowMaps().facesDrawn(), 1);
        EXPECT_GT(biased.truth.rayShadowed, 3000u);
        EXPECT_GT(acne, 10 * biased.truth.disagreeing() + 100) << "no bias: the casters shadow themselves";
    }
    // A filtered map still agrees: PCF only moves pixels along the outlines, which are not judged.
    poseCasters(60.0f);
    lab_.settings.map = shadowMapSettings{};
    lab_.settings.map.pcfKernel = 5;
    const Shot filtered = shoot(lab_, shadowMethod::shadowMap, check_);
    EXPECT_GE(filtered.truth.agreement(), kShadowMapAgreement) << filtered.truth.disagreeing() << " disagree";
}

// Each face drawn from only the triangles that can reach it, closed casters by their front sides:
// the same map, texel for texel, and the same shadows as every triangle of every caster drawn into
// every face its box reaches; with the light inside a caster's box both sides are drawn.
TEST_F(LabFamilies, ShadowMapFromSortedFrontSidesEqualsTheMapOfWholeCasters) {
    cubeShadowMap& map = lab_.shadowMaps();
    ASSERT_TRUE(map.available()) << "needs GLSL 1.20, framebuffer objects and float textures";
    const auto texels = [&] {
        std::vector<float> all;
        std::vector<float> face(std::size_t(map.size()) * map.size());
        glBindTexture(GL_TEXTURE_CUBE_MAP, map.texture());
        for (int f = 0; f < 6; ++f) {
            glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RED, GL_FLOAT, face.data());
            all.insert(all.end(), face.begin(), face.end());
        }
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        return all;
    };
    // A hundredth of the default constant bias, in the map's units (distance over its far plane's).
    constexpr float kMapRounding = 0.0002f / 200.0f;
    const float savedLight[3] = {sceneLight.x, sceneLight.y, sceneLight.z};
    lab_.settings.map = shadowMapSettings{};
    lab_.settings.map.size = 1024;
    for (bool big : {false, true}) {
        std::unique_ptr<BigSpheres> spheres;
        if (big) spheres = std::make_unique<BigSpheres>();
        lab_.setCasters(sceneCastersInStencilOrder());
        for (float orbit : {15.0f, 110.0f, 200.0f, 290.0f}) {
            // On the spheres once each: the light inside one (both its sides drawn), one opened by
            // leaving out its last faces (both sides: its inside shows through the hole).
            for (const char* twist : {"", "the light inside a sphere", "a sphere opened"}) {
                const bool lightInCaster = twist[0] == 't', opened = twist[0] == 'a';
                if (twist[0] != '\0' && (!big || orbit != 110.0f)) continue;
                SCOPED_TRACE(testing::Message()
                             << "orbit " << orbit << (big ? ", big spheres " : " ") << twist);
                poseCasters(orbit);
                if (lightInCaster) {
                    const cVector3f at =
                        cube1.vertices[0].worldPos * 0.5f + cube1.vertices[1].worldPos * 0.5f;
                    sceneLight.x = at.x, sceneLight.y = at.y, sceneLight.z = at.z;
                }
                const std::uint32_t faces = cube2.faceCount;
                if (opened) cube2.faceCount = faces - faces / 4;
                map.drawWholeCasters(true);
                const Shot whole = shoot(lab_, shadowMethod::shadowMap, check_);
                const std::vector<float> wholeMap = texels();
                map.drawWholeCasters(false);
                const Shot sorted = shoot(lab_, shadowMethod::shadowMap, check_);
                if (big) {
                    EXPECT_EQ(map.frontOnlyCasters(), lightInCaster || opened ? 3 : 4);
                }
                const std::vector<float> sortedMap = texels();
                sceneLight.x = savedLight[0], sceneLight.y = savedLight[1], sceneLight.z = savedLight[2];
                cube2.faceCount = faces;
                ASSERT_EQ(wholeMap.size(), sortedMap.size());
                // Where a front side meets a back side on an edge their distances differ by rounding
                // only: nowhere nearer, nowhere farther by a hundredth of the default bias.
                std::size_t nearer = 0, farther = 0;
                for (std::size_t i = 0; i < wholeMap.size(); ++i) {
                    nearer += sortedMap[i] < wholeMap[i];
                    farther += sortedMap[i] > wholeMap[i] + kMapRounding;
                }
                EXPECT_EQ(nearer, 0u);
                EXPECT_EQ(farther, 0u);
                EXPECT_EQ(litDifferences(whole.frame, sorted.frame), 0u);
                EXPECT_GT(sorted.truth.rayShadowed, 3000u);
            }
        }
    }
}

// The comparison found from the frame's depth under one rectangle marks the shadows the receivers
// drawn again with depth EQUAL mark, but along their outlines (moved by a pixel or two: 24 bits of
// depth place a far surface less exactly than its drawn position) and on a few scattered pixels:
// hard, filtered and soft, on the scene and the spheres.
TEST_F(LabFamilies, ShadowMapFromTheFramesDepthMarksWhatTheReceiversDrawnAgainMark) {
    cubeShadowMap& map = lab_.shadowMaps();
    ASSERT_TRUE(map.available()) << "needs GLSL 1.20, framebuffer objects and float textures";
    lab_.settings.lightSide = 2.0f;
    for (bool big : {false, true}) {
        std::unique_ptr<BigSpheres> spheres;
        if (big) spheres = std::make_unique<BigSpheres>();
        lab_.setCasters(sceneCastersInStencilOrder());
        for (float orbit : {15.0f, 110.0f, 200.0f})
            for (int kernel : {1, 5})
                for (shadowMethod method : {shadowMethod::shadowMap, shadowMethod::softShadowMap}) {
                    if (method == shadowMethod::softShadowMap && kernel != 1) continue;
                    SCOPED_TRACE(testing::Message()
                                 << "orbit " << orbit << (big ? ", big spheres" : "") << ", kernel " << kernel
                                 << ", method " << static_cast<int>(method));
                    poseCasters(orbit);
                    lab_.settings.map = shadowMapSettings{};
                    lab_.settings.map.pcfKernel = kernel;
                    map.redrawReceivers(true);
                    const Shot drawn = shoot(lab_, method, check_);
                    map.redrawReceivers(false);
                    const Shot screen = shoot(lab_, method, check_);
                    const std::size_t differing = litDifferences(drawn.frame, screen.frame),
                                      away = litDifferencesAwayFromOutlines(drawn.frame, screen.frame);
                    std::printf(
                        "[ figures  ] %s, orbit %.0f, %s, kernel %d: %zu pixels differ, %zu away "
                        "from an outline\n",
                        big ? "two 65k spheres" : "shipped scene", orbit,
                        method == shadowMethod::shadowMap ? "shadow map" : "soft shadow map", kernel,
                        differing, away);
                    EXPECT_LT(differing, 1000u);
                    EXPECT_LT(away, 100u);
                    EXPECT_GT(drawn.truth.rayShadowed, 3000u);
                }
    }
}

TEST_F(LabFamilies, SettingsAreBroughtIntoRange) {
    struct Case {
        const char* name;
        shadowMapSettings in;
        int size, kernel;
    };
    const Case cases[] = {
        {"too small a map", {16, 0.1f, 1.0f, 1}, 256, 1},
        {"between powers of two", {1000, 0.1f, 1.0f, 3}, 1024, 3},
        {"too big a map", {100000, 0.1f, 1.0f, 3}, 4096, 3},
        {"even kernel goes up to odd", {2048, 0.1f, 1.0f, 4}, 2048, 5},
        {"kernel past the largest", {2048, 0.1f, 1.0f, 99}, 2048, 7},
        {"no kernel is one sample", {2048, 0.1f, 1.0f, 0}, 2048, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const shadowMapSettings s = clampedSettings(c.in);
        EXPECT_EQ(s.size, c.size);
        EXPECT_EQ(s.pcfKernel, c.kernel);
    }
    const shadowMapSettings negative = clampedSettings({2048, -1.0f, -0.5f, 1});
    EXPECT_EQ(negative.constantBias, 0.0f);
    EXPECT_EQ(negative.slopeBias, 0.0f);
}

TEST_F(LabFamilies, WithAPointLightEverySoftMethodIsItsHardForm) {
    poseCasters(40.0f);
    lab_.settings = familySettings{};
    lab_.settings.lightSide = 0.0f;
    lab_.settings.keepMapFraction = true;
    lab_.settings.map.pcfKernel = 1;
    struct Pair {
        shadowMethod soft, hard;
    };
    for (const Pair p : {Pair{shadowMethod::jitteredVolumes, shadowMethod::depthFail},
                         Pair{shadowMethod::raySoft, shadowMethod::rayTraced},
                         Pair{shadowMethod::softShadowMap, shadowMethod::shadowMap}}) {
        SCOPED_TRACE(methodName(p.soft));
        const Shot soft = shoot(lab_, p.soft, check_);
        const std::vector<float> fraction = lab_.litFraction();
        const Shot hard = shoot(lab_, p.hard, check_);
        EXPECT_EQ(litDifferences(soft.frame, hard.frame), 0u);
        const softError e = compareFractions(fraction, stencilFraction(hard.frame));
        EXPECT_GT(e.pixels, 150000u);
        EXPECT_EQ(e.worst, 0.0);
        EXPECT_GT(soft.truth.rayShadowed, 3000u);
    }
}

TEST_F(LabFamilies, SoftMethodsLieWithinTheirStatedErrorOfTheSoftTruth) {
    poseCasters(40.0f);
    lab_.settings = familySettings{};
    lab_.settings.lightSide = 2.0f;
    lab_.settings.keepMapFraction = true;
    const cVector3f lightPos{sceneLight.x, sceneLight.y, sceneLight.z};
    Shot shot = shoot(lab_, shadowMethod::raySoft, check_);
    const std::vector<float> truth =
        check_.softTruth(shot.frame, sceneCasters(), lightPos, 2.0f, kTruthSamplesPerSide);
    std::vector<std::uint8_t> penumbra(truth.size(), 0);  // pixels the truth finds partly lit
    std::size_t penumbraPixels = 0;
    for (std::size_t i = 0; i < truth.size(); ++i)
        penumbraPixels += penumbra[i] = truth[i] > 0.0f && truth[i] < 1.0f;
    EXPECT_GT(penumbraPixels, 3000u) << "a light of side 2 should cast penumbrae the size of the casters";
    // The truth's own sampling error, in the penumbrae (elsewhere every ray agrees): against four
    // times as many rays.
    const softError truthError = compareFractions(
        truth,
        check_.softTruth(shot.frame, sceneCasters(), lightPos, 2.0f, 2 * kTruthSamplesPerSide, &penumbra));
    std::printf(
        "[ figures  ] soft truth at 16 x 16 rays against 32 x 32 in %zu penumbra pixels: mean %.5f, "
        "99th percentile %.4f\n",
        truthError.pixels, truthError.mean, truthError.percentile99);
    EXPECT_LT(truthError.mean, 0.02);
    EXPECT_LT(truthError.percentile99, 0.06);

    for (shadowMethod method :
         {shadowMethod::raySoft, shadowMethod::jitteredVolumes, shadowMethod::softShadowMap}) {
        SCOPED_TRACE(methodName(method));
        shot = shoot(lab_, method, check_);
        const softError e = compareFractions(lab_.litFraction(), truth);
        std::printf("[ figures  ] light side 2, %s: mean error %.5f, 99th percentile %.4f over %zu pixels\n",
                    methodName(method), e.mean, e.percentile99, e.pixels);
        EXPECT_GT(e.pixels, 150000u);
        if (method != shadowMethod::softShadowMap) {
            EXPECT_LT(e.mean, kSoftMeanError);
        }
    }
}

// The soft truth's fast cast skips the pixels no caster's bounds can darken and casts the rest in
// packets; it must give the plain cast's fraction on every pixel, inside the penumbrae above all,
// where a pixel wrongly skipped would read 1. Few rays a pixel: each ray is the plain one's, so
// their number does not change the question. The penumbrae alone (the `only` mask) too.
TEST_F(LabFamilies, TheSoftTruthsFastCastGivesThePlainCastsFractionOnEveryPixel) {
    struct Case {
        const char* name;
        bool bigSpheres;
        float side, orbit;
    };
    const Case cases[] = {
        {"point light", false, 0.0f, 40.0f},      {"light of side 0.5", false, 0.5f, 40.0f},
        {"light of side 2", false, 2.0f, 110.0f}, {"light wider than the casters", false, 6.0f, 40.0f},
        {"two 65k spheres", true, 2.0f, 200.0f},
    };
    constexpr int kPerSide = 3;
    const cVector3f lightPos{sceneLight.x, sceneLight.y, sceneLight.z};
    const auto differing = [](const std::vector<float>& a, const std::vector<float>& b) {
        std::size_t count = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) count += a[i] != b[i];
        return count;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<BigSpheres> spheres;
        if (c.bigSpheres) spheres = std::make_unique<BigSpheres>();
        lab_.setCasters(sceneCastersInStencilOrder());
        poseCasters(c.orbit);
        const Shot shot = shoot(lab_, shadowMethod::rayTraced, check_);
        const auto truth = [&](const std::vector<std::uint8_t>* only, softTruthPath path) {
            return check_.softTruth(shot.frame, sceneCasters(), lightPos, c.side, kPerSide, only, path);
        };
        const std::vector<float> plain = truth(nullptr, softTruthPath::plain);
        EXPECT_EQ(differing(truth(nullptr, softTruthPath::fast), plain), 0u);

        std::vector<std::uint8_t> penumbra(plain.size(), 0);
        std::size_t partlyLit = 0, wholeLight = 0;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            penumbra[i] = plain[i] > 0.0f && plain[i] < 1.0f;
            partlyLit += penumbra[i], wholeLight += plain[i] == 1.0f;
        }
        EXPECT_EQ(differing(truth(&penumbra, softTruthPath::fast), truth(&penumbra, softTruthPath::plain)),
                  0u);
        // The frame holds what the fast cast can get wrong: pixels it skips, and penumbrae beside them.
        EXPECT_GT(wholeLight, 100000u);
        if (c.side > 0.0f) {
            EXPECT_GT(partlyLit, 1000u);
        }
    }
}
