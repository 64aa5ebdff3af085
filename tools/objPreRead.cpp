// The OBJ pre-read: records cut and corners stepped through as the model library does, each fault
// it would refuse named by line and corner.

#include "tools/objPreRead.h"

#include <algorithm>
#include <vector>

#include "mesh/objFileText.h"
#include "tools/report.h"

namespace {

bool isLineEnd(char c) { return c == '\n' || c == '\r' || c == '\0' || c == '\f'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Far past any array, small enough that ten times it still fits: a longer number saturates here.
constexpr std::uint64_t kNumberCeiling = std::uint64_t{1} << 40;

// A word as a one-line message shows it: at most 24 bytes, anything unprintable as '?'.
std::string quoted(const std::string& word) {
    std::string text = "'";
    for (std::size_t i = 0; i < std::min<std::size_t>(word.size(), 24); ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        text += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    }
    if (word.size() > 24) text += "...";
    return text + "'";
}

// One record at a time, as the library cuts them: up to a line end, joined over a backslash that
// stands just before one. Only the records asked for are copied, with the line of every byte.
class recordCutter {
public:
    recordCutter(const char* text, std::size_t size) : p_(text), end_(text + size) {}

    bool atEnd() const { return p_ == end_; }
    // The first two bytes of the next record (0 where it has none), before it is cut.
    char peek(std::size_t at) const {
        const char* q = p_;
        for (std::size_t i = 0;; ++i) {
            if (q == end_ || isLineEnd(*q) || (*q == '\\' && q + 1 != end_ && isLineEnd(q[1]))) return 0;
            if (i == at) return *q;
            ++q;
        }
    }

    // Cuts the next record; its bytes (and each one's line) go to `bytes` and `lines` when `keep`.
    void next(bool keep, std::string& bytes, std::vector<std::uint32_t>& lines) {
        bytes.clear();
        lines.clear();
        while (p_ != end_) {
            const char c = *p_;
            if (c == '\\' && p_ + 1 != end_ && isLineEnd(p_[1])) {
                while (p_ != end_ && *p_ != '\n') ++p_;
                if (p_ != end_) ++p_, ++line_;
                continue;
            }
            ++p_;
            if (isLineEnd(c)) {
                if (c == '\n') ++line_;
                return;
            }
            if (keep) {
                bytes.push_back(c);
                lines.push_back(line_);
            }
        }
    }

private:
    const char* p_;
    const char* end_;
    std::uint32_t line_ = 1;
};

bool isVertex(const recordCutter& cut) { return cut.peek(0) == 'v' && isBlank(cut.peek(1)); }
bool hasCorners(char first) { return first == 'f' || first == 'l' || first == 'p'; }

// The corners of one face, line or point record; `before` vertices come above it, `total` in all.
bool checkCorners(const std::string& r, const std::vector<std::uint32_t>& lines, std::uint64_t before,
                  std::uint64_t total, objPreReadFault& fault) {
    const char* const cornerName = r[0] == 'f'   ? "face corner "
                                   : r[0] == 'l' ? "line corner "
                                                 : "point corner ";
    const char* const recordName = r[0] == 'f' ? "a face" : r[0] == 'l' ? "a line" : "a point";
    std::size_t i = 0;
    while (i < r.size() && !isBlank(r[i])) ++i;  // the keyword, whatever follows its first letter
    int corner = 0;
    int part = 0;  // 0 vertex, 1 texture coordinate, 2 normal: the slashes so far in the corner
    std::size_t wordStart = 0;
    bool inWord = false;
    auto fail = [&](std::size_t at, const std::string& message) {
        fault.line = lines[at];
        fault.message = message;
        return false;
    };
    while (i < r.size()) {
        const char c = r[i];
        if (isBlank(c)) {
            inWord = false;
            ++i;
            continue;
        }
        if (!inWord) {
            inWord = true;
            ++corner;
            part = 0;
            wordStart = i;
        }
        if (c == '/') {
            ++part;
            ++i;
            continue;
        }
        const std::size_t wordEnd =
            std::find_if(r.begin() + static_cast<std::ptrdiff_t>(wordStart), r.end(), isBlank) - r.begin();
        const std::string word = r.substr(wordStart, wordEnd - wordStart);
        const std::string named = cornerName + std::to_string(corner);
        // A number as the library's atoi reads it from here: white space, a sign, digits.
        std::size_t j = i;
        while (j < r.size() && r[j] == '\v') ++j;
        const bool negative = j < r.size() && r[j] == '-';
        if (j < r.size() && (r[j] == '-' || r[j] == '+')) ++j;
        std::uint64_t value = 0;
        std::size_t digits = 0;
        for (; j < r.size() && isDigit(r[j]); ++j, ++digits)
            value = std::min(value * 10 + static_cast<std::uint64_t>(r[j] - '0'), kNumberCeiling);
        if (c == '#')
            return fail(i, std::string("a comment after the corners of ") + recordName + " (" +
                               quoted(r.substr(i, r.size() - i)) +
                               "): the model library refuses it; give the comment a line of its own");
        if (digits == 0)
            return fail(i, named + " " + quoted(word) + " is not v, v/t, v//n or v/t/n with whole numbers");
        const char* const what = part == 0 ? "vertex " : part == 1 ? "texture coordinate " : "normal ";
        const std::string number = (negative ? "-" : "") + std::to_string(value);
        if (value == 0) return fail(i, named + " refers to " + what + number + ", but numbers count from 1");
        if (part == 0 && !negative && value > total)
            return fail(i, named + " refers to vertex " + number + ", but " +
                               (total == 0 ? std::string("the file has no vertex")
                                           : "the file has only " + countOf(total, "vertex", "vertices")));
        if (part == 0 && negative && value > before)
            return fail(i, named + " refers to vertex " + number + ", but " +
                               (before == 0 ? std::string("no vertex comes")
                                            : "only " + countOf(before, "vertex comes", "vertices come")) +
                               " before it");
        // The library steps on by the digits of the value it read (and its minus sign), so a '+'
        // or a leading zero has the rest of the number read again: the same number, no fault.
        std::size_t step = negative ? 2 : 1;
        for (std::uint64_t rest = value / 10; rest != 0; rest /= 10) ++step;
        i += step;
    }
    return true;
}

}  // namespace

bool preReadObj(const char* text, std::size_t size, objPreReadFault& fault) {
    std::string bytes;
    std::vector<std::uint32_t> lines;
    // Positive vertex numbers count in the whole file, so the vertices are counted first.
    std::uint64_t total = 0;
    for (recordCutter cut(text, size); !cut.atEnd(); cut.next(false, bytes, lines)) total += isVertex(cut);

    std::uint64_t before = 0;
    for (recordCutter cut(text, size); !cut.atEnd();) {
        const bool vertex = isVertex(cut);
        const bool corners = hasCorners(cut.peek(0));
        cut.next(corners, bytes, lines);
        before += vertex;
        if (corners && !checkCorners(bytes, lines, before, total, fault)) return false;
    }
    return true;
}

bool preReadObjFile(const std::string& path, std::string& error) {
    const objFileHandle file(path.c_str());
    objFileText text;
    if (!file.isOpen() || !text.open(file)) return true;
    objPreReadFault fault;
    if (preReadObj(text.data(), text.size(), fault)) return true;
    error = path + ":" + std::to_string(fault.line) + ": " + fault.message;
    return false;
}
