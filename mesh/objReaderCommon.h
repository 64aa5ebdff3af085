#pragma once
// objtext: the small text helpers the plain and the threaded OBJ readers (mesh/objReader.cpp,
// mesh/objReaderFast.cpp) share word for word, so that the two read white space and word out
// refusals alike. Internal to the two readers.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace objtext {

// Blank, tab, newline, vertical tab, form feed, carriage return: one look-up in a table of the 256
// byte values, as every byte of the text meets this test at least once.
struct spaceTable {
    bool isSpace[256] = {};
    constexpr spaceTable() {
        for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'})
            isSpace[static_cast<unsigned char>(c)] = true;
    }
};
inline constexpr spaceTable kSpaces;
inline bool isSpace(char c) { return kSpaces.isSpace[static_cast<unsigned char>(c)]; }

inline const char* skipSpace(const char* p, const char* end) {
    while (p != end && isSpace(*p)) ++p;
    return p;
}

inline const char* skipWord(const char* p, const char* end) {
    while (p != end && !isSpace(*p)) ++p;
    return p;
}

// Only a refusal asks, so counting from the start each time costs a text that is read nothing.
inline std::uint32_t lineOf(const char* text, const char* where) {
    return static_cast<std::uint32_t>(1 + std::count(text, where, '\n'));
}

// A word as it may appear in a one-line message: at most 24 bytes, anything unprintable as '?'.
inline std::string quoted(const char* word, const char* end) {
    const std::size_t shown = std::min<std::size_t>(static_cast<std::size_t>(end - word), 24);
    std::string text = "'";
    for (std::size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        text += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    }
    if (word + shown != end) text += "...";
    return text + "'";
}

inline std::string megabytes(double bytes) {
    return std::to_string(static_cast<long long>(std::ceil(bytes / 1e6))) + " MB";
}

// Indices are signed 32-bit, so no array may hold more entries than that.
inline constexpr std::size_t kMaxRecords = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

// Face numbers beyond this are all "too big"; reading stops growing them there.
inline constexpr std::int64_t kIndexCeiling = std::numeric_limits<std::uint32_t>::max();

// A face number as a refusal shows it: a saturated one as the bound it passed.
inline std::string shownIndex(std::int64_t number) {
    if (number > kIndexCeiling) return "above " + std::to_string(kIndexCeiling);
    if (number < -kIndexCeiling) return "below -" + std::to_string(kIndexCeiling);
    return std::to_string(number);
}

// The refusal of a face corner whose numbers are not all in range: the first one out of range
// (vertex, then texture coordinate, then normal) is named with what the file holds.
inline std::string indexFault(int cornerNumber, const std::int64_t numbers[3], const std::size_t counts[3]) {
    const char* const what[3] = {"vertex", "texture coordinate", "normal"};
    int i = 0;
    while (i < 2 && numbers[i] >= 1 && static_cast<std::uint64_t>(numbers[i]) <= counts[i]) ++i;
    std::string message = "face corner " + std::to_string(cornerNumber) + " refers to " + what[i] + " " +
                          shownIndex(numbers[i]);
    message +=
        numbers[i] < 1 ? ", but numbers count from 1" : ", but there are only " + std::to_string(counts[i]);
    return message;
}

}  // namespace objtext
