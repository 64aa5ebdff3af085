// The OBJ reader: a counting pass and a parse pass over the same text in memory. Both passes
// recognise a keyword by the same test (keywordAt, at the start of a word), so the parse pass
// never finds more records than were counted. Numbers are read in place, nothing is allocated per
// word, and messages are built on the error paths only.
#include "mesh/objReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "assets/errorLog.h"

namespace {

// Blank, tab, newline, vertical tab, form feed, carriage return.
inline bool isSpace(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') < 5; }
inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

enum keywordKind { kNoKeyword, kVertex, kNormal, kTexCoord, kFace, kKeywordKinds };

// The keyword spelled by the whole word that starts at `p` (p < end), if it is one.
inline keywordKind keywordAt(const char* p, const char* end) {
    const auto wordEndsAt = [end](const char* q) { return q == end || isSpace(*q); };
    if (*p == 'f') return wordEndsAt(p + 1) ? kFace : kNoKeyword;
    if (*p != 'v') return kNoKeyword;
    if (wordEndsAt(p + 1)) return kVertex;
    if (p[1] == 'n' && wordEndsAt(p + 2)) return kNormal;
    if (p[1] == 't' && wordEndsAt(p + 2)) return kTexCoord;
    return kNoKeyword;
}

inline const char* skipSpace(const char* p, const char* end) {
    while (p != end && isSpace(*p)) ++p;
    return p;
}

inline const char* skipWord(const char* p, const char* end) {
    while (p != end && !isSpace(*p)) ++p;
    return p;
}

// Indices are signed 32-bit, so no array may hold more entries than that.
constexpr std::size_t kMaxRecords = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

struct recordCounts {
    std::size_t of[kKeywordKinds] = {};
};

// True when some byte of `block` is 'v' or 'f' (a byte is zero after the XOR exactly when it
// matched; the subtraction borrows into its high bit).
inline bool mayHoldKeyword(std::uint64_t block) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighBits = 0x8080808080808080ull;
    const std::uint64_t v = block ^ (kOnes * 'v'), f = block ^ (kOnes * 'f');
    return ((((v - kOnes) & ~v) | ((f - kOnes) & ~f)) & kHighBits) != 0;
}

// Every word that starts with 'v' or 'f' is looked at; no other word can be a keyword, so the
// rest of the text is passed over eight bytes at a time without splitting it into words.
recordCounts countRecords(const char* text, const char* end) {
    recordCounts counts;
    const char* p = text;
    while (p != end) {
        for (std::uint64_t block; end - p >= 8; p += 8) {
            std::memcpy(&block, p, sizeof block);
            if (mayHoldKeyword(block)) break;
        }
        for (const char* stop = std::min(p + 8, end); p != stop; ++p) {
            if (*p != 'v' && *p != 'f') continue;
            if (p != text && !isSpace(p[-1])) continue;
            ++counts.of[keywordAt(p, end)];
        }
    }
    return counts;
}

void freeArrays(objFile& mesh) {
    delete[] mesh.vertices;
    delete[] mesh.normals;
    delete[] mesh.texCoords;
    delete[] mesh.faces;
    mesh.vertices = nullptr;
    mesh.normals = nullptr;
    mesh.texCoords = nullptr;
    mesh.faces = nullptr;
    mesh.vertexCount = mesh.normalCount = mesh.texCoordCount = mesh.faceCount = 0;
}

void allocateArrays(objFile& mesh, const recordCounts& counts) {
    mesh.vertexCount = static_cast<std::uint32_t>(counts.of[kVertex]);
    mesh.normalCount = static_cast<std::uint32_t>(counts.of[kNormal]);
    mesh.texCoordCount = static_cast<std::uint32_t>(counts.of[kTexCoord]);
    mesh.faceCount = static_cast<std::uint32_t>(counts.of[kFace]);
    // nothrow: a failed allocation must reach checkPointer as null, not as an exception.
    mesh.vertices = new (std::nothrow) objVertex[mesh.vertexCount];
    mesh.normals = new (std::nothrow) objNormal[mesh.normalCount];
    mesh.texCoords = new (std::nothrow) objTexCoord[mesh.texCoordCount];
    mesh.faces = new (std::nothrow) objFace[mesh.faceCount];
    checkPointer(mesh.vertices, 1);
    checkPointer(mesh.normals, 1);
    checkPointer(mesh.texCoords, 1);
    checkPointer(mesh.faces, 1);
}

// A word as it may appear in a one-line message: at most 24 bytes, anything unprintable as '?'.
std::string quoted(const char* word, const char* end) {
    const std::size_t shown = std::min<std::size_t>(static_cast<std::size_t>(end - word), 24);
    std::string text = "'";
    for (std::size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        text += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    }
    if (word + shown != end) text += "...";
    return text + "'";
}

// Plain decimals of at most 7 digits after the point and at most 2^24 once the point is
// dropped (what exporters write) are exact quotients of two exact floats, so one float division
// rounds them exactly as strtof does. Returns the end of the number, or null for any other form.
const char* readPlainDecimal(const char* p, const char* end, float& value) {
    static constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::uint32_t mantissa = 0;
    int digits = 0, fractionDigits = 0;
    for (; p != end && isDigit(*p) && digits < 9; ++p, ++digits) mantissa = mantissa * 10 + (*p - '0');
    if (p != end && *p == '.') {
        for (++p; p != end && isDigit(*p) && digits < 9; ++p, ++digits, ++fractionDigits)
            mantissa = mantissa * 10 + (*p - '0');
    }
    if (digits == 0 || digits == 9 || fractionDigits > 7 || mantissa > (1u << 24)) return nullptr;
    if (p != end && !isSpace(*p)) return nullptr;
    const float magnitude = static_cast<float>(mantissa) / kPowersOfTen[fractionDigits];
    value = negative ? -magnitude : magnitude;
    return p;
}

class objTextParser {
public:
    objTextParser(const char* text, std::size_t size, objFile& mesh, objReadError& error)
        : text_(text), end_(text + size), mesh_(mesh), error_(error) {}

