// OBJ to the program's OBJ: parse, triangulate, mend windings, make normals and texture coordinates.

#include "tools/objConvert.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>

#include "tools/meshTopology.h"
#include "tools/textFile.h"
#include "tools/triangulate.h"

namespace {

// Works over one parsedObj, which objParser fills line by line and later stages alter in place:
// placeModel moves its positions, mendWindings appends to its normals. Triangles travel beside it
// as corners that index those lists, so a stage changes an index rather than a shared value.
// Normals and texture coordinates made here gather in valueTables whose numbering continues the
// lists read, and writeObj puts them out in that order. convertObj holds the sequence, which must
// stay, since later stages use the indices and windings that earlier ones settled. kNone marks an
// absent index.
constexpr std::int32_t kNone = -1;

// v is set in each corner readCorner accepts, so later code indexes positions by it unchecked; t
// and n may stay kNone until makeTexCoords and makeNormals fill them.
struct corner {
    std::int32_t v = kNone, t = kNone, n = kNone;  // 0-based once resolved
};

// A run in parsedObj::corners, held as an index because that array still grows while reading.
// readFace stores a record only for three corners or more; the line is kept for messages raised
// after parsing.
struct polygonRecord {
    std::uint32_t firstCorner, cornerCount, line;
};

struct texCoord2 {
    float u, v;
};

// The input as read: lists in file order and polygons over a flat corner array.
struct parsedObj {
    std::vector<cVector3f> positions;
    std::vector<texCoord2> texCoords;
    std::vector<cVector3f> normals;
    std::vector<corner> corners;
    std::vector<polygonRecord> polygons;
    std::size_t negativeIndices = 0;
    std::size_t cornersWithoutTexCoord = 0, cornersWithoutNormal = 0;
    std::size_t shortFaces = 0;
    std::uint32_t firstShortFaceLine = 0;
    // Ordered by keyword, so the warnings built from it come out in the same order on every run.
    std::map<std::string, std::size_t> skippedGeometry;  // keyword -> count: l, p, curv, surf ...
    std::size_t lineCount = 0;
};

std::string describeLine(std::uint32_t line) { return "line " + std::to_string(line) + ": "; }

// --- Reading -------------------------------------------------------------------------------------

class lineTokens {
public:
    // Borrows the characters: the words handed out point into them, so the line must outlive their
    // use.
    lineTokens(const char* begin, const char* end) : p_(begin), end_(end) {}

