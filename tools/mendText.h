#pragma once
// Words for the change lines of the mend, wrap and simplify stages: counts with their noun in the
// singular where there is one, and large counts grouped in threes ("1 204 vertices").

#include <cstddef>
#include <string>

inline std::string groupedCount(std::size_t count) {
    std::string digits = std::to_string(count), text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ' ';
        text += digits[i];
    }
    return text;
}

inline std::string countOf(std::size_t count, const std::string& one, const std::string& many) {
    return groupedCount(count) + " " + (count == 1 ? one : many);
}
