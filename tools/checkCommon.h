#pragma once
// What the checks of one file share: the findings they add, and the program's own reading of a mesh.

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/objFile.h"
#include "tools/meshTopology.h"
#include "tools/report.h"

class reporter {
public:
    reporter(const std::string& file, std::vector<finding>& findings) : file_(file), findings_(findings) {}
    void add(findingLevel level, std::uint32_t line, const std::string& text) {
        findings_.push_back({level, file_, line, text, "", false});
        if (level == findingLevel::warning || level == findingLevel::error) problems_ = true;
    }
    // A problem that `command` (e.g. "convert --wrap") mends.
    void add(findingLevel level, std::uint32_t line, const std::string& text, const std::string& command) {
        add(level, line, text);
        findings_.back().mendedBy = command;
        findings_.back().mendable = true;
    }
    // A warning that the shadows will look wrong somewhere: the verdict cannot call them right.
    void addShadowWarning(std::uint32_t line, const std::string& text, const std::string& command = "") {
        if (command.empty())
            add(findingLevel::warning, line, text);
        else
            add(findingLevel::warning, line, text, command);
        findings_.back().spoilsShadows = true;
    }
    bool anyProblem() const { return problems_; }

private:
    const std::string& file_;
    std::vector<finding>& findings_;
    bool problems_ = false;
};

// The program's reader on the text; false (with the finding) when the program would refuse it,
// and what mends it: convert (--floor for a floor) when it makes a mesh of the text, else the line
// to edit, convert-image for a picture, a modelling tool for a file with no surface.
// `lines` gets the line of each face record.
bool readLikeTheProgram(const char* text, std::size_t size, objFile& mesh, reporter& report,
                        std::vector<std::uint32_t>& lines, bool floor = false);

// What lays a floor out when its first triangle does not face up: convert --floor, with --up
// naming the axis its faces point along for a surface standing upright.
std::string floorMendedBy(const objFile& mesh);

triangleSoup soupOf(const objFile& mesh);
std::string triangleName(std::uint32_t face);