    // The next blank-separated word; empty at the end of the line or at a comment.
    std::string_view next() {
        // A backslash counts as a blank here, so one left inside a line parts two words instead of
        // spoiling a number.
        while (p_ < end_ &&
               (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\v' || *p_ == '\f' || *p_ == '\\'))
            ++p_;
        if (p_ == end_ || *p_ == '#') return {};
        const char* start = p_;
        while (p_ < end_ &&
               !(*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\v' || *p_ == '\f' || *p_ == '\\'))
            ++p_;
        return {start, static_cast<std::size_t>(p_ - start)};
    }

private:
    const char* p_;
    const char* end_;
};

// A word as it may stand in a one-line message: at most 24 bytes, anything unprintable as '?'.
std::string quoted(std::string_view word) {
    std::string text = "\"";
    for (std::size_t i = 0; i < word.size() && i < 24; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        text += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    }
    return text + (word.size() > 24 ? "...\"" : "\"");
}

// The whole word must be a number: "1.5x" leaves a rest and is refused. The isfinite test is
// needed because from_chars also reads "inf" and "nan", and later stages compare and divide these
// values freely. A value past the range of float, such as 1e39, fails by its error code.
bool parseFloat(std::string_view word, float& value) {
    const char* first = word.data();
    const char* last = word.data() + word.size();
    if (first != last && *first == '+') ++first;  // from_chars takes no plus sign; exporters write some
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last && std::isfinite(value);
}

// As strict as parseFloat: "3x" is refused, and so is a number too long for long long. Zero, sign
// and range are left to resolveIndex.
bool parseIndex(const char* first, const char* last, long long& value) {
    if (first != last && *first == '+') ++first;
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last;
}

class objParser {
public:
    objParser(parsedObj& obj, std::string& error) : obj_(obj), error_(error) {}

    // Returns false only on a malformed vertex, normal, texture coordinate or face, with error_
    // set; the caller must then stop. Blank and comment lines give an empty keyword and pass.
    bool parseLine(const char* begin, const char* end, std::uint32_t line) {
        line_ = line;
        lineTokens words(begin, end);
        const std::string_view keyword = words.next();
        if (keyword.empty()) return true;
        if (keyword == "v") return readVector(words, obj_.positions, "vertex");
        if (keyword == "vn") return readVector(words, obj_.normals, "normal");
        if (keyword == "vt") return readTexCoord(words);
        if (keyword == "f" || keyword == "fo") return readFace(words);
        static const char* const kGeometryWeDrop[] = {"l",      "p",    "curv", "curv2", "surf", "vp",
                                                      "cstype", "deg",  "bmat", "step",  "parm", "trim",
                                                      "hole",   "scrv", "sp",   "end",   "con"};
        for (const char* dropped : kGeometryWeDrop)
            if (keyword == dropped) ++obj_.skippedGeometry[dropped];
        return true;  // groups, objects, materials, smoothing: nothing the program uses
    }

    // Positive indices may point forward; they are checked once every list is complete.
    bool checkIndices() {
        for (const polygonRecord& polygon : obj_.polygons) {
            for (std::uint32_t k = 0; k < polygon.cornerCount; ++k) {
                const corner& c = obj_.corners[polygon.firstCorner + k];
                line_ = polygon.line;
                if (!inRange(c.v, obj_.positions.size(), "vertices") ||
                    !inRange(c.t, obj_.texCoords.size(), "texture coordinates") ||
                    !inRange(c.n, obj_.normals.size(), "normals"))
                    return false;
            }
        }
        return true;
    }

private:
    parsedObj& obj_;
    std::string& error_;
    std::uint32_t line_ = 0;

    // Returns false so that callers can write it as their return value; line_ must already name
    // the line to blame.
    bool fail(const std::string& what) {
        error_ = describeLine(line_) + what;
        return false;
    }

    // An index is never below kNone here, so the cast to size_t is sound. The message adds 1 to
    // give the number as the file has it: a stored 8 in a list of 8 reads "index 9 is past the 8
    // vertices".
    bool inRange(std::int32_t index, std::size_t count, const char* listName) {
        if (index == kNone || static_cast<std::size_t>(index) < count) return true;
        return fail("index " + std::to_string(index + 1) + " is past the " + std::to_string(count) + " " +
                    listName);
    }

    // Numbers after the third are ignored. Each accepted line adds exactly one entry, which keeps
    // positions in the list equal to the file's own numbering.
    bool readVector(lineTokens& words, std::vector<cVector3f>& list, const char* what) {
        cVector3f value;
        float* fields[3] = {&value.x, &value.y, &value.z};
        for (float* field : fields) {
            const std::string_view word = words.next();
            if (word.empty()) return fail(std::string(what) + " has fewer than three numbers");
            if (!parseFloat(word, *field)) return fail(quoted(word) + " is not a number");
        }
        list.push_back(value);
        return true;
    }

    // One number is enough: v stays 0 when it is missing, and a third number is ignored.
    bool readTexCoord(lineTokens& words) {
        texCoord2 value{0.0f, 0.0f};
        const std::string_view u = words.next();
        if (u.empty()) return fail("texture coordinate has no numbers");
        if (!parseFloat(u, value.u)) return fail(quoted(u) + " is not a number");
        const std::string_view v = words.next();
        if (!v.empty() && !parseFloat(v, value.v)) return fail(quoted(v) + " is not a number");
        obj_.texCoords.push_back(value);
        return true;
    }

    // One field of a corner: empty means absent; negative counts back from the list read so far.
    bool resolveIndex(const char* first, const char* last, std::size_t countSoFar, std::int32_t& index) {
        if (first == last) return true;
        long long raw = 0;
        if (!parseIndex(first, last, raw))
            return fail(quoted({first, static_cast<std::size_t>(last - first)}) + " is not an index");
        if (raw == 0) return fail("index 0: OBJ numbers from 1");
        if (raw < 0) {
            ++obj_.negativeIndices;
            if (-raw > static_cast<long long>(countSoFar))
                return fail("index " + std::to_string(raw) + " reaches back before the first entry");
            index = static_cast<std::int32_t>(static_cast<long long>(countSoFar) + raw);
            return true;
        }
        if (raw > std::numeric_limits<std::int32_t>::max())
            return fail("index " + std::to_string(raw) + " is too large");
        index = static_cast<std::int32_t>(raw - 1);
        return true;
    }

    // Splits at up to two slashes without copying. In "5//2" the slashes are neighbours, so the
    // middle field is empty and t stays kNone; in "5" both pointers equal last. Refusing a leading
    // slash is what guarantees that an accepted corner has a vertex index.
    bool readCorner(std::string_view word, corner& c) {
        const char* first = word.data();
        const char* last = first + word.size();
        const char* slash1 = std::find(first, last, '/');
        const char* slash2 = slash1 == last ? last : std::find(slash1 + 1, last, '/');
        if (slash2 != last && std::find(slash2 + 1, last, '/') != last)
            return fail("corner " + quoted(word) + " has more than three fields");
        if (slash1 == first) return fail("corner " + quoted(word) + " has no vertex index");
        if (!resolveIndex(first, slash1, obj_.positions.size(), c.v)) return false;
        if (slash1 != last) {
            const char* texEnd = slash2;
            if (!resolveIndex(slash1 + 1, texEnd, obj_.texCoords.size(), c.t)) return false;
            if (slash2 != last && !resolveIndex(slash2 + 1, last, obj_.normals.size(), c.n)) return false;
        }
        if (c.t == kNone) ++obj_.cornersWithoutTexCoord;
        if (c.n == kNone) ++obj_.cornersWithoutNormal;
        return true;
    }

    // Corners go straight onto the flat array; the growth of the array is the corner count, and
    // the polygon is recorded after them.
    bool readFace(lineTokens& words) {
        const std::uint32_t first = static_cast<std::uint32_t>(obj_.corners.size());
        for (std::string_view word = words.next(); !word.empty(); word = words.next()) {
            corner c;
            if (!readCorner(word, c)) return false;
            obj_.corners.push_back(c);
        }
        const std::uint32_t count = static_cast<std::uint32_t>(obj_.corners.size()) - first;
        if (count < 3) {
            // A face of one or two corners has no surface: drop it, say so, go on.
            obj_.corners.resize(first);
            // Only the first such line is kept, as the place the warning points to; the rest are
            // just counted.
            if (obj_.shortFaces++ == 0) obj_.firstShortFaceLine = line_;
            return true;
        }
        obj_.polygons.push_back({first, count, line_});
        return true;
    }
};

// One line of the text, without its line end and trailing blanks, and without the backslash that
// continues it on the next line; `p` moves past it.
struct textLine {
    const char* begin;
    const char* end;
    bool continues;
};

// Blanks go first and the backslash after them, so a backslash before "\r\n" is still seen as a
// continuation. `p` lands after the newline, or on `end` for a last line without one, so each call
// moves forward while p < end.
textLine takeLine(const char*& p, const char* end) {
    const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (lineEnd == nullptr) lineEnd = end;
    textLine line{p, lineEnd, false};
    while (line.end > line.begin && (line.end[-1] == '\r' || line.end[-1] == ' ' || line.end[-1] == '\t'))
        --line.end;
    if (line.end > line.begin && line.end[-1] == '\\') {
        --line.end;
        line.continues = true;
    }
    p = lineEnd < end ? lineEnd + 1 : end;
    return line;
}

bool parseObj(const char* text, std::size_t size, parsedObj& obj, std::string& error) {
    objParser parser(obj, error);
    std::string joined;  // only used for lines continued with a trailing backslash
    const char* p = text;
    const char* end = text + size;
    std::uint32_t line = 0;
    while (p < end) {
        const std::uint32_t firstLine = ++line;
        textLine piece = takeLine(p, end);
        if (!piece.continues) {
            if (!parser.parseLine(piece.begin, piece.end, firstLine)) return false;
            continue;
        }
        joined.assign(piece.begin, piece.end);
        // A backslash on the very last line has nothing to join, so the end of the text is tested
        // as well.
        while (piece.continues && p < end) {
            ++line;
            piece = takeLine(p, end);
            // The joined pieces need a blank between them: without it "1 2" followed by "3 4"
            // would read as 1, 23, 4.
            joined.push_back(' ');
            joined.append(piece.begin, piece.end);
        }
        if (!parser.parseLine(joined.data(), joined.data() + joined.size(), firstLine)) return false;
    }
    obj.lineCount = line;
    return parser.checkIndices();
}

// --- Mending -------------------------------------------------------------------------------------

struct triangleCorners {
    // Copies, not indices into parsedObj::corners, so turning a triangle or giving it a new normal
    // touches no other triangle.
    corner c[3];
    std::uint32_t line;
};

struct triangulation {
    std::vector<triangleCorners> triangles;
    // quads and largerPolygons together are the faces that had to be split; concave counts those
    // among them that triangulatePolygon reported as such.
    std::size_t quads = 0, largerPolygons = 0, concave = 0;
};

// Triangles come out in polygon order, each with the line of its face. triangulatePolygon sees
// bare points and answers with numbers into them; as points[k] is the place of corner k, the same
// numbers pick whole corners, with their texture coordinate and normal.
triangulation triangulateAll(const parsedObj& obj) {
    triangulation result;
    result.triangles.reserve(obj.polygons.size());
    std::vector<cVector3f> points;
    std::vector<std::array<std::uint32_t, 3>> pieces;
    for (const polygonRecord& polygon : obj.polygons) {
        const corner* corners = &obj.corners[polygon.firstCorner];
        if (polygon.cornerCount == 3) {
            result.triangles.push_back({{corners[0], corners[1], corners[2]}, polygon.line});
            continue;
        }
        (polygon.cornerCount == 4 ? result.quads : result.largerPolygons)++;
        points.clear();
        for (std::uint32_t k = 0; k < polygon.cornerCount; ++k) points.push_back(obj.positions[corners[k].v]);
        pieces.clear();
        if (triangulatePolygon(points, pieces) == polygonShape::concave) ++result.concave;
        for (const auto& piece : pieces)
            result.triangles.push_back(
                {{corners[piece[0]], corners[piece[1]], corners[piece[2]]}, polygon.line});
    }
    return result;
}

struct box {
    // Starts inside out, so the first point added becomes both ends without a special case. Until
    // then largestSide is negative, which the tests for a side above 0 in placeModel and
    // makeTexCoords treat as no size.
    cVector3f lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::max()};
    cVector3f hi{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                 -std::numeric_limits<float>::max()};
    void add(const cVector3f& p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    float largestSide() const { return std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}); }
};

// Only positions that a triangle uses count, so a stray vertex far off cannot shift the centre or
// shrink the scale.
box boundsOfUsed(const std::vector<cVector3f>& positions, const std::vector<triangleCorners>& triangles) {
    box b;
    for (const triangleCorners& t : triangles)
        for (const corner& c : t.c) b.add(positions[c.v]);
    return b;
}

// Six significant digits, for messages only; the model's own numbers go through appendFloat, which
// loses nothing.
std::string formatNumber(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

std::string formatPoint(const cVector3f& p) {
    return "(" + formatNumber(p.x) + ", " + formatNumber(p.y) + ", " + formatNumber(p.z) + ")";
}

// `bounds` must be those of the positions as passed in. The shift comes before the scale: a
// largest side running from 2 to 6 with scaleTo 2 gives shift 4 and scale 2 / 4 = 0.5, and ends up
// at -1 to 1.
void placeModel(std::vector<cVector3f>& positions, const box& bounds, const convertOptions& options,
                convertReport& report) {
    cVector3f shift;
    if (options.center) {
        shift = {(bounds.lo.x + bounds.hi.x) * 0.5f, (bounds.lo.y + bounds.hi.y) * 0.5f,
                 (bounds.lo.z + bounds.hi.z) * 0.5f};
        report.changes.push_back("centred: moved the middle of the model from " + formatPoint(shift) +
                                 " to the origin");
    }
    float scale = 1.0f;
    if (options.scaleTo > 0.0f) {
        const float side = bounds.largestSide();
        if (side > 0.0f) {
            scale = options.scaleTo / side;
            report.changes.push_back("scaled by " + formatNumber(scale) + " so the largest side is " +
                                     formatNumber(options.scaleTo) + " (it was " + formatNumber(side) + ")");
        } else {
            report.warnings.push_back("not scaled: the model has no size");
        }
    }
    // A caster tumbles about its own origin and orbits 13 or 5 units out: hints, not changes.
    const cVector3f middle{(bounds.lo.x + bounds.hi.x) * 0.5f, (bounds.lo.y + bounds.hi.y) * 0.5f,
                           (bounds.lo.z + bounds.hi.z) * 0.5f};
    const float side = bounds.largestSide();
    // Measured against the model's own size, so the hint does not depend on units: a model 2
    // across gets it when its middle is more than 0.5 from the origin.
    if (!options.floor && !options.center && length(middle) > 0.25f * side)
        report.warnings.push_back("the middle of the model is at " + formatPoint(middle) +
                                  ", away from its origin, which a caster tumbles about (--center moves it)");
    if (!options.floor && options.scaleTo <= 0.0f && (side > 6.0f || side < 0.5f))
        report.warnings.push_back("the model is " + formatNumber(side) +
                                  " across; the casters are about 2 (--scale-to 2 fits it)");

    // With nothing to do the positions are not even multiplied by 1, so they are written as they
    // were read.
    if (!options.center && scale == 1.0f) return;
    for (cVector3f& p : positions) p = (p - shift) * scale;
}

// Not of unit length: it is twice the triangle's area long and follows the winding, so swapping
// two corners negates it. A triangle without area gives zero, which callers must expect.
cVector3f faceCross(const std::vector<cVector3f>& positions, const triangleCorners& t) {
    const cVector3f& p0 = positions[t.c[0].v];
    return cross(positions[t.c[1].v] - p0, positions[t.c[2].v] - p0);
}

// Each flipped triangle also takes its own normals with it when they agreed with the old winding:
// they were made for the inside-out surface. Normals that already pointed the new way stay.
struct flipResult {
    // A flipped triangle is counted in exactly one of the first two, by whether its part turned;
    // normalsTurned counts those flipped triangles whose normals were reversed too.
    std::size_t againstNeighbours = 0, turnedWithPart = 0, normalsTurned = 0;  // triangles
};

// turnPart: per part, whether the whole part (once consistent) turns round.
flipResult mendWindings(const triangleSoup& soup, const meshTopology& topology,
                        const std::vector<std::uint8_t>& turnPart, parsedObj& obj,
                        std::vector<triangleCorners>& triangles) {
    // `triangles` must still be in the order that was analysed, as partOf and againstNeighbours
    // are read by the same number.
    flipResult result;
    // For each normal as read, the index of its negated copy once there is one. The size is fixed
    // before obj.normals grows; that is enough because each triangle is visited once and so still
    // carries indices from the file.
    std::vector<std::int32_t> negatedNormal(obj.normals.size(), kNone);
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const bool turned = turnPart[topology.partOf[i]] != 0;
        const bool against = topology.againstNeighbours[i] != 0;
        // Say 2 of 12 triangles run against the rest of an inward part: the part turns, so the 10
        // are flipped, and the 2 stay because they faced outward already.
        if (against == turned) continue;  // both or neither: it already faces the right way
        (turned ? result.turnedWithPart : result.againstNeighbours)++;
        triangleCorners& t = triangles[i];
        // Must be taken before the swap, as the given normals are compared with the old direction.
        const cVector3f oldNormal = faceCross(soup.positions, t);
        // Whole corners change places, so texture coordinates and normals stay with their
        // vertices.
        std::swap(t.c[1], t.c[2]);
        if (t.c[0].n == kNone || t.c[1].n == kNone || t.c[2].n == kNone) continue;
        cVector3f given;
        for (const corner& c : t.c) given = given + obj.normals[c.n];
        // The sum of the three decides, so the triangle's normals turn together or not at all.
        // Three zero-length normals give 0 and are left for makeNormals.
        if (!(dot(given, oldNormal) > 0.0f)) continue;
        for (corner& c : t.c) {
            // The negated normal is appended, not written over the old one, since triangles that
            // stay may share it. With 6 normals read, turning number 2 gives index 6, and the next
            // turned triangle that uses 2 gets 6 again.
            if (negatedNormal[c.n] == kNone) {
                negatedNormal[c.n] = static_cast<std::int32_t>(obj.normals.size());
                obj.normals.push_back(obj.normals[c.n] * -1.0f);
            }
            c.n = negatedNormal[c.n];
        }
        ++result.normalsTurned;
    }
    return result;
}

// The program takes the floor's plane, where every shadow ends, from its first triangle: the one
// facing most nearly straight up goes first (the first of those, so a flat floor keeps its order).
void putFlattestFirst(const std::vector<cVector3f>& positions, std::vector<triangleCorners>& triangles,
                      convertReport& report) {
    std::size_t best = 0;
    double bestUp = -2.0;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const cVector3f n = faceCross(positions, triangles[i]);
        const double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
        // The cosine between the face's normal and straight up: 1 is level and facing up, 0 is a
        // wall, -1 faces down. A triangle without area gets -2, which cannot beat the starting
        // value, so it is never chosen.
        const double up = len > 0.0 ? n.y / len : -2.0;
        // Without the margin, rounding noise between equally level triangles would move one of
        // them to the front for nothing.
        if (up > bestUp + 1e-6) best = i, bestUp = up;
    }
    if (!(bestUp > 0.0)) report.warnings.push_back("no triangle faces up: this cannot be a floor");
    if (best == 0) return;
    // From here on the triangle numbers held in a meshTopology no longer match this list; its
    // weld, which goes by vertex, still does.
    std::swap(triangles[0], triangles[best]);
    report.changes.push_back("moved the triangle of " + describeLine(triangles[0].line) +
                             "to the front, as it faces most nearly up: the floor's plane is taken from it");
}

// Values made for corners, kept once each (a flat cube gets 6 normals, not 36).
template <std::size_t N>
class valueTable {
public:
    // `firstIndex` is the length of the list these values will follow in the output: with 24
    // normals already there, the first made one is index 24.
    explicit valueTable(std::size_t firstIndex) : next_(firstIndex) {}

