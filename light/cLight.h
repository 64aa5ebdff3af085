#pragma once
// The light family: cLight (a position and distance attenuation) <- cAmbientLight <-
// cDirectionalLight <- cPointLight. Each class evaluates the whole light at a surface point itself;
// no override calls its base. Colours go to x, y, z (red, green, blue) of the output; its w is
// never written. Everything is evaluated in scene coordinates.
// Constructors are constexpr so the statics below are constant-initialised: they exist before any
// other static object is built.

#include "math/cVector3f.h"

class cLight : public cVector3f {  // the cVector3f base is the light's position
public:
    constexpr cLight() = default;

    virtual float illuminate(const cVector3f& position, const cVector3f& normal, cVector3f& color) const;

    float constantAttenuation = 1.0f;
    float linearAttenuation = 0.0f;
    float quadraticAttenuation = 0.0f;
};

class cAmbientLight : public cLight {
public:
    constexpr cAmbientLight() = default;

    float illuminate(const cVector3f& position, const cVector3f& normal, cVector3f& color) const override;

    float ambientColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class cDirectionalLight : public cAmbientLight {
public:
    constexpr cDirectionalLight() = default;

    float illuminate(const cVector3f& position, const cVector3f& normal, cVector3f& color) const override;

    float diffuseColor[4] = {0.6f, 0.6f, 0.6f, 0.0f};
    cVector3f direction{0.0f, 0.0f, 0.0f, 1.0f};  // from the surface towards the light; any length
};

class cPointLight : public cDirectionalLight {
public:
    constexpr cPointLight() = default;

    float illuminate(const cVector3f& position, const cVector3f& normal, cVector3f& color) const override;

    // Phong highlight: color receives specularColor's rgb and the intensity as its fourth value.
    virtual float specular(const cVector3f& position, const cVector3f& normal, float color[4],
                           float shininess) const;

    float specularColor[4] = {1.0f, 1.0f, 1.0f, 0.0f};
};

// The system's one light, and the camera position in scene coordinates that the view controller
// rewrites every frame before anything is drawn.
extern cPointLight sceneLight;
extern cVector3f eyePosition;
