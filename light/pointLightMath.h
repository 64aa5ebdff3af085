#pragma once
// The pieces of the point light's evaluation that the per-frame bake of the moving objects reuses
// outside the virtual call: one definition, so both give the same bits.

#include "light/cLight.h"
#include "math/numeric.h"

// 1 / (constant + linear·d + quadratic·d²); a zero divisor gives 0.0001.
inline float attenuationFactor(const cLight& light, float d) {
    return safeDivide(
        1.0f, light.constantAttenuation + light.linearAttenuation * d + light.quadraticAttenuation * (d * d));
}

// (ambient + diffuse·k)·a per channel, then clamped. k is not clamped: a corner facing away keeps
// (ambient − diffuse·|k|)·a until that reaches 0. w of color is not written.
inline void pointLightColor(const cDirectionalLight& light, float k, float a, cVector3f& color) {
    color.x = (light.ambientColor[0] + light.diffuseColor[0] * k) * a;
    color.y = (light.ambientColor[1] + light.diffuseColor[1] * k) * a;
    color.z = (light.ambientColor[2] + light.diffuseColor[2] * k) * a;
    clamp01(color);
}