    std::int32_t indexOf(const std::array<float, N>& value) {
        key k{};
        for (std::size_t i = 0; i < N; ++i) {
            // Keys compare bit by bit, so -0 must become +0 first, or two equal values would be
            // kept twice.
            const float f = value[i] == 0.0f ? 0.0f : value[i];
            std::memcpy(&k[i], &f, sizeof f);
        }
        // try_emplace leaves an existing entry alone, so next_ moves only for a new value and
        // stays equal to firstIndex plus the size of values_.
        const auto found = index_.try_emplace(k, static_cast<std::int32_t>(next_));
        if (found.second) {
            values_.push_back(value);
            ++next_;
        }
        return found.first->second;
    }
    const std::vector<std::array<float, N>>& values() const { return values_; }

private:
    using key = std::array<std::uint32_t, N>;
    struct keyHash {
        std::size_t operator()(const key& k) const {
            std::uint64_t h = 1469598103934665603ull;
            for (std::uint32_t word : k) h = (h ^ word) * 1099511628211ull;
            // The low bits of a product depend only on the low bits of its factors, and floats
            // such as 1 and 2 differ only high up. Folding the high bits down lets such values
            // reach different buckets.
            return static_cast<std::size_t>(h ^ (h >> 29));
        }
    };
    std::unordered_map<key, std::int32_t, keyHash> index_;
    std::vector<std::array<float, N>> values_;
    std::size_t next_;
};

// The length is taken in double, so the squares of very large or very small floats neither
// overflow nor vanish. The negated comparison also sends NaN to the fallback.
cVector3f unitOr(const cVector3f& v, const cVector3f& fallback) {
    const double len = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    if (!(len > 0.0) || !std::isfinite(len)) return fallback;
    return {static_cast<float>(v.x / len), static_cast<float>(v.y / len), static_cast<float>(v.z / len)};
}

// True for exact zero only, -0 included; makeNormals uses it both for normals read from the file
// and for its own mark of a face without area.
bool isZeroNormal(const cVector3f& n) { return n.x == 0.0f && n.y == 0.0f && n.z == 0.0f; }

// One corner without a usable normal is enough to remake all three, so a triangle never mixes
// given and made normals; the others are left alone. Windings must be mended first, as they set
// the direction. `weld` joins vertices at the same place, so a texture seam makes no crease. The
// return value counts triangles, while zeroReplaced counts corners.
std::size_t makeNormals(const parsedObj& obj, const std::vector<cVector3f>& positions,
                        const std::vector<std::uint32_t>& weld, std::vector<triangleCorners>& triangles,
                        const convertOptions& options, valueTable<3>& made, std::size_t& zeroReplaced) {
    const cVector3f up{0.0f, 1.0f, 0.0f};
    std::vector<std::uint32_t> needing;
    for (std::uint32_t i = 0; i < triangles.size(); ++i) {
        const triangleCorners& t = triangles[i];
        bool missing = false;
        for (const corner& c : t.c) {
            if (c.n == kNone) {
                missing = true;
            } else if (isZeroNormal(obj.normals[c.n])) {
                missing = true;
                ++zeroReplaced;
            }
        }
        if (missing) needing.push_back(i);
    }
    if (needing.empty()) return 0;

    // A made normal averages the unit normals of the faces round the same point that meet this
    // one within the angle, each weighted by its corner's angle there, so how a side happens to be
    // split into triangles does not tilt the result.
    std::vector<cVector3f> unitNormal(triangles.size());
    // A triangle without area has no normal to give (zero); it takes its neighbours', or up.
    for (std::size_t i = 0; i < triangles.size(); ++i)
        unitNormal[i] = unitOr(faceCross(positions, triangles[i]), cVector3f{0.0f, 0.0f, 0.0f});

    std::vector<std::uint32_t> start, incident;  // incident: 3 x triangle + corner
    std::vector<float> cornerAngle;
    if (!options.flatNormals) {
        // A counting sort of corners by welded vertex: counts are put one slot up, and the running
        // sum turns them into starts. Counts of 2, 0 and 3 give 0, 2, 2, 5, so vertex w owns the
        // entries from start[w] up to, but not including, start[w + 1].
        start.assign(positions.size() + 1, 0);
        for (const triangleCorners& t : triangles)
            for (const corner& c : t.c) ++start[weld[c.v] + 1];
        for (std::size_t v = 0; v < positions.size(); ++v) start[v + 1] += start[v];
        incident.resize(start.back());
        // The write positions need their own copy, because `start` must stay intact for the
        // lookups below.
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        cornerAngle.resize(3 * triangles.size());
        for (std::uint32_t i = 0; i < triangles.size(); ++i) {
            for (std::uint32_t k = 0; k < 3; ++k) {
                const corner* c = triangles[i].c;
                // Both numbers in one: 14 is triangle 4, corner 2. Dividing by 3 gives back the
                // triangle, and the value itself indexes cornerAngle.
                incident[fill[weld[c[k].v]]++] = 3 * i + k;
                const cVector3f a = unitOr(positions[c[(k + 1) % 3].v] - positions[c[k].v], cVector3f{});
                const cVector3f b = unitOr(positions[c[(k + 2) % 3].v] - positions[c[k].v], cVector3f{});
                // Rounding can put the dot product of two unit vectors just past 1, where acos
                // gives NaN; the clamp prevents it. As a weight, a square corner counts 90 degrees
                // in all, whether it lies in one triangle or is cut into two of 45.
                cornerAngle[3 * i + k] =
                    static_cast<float>(std::acos(std::clamp(double(dot(a, b)), -1.0, 1.0)));
            }
        }
    }
    // Cosines fall as angles grow, so "within the angle" becomes "at least this cosine". At 60
    // degrees the limit is 0.5, and the sides of a cube, whose normals have a dot product of 0,
    // stay sharp.
    const double cosLimit = std::cos(double(options.smoothAngleDeg) * 3.14159265358979323846 / 180.0);

    for (std::uint32_t i : needing) {
        triangleCorners& t = triangles[i];
        const bool hasNormal = !isZeroNormal(unitNormal[i]);
        const cVector3f own = hasNormal ? unitNormal[i] : up;
        for (corner& c : t.c) {
            cVector3f normal = own;
            if (!options.flatNormals) {
                cVector3f sum;
                const std::uint32_t w = weld[c.v];
                for (std::uint32_t k = start[w]; k < start[w + 1]; ++k) {
                    const cVector3f& other = unitNormal[incident[k] / 3];
                    // A face without area has no direction to compare, so it takes in all its
                    // neighbours. For others the small allowance matters at 0 degrees, where the
                    // limit is 1: rounding could otherwise shut out coplanar neighbours and even
                    // the face itself.
                    if (!hasNormal || double(dot(other, own)) >= cosLimit - 1e-6)
                        sum = sum + other * cornerAngle[incident[k]];
                }
                // Faces pointing opposite ways can cancel to zero; the triangle's own normal, or
                // up, then stands in.
                normal = unitOr(sum, own);
            }
            c.n = made.indexOf({normal.x, normal.y, normal.z});
        }
    }
    return needing.size();
}

// Box projection: each triangle takes the two axes across its normal, over the model's largest
// side, so the texture keeps its proportions on every side.
std::size_t makeTexCoords(const std::vector<cVector3f>& positions, std::vector<triangleCorners>& triangles,
                          valueTable<2>& made) {
    const box bounds = boundsOfUsed(positions, triangles);
    // A model shrunk to one point has no side to divide by; 1 keeps the coordinates finite.
    const float side = bounds.largestSide() > 0.0f ? bounds.largestSide() : 1.0f;
    std::size_t count = 0;
    for (triangleCorners& t : triangles) {
        // One missing corner redoes all three, since a projected coordinate beside a given one
        // would smear the texture across the triangle.
        if (t.c[0].t != kNone && t.c[1].t != kNone && t.c[2].t != kNone) continue;
        ++count;
        const cVector3f n = faceCross(positions, t);
        const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        for (corner& c : t.c) {
            // Measured from the low end of the bounds and divided by the largest side, so results
            // lie between 0 and 1: on a model 2 across, a point 1 in from the low end gives 0.5.
            const cVector3f p = positions[c.v] - bounds.lo;
            float u, v;
            // Ties go to x, then to y. A triangle without area has three zeros and so takes this
            // branch too, which means each case gets some projection.
            if (ax >= ay && ax >= az)
                u = p.z, v = p.y;
            else if (ay >= az)
                u = p.x, v = p.z;
            else
                u = p.x, v = p.y;
            c.t = made.indexOf({u / side, v / side});
        }
    }
    return count;
}

// --- Writing -------------------------------------------------------------------------------------

// Shortest text that reads back as the same float, never in exponent form.
void appendFloat(std::string& out, float value) {
    // Room enough for any finite float: the longest are tiny ones, whose leading zeros in fixed
    // form take about 50 characters.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value == 0.0f ? 0.0f : value, std::chars_format::fixed);
    out.append(buffer, result.ptr);
}

// Back to numbering from 1. kNone would come out as 0, which OBJ does not have, so makeNormals and
// makeTexCoords must both have run.
void appendIndex(std::string& out, std::int32_t zeroBased) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, zeroBased + 1);
    out.append(buffer, result.ptr);
}

