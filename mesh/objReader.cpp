// The OBJ reader: a counting pass and a parse pass over the same text in memory. Both passes split
// words by the same rule, so the parse pass never finds more records than were counted; numbers
// are read in place (std::from_chars, hand-read face integers), nothing is allocated per word.
#include "mesh/objReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "assets/errorLog.h"

namespace {

// Blank, tab, newline, vertical tab, form feed, carriage return.
inline bool isSpace(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') < 5; }

inline bool isWord(const char* word, const char* end, char c0) { return end - word == 1 && word[0] == c0; }
inline bool isWord(const char* word, const char* end, char c0, char c1) {
    return end - word == 2 && word[0] == c0 && word[1] == c1;
}

// Indices are signed 32-bit, so no array may hold more entries than that.
constexpr std::size_t kMaxRecords = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

struct RecordCounts {
    std::size_t vertices = 0, normals = 0, texCoords = 0, faces = 0;
};

RecordCounts countRecords(const char* p, const char* end) {
    RecordCounts counts;
    for (;;) {
        while (p != end && isSpace(*p)) ++p;
        if (p == end) return counts;
        const char* word = p;
        while (p != end && !isSpace(*p)) ++p;
        if (p - word > 2) continue;
        if (isWord(word, p, 'v'))
            ++counts.vertices;
        else if (isWord(word, p, 'f'))
            ++counts.faces;
        else if (isWord(word, p, 'v', 'n'))
            ++counts.normals;
        else if (isWord(word, p, 'v', 't'))
            ++counts.texCoords;
    }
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

class Parser {
public:
    Parser(const char* text, std::size_t size, objFile& mesh, objReadError& error)
        : text_(text), end_(text + size), mesh_(mesh), error_(error) {}

    bool run() {
        const char* p = text_;
        for (;;) {
            while (p != end_ && isSpace(*p)) ++p;
            if (p == end_) return true;
            const char* word = p;
            while (p != end_ && !isSpace(*p)) ++p;
            if (p - word > 2) continue;
            if (isWord(word, p, 'v')) {
                if (!readVertex(word, p)) return false;
            } else if (isWord(word, p, 'f')) {
                if (!readFace(word, p)) return false;
            } else if (isWord(word, p, 'v', 'n')) {
                if (!readNormal(word, p)) return false;
            } else if (isWord(word, p, 'v', 't')) {
                if (!readTexCoord(word, p)) return false;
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

    // The next word, which must be one decimal number in float range; `p` moves past it. Messages
    // are built on the error paths only.
    bool readNumber(const char* record, const char*& p, const char* keyword, int wanted, int index,
                    float& value) {
        while (p != end_ && isSpace(*p)) ++p;
        if (p == end_)
            return fail(record, std::string("'") + keyword + "' needs " + std::to_string(wanted) +
                                    " numbers, the file ends after " + std::to_string(index));
        const char* word = p;
        while (p != end_ && !isSpace(*p)) ++p;
        // from_chars takes no '+', the C library does; a second sign stays an error.
        const char* first = (p - word > 1 && word[0] == '+' && word[1] != '-') ? word + 1 : word;
        const std::from_chars_result read = std::from_chars(first, p, value);
        if (read.ptr == p && read.ec == std::errc::result_out_of_range) {
            // Too small for a float reads as 0 (or the nearest subnormal), as the C library does;
            // too large is refused.
            const std::string copy(first, p);
            const float nearest = std::strtof(copy.c_str(), nullptr);
            if (std::isinf(nearest))
                return fail(word, "number " + quoted(word, p) + " is too large for a float");
            value = nearest;
            return true;
        }
        if (read.ec != std::errc() || read.ptr != p || !std::isfinite(value))
            return fail(word, std::string("'") + keyword + "' needs " + std::to_string(wanted) +
                                  " numbers, " + quoted(word, p) + " is not a number");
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

    // Decimal digits, at least one; `p` moves past them. Saturates far above any count.
    static bool readDigits(const char*& p, const char* end, std::uint64_t& number) {
        const char* digits = p;
        number = 0;
        while (p != end && static_cast<unsigned char>(*p - '0') < 10) {
            if (number <= kIndexCeiling) number = number * 10 + static_cast<unsigned>(*p - '0');
            ++p;
        }
        return p != digits;
    }
    static constexpr std::uint64_t kIndexCeiling = std::numeric_limits<std::uint32_t>::max();

    // "a/b/c" filling the whole of [p, end).
    static bool readCorner(const char* p, const char* end, std::uint64_t numbers[3]) {
        for (int i = 0; i < 3; ++i) {
            if (i > 0 && (p == end || *p++ != '/')) return false;
            if (!readDigits(p, end, numbers[i])) return false;
        }
        return p == end;
    }

    bool checkIndex(const char* corner, int cornerNumber, const char* what, std::uint64_t number,
                    std::uint32_t count, std::int32_t& index) {
        if (number >= 1 && number <= count) {
            index = static_cast<std::int32_t>(number - 1);
            return true;
        }
        const std::string shown =
            number > kIndexCeiling ? "above " + std::to_string(kIndexCeiling) : std::to_string(number);
        std::string message =
            "face corner " + std::to_string(cornerNumber) + " refers to " + what + " " + shown;
        message +=
            number == 0 ? ", but numbers count from 1" : ", but there are only " + std::to_string(count);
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
            while (p != end_ && !isSpace(*p)) ++p;
            std::uint64_t numbers[3];
            if (!readCorner(cornerText, p, numbers))
                return fail(cornerText, "face corner " + std::to_string(corner + 1) + " " +
                                            quoted(cornerText, p) +
                                            " is not v/t/n with three positive numbers");
            if (!checkIndex(cornerText, corner + 1, "vertex", numbers[0], mesh_.vertexCount,
                            face.vertexIndex[corner]) ||
                !checkIndex(cornerText, corner + 1, "texture coordinate", numbers[1], mesh_.texCoordCount,
                            face.texCoordIndex[corner]) ||
                !checkIndex(cornerText, corner + 1, "normal", numbers[2], mesh_.normalCount,
                            face.normalIndex[corner]))
                return false;
        }
        // The rest of the line is ignored, but its keywords were counted. A "v", "vn" or "vt" there
        // leaves a record at its initial values; an "f" would leave a face with no corners at all.
        while (p != end_ && *p != '\n') {
            if (isSpace(*p)) {
                ++p;
                continue;
            }
            const char* word = p;
            while (p != end_ && !isSpace(*p)) ++p;
            if (isWord(word, p, 'f'))
                return fail(word, "an 'f' after the third corner of a face line starts no face");
        }
        if (p != end_) ++p;
        ++faceIndex_;
        return true;
    }
};

void allocateArrays(objFile& mesh, const RecordCounts& counts) {
    mesh.vertexCount = static_cast<std::uint32_t>(counts.vertices);
    mesh.normalCount = static_cast<std::uint32_t>(counts.normals);
    mesh.texCoordCount = static_cast<std::uint32_t>(counts.texCoords);
    mesh.faceCount = static_cast<std::uint32_t>(counts.faces);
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

}  // namespace

bool readObj(const char* text, std::size_t size, objFile& mesh, objReadError& error) {
    const char* end = text + size;
    const RecordCounts counts = countRecords(text, end);
    const auto refuse = [&](std::string message) {
        // Named on the last line that holds anything (line 1 of an empty file).
        const char* last = end;
        while (last != text && isSpace(last[-1])) --last;
        error.line = static_cast<std::uint32_t>(1 + std::count(text, last, '\n'));
        error.message = std::move(message);
        return false;
    };
    if (std::max({counts.vertices, counts.normals, counts.texCoords, counts.faces}) > kMaxRecords)
        return refuse("more than " + std::to_string(kMaxRecords) + " records of one kind");

    allocateArrays(mesh, counts);
    Parser parser(text, size, mesh, error);
    // Faults are reported in file order: a file without faces is refused only once it has been read.
    bool read = parser.run();
    if (read && mesh.faceCount == 0) read = refuse("no face in the file");
    if (!read) {
        freeArrays(mesh);
        return false;
    }
    // Texture coordinates counted after the third corner of a face line were never read.
    for (std::uint32_t i = parser.texCoordsRead(); i < mesh.texCoordCount; ++i)
        mesh.texCoords[i] = {0.0f, 0.0f};
    mesh.computeFacePlanes();
    return true;
}
