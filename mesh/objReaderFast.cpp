// The threaded OBJ reader: a counting pass, then a check and a store (or, for small arrays, a
// store that checks) over the same text in memory, each cut into stretches that threads take in
// turn. Every pass recognises a keyword by the same test (keywordAt, at the start of a word), so a
// parse never finds more records than were counted (unless the text changed in between, which it
// refuses). Numbers are read in place, sixteen bytes at a time where they can be, nothing is
// allocated per word, and messages are built on the error paths only. The records and refusals
// are readObj's (mesh/objReader.cpp), which the tests hold it to.
#include "mesh/objReaderFast.h"

// Every x86-64 processor has SSE2.
#include <emmintrin.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "mesh/objFileText.h"
#include "mesh/objReaderCommon.h"
#include "platform/sideBySide.h"

namespace {

using objtext::indexFault;
using objtext::isSpace;
using objtext::kIndexCeiling;
using objtext::kMaxRecords;
using objtext::lineOf;
using objtext::megabytes;
using objtext::quoted;
using objtext::skipSpace;
using objtext::skipWord;

inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

enum keyword { kNoKeyword, kVertex, kNormal, kTexCoord, kFace, kKeywordKinds };

// The keyword spelled by the whole word that starts at `p` (p < end), if it is one.
inline keyword keywordAt(const char* p, const char* end) {
    const auto wordEndsAt = [end](const char* q) { return q == end || isSpace(*q); };
    if (*p == 'f') return wordEndsAt(p + 1) ? kFace : kNoKeyword;
    if (*p != 'v') return kNoKeyword;
    if (wordEndsAt(p + 1)) return kVertex;
    if (p[1] == 'n' && wordEndsAt(p + 2)) return kNormal;
    if (p[1] == 't' && wordEndsAt(p + 2)) return kTexCoord;
    return kNoKeyword;
}

// A text whose arrays take at most this many bytes is stored as it is read, in one pass: refusing
// it half-way then costs no more than this on top of the text.
constexpr double kArraysWrittenUnchecked = 4 << 20;

constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighBits = 0x8080808080808080ull;

constexpr std::uint64_t kLowBits = ~kHighBits;

// The high bit of every byte of `block` that equals `c`. After the XOR a matching byte is zero;
// adding 0x7F to the low seven bits of any other byte sets its high bit without carrying into the
// next byte, and a byte whose own high bit is set is no match either.
inline std::uint64_t bytesEqual(std::uint64_t block, unsigned char c) {
    const std::uint64_t x = block ^ (kOnes * c);
    return ~(((x & kLowBits) + kLowBits) | x) & kHighBits;
}

struct textCounts {
    std::size_t of[kKeywordKinds] = {};
};

// The keywords that start in [from, to) of the text that runs from `text` to `end`. Every word
// that starts with 'v' or 'f' is looked at; no other word can be a keyword, so the rest of the
// text is passed over sixty-four or eight bytes at a time without splitting it into words.
textCounts countRecords(const char* text, const char* from, const char* to, const char* end) {
    textCounts counts;
    // One byte that may start a keyword.
    const auto look = [&](const char* q) {
        if (q == text || isSpace(q[-1])) ++counts.of[keywordAt(q, end)];
    };
    const char* p = from;
    // Sixty-four bytes at a time, one bit per byte that is 'v' or 'f': about one line of a
    // typical file, so the loop over the marks is seldom left early or late.
    const __m128i vs = _mm_set1_epi8('v'), fs = _mm_set1_epi8('f');
    const auto marksOf = [&](const char* q) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i marked = _mm_or_si128(_mm_cmpeq_epi8(block, vs), _mm_cmpeq_epi8(block, fs));
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(marked)));
    };
    for (; to - p >= 64; p += 64) {
        for (std::uint64_t marks =
                 marksOf(p) | marksOf(p + 16) << 16 | marksOf(p + 32) << 32 | marksOf(p + 48) << 48;
             marks != 0; marks &= marks - 1)
            look(p + __builtin_ctzll(marks));
    }
    for (std::uint64_t block; to - p >= 8; p += 8) {
        std::memcpy(&block, p, sizeof block);
        for (std::uint64_t marks = bytesEqual(block, 'v') | bytesEqual(block, 'f'); marks != 0;
             marks &= marks - 1)
            look(p + __builtin_ctzll(marks) / 8);
    }
    for (; p != to; ++p)
        if (*p == 'v' || *p == 'f') look(p);
    return counts;
}