// In each list the values read come first and the made ones after, in the order they were made;
// that is the numbering valueTable gave out. Reordering a list or dropping an entry here would
// point faces at the wrong values.
void writeObj(const parsedObj& obj, const std::vector<cVector3f>& positions,
              const std::vector<triangleCorners>& triangles, const valueTable<2>& madeTex,
              const valueTable<3>& madeNormals, std::string& out) {
    out.clear();
    // An estimate that spares regrowth, not a limit; the string still grows if the numbers are
    // longer.
    out.reserve(positions.size() * 36 + triangles.size() * 40);
    for (const cVector3f& p : positions) {
        out += "v ";
        appendFloat(out, p.x);
        out += ' ';
        appendFloat(out, p.y);
        out += ' ';
        appendFloat(out, p.z);
        out += '\n';
    }
    auto writeTex = [&](float u, float v) {
        out += "vt ";
        appendFloat(out, u);
        out += ' ';
        appendFloat(out, v);
        out += '\n';
    };
    for (const texCoord2& t : obj.texCoords) writeTex(t.u, t.v);
    for (const auto& t : madeTex.values()) writeTex(t[0], t[1]);
    auto writeNormal = [&](float x, float y, float z) {
        out += "vn ";
        appendFloat(out, x);
        out += ' ';
        appendFloat(out, y);
        out += ' ';
        appendFloat(out, z);
        out += '\n';
    };
    for (const cVector3f& n : obj.normals) writeNormal(n.x, n.y, n.z);
    for (const auto& n : madeNormals.values()) writeNormal(n[0], n[1], n[2]);
    for (const triangleCorners& t : triangles) {
        out += 'f';
        for (const corner& c : t.c) {
            out += ' ';
            appendIndex(out, c.v);
            out += '/';
            appendIndex(out, c.t);
            out += '/';
            appendIndex(out, c.n);
        }
        out += '\n';
    }
}

