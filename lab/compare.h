#pragma once
// The families side by side: every method draws the same frames of the same motion, its last frame
// judged by the ray-cast truth (hard: agreement, false-lit and false-shadow pixels; soft: the error
// of the lit fraction against the soft truth of the square light), and its frame time measured.
// The answer is a Markdown table, optionally a CSV file, and each method's picture and error picture.

#include <string>
#include <vector>

#include "lab/core/shadowMethods.h"
#include "lab/core/truthCheck.h"

struct compareRow {
    shadowMethod method = shadowMethod::everyEdge;
    drawPath path = drawPath::immediate;
    std::string name;  // the method's name on the command line, with the path where it is not immediate
    bool soft = false;
    bool judgedHard = false;  // a hard method: the stencil judged pixel by pixel
    truthResult truth;        // hard methods: the judged stencil (mask dropped)
    std::size_t falseLit = 0, falseShadow = 0;
    softError error;  // every method's lit fraction against the soft truth
    double frameMs = 0.0;
    double ratioToNone = 0.0;  // frameMs over the frame without shadow passes
};

struct compareRequest {
    familySettings settings;
    int frames = 1;           // timed frames per method (the judged frame comes after them)
    std::string picturesDir;  // empty: no pictures
};

// Every row's figures for the frame on screen (the scene's viewport, the scene as it stands), its
// pictures of that viewport. Needs the window's context current and the projection lists made
// (reshapeCallback). `error` names a picture that cannot be written.
std::vector<compareRow> compareFamilies(const compareRequest& request, std::string& error);

// The table, a header line and one row per method.
std::string compareMarkdown(const std::vector<compareRow>& rows, const compareRequest& request);
std::string compareCsv(const std::vector<compareRow>& rows);