// ---- Digits eight at a time. A block is eight text bytes as one little-endian word, so its
// first byte is the lowest.

// The value of the first `digits` bytes (1 to 8) of a block that are all digits. Moved to the top
// of the word, they are the last digits of an eight-digit number whose first ones are zeros;
// pairs, then fours, then all eight are combined by multiplication.
inline std::uint32_t digitsValue(std::uint64_t block, int digits) {
    std::uint64_t x = (block ^ (kOnes * '0')) << (64 - 8 * digits);
    x = x * 10 + (x >> 8);
    x = (((x & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((x >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    return static_cast<std::uint32_t>(x);
}

// Plain decimals of at most 8 digits, at most 7 of them after the point and at most 2^24 once the
// point is dropped (what exporters write), are exact quotients of two exact floats, so one float
// division rounds them exactly as strtof does. Each reader below returns the end of the number, or
// null for any other form (which the general reading then takes).
constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};

inline const char* finishPlainDecimal(const char* p, const char* end, bool negative, std::uint32_t mantissa,
                                      int digits, int fractionDigits, float& value) {
    if (digits == 0 || digits > 8 || fractionDigits > 7 || mantissa > (1u << 24)) return nullptr;
    if (p != end && !isSpace(*p)) return nullptr;
    // The sign is set without a branch: signs in exporters' files are as good as random.
    value =
        std::copysign(static_cast<float>(mantissa) / kPowersOfTen[fractionDigits], negative ? -1.0f : 1.0f);
    return p;
}

// A digit at a time: near the end of the text, where eight bytes cannot be read at once.
const char* readPlainDecimalNearEnd(const char* p, const char* end, bool negative, float& value) {
    std::uint32_t mantissa = 0;
    int digits = 0, fractionDigits = 0;
    for (; p != end && isDigit(*p) && digits < 9; ++p, ++digits) mantissa = mantissa * 10 + (*p - '0');
    if (p != end && *p == '.') {
        for (++p; p != end && isDigit(*p) && digits < 9; ++p, ++digits, ++fractionDigits)
            mantissa = mantissa * 10 + (*p - '0');
    }
    return finishPlainDecimal(p, end, negative, mantissa, digits, fractionDigits, value);
}

// Two masks of the sixteen bytes from `p`, one bit per byte, the first byte lowest: the bytes
// that are no decimal digit, and those that are neither a digit nor a point. A digit byte less
// '0' is 0 to 9, the only bytes that the unsigned minimum with 9 leaves as they are.
struct digitMasks {
    std::uint32_t nonDigits, nonNumber;
};
inline digitMasks digitMasksOf(const char* p) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i offsets = _mm_sub_epi8(block, _mm_set1_epi8('0'));
    const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(offsets, _mm_set1_epi8(9)), offsets);
    const __m128i number = _mm_or_si128(digits, _mm_cmpeq_epi8(block, _mm_set1_epi8('.')));
    return {~static_cast<std::uint32_t>(_mm_movemask_epi8(digits)) & 0xFFFFu,
            ~static_cast<std::uint32_t>(_mm_movemask_epi8(number)) & 0xFFFFu};
}
inline std::uint32_t nonDigitBits(const char* p) { return digitMasksOf(p).nonDigits; }

// The number's end is the first byte that is neither digit nor point, found straight from the
// sixteen bytes at `p`, sign included, so the next number's place waits for nothing else; where
// its point lies, and that it has at most one, is worked out beside that. The digits before and
// after the point are then closed up into one block of at most eight and added up in one go.
inline const char* readPlainDecimal(const char* p, const char* end, float& value) {
    const bool negative = *p == '-';
    const int signs = negative || *p == '+';
    if (end - p < 16) return readPlainDecimalNearEnd(p + signs, end, negative, value);
    // Bit 16 stands for "no end in reach": a number that long is no plain decimal, and the
    // counts below then come out too large.
    const digitMasks masks = digitMasksOf(p);
    const std::uint32_t nonNumber = (masks.nonNumber | 1u << 16) >> signs;
    const std::uint32_t nonDigits = (masks.nonDigits | 1u << 16) >> signs;
    p += signs;
    const int length = __builtin_ctz(nonNumber);
    const int wholeDigits = __builtin_ctz(nonDigits);
    const bool point = wholeDigits < length;
    const int digits = length - point;
    // Inside the number every byte but one point is a digit.
    const std::uint32_t inside = nonDigits & ((1u << length) - 1);
    if ((inside & (inside - 1)) != 0 || wholeDigits > 7 || static_cast<unsigned>(digits - 1) > 7)
        return nullptr;
    // The bytes before the point from the first block, those after it from the block one byte
    // further on, where they sit right after the whole digits.
    std::uint64_t whole, fraction;
    std::memcpy(&whole, p, sizeof whole);
    std::memcpy(&fraction, p + 1, sizeof fraction);
    const std::uint64_t wholeBytes = (std::uint64_t{1} << (8 * wholeDigits)) - 1;
    const std::uint32_t mantissa = digitsValue((whole & wholeBytes) | (fraction & ~wholeBytes), digits);
    return finishPlainDecimal(p + length, end, negative, mantissa, digits, digits - wholeDigits, value);
}

// A stretch of the text for one thread: it starts at the first word after a newline, and its
// parse ends at the first word at or past `limit`, the start of the next stretch (or the text's
// end). Its records of each kind are numbered from `firstRecord` and stay below `recordEnd`.
//
// Cut there, the stretches read the records one parse from the start would. A face line ends at
// its newline, so no stretch starts inside one. A vertex, normal or texture coordinate whose
// numbers run on over a newline may be cut: the parse of its stretch reads on past the cut, and
// the next stretch skips those numbers, which start no record, as the words they are. Whatever
// else lies there (a keyword, a word that is no number) is a fault the first stretch finds
// first.
struct stretch {
    const char* begin;
    const char* limit;
    std::size_t firstRecord[kKeywordKinds] = {};
    std::size_t recordEnd[kKeywordKinds] = {};
};

// The parse pass over one stretch. Storing, it writes every record it reads into the target
// mesh; otherwise it only checks the text (and does none of the work only a store needs), so that
// a text is refused before anything is allocated for it.
template <bool storing>
class parser {
public:
    parser(const char* text, const stretch& part, const char* end, const textCounts& counts, objFile* target,
           objReadError& error)
        : text_(text),
          begin_(part.begin),
          limit_(part.limit),
          end_(end),
          counts_(counts),
          target_(target),
          error_(error) {
        std::copy(std::begin(part.firstRecord), std::end(part.firstRecord), read_);
        std::copy(std::begin(part.recordEnd), std::end(part.recordEnd), recordEnd_);
    }

    bool run() {
        const char* p = begin_;
        for (;;) {
            p = skipSpace(p, end_);
            if (p >= limit_) return true;
            const char* word = p;
            switch (keywordAt(p, end_)) {
                case kVertex:
                    if (!readVertex(word, ++p)) return false;
                    break;
                case kNormal:
                    if (!readNormal(word, p += 2)) return false;
                    break;
                case kTexCoord:
                    if (!readTexCoord(word, p += 2)) return false;
                    break;
                case kFace:
                    if (!readFace(word, ++p)) return false;
                    break;
                default:
                    p = skipWord(p, end_);
                    break;
            }
        }
    }

    std::size_t read(keyword kind) const { return read_[kind]; }

private:
    const char* text_;   // where line 1 starts
    const char* begin_;  // where this stretch starts (after a byte-order mark, for the first)
    const char* limit_;
    const char* end_;
    const textCounts& counts_;
    objFile* target_;
    objReadError& error_;
    std::size_t read_[kKeywordKinds] = {};
    std::size_t recordEnd_[kKeywordKinds] = {};
    objFace unstored_;  // where the faces of a text that is only checked go

    bool fail(const char* where, std::string message) {
        error_.line = lineOf(text_, where);
        error_.message = std::move(message);
        return false;
    }

    // Only a text that changed between the passes holds more records than it counted.
    bool room(keyword kind, const char* record, const char* what) {
        return read_[kind] < recordEnd_[kind] || failRoom(record, what);
    }
    __attribute__((noinline)) bool failRoom(const char* record, const char* what) {
        return fail(record, std::string("more ") + what + " than counted");
    }

    bool failNumber(const char* record, const char* word, const char* keyword, int wanted, int index,
                    const char* problem) {
        std::string message = std::string("'") + keyword + "' needs " + std::to_string(wanted) + " numbers, ";
        if (word == end_) return fail(record, message + "the file ends after " + std::to_string(index));
        return fail(word, message + quoted(word, skipWord(word, end_)) + problem);
    }

    // The next word, which must be one decimal number in float range; `p` moves past it.
    bool readNumber(const char* record, const char*& p, const char* keyword, int wanted, int index,
                    float& value) {
        const char* word = skipSpace(p, end_);
        if (word != end_) {
            if (const char* after = readPlainDecimal(word, end_, value)) {
                p = after;
                return true;
            }
        }
        return readOtherNumber(record, p, word, keyword, wanted, index, value);
    }

    // Exponents, long mantissas, and everything that is not a number: off the common path.
    __attribute__((noinline)) bool readOtherNumber(const char* record, const char*& p, const char* word,
                                                   const char* keyword, int wanted, int index, float& value) {
        if (word == end_) return failNumber(record, word, keyword, wanted, index, "");
        // from_chars takes no '+', the C library does; a second sign stays an error.
        const char* first = (word[0] == '+' && end_ - word > 1 && word[1] != '-') ? word + 1 : word;
        const std::from_chars_result parsed = std::from_chars(first, end_, value);
        const bool wholeWord = parsed.ptr != first && (parsed.ptr == end_ || isSpace(*parsed.ptr));
        if (wholeWord && parsed.ec == std::errc::result_out_of_range) {
            // Too small for a float reads as 0 (or the nearest subnormal), as the C library does;
            // too large is refused.
            const std::string copy(first, parsed.ptr);
            const float nearest = std::strtof(copy.c_str(), nullptr);
            if (std::isinf(nearest))
                return fail(word, "number " + quoted(word, parsed.ptr) + " is too large for a float");
            value = nearest;
        } else if (!wholeWord || parsed.ec != std::errc() || !std::isfinite(value)) {
            return failNumber(record, word, keyword, wanted, index, " is not a number");
        }
        p = parsed.ptr;
        return true;
    }

    bool readThree(const char* record, const char*& p, const char* keyword, float xyz[3]) {
        return readNumber(record, p, keyword, 3, 0, xyz[0]) && readNumber(record, p, keyword, 3, 1, xyz[1]) &&
               readNumber(record, p, keyword, 3, 2, xyz[2]);
    }

    bool readVertex(const char* record, const char*& p) {
        float xyz[3];
        if (!room(kVertex, record, "vertices") || !readThree(record, p, "v", xyz)) return false;
        const std::size_t i = read_[kVertex]++;
        if constexpr (!storing) return true;
        objVertex vertex;
        vertex.modelPos = vertex.worldPos = cVector3f{xyz[0], xyz[1], xyz[2]};
        ::new (static_cast<void*>(&target_->vertices[i])) objVertex(vertex);
        return true;
    }

    bool readNormal(const char* record, const char*& p) {
        float xyz[3];
        if (!room(kNormal, record, "normals") || !readThree(record, p, "vn", xyz)) return false;
        const std::size_t i = read_[kNormal]++;
        if constexpr (!storing) return true;
        objNormal normal;
        normal.modelNormal = normal.worldNormal = cVector3f{xyz[0], xyz[1], xyz[2]};
        ::new (static_cast<void*>(&target_->normals[i])) objNormal(normal);
        return true;
    }

    bool readTexCoord(const char* record, const char*& p) {
        float u, v;
        if (!room(kTexCoord, record, "texture coordinates") || !readNumber(record, p, "vt", 2, 0, u) ||
            !readNumber(record, p, "vt", 2, 1, v))
            return false;
        const std::size_t i = read_[kTexCoord]++;
        if constexpr (storing) ::new (static_cast<void*>(&target_->texCoords[i])) objTexCoord{u, v};
        return true;
    }

    // One face number: an optional sign and decimal digits; returns the end of them, or null when
    // there are none. The value saturates beyond any count, either way.
    static const char* readIndex(const char* p, const char* end, std::int64_t& number) {
        const bool negative = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+')) ++p;
        const char* digits = p;
        std::int64_t value = 0;
        for (; p != end && isDigit(*p); ++p)
            if (value <= kIndexCeiling) value = value * 10 + (*p - '0');
        number = negative ? -value : value;
        return p != digits ? p : nullptr;
    }

    static constexpr std::ptrdiff_t kShortCornerBytes = 32;

    // "a/b/c" and then the end of the word; returns that end, or null for any other form.
    static const char* readCorner(const char* p, const char* end, std::int64_t numbers[3]) {
        if (end - p >= kShortCornerBytes) {
            if (const char* after = readShortCorner(p, end, numbers)) return after;
        }
        p = readIndex(p, end, numbers[0]);
        if (p == nullptr || p == end || *p != '/') return nullptr;
        p = readIndex(p + 1, end, numbers[1]);
        if (p == nullptr || p == end || *p != '/') return nullptr;
        p = readIndex(p + 1, end, numbers[2]);
        if (p == nullptr || (p != end && !isSpace(*p))) return nullptr;
        return p;
    }

    // The common corner: three numbers of one to eight digits and no sign. The two '/' and the
    // corner's end are the first three bytes that are no digit in one mask of 32 bytes from `p`
    // (which the caller has), and each number is then read eight bytes at a time. Null for
    // anything else, which the digit-by-digit reading then takes, faults included.
    static const char* readShortCorner(const char* p, const char*, std::int64_t numbers[3]) {
        // Bits 32 to 34 stand for "no such byte in reach": they give each of the three searches
        // below an answer, and the lengths of 1 to 8 digits keep all three answers under 27.
        std::uint64_t breaks = nonDigitBits(p) | std::uint64_t{nonDigitBits(p + 16)} << 16 | 7ull << 32;
        const int slash1 = __builtin_ctzll(breaks);
        breaks &= breaks - 1;
        const int slash2 = __builtin_ctzll(breaks);
        breaks &= breaks - 1;
        const int after = __builtin_ctzll(breaks);
        // 1 or 0 rather than a bool, so the three tests combine without a branch.
        const auto digitsInRange = [](int digits) {
            return static_cast<unsigned>(static_cast<unsigned>(digits - 1) < 8);
        };
        if (!(digitsInRange(slash1) & digitsInRange(slash2 - slash1 - 1) & digitsInRange(after - slash2 - 1)))
            return nullptr;
        if ((p[slash1] != '/') | (p[slash2] != '/') | !isSpace(p[after])) return nullptr;
        std::uint64_t blocks[3];
        std::memcpy(&blocks[0], p, sizeof blocks[0]);
        std::memcpy(&blocks[1], p + slash1 + 1, sizeof blocks[1]);
        std::memcpy(&blocks[2], p + slash2 + 1, sizeof blocks[2]);
        numbers[0] = digitsValue(blocks[0], slash1);
        numbers[1] = digitsValue(blocks[1], slash2 - slash1 - 1);
        numbers[2] = digitsValue(blocks[2], after - slash2 - 1);
        return p + after;
    }

    bool failIndex(const char* corner, int cornerNumber, const std::int64_t numbers[3]) {
        const std::size_t counts[3] = {counts_.of[kVertex], counts_.of[kTexCoord], counts_.of[kNormal]};
        return fail(corner, indexFault(cornerNumber, numbers, counts));
    }

    // The rest of the line after "f": three corners v/t/n, then anything up to the line end.
    bool readFace(const char* record, const char*& p) {
        if (!room(kFace, record, "faces")) return false;
        // Written in place as it is read; a face refused half-way leaves bytes that are freed
        // unread with the rest of the arrays.
        objFace& face =
            storing ? *::new (static_cast<void*>(&target_->faces[read_[kFace]])) objFace : unstored_;
        for (int corner = 0; corner < 3; ++corner) {
            while (p != end_ && *p != '\n' && isSpace(*p)) ++p;
            if (p == end_ || *p == '\n')
                return fail(record,
                            "a face needs three corners v/t/n, this line has " + std::to_string(corner));
            const char* cornerText = p;
            std::int64_t numbers[3];
            p = readCorner(cornerText, end_, numbers);
            if (p == nullptr)
                return fail(cornerText, "face corner " + std::to_string(corner + 1) + " " +
                                            quoted(cornerText, skipWord(cornerText, end_)) +
                                            " is not v/t/n with three whole numbers");
            // Numbers count from 1: 0 and below wrap round to far past every count.
            if (static_cast<std::uint64_t>(numbers[0] - 1) >= counts_.of[kVertex] ||
                static_cast<std::uint64_t>(numbers[1] - 1) >= counts_.of[kTexCoord] ||
                static_cast<std::uint64_t>(numbers[2] - 1) >= counts_.of[kNormal])
                return failIndex(cornerText, corner + 1, numbers);
            face.vertexIndex[corner] = static_cast<std::int32_t>(numbers[0] - 1);
            face.texCoordIndex[corner] = static_cast<std::int32_t>(numbers[1] - 1);
            face.normalIndex[corner] = static_cast<std::int32_t>(numbers[2] - 1);
        }
        // The rest of the line is ignored, but its keywords were counted. A "v", "vn" or "vt" there
        // leaves a record at its initial values; an "f" would leave a face with no corners at all.
        while (p != end_ && *p != '\n') {
            if (isSpace(*p)) {
                ++p;
                continue;
            }
            if (keywordAt(p, end_) == kFace)
                return fail(p, "an 'f' after the third corner of a face line starts no face");
            p = skipWord(p, end_);
        }
        if (p != end_) ++p;
        ++read_[kFace];
        return true;
    }
};

// Records that were counted after the third corner of a face line and never read: the last ones
// of their arrays, at their initial values.
template <typename T>
void fillUnread(T* array, std::size_t read, std::uint32_t count) {
    for (std::size_t i = read; i < count; ++i) ::new (static_cast<void*>(array + i)) T{};
}

// A big text is cut into stretches of about a megabyte, which the threads take one after another
// as they finish the last: the stretches cost different times (numbers are slower to read than
// faces), and many small ones keep every thread busy to the end.
constexpr std::size_t kStretchBytes = std::size_t{1} << 20;

// `parts` stretches of about the same size; each but the first starts at the first word after a
// newline. Each may number its records up to the counts (what a check pass needs).
std::vector<stretch> splitText(const char* begin, const char* end, std::size_t parts,
                               const textCounts& counts) {
    std::vector<stretch> stretches(1, stretch{begin, end});
    const std::size_t size = static_cast<std::size_t>(end - begin);
    for (std::size_t k = 1; k < parts; ++k) {
        const char* target = begin + size / parts * k;
        const void* newline = std::memchr(target, '\n', static_cast<std::size_t>(end - target));
        if (newline == nullptr) break;
        const char* start = skipSpace(static_cast<const char*>(newline) + 1, end);
        if (start == end) break;
        if (start <= stretches.back().begin) continue;
        stretches.back().limit = start;
        stretches.push_back(stretch{start, end});
    }
    for (stretch& part : stretches) std::copy(std::begin(counts.of), std::end(counts.of), part.recordEnd);
    return stretches;
}

struct stretchResult {
    bool accepted = false;
    objReadError error;
    std::size_t read[kKeywordKinds] = {};  // how far each kind's numbering got
};

// One pass over every stretch on `threads` threads: a check without `mesh`, a store with it.
std::vector<stretchResult> parseStretches(const char* text, const std::vector<stretch>& stretches,
                                          const char* end, const textCounts& counts, objFile* mesh,
                                          unsigned threads) {
    std::vector<stretchResult> results(stretches.size());
    runSideBySide(stretches.size(), threads, [&](std::size_t i) {
        stretchResult& result = results[i];
        const auto run = [&](auto&& parse) {
            result.accepted = parse.run();
            for (int kind = 0; kind < kKeywordKinds; ++kind)
                result.read[kind] = parse.read(static_cast<keyword>(kind));
        };
        if (mesh != nullptr)
            run(parser<true>(text, stretches[i], end, counts, mesh, result.error));
        else
            run(parser<false>(text, stretches[i], end, counts, nullptr, result.error));
    });
    return results;
}

// The counting pass cut anywhere (a keyword is told by the byte before it and the two after),
// into one part for each of `threads` threads.
textCounts countSideBySide(const char* begin, const char* end, unsigned threads) {
    const std::size_t size = static_cast<std::size_t>(end - begin);
    const auto cut = [&](std::size_t i) { return i == threads ? end : begin + size / threads * i; };
    std::vector<textCounts> parts(threads);
    runSideBySide(threads, threads,
                  [&](std::size_t i) { parts[i] = countRecords(begin, cut(i), cut(i + 1), end); });
    textCounts counts;
    for (const textCounts& part : parts)
        for (int kind = 0; kind < kKeywordKinds; ++kind) counts.of[kind] += part.of[kind];
    return counts;
}

// The text counted and read on `threads` threads, its parse cut into `parts` stretches (for 0,
// as its size asks either); checked first when `alwaysCheckFirst`, or unless its arrays are small
// enough to be written as it is read.
bool readText(const char* text, std::size_t size, std::size_t parts, unsigned threads, bool alwaysCheckFirst,
              objFile& mesh, objReadError& error) {
    releaseRecords(mesh);
    const char* const end = text + size;
    const char* begin = text;
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) begin += 3;
    // A rest of zero bytes is no text, and is not read as words.
    const char* textEnd = end;
    while (textEnd != begin && textEnd[-1] == '\0') --textEnd;
    const bool zeroByte = textEnd != end;

    if (threads == 0) threads = threadsFor(size);
    const textCounts counts = countSideBySide(begin, textEnd, threads);
    const bool tooMany = *std::max_element(std::begin(counts.of) + 1, std::end(counts.of)) > kMaxRecords;
    const bool condemned = zeroByte || tooMany || counts.of[kFace] == 0;
    const double arrayBytes = static_cast<double>(counts.of[kVertex]) * sizeof(objVertex) +
                              static_cast<double>(counts.of[kNormal]) * sizeof(objNormal) +
                              static_cast<double>(counts.of[kTexCoord]) * sizeof(objTexCoord) +
                              static_cast<double>(counts.of[kFace]) * sizeof(objFace);
    const std::size_t textBytes = static_cast<std::size_t>(textEnd - begin);
    if (parts == 0) parts = std::max<std::size_t>(textBytes / kStretchBytes, 1);
    std::vector<stretch> stretches = splitText(begin, textEnd, parts, counts);

    // The check pass reads the whole text and stores nothing, so that refusing a text never takes
    // more memory than the text itself and names its first fault. Arrays of a few megabytes are
    // written straight away instead, checked as they are read.
    const bool checkFirst = alwaysCheckFirst || condemned || arrayBytes > kArraysWrittenUnchecked;
    std::vector<stretchResult> checked;
    const auto check = [&] {
        checked = parseStretches(text, stretches, textEnd, counts, nullptr, threads);
        for (const stretchResult& result : checked) {
            if (!result.accepted) {
                error = result.error;
                return false;
            }
        }
        return true;
    };
    if (checkFirst && !check()) return false;

    // Faults are reported in file order: what the counts or the memory say comes after the text's
    // own faults, named on the zero byte or on the last line that holds anything.
    const auto refuseWhole = [&](std::string message) {
        const char* last = textEnd;
        while (last != begin && isSpace(last[-1])) --last;
        error.line = lineOf(text, zeroByte ? textEnd : last);
        error.message = std::move(message);
        return false;
    };
    if (zeroByte) return refuseWhole("a zero byte: this is not a text file");
    if (tooMany) return refuseWhole("more than " + std::to_string(kMaxRecords) + " records of one kind");
    if (counts.of[kFace] == 0) return refuseWhole("no face in the file");
    const objRecordCounts exact{
        static_cast<std::uint32_t>(counts.of[kVertex]), static_cast<std::uint32_t>(counts.of[kNormal]),
        static_cast<std::uint32_t>(counts.of[kTexCoord]), static_cast<std::uint32_t>(counts.of[kFace])};
    if (!allocateRecords(mesh, exact, recordStart::uninitialised)) {
        if (!checkFirst && !check()) return false;
        return refuseWhole("not enough memory for its records (" + megabytes(arrayBytes) + ")");
    }

    std::size_t read[kKeywordKinds] = {};  // the records of each kind read, in the end
    if (!checkFirst) {
        stretches = splitText(begin, textEnd, 1, counts);
        const std::vector<stretchResult> stored =
            parseStretches(text, stretches, textEnd, counts, &mesh, threads);
        if (!stored[0].accepted) {
            releaseRecords(mesh);
            error = stored[0].error;
            return false;
        }
        std::copy(std::begin(stored[0].read), std::end(stored[0].read), read);
    } else {
        // The store pass: each stretch writes the records the check found in it, numbered on from
        // the stretches before, and no others, so no two threads ever write the same record.
        for (std::size_t i = 0; i < stretches.size(); ++i) {
            for (int kind = 0; kind < kKeywordKinds; ++kind) {
                stretches[i].firstRecord[kind] = read[kind];
                read[kind] += checked[i].read[kind];
                stretches[i].recordEnd[kind] = read[kind];
            }
        }
        const std::vector<stretchResult> stored =
            parseStretches(text, stretches, textEnd, counts, &mesh, threads);
        for (std::size_t i = 0; i < stretches.size(); ++i) {
            if (!stored[i].accepted || !std::equal(std::begin(stored[i].read), std::end(stored[i].read),
                                                   std::begin(stretches[i].recordEnd))) {
                // Only a text that changed between the passes reads differently the second time.
                releaseRecords(mesh);
                error.line = 1;
                error.message = "the file changed while it was read";
                return false;
            }
        }
    }
    fillUnread(mesh.vertices, read[kVertex], mesh.vertexCount);
    fillUnread(mesh.normals, read[kNormal], mesh.normalCount);
    fillUnread(mesh.texCoords, read[kTexCoord], mesh.texCoordCount);
    return true;
}

// A message's few bytes, when even those are not there; or a thread's.
bool refuseForMemory(objFile& mesh, objReadError& error) {
    releaseRecords(mesh);
    error.line = 1;
    error.message = "not enough memory";
    return false;
}

}  // namespace