// The two phrases may carry their verb, as in "edge is" and "edges are", so that the whole
// sentence agrees with the count.
std::string plural(std::size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Looks up source lines by the triangle numbers in `topology`, so it must run while `triangles` is
// still in the order analysed. Mended windings do not disturb it, as only corners within a
// triangle move.
void describeTopology(const meshTopology& topology, const std::vector<triangleCorners>& triangles,
                      convertReport& report) {
    if (!topology.openEdges.empty())
        report.warnings.push_back(plural(topology.openEdges.size(), "open edge", "open edges") +
                                  " (first on " +
                                  describeLine(triangles[topology.openEdges.front().triangle].line) +
                                  "...): the model is not closed, so its shadow will not be right and "
                                  "its outside cannot be told");
    if (!topology.overusedEdges.empty())
        report.warnings.push_back(plural(topology.overusedEdges.size(), "edge is", "edges are") +
                                  " shared by more than two triangles (first on " +
                                  describeLine(triangles[topology.overusedEdges.front().triangle].line) +
                                  "...): its shadow will not be right");
    std::size_t nonOrientable = 0;
    for (const meshPart& part : topology.parts) nonOrientable += part.orientable ? 0 : 1;
    if (nonOrientable > 0)
        report.warnings.push_back(
            plural(nonOrientable, "part has", "parts have") +
            " no consistent inside and outside (a twisted surface); windings left as they came");
    if (!topology.degenerate.empty())
        report.warnings.push_back(plural(topology.degenerate.size(), "triangle has", "triangles have") +
                                  " no area (first on " +
                                  describeLine(triangles[topology.degenerate.front()].line) + "...)");
}

}  // namespace