    bool run() {
        const char* p = text_;
        for (;;) {
            p = skipSpace(p, end_);
            if (p == end_) return true;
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

    std::uint32_t texCoordsRead() const { return texCoordIndex_; }

private:
    const char* text_;
    const char* end_;
    objFile& mesh_;
    objReadError& error_;
    std::uint32_t vertexIndex_ = 0, normalIndex_ = 0, texCoordIndex_ = 0, faceIndex_ = 0;

    bool fail(const char* where, std::string message) {
        error_.line = static_cast<std::uint32_t>(1 + std::count(text_, where, '\n'));
        error_.message = std::move(message);
        return false;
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
    bool readOtherNumber(const char* record, const char*& p, const char* word, const char* keyword,
                         int wanted, int index, float& value) {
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

    bool readVertex(const char* record, const char*& p) {
        if (vertexIndex_ == mesh_.vertexCount) return fail(record, "more vertices than counted");
        float x, y, z;
        if (!readNumber(record, p, "v", 3, 0, x) || !readNumber(record, p, "v", 3, 1, y) ||
            !readNumber(record, p, "v", 3, 2, z))
            return false;
        objVertex& vertex = mesh_.vertices[vertexIndex_++];
        vertex.modelPos.x = vertex.worldPos.x = x;
        vertex.modelPos.y = vertex.worldPos.y = y;
        vertex.modelPos.z = vertex.worldPos.z = z;
        return true;
    }

    bool readNormal(const char* record, const char*& p) {
        if (normalIndex_ == mesh_.normalCount) return fail(record, "more normals than counted");
        float x, y, z;
        if (!readNumber(record, p, "vn", 3, 0, x) || !readNumber(record, p, "vn", 3, 1, y) ||
            !readNumber(record, p, "vn", 3, 2, z))
            return false;
        objNormal& normal = mesh_.normals[normalIndex_++];
        normal.modelNormal.x = normal.worldNormal.x = x;
        normal.modelNormal.y = normal.worldNormal.y = y;
        normal.modelNormal.z = normal.worldNormal.z = z;
        return true;
    }

    bool readTexCoord(const char* record, const char*& p) {
        if (texCoordIndex_ == mesh_.texCoordCount)
            return fail(record, "more texture coordinates than counted");
        float u, v;
        if (!readNumber(record, p, "vt", 2, 0, u) || !readNumber(record, p, "vt", 2, 1, v)) return false;
        objTexCoord& texCoord = mesh_.texCoords[texCoordIndex_++];
        texCoord.u = u;
        texCoord.v = v;
        return true;
    }

    static constexpr std::uint64_t kIndexCeiling = std::numeric_limits<std::uint32_t>::max();

    // Decimal digits, at least one; returns the end of them, or null when there are none. The
    // value saturates above any count. (Summed in a local: through the reference every digit
    // would be a store and a reload, since the text's chars may alias it.)
    static const char* readDigits(const char* p, const char* end, std::uint64_t& number) {
        const char* digits = p;
        std::uint64_t value = 0;
        for (; p != end && isDigit(*p); ++p)
            if (value <= kIndexCeiling) value = value * 10 + static_cast<unsigned>(*p - '0');
        number = value;
        return p != digits ? p : nullptr;
    }

    // "a/b/c" and then the end of the word; returns that end, or null for any other form.
    static const char* readCorner(const char* p, const char* end, std::uint64_t numbers[3]) {
        p = readDigits(p, end, numbers[0]);
        if (p == nullptr || p == end || *p != '/') return nullptr;
        p = readDigits(p + 1, end, numbers[1]);
        if (p == nullptr || p == end || *p != '/') return nullptr;
        p = readDigits(p + 1, end, numbers[2]);
        if (p == nullptr || (p != end && !isSpace(*p))) return nullptr;
        return p;
    }

    bool failIndex(const char* corner, int cornerNumber, const std::uint64_t numbers[3]) {
        const char* const what[3] = {"vertex", "texture coordinate", "normal"};
        const std::uint32_t counts[3] = {mesh_.vertexCount, mesh_.texCoordCount, mesh_.normalCount};
        int i = 0;
        while (i < 2 && numbers[i] >= 1 && numbers[i] <= counts[i]) ++i;  // the first one out of range
        const std::string shown = numbers[i] > kIndexCeiling ? "above " + std::to_string(kIndexCeiling)
                                                             : std::to_string(numbers[i]);
        std::string message =
            "face corner " + std::to_string(cornerNumber) + " refers to " + what[i] + " " + shown;
        message += numbers[i] == 0 ? ", but numbers count from 1"
                                   : ", but there are only " + std::to_string(counts[i]);
        return fail(corner, message);
    }

    // The rest of the line after "f": three corners v/t/n, then anything up to the line end.
    bool readFace(const char* record, const char*& p) {
        if (faceIndex_ == mesh_.faceCount) return fail(record, "more faces than counted");
        objFace& face = mesh_.faces[faceIndex_];
        for (int corner = 0; corner < 3; ++corner) {
            while (p != end_ && *p != '\n' && isSpace(*p)) ++p;
            if (p == end_ || *p == '\n')
                return fail(record,
                            "a face needs three corners v/t/n, this line has " + std::to_string(corner));
            const char* cornerText = p;
            std::uint64_t numbers[3];
            p = readCorner(cornerText, end_, numbers);
            if (p == nullptr)
                return fail(cornerText, "face corner " + std::to_string(corner + 1) + " " +
                                            quoted(cornerText, skipWord(cornerText, end_)) +
                                            " is not v/t/n with three positive numbers");
            // Numbers count from 1: a 0 wraps round to far past every count.
            if (numbers[0] - 1 >= mesh_.vertexCount || numbers[1] - 1 >= mesh_.texCoordCount ||
                numbers[2] - 1 >= mesh_.normalCount)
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
        ++faceIndex_;
        return true;
    }
};

}  // namespace

bool readObj(const char* text, std::size_t size, objFile& mesh, objReadError& error) {
    const char* end = text + size;
    const recordCounts counts = countRecords(text, end);
    const auto refuse = [&](std::string message) {
        // Named on the last line that holds anything (line 1 of an empty file).
        const char* last = end;
        while (last != text && isSpace(last[-1])) --last;
        error.line = static_cast<std::uint32_t>(1 + std::count(text, last, '\n'));
        error.message = std::move(message);
        return false;
    };
    if (*std::max_element(std::begin(counts.of) + 1, std::end(counts.of)) > kMaxRecords)
        return refuse("more than " + std::to_string(kMaxRecords) + " records of one kind");

    allocateArrays(mesh, counts);
    objTextParser parser(text, size, mesh, error);
    // Faults are reported in file order: a file without faces is refused only once it has been read.
    bool accepted = parser.run();
    if (accepted && mesh.faceCount == 0) accepted = refuse("no face in the file");
    if (!accepted) {
        freeArrays(mesh);
        return false;
    }
    // Texture coordinates counted after the third corner of a face line were never read.
    for (std::uint32_t i = parser.texCoordsRead(); i < mesh.texCoordCount; ++i)
        mesh.texCoords[i] = {0.0f, 0.0f};
    mesh.computeFacePlanes();
    return true;
}

namespace {

struct descriptorCloser {
    void operator()(const int* fd) const { close(*fd); }
};

}  // namespace

bool readObjFileText(const char* path, objFileText& text) {
    text.bytes.reset();
    text.size = 0;
    if (path == nullptr) return false;
    // Non-blocking, so that opening a pipe with no writer does not wait for one; the reads of a
    // regular file are not affected.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const std::unique_ptr<const int, descriptorCloser> closer(&fd);
    // A directory opens but has no bytes to read, and a device may never end.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const std::size_t capacity = static_cast<std::size_t>(info.st_size);
    text.bytes.reset(static_cast<char*>(allocateRecords(capacity)));
    checkPointer(text.bytes.get(), 1);
    // A file that shrank while we read it is taken as far as it goes.
    while (text.size < capacity) {
        const ssize_t got = read(fd, text.bytes.get() + text.size, capacity - text.size);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.size += static_cast<std::size_t>(got);
    }
    return true;
}
