#pragma once
// report: the one vocabulary of what lumivane-assets says, for convert and check alike.
//
// Every line is a finding about one file: "FILE[:LINE]: LEVEL: TEXT", and when a command of the
// tool mends it, "(convert --wrap mends it)" after the text. Counts read in the singular where
// there is one ("1 triangle", "2 triangles", "1 204 vertices"). Numbers are written with %.6g: never nan or
// inf, which stand as "not a finite number" instead.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "math/cVector3f.h"

enum class findingLevel { ok, changed, warning, error };

struct finding {
    findingLevel level = findingLevel::ok;
    std::string file;        // as given by the user
    std::uint32_t line = 0;  // 0 when the finding is about the whole file
    std::string text;
    std::string mendedBy;  // the command that mends it: "convert", "convert --wrap", "convert-image"
    bool mendable = false;
    bool spoilsShadows = false;  // a warning that the shadows will look wrong somewhere
};

// "1 triangle", "3 triangles", "1 204 vertices": large counts grouped in threes.
std::string groupedCount(std::size_t count);
std::string countOf(std::size_t count, const std::string& one, const std::string& many);
std::string formatNumber(double value);
std::string formatPoint(const cVector3f& p);

std::string formatFinding(const finding& f);

// The findings of one run about one file, with the helpers every stage uses to add to them.
class toolReport {
public:
    toolReport() = default;
    explicit toolReport(std::string file) : file_(std::move(file)) {}

    void ok(const std::string& text, std::uint32_t line = 0) { add(findingLevel::ok, text, line); }
    void changed(const std::string& text) { add(findingLevel::changed, text, 0); }
    void warning(const std::string& text, std::uint32_t line = 0) { add(findingLevel::warning, text, line); }
    void error(const std::string& text, std::uint32_t line = 0) { add(findingLevel::error, text, line); }
    // A problem that `command` ("convert --center") mends.
    void mendable(findingLevel level, const std::string& text, const std::string& command,
                  std::uint32_t line = 0);

    // The change lines of a stage that reports as plain strings (mend, wrap, simplify).
    void changedAll(const std::vector<std::string>& texts) {
        for (const std::string& t : texts) changed(t);
    }

    const std::vector<finding>& findings() const { return findings_; }
    std::vector<finding>& findings() { return findings_; }
    std::size_t countAt(findingLevel level) const;
    const std::string& file() const { return file_; }
    void setFile(const std::string& file);

private:
    void add(findingLevel level, const std::string& text, std::uint32_t line);
    std::string file_;
    std::vector<finding> findings_;
};