// `output` and `report` are reset at the start. On false, `output` is empty and `error` says why,
// without a file name, since the text may come from anywhere.
bool convertObj(const char* text, std::size_t size, const convertOptions& options, std::string& output,
                convertReport& report, std::string& error) {
    output.clear();
    report = convertReport{};
    parsedObj obj;
    if (!parseObj(text, size, obj, error)) return false;
    // Faces with fewer than three corners were dropped while reading, so a file with nothing but
    // those ends here as well.
    if (obj.polygons.empty()) {
        error = "no faces: there is nothing to draw";
        return false;
    }

    triangulation triangulated = triangulateAll(obj);
    std::vector<triangleCorners>& triangles = triangulated.triangles;
    if (triangulated.quads + triangulated.largerPolygons > 0) {
        std::string what = "triangulated ";
        if (triangulated.quads > 0) what += plural(triangulated.quads, "quad", "quads");
        if (triangulated.quads > 0 && triangulated.largerPolygons > 0) what += " and ";
        if (triangulated.largerPolygons > 0)
            what += plural(triangulated.largerPolygons, "larger polygon", "larger polygons");
        what += " into " + plural(triangles.size(), "triangle", "triangles");
        if (triangulated.concave > 0)
            what += " (" + std::to_string(triangulated.concave) + " concave, by ear clipping)";
        report.changes.push_back(what);
    }
    if (obj.negativeIndices > 0)
        report.changes.push_back("resolved " + plural(obj.negativeIndices, "negative (relative) index",
                                                      "negative (relative) indices"));
    if (obj.shortFaces > 0)
        report.warnings.push_back("dropped " + plural(obj.shortFaces, "face", "faces") +
                                  " with fewer than three corners (first on " +
                                  describeLine(obj.firstShortFaceLine) + "...)");
    for (const auto& [keyword, count] : obj.skippedGeometry)
        report.warnings.push_back("skipped " +
                                  plural(count, "\"" + keyword + "\" record", "\"" + keyword + "\" records") +
                                  ": only faces are drawn");

    // Must come before the soup is copied, so that weld, windings and volumes belong to the
    // positions written out: rounding in the move can bring two points to the same place.
    placeModel(obj.positions, boundsOfUsed(obj.positions, triangles), options, report);

    triangleSoup soup;
    soup.positions = obj.positions;
    soup.triangles.reserve(triangles.size());
    for (const triangleCorners& t : triangles)
        soup.triangles.push_back({static_cast<std::uint32_t>(t.c[0].v), static_cast<std::uint32_t>(t.c[1].v),
                                  static_cast<std::uint32_t>(t.c[2].v)});
    const meshTopology topology = analyseTopology(soup);
    // Closed parts wound inside out turn outward; with --floor, open parts turn to face up.
    std::vector<std::uint8_t> turnPart(topology.parts.size(), 0);
    std::size_t inwardParts = 0, downwardParts = 0;
    for (std::size_t p = 0; p < topology.parts.size(); ++p)
        if (topology.parts[p].inward) turnPart[p] = 1, ++inwardParts;
    if (options.floor) {
        std::vector<double> upward(topology.parts.size(), 0.0);
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            // The y of the cross product is twice the area seen from above, so large triangles
            // outweigh small ones: one of 3 and two of -1 sum to 1, and the part stays. A triangle
            // running against its part counts negated, as if already made consistent.
            const double y = faceCross(soup.positions, triangles[i]).y;
            upward[topology.partOf[i]] += topology.againstNeighbours[i] ? -y : y;
        }
        // Inward parts are closed and this loop takes only open ones, so no part is counted in
        // both. A sum of exactly 0, such as an upright wall gives, leaves the part as it is.
        for (std::size_t p = 0; p < topology.parts.size(); ++p)
            if (!topology.parts[p].closed && upward[p] < 0.0) turnPart[p] = 1, ++downwardParts;
    }
    // Has to follow the sums above, which need the windings as analysed, and to come before any
    // normal is made from a winding.
    const flipResult flips = mendWindings(soup, topology, turnPart, obj, triangles);
    if (flips.againstNeighbours > 0)
        report.changes.push_back("turned " + plural(flips.againstNeighbours, "triangle", "triangles") +
                                 " round to agree with their neighbours");
    if (inwardParts > 0)
        report.changes.push_back("turned " + plural(inwardParts, "closed part", "closed parts") +
                                 " outward: wound inside out");
    if (downwardParts > 0)
        report.changes.push_back("turned " + plural(downwardParts, "open part", "open parts") +
                                 " to face up");

    if (flips.normalsTurned > 0)
        report.changes.push_back("reversed the normals of " +
                                 plural(flips.normalsTurned, "turned triangle", "turned triangles") +
                                 " as they pointed the old way");
    describeTopology(topology, triangles, report);
    if (options.floor) putFlattestFirst(obj.positions, triangles, report);

    // Built only now because mendWindings may have appended to obj.normals, and the made normals
    // must number on from its final size.
    valueTable<3> madeNormals(obj.normals.size());
    std::size_t zeroReplaced = 0;
    const std::size_t normalsMade =
        makeNormals(obj, obj.positions, topology.weld, triangles, options, madeNormals, zeroReplaced);
    if (normalsMade > 0) {
        std::string how = options.flatNormals ? "flat, one per triangle"
                                              : "smoothed where faces meet within " +
                                                    formatNumber(options.smoothAngleDeg) + " degrees";
        report.changes.push_back(
            "made normals for " + plural(normalsMade, "triangle", "triangles") + " (" + how + ")" +
            (zeroReplaced > 0
                 ? ", " + std::to_string(zeroReplaced) + " of their corners had a zero-length normal"
                 : ""));
    }
    valueTable<2> madeTex(obj.texCoords.size());
    const std::size_t texMade = makeTexCoords(obj.positions, triangles, madeTex);
    if (texMade > 0)
        report.changes.push_back("made texture coordinates for " + plural(texMade, "triangle", "triangles") +
                                 " (box projection)");

    // By now each corner has all three indices, as the face lines need them.
    writeObj(obj, obj.positions, triangles, madeTex, madeNormals, output);
    report.vertexCount = obj.positions.size();
    report.texCoordCount = obj.texCoords.size() + madeTex.values().size();
    report.normalCount = obj.normals.size() + madeNormals.values().size();
    report.triangleCount = triangles.size();
    return true;
}

// Nothing is written unless the conversion succeeds. A conversion error gets the input's path put
// in front; errors from reading and writing are passed on as those helpers word them.
bool convertObjFile(const std::string& inPath, const std::string& outPath, const convertOptions& options,
                    convertReport& report, std::string& error) {
    std::string text;
    if (!readWholeFile(inPath, kMaxMeshFileBytes, text, error)) return false;
    std::string output;
    if (!convertObj(text.data(), text.size(), options, output, report, error)) {
        error = inPath + ": " + error;
        return false;
    }
    return writeWholeFile(outPath, output, error);
}
