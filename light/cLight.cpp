// Placeholder bodies: replaced where the light model is built.
#include "light/cLight.h"

cPointLight sceneLight;
cVector3f eyePosition;

float cLight::illuminate(const cVector3f&, const cVector3f&, cVector3f&) const { return 0.0f; }
float cAmbientLight::illuminate(const cVector3f&, const cVector3f&, cVector3f&) const { return 0.0f; }
float cDirectionalLight::illuminate(const cVector3f&, const cVector3f&, cVector3f&) const { return 0.0f; }
float cPointLight::illuminate(const cVector3f&, const cVector3f&, cVector3f&) const { return 0.0f; }
float cPointLight::specular(const cVector3f&, const cVector3f&, float*, float) const { return 0.0f; }
