// The light family's evaluations. Storage is float; lengths use the double square root and the
// highlight the double power, both rounded to float; everything else is single precision.
//
// Degenerate vectors: normalize turns a zero (or NaN) vector into the zero vector, so the
// formulas carry on with finite numbers. A zero normal, or a point exactly at the light, gives
// k = 0: the corner gets the (attenuated) ambient colour alone. In the highlight, a point at the
// eye or at the light gives s = 0 and so no highlight; a zero normal gives no highlight either.

#include "light/cLight.h"

#include <cmath>

#include "light/pointLightMath.h"
#include "math/numeric.h"

cPointLight sceneLight;
cVector3f eyePosition;

// The plain light has no colour of its own.
float cLight::illuminate(const cVector3f&, const cVector3f&, cVector3f&) const { return 0.0f; }

float cAmbientLight::illuminate(const cVector3f& position, const cVector3f&, cVector3f& color) const {
    const float d = length(*this - position);
    const float a = attenuationFactor(*this, d);
    color.x = ambientColor[0] * a;
    color.y = ambientColor[1] * a;
    color.z = ambientColor[2] * a;
    return d;
}

float cDirectionalLight::illuminate(const cVector3f& position, const cVector3f& normal,
                                    cVector3f& color) const {
    const cVector3f n = normalize(normal);
    const cVector3f l = normalize(direction);
    const float k = dot(n, l);
    color.x = ambientColor[0] + diffuseColor[0] * k;
    color.y = ambientColor[1] + diffuseColor[1] * k;
    color.z = ambientColor[2] + diffuseColor[2] * k;
    clamp01(color);
    return length(position);
}

float cPointLight::illuminate(const cVector3f& position, const cVector3f& normal, cVector3f& color) const {
    const cVector3f v = *this - position;
    const float d = length(v);
    const float a = attenuationFactor(*this, d);
    const cVector3f n = normalize(normal);
    const cVector3f l = normalize(v);
    pointLightColor(*this, dot(n, l), a, color);
    return d;
}

float cPointLight::specular(const cVector3f& position, const cVector3f& normal, float color[4],
                            float shininess) const {
    const cVector3f e = normalize(position - eyePosition);
    const cVector3f i = normalize(position - *this);
    const cVector3f n = normalize(normal);
    const float m = dot(n, i);
    const cVector3f r{2.0f * m * n.x - i.x, 2.0f * m * n.y - i.y, 2.0f * m * n.z - i.z};
    const float s = dot(e, r);
    float intensity = static_cast<float>(std::pow(static_cast<double>(s), static_cast<double>(shininess)));
    // A negative s with a fractional exponent has no real power (pow gives NaN), and neither has a
    // NaN that came in with the arguments: both get no highlight, as a negative intensity would
    // once the pipeline clamps it. Negative intensities from whole exponents are kept as they are.
    if (std::isnan(intensity)) intensity = 0.0f;
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) intensity = 0.0f;  // no normal, no mirror direction
    color[0] = specularColor[0];
    color[1] = specularColor[1];
    color[2] = specularColor[2];
    color[3] = intensity;
    return 0.0f;
}
