#pragma once
// The error picture of a frame: the frame dimmed to a third, and over it where the ray-cast truth
// finds the method wrong. --compare writes it for every method; the error view draws it over the
// scene. Pictures are the viewport's pixels as glReadPixels gives them: RGB, bottom row first.

#include <vector>

#include "lab/core/truthCheck.h"

// A hard method's two kinds of wrong pixel: drawn shadowed where the ray reaches the light (false
// shadow: acne, a shadow too big), drawn lit where the ray is blocked (false light: a leak).
constexpr unsigned char kFalseShadowRgb[3] = {255, 38, 38};
constexpr unsigned char kFalseLitRgb[3] = {0, 230, 255};
// Below this absolute error of the lit fraction a soft method's pixel counts as right.
constexpr float kSoftErrorShown = 0.05f;

// The heat of a soft method's error (the absolute difference of the lit fractions): false below
// kSoftErrorShown, else dark red rising to red at a quarter and to yellow at a half and more.
bool softErrorColour(float absError, unsigned char rgb[3]);

// The frame `rgb` dimmed, with a judged frame's disagreeing pixels (`marks`, one a pixel) in the two
// colours above.
std::vector<unsigned char> hardErrorPicture(const std::vector<unsigned char>& rgb,
                                            const std::vector<truthMark>& marks);
// The frame `rgb` dimmed, with the heat of |fraction - truth| where both give one (not -1).
std::vector<unsigned char> softErrorPicture(const std::vector<unsigned char>& rgb,
                                            const std::vector<float>& fraction,
                                            const std::vector<float>& truth);

// The colour of the viewport `frame` was read from, from the back buffer.
std::vector<unsigned char> readViewportRgb(const frameBuffers& frame);