bool readObjFast(const char* text, std::size_t size, objFile& mesh, objReadError& error) {
    try {
        return readText(text, size, 0, 0, false, mesh, error);
    } catch (const std::bad_alloc&) {
        return refuseForMemory(mesh, error);
    }
}

bool readObjFastInParts(const char* text, std::size_t size, unsigned parts, objFile& mesh,
                        objReadError& error) {
    parts = std::max(parts, 1u);
    try {
        return readText(text, size, parts, std::min(parts, 8u), true, mesh, error);
    } catch (const std::bad_alloc&) {
        return refuseForMemory(mesh, error);
    }
}

bool readObjFileFast(const objFileHandle& file, objFile& mesh, objReadError& error) {
    try {
        releaseRecords(mesh);
        objFileText text;
        if (!text.open(file)) {
            error.line = 1;
            error.message =
                "not enough memory for its text (" + megabytes(static_cast<double>(file.size())) + ")";
            return false;
        }
        bool accepted = readText(text.data(), text.size(), 0, 0, false, mesh, error);
        // Whatever was read from a file that changed meanwhile is no mesh anyone wrote.
        if (text.changed()) {
            releaseRecords(mesh);
            accepted = false;
            error.line = 1;
            error.message = "the file changed while it was read";
        }
        return accepted;
    } catch (const std::bad_alloc&) {
        return refuseForMemory(mesh, error);
    }
}
