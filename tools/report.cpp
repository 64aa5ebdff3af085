// The report vocabulary's formatting.

#include "tools/report.h"

#include <cmath>
#include <cstdio>

// Formats counts, numbers and points for use in a finding's text, and keeps the findings
// themselves in the order they were added. Each finding is stored with its own copy of the
// report's file name, and formatFinding joins its parts into one line only when asked. Nothing
// here prints.
std::string groupedCount(std::size_t count) {
    const std::string digits = std::to_string(count);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A space goes in wherever a multiple of three digits remains: 1204 gets one at i = 1,
        // giving "1 204". The i > 0 test keeps 204 from starting with a space.
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ' ';
        text += digits[i];
    }
    return text;
}

std::string countOf(std::size_t count, const std::string& one, const std::string& many) {
    return groupedCount(count) + " " + (count == 1 ? one : many);
}

std::string formatNumber(double value) {
    if (!std::isfinite(value)) return "(not a finite number)";
    char buffer[64];
    // Negative zero also compares equal to 0.0, so it is written "0" and not "-0".
    std::snprintf(buffer, sizeof buffer, "%.6g", value == 0.0 ? 0.0 : value);
    return buffer;
}

std::string formatPoint(const cVector3f& p) {
    return "(" + formatNumber(p.x) + ", " + formatNumber(p.y) + ", " + formatNumber(p.z) + ")";
}

namespace {

const char* levelName(findingLevel level) {
    switch (level) {
        case findingLevel::ok:
            return "ok";
        case findingLevel::changed:
            return "changed";
        case findingLevel::warning:
            return "warning";
        case findingLevel::error:
            return "error";
    }
    return "";
}

}  // namespace

std::string formatFinding(const finding& f) {
    std::string text = f.file;
    if (f.line > 0) text += ":" + std::to_string(f.line);
    text += std::string(": ") + levelName(f.level) + ": " + f.text;
    if (f.mendable) text += " (" + f.mendedBy + " mends it)";
    return text;
}

void toolReport::add(findingLevel level, const std::string& text, std::uint32_t line) {
    finding f;
    f.level = level;
    f.file = file_;
    f.line = line;
    f.text = text;
    findings_.push_back(std::move(f));
}

void toolReport::mendable(findingLevel level, const std::string& text, const std::string& command,
                          std::uint32_t line) {
    add(level, text, line);
    // add has just appended the finding, so back() is that one.
    findings_.back().mendedBy = command;
    findings_.back().mendable = true;
}

std::size_t toolReport::countAt(findingLevel level) const {
    std::size_t n = 0;
    for (const finding& f : findings_) n += f.level == level ? 1 : 0;
    return n;
}

void toolReport::setFile(const std::string& file) {
    file_ = file;
    // Findings already stored hold the old name, so they are renamed too.
    for (finding& f : findings_) f.file = file;
}
