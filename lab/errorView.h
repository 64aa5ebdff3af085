#pragma once
// The error view: the frame's error picture (errorPicture.h) drawn over the scene's viewport. It is
// cast every frame while its latest cast (the colour read back, the rays, the picture) took at most
// kFollowWithinMs: a hard method's one ray a pixel on one core takes about 20 ms at 800 x 600, a
// soft one's truth (hundreds of rays a pixel, on every core) several times that.
// A slower cast would make the lab too slow to steer, so past that the picture is cast again only
// when the view comes on, when the method, draw path, arithmetic or size changes, or when asked;
// meanwhile the view keeps it, of the frame it was cast for, and the panel tells how old it is.

#include <chrono>
#include <cstddef>
#include <vector>

#include "lab/core/shadowMethods.h"
#include "lab/core/truthCheck.h"

constexpr double kFollowWithinMs = 50.0;

// What decides a frame's shadows besides the motion: the method, the draw path, the arithmetic, the
// view, the light and the methods' settings (labFrame.cpp's truthKey).
constexpr int kFrameKeySize = 19;

struct errorShot {
    int x = 0, y = 0, width = 0, height = 0;  // the viewport it covers
    std::vector<unsigned char> rgb;           // its error picture; empty: none cast yet
    bool soft = false;
    std::size_t falseShadow = 0, falseLit = 0, judged = 0;  // a hard method's
    softError error;                                        // a soft method's
    double castMs = 0.0;  // the colour read back, the rays cast and the picture made
    std::chrono::steady_clock::time_point castAt;
    int framesOld = 0;  // frames that moved the casters since
    // What it was cast for: the method, the draw path, the stencil arithmetic (a change casts it
    // again), and the rest of what decides the frame (the view, the light, the methods' settings: a
    // change only tells).
    std::size_t method = 0, path = 0;
    bool clamping = false;
    float frameKey[kFrameKeySize] = {};
    bool frameChanged = false;  // the frame on screen is no longer the one it was cast for
};

// The error picture of the frame just drawn, whose depth and stencil after the stencil passes are
// `frame`: a hard method's from the truth check's judgement of it, a soft one's from its lit
// fraction against the soft truth. Reads the viewport's colour back; the time and what it was cast
// for are the caller's to fill in.
errorShot errorShotOf(const frameBuffers& frame, bool soft, const truthResult& judged,
                      const std::vector<float>& fraction, const std::vector<float>& truth);

// Draws the picture over the viewport it was cast for; restores every GL state it touches.
void drawErrorShot(const errorShot& shot);
