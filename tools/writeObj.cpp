// The writer: made normals and texture coordinates, values kept once, text in the program's form.

#include "tools/writeObj.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "tools/memoryBudget.h"

namespace {

bool finite3(const cVector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool usableNormal(const cVector3f& n) { return finite3(n) && (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f); }

// The unit vector along v in double, or `fallback` when v has no length (or is not finite).
cVector3f unitOr(double x, double y, double z, const cVector3f& fallback) {
    const double len = std::sqrt(x * x + y * y + z * z);
    if (!(len > 0.0) || !std::isfinite(len)) return fallback;
    return {static_cast<float>(x / len), static_cast<float>(y / len), static_cast<float>(z / len)};
}

cVector3f faceUnitNormal(const toolMesh& mesh, std::size_t t) {
    const auto& tri = mesh.triangles[t];
    const cVector3f& a = mesh.positions[tri[0]];
    const cVector3f& b = mesh.positions[tri[1]];
    const cVector3f& c = mesh.positions[tri[2]];
    const double e1x = double(b.x) - a.x, e1y = double(b.y) - a.y, e1z = double(b.z) - a.z;
    const double e2x = double(c.x) - a.x, e2y = double(c.y) - a.y, e2z = double(c.z) - a.z;
    return unitOr(e1y * e2z - e1z * e2y, e1z * e2x - e1x * e2z, e1x * e2y - e1y * e2x, cVector3f{0, 0, 0});
}

// The angle at corner k, from the sine and cosine of the two edges (no normalising): 0 when an
// edge has no length.
float cornerAngle(const toolMesh& mesh, std::size_t t, int k) {
    const auto& tri = mesh.triangles[t];
    const cVector3f& p = mesh.positions[tri[k]];
    const cVector3f& q = mesh.positions[tri[(k + 1) % 3]];
    const cVector3f& r = mesh.positions[tri[(k + 2) % 3]];
    const double ax = double(q.x) - p.x, ay = double(q.y) - p.y, az = double(q.z) - p.z;
    const double bx = double(r.x) - p.x, by = double(r.y) - p.y, bz = double(r.z) - p.z;
    const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    const double angle = std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), ax * bx + ay * by + az * bz);
    return std::isfinite(angle) ? static_cast<float>(angle) : 0.0f;
}

// Made normals for the corners that need them. Round each position, the corners there are
// compared with each other only while there are few of them; past kExactValence (a fan of
// thousands round one vertex), the faces are first gathered by direction into cells of about
// 7 degrees, and each cell is compared with each, so the work stays linear in the corners.
constexpr std::uint32_t kExactValence = 64;

class normalMaker {
public:
    normalMaker(const toolMesh& mesh, const std::vector<cVector3f>& faceNormals, const writeOptions& options)
        : mesh_(mesh),
          faceNormal_(faceNormals),
          options_(options),
          cosLimit_(std::cos(double(options.smoothAngleDeg) * 3.14159265358979323846 / 180.0) - 1e-6) {}

    // made[3t + k]: the made normal of corner k of triangle t, for every corner that needs one.
    void make(const std::vector<std::uint8_t>& needs, std::vector<cVector3f>& made) {
        const std::size_t triangleCount = mesh_.triangles.size();
        if (!options_.flatNormals) {
            weight_.resize(3 * triangleCount);
            for (std::size_t c = 0; c < weight_.size(); ++c)
                weight_[c] = cornerAngle(mesh_, c / 3, static_cast<int>(c % 3));
        }
        made.assign(3 * triangleCount, cVector3f{0, 0, 0});
        if (options_.flatNormals) {
            for (std::size_t c = 0; c < needs.size(); ++c)
                if (needs[c]) made[c] = own(c / 3);
            return;
        }
        // Corners grouped by position (a counting sort).
        std::vector<std::uint32_t> start(mesh_.positions.size() + 1, 0);
        for (const auto& tri : mesh_.triangles)
            for (std::uint32_t v : tri) ++start[v + 1];
        for (std::size_t v = 0; v < mesh_.positions.size(); ++v) start[v + 1] += start[v];
        std::vector<std::uint32_t> corners(start.back());
        {
            std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
            for (std::uint32_t t = 0; t < triangleCount; ++t)
                for (int k = 0; k < 3; ++k) corners[fill[mesh_.triangles[t][k]]++] = 3 * t + k;
        }
        for (std::size_t v = 0; v < mesh_.positions.size(); ++v) {
            const std::uint32_t* first = corners.data() + start[v];
            const std::uint32_t count = start[v + 1] - start[v];
            bool any = false;
            for (std::uint32_t i = 0; i < count && !any; ++i) any = needs[first[i]] != 0;
            if (!any) continue;
            if (count <= kExactValence)
                smoothExact(first, count, needs, made);
            else
                smoothByCells(first, count, needs, made);
        }
    }

private:
    const toolMesh& mesh_;
    const std::vector<cVector3f>& faceNormal_;  // per triangle, unit, or zero for no area
    const writeOptions& options_;
    const double cosLimit_;
    std::vector<float> weight_;  // per corner: its angle, the weight of its face in the average

    cVector3f own(std::size_t t) const {
        const cVector3f& n = faceNormal_[t];
        return usableNormal(n) ? n : cVector3f{0.0f, 1.0f, 0.0f};  // no area: no side to face
    }

    void smoothExact(const std::uint32_t* corners, std::uint32_t count,
                     const std::vector<std::uint8_t>& needs, std::vector<cVector3f>& made) const {
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t c = corners[i];
            if (!needs[c]) continue;
            const cVector3f& mine = faceNormal_[c / 3];
            const bool hasArea = usableNormal(mine);
            double sx = 0, sy = 0, sz = 0;
            for (std::uint32_t j = 0; j < count; ++j) {
                const cVector3f& other = faceNormal_[corners[j] / 3];
                if (hasArea && !(double(dot(other, mine)) >= cosLimit_)) continue;
                const double w = weight_[corners[j]];
                sx += other.x * w, sy += other.y * w, sz += other.z * w;
            }
            made[c] = unitOr(sx, sy, sz, own(c / 3));
        }
    }

    void smoothByCells(const std::uint32_t* corners, std::uint32_t count,
                       const std::vector<std::uint8_t>& needs, std::vector<cVector3f>& made) const {
        struct cell {
            double x = 0, y = 0, z = 0;
            cVector3f direction;
        };
        std::unordered_map<std::uint32_t, std::uint32_t> cellOf;
        std::vector<cell> cells;
        std::vector<std::uint32_t> cornerCell(count);
        auto keyOf = [](const cVector3f& n) {
            auto q = [](float f) { return static_cast<std::uint32_t>(std::lround(double(f) * 8.0) + 8); };
            return (q(n.x) * 17 + q(n.y)) * 17 + q(n.z);  // zero normals get a cell of their own
        };
        for (std::uint32_t i = 0; i < count; ++i) {
            const cVector3f& n = faceNormal_[corners[i] / 3];
            const auto found = cellOf.try_emplace(keyOf(n), static_cast<std::uint32_t>(cells.size()));
            if (found.second) cells.emplace_back();
            cell& into = cells[found.first->second];
            const double w = weight_[corners[i]];
            into.x += n.x * w, into.y += n.y * w, into.z += n.z * w;
            cornerCell[i] = found.first->second;
        }
        for (cell& c : cells) c.direction = unitOr(c.x, c.y, c.z, cVector3f{0, 0, 0});
        std::vector<cVector3f> result(cells.size());
        for (std::size_t a = 0; a < cells.size(); ++a) {
            const bool hasArea = usableNormal(cells[a].direction);
            double sx = 0, sy = 0, sz = 0;
            for (const cell& b : cells) {
                if (hasArea && !(double(dot(b.direction, cells[a].direction)) >= cosLimit_)) continue;
                sx += b.x, sy += b.y, sz += b.z;
            }
            result[a] = unitOr(sx, sy, sz, hasArea ? cells[a].direction : cVector3f{0.0f, 1.0f, 0.0f});
        }
        for (std::uint32_t i = 0; i < count; ++i)
            if (needs[corners[i]]) made[corners[i]] = result[cornerCell[i]];
    }
};

// Values written once each (a flat cube gets 6 normals, not 36); -0 and +0 are one value. An
// open-addressing table of indices into the values, kept under half full: one probe or two per
// corner, where a node-based map would allocate per value.
template <std::size_t N>
class valueTable {
public:
    std::uint32_t indexOf(const std::array<float, N>& value) {
        key k{};
        for (std::size_t i = 0; i < N; ++i) {
            const float f = value[i] == 0.0f ? 0.0f : value[i];
            std::memcpy(&k[i], &f, sizeof f);
        }
        if (2 * (keys_.size() + 1) > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hashOf(k) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t index = slots_[slot];
            if (index == kEmpty) {
                slots_[slot] = static_cast<std::uint32_t>(keys_.size());
                keys_.push_back(k);
                values_.push_back(value);
                return slots_[slot];
            }
            if (same(keys_[index], k)) return index;
        }
    }
    const std::vector<std::array<float, N>>& values() const { return values_; }

private:
    using key = std::array<std::uint32_t, N>;
    static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

    static bool same(const key& a, const key& b) {
        for (std::size_t i = 0; i < N; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    static std::size_t hashOf(const key& k) {
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint32_t word : k) h = (h ^ word) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
    void grow() {
        std::vector<std::uint32_t> slots(std::max<std::size_t>(64, 2 * slots_.size()), kEmpty);
        const std::size_t mask = slots.size() - 1;
        for (std::uint32_t index = 0; index < keys_.size(); ++index) {
            std::size_t slot = hashOf(keys_[index]) & mask;
            while (slots[slot] != kEmpty) slot = (slot + 1) & mask;
            slots[slot] = index;
        }
        slots_.swap(slots);
    }
    std::vector<std::uint32_t> slots_;
    std::vector<key> keys_;
    std::vector<std::array<float, N>> values_;
};

// Shortest text that reads back as the same float, never in exponent form.
char* putFloat(char* out, char* end, float value) {
    return std::to_chars(out, end, value == 0.0f ? 0.0f : value, std::chars_format::fixed).ptr;
}

// 1-based, so at most 10 digits.
char* putIndex(char* out, std::uint32_t zeroBased) {
    return std::to_chars(out, out + 11, std::uint64_t(zeroBased) + 1).ptr;
}

// Lines are formatted into a block buffer that goes to the text when nearly full: one append
// per block rather than per line. A float in fixed form is at most 48 characters (the float range
// reaches 10^38 and its smallest steps 10^-45), so a line fits in kLineMax.
class lineWriter {
public:
    explicit lineWriter(std::string& out) : out_(out) {}
    ~lineWriter() { flush(); }
    lineWriter(const lineWriter&) = delete;
    lineWriter& operator=(const lineWriter&) = delete;

    template <std::size_t N>
    void record(const char* keyword, const std::array<float, N>& values) {
        char* p = room();
        while (*keyword != '\0') *p++ = *keyword++;
        for (float v : values) {
            *p++ = ' ';
            p = putFloat(p, end_, v);
        }
        *p++ = '\n';
        used_ = static_cast<std::size_t>(p - block_);
    }

    void face(const std::array<std::uint32_t, 9>& face) {
        char* p = room();
        *p++ = 'f';
        for (int k = 0; k < 3; ++k) {
            *p++ = ' ';
            p = putIndex(p, face[3 * k]);
            *p++ = '/';
            p = putIndex(p, face[3 * k + 1]);
            *p++ = '/';
            p = putIndex(p, face[3 * k + 2]);
        }
        *p++ = '\n';
        used_ = static_cast<std::size_t>(p - block_);
    }

private:
    static constexpr std::size_t kLineMax = 8 + 3 * 64;
    char* room() {
        if (used_ + kLineMax > sizeof block_) flush();
        return block_ + used_;
    }
    void flush() {
        out_.append(block_, used_);
        used_ = 0;
    }
    std::string& out_;
    char block_[1 << 16];
    char* const end_ = block_ + sizeof block_;
    std::size_t used_ = 0;
};

// The text's own size: about 36 characters a value line; a face line holds nine indices, each as
// wide as the count.
std::uint64_t textBytes(std::uint64_t valueLines, std::uint64_t triangles) {
    const std::uint64_t indexWidth = std::to_string(std::max<std::uint64_t>(valueLines, 1)).size();
    return valueLines * 36 + triangles * (4 + 9 * (indexWidth + 1));
}

}  // namespace

std::uint64_t writeMemoryEstimate(std::size_t positions, std::size_t triangles, bool normalsGiven) {
    const std::uint64_t p = positions, t = triangles;
    // Vertex order (grown by doubling), face normals, the corners' flags, the last values seen per
    // vertex, the faces' nine indices.
    std::uint64_t bytes = 12 * p + 16 * t + 3 * t + 28 * p + 36 * t;
    // Made normals: one per corner, its angle, and the corners grouped by position.
    if (!normalsGiven) bytes += 48 * t + 12 * t + 12 * t + 8 * p;
    // Texture coordinates and normals kept once each: in real models about half as many as the
    // vertices together, each held as a value, a key and its slots.
    const std::uint64_t values = p / 2;
    bytes += values * 80;
    return bytes + textBytes(p + values, t);
}

bool writeProgramObj(const toolMesh& mesh, const writeOptions& options, std::string& text,
                     writeCounts& counts, toolReport& report, std::string& error) {
    text.clear();
    counts = writeCounts{};
    const std::size_t triangleCount = mesh.triangles.size();
    if (triangleCount == 0) {
        error = "no triangles are left to write";
        return false;
    }
    const bool haveNormals = mesh.cornerNormals.size() == triangleCount;
    const bool haveTexCoords = mesh.cornerTexCoords.size() == triangleCount;
    if (!fitsInMemory(writeMemoryEstimate(mesh.positions.size(), triangleCount, haveNormals),
                      "writing " + countOf(triangleCount, "triangle", "triangles"), error))
        return false;

    // Used vertices only, in order of first use, and each must be finite.
    constexpr std::uint32_t kUnused = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> written(mesh.positions.size(), kUnused);
    std::vector<std::uint32_t> order;
    for (const auto& tri : mesh.triangles)
        for (std::uint32_t v : tri) {
            if (v >= mesh.positions.size()) {
                error = "a triangle names vertex " + std::to_string(v + 1ull) + " of " +
                        std::to_string(mesh.positions.size());
                return false;
            }
            if (written[v] != kUnused) continue;
            if (!finite3(mesh.positions[v])) {
                error = "vertex " + std::to_string(v + 1ull) + " is not a finite number: nothing written";
                return false;
            }
            written[v] = static_cast<std::uint32_t>(order.size());
            order.push_back(v);
        }

    std::vector<cVector3f> faceNormals(triangleCount);
    for (std::size_t t = 0; t < triangleCount; ++t) faceNormals[t] = faceUnitNormal(mesh, t);

    std::vector<std::uint8_t> needsNormal(3 * triangleCount, 1);
    std::size_t normalsMade = 0, inwardReplaced = 0;
    if (haveNormals)
        for (std::size_t t = 0; t < triangleCount; ++t) {
            const auto& given = mesh.cornerNormals[t];
            for (int k = 0; k < 3; ++k) needsNormal[3 * t + k] = usableNormal(given[k]) ? 0 : 1;
            // Normals that, together, point into the mesh light the side away from the light: the
            // triangle's winding (mended outward) is trusted over them, as check does.
            const cVector3f& facing = faceNormals[t];
            const cVector3f sum = given[0] + given[1] + given[2];
            if (finite3(sum) && usableNormal(facing) && dot(sum, facing) < 0.0f) {
                needsNormal[3 * t] = needsNormal[3 * t + 1] = needsNormal[3 * t + 2] = 1;
                ++inwardReplaced;
            }
        }
    for (std::uint8_t n : needsNormal) normalsMade += n;
    std::vector<cVector3f> madeNormals;
    if (normalsMade > 0) normalMaker(mesh, faceNormals, options).make(needsNormal, madeNormals);

    // The box projection spans the largest side, in double: a span past the float range stays finite.
    double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max()};
    double hi[3] = {-lo[0], -lo[0], -lo[0]};
    for (std::uint32_t v : order) {
        const float* p = &mesh.positions[v].x;
        for (int a = 0; a < 3; ++a)
            lo[a] = std::min(lo[a], double(p[a])), hi[a] = std::max(hi[a], double(p[a]));
    }
    double side = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    if (!(side > 0.0)) side = 1.0;

    valueTable<2> texCoords;
    valueTable<3> normals;
    // The corners round one vertex mostly carry the same values: the last one written there is
    // tried before the table, which then sees about one lookup per vertex instead of per corner.
    struct lastAt {
        std::array<float, 2> uv;
        std::array<float, 3> n;
        std::uint32_t uvIndex = kUnused, nIndex = kUnused;
    };
    std::vector<lastAt> last(mesh.positions.size());
    std::vector<std::array<std::uint32_t, 9>> faces(triangleCount);
    std::size_t texCoordsMade = 0;
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const cVector3f& facing = faceNormals[t];
        const float ax = std::fabs(facing.x), ay = std::fabs(facing.y), az = std::fabs(facing.z);
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = mesh.triangles[t][k];
            std::array<float, 2> uv{};
            const bool given = haveTexCoords && std::isfinite(mesh.cornerTexCoords[t][k].u) &&
                               std::isfinite(mesh.cornerTexCoords[t][k].v);
            if (given) {
                uv = {mesh.cornerTexCoords[t][k].u, mesh.cornerTexCoords[t][k].v};
            } else {
                ++texCoordsMade;
                const cVector3f& p = mesh.positions[v];
                const double px = (double(p.x) - lo[0]) / side, py = (double(p.y) - lo[1]) / side,
                             pz = (double(p.z) - lo[2]) / side;
                if (ax >= ay && ax >= az)
                    uv = {float(pz), float(py)};
                else if (ay >= az)
                    uv = {float(px), float(pz)};
                else
                    uv = {float(px), float(py)};
            }
            const cVector3f n = needsNormal[3 * t + k] ? madeNormals[3 * t + k] : mesh.cornerNormals[t][k];
            faces[t][3 * k] = written[v];
            lastAt& seen = last[v];
            const std::array<float, 3> nv{n.x, n.y, n.z};
            if (seen.uvIndex == kUnused || seen.uv != uv) seen.uv = uv, seen.uvIndex = texCoords.indexOf(uv);
            if (seen.nIndex == kUnused || seen.n != nv) seen.n = nv, seen.nIndex = normals.indexOf(nv);
            faces[t][3 * k + 1] = seen.uvIndex;
            faces[t][3 * k + 2] = seen.nIndex;
        }
    }

    const std::uint64_t textSize =
        textBytes(order.size() + texCoords.values().size() + normals.values().size(), triangleCount);
    if (!fitsInMemory(textSize, "its text", error)) return false;
    text.reserve(static_cast<std::size_t>(textSize));
    {
        lineWriter lines(text);
        for (std::uint32_t v : order)
            lines.record<3>("v", {mesh.positions[v].x, mesh.positions[v].y, mesh.positions[v].z});
        for (const auto& uv : texCoords.values()) lines.record<2>("vt", uv);
        for (const auto& n : normals.values()) lines.record<3>("vn", n);
        for (const auto& face : faces) lines.face(face);
    }

    if (inwardReplaced > 0)
        report.changed("replaced the normals of " + countOf(inwardReplaced, "triangle", "triangles") +
                       " that pointed into the mesh");
    if (normalsMade > 0)
        report.changed("made normals for " + countOf(normalsMade, "corner", "corners") + " (" +
                       (options.flatNormals ? std::string("flat, one per triangle")
                                            : "smoothed where faces meet within " +
                                                  formatNumber(options.smoothAngleDeg) + " degrees") +
                       ")");
    if (texCoordsMade > 0)
        report.changed("made texture coordinates for " + countOf(texCoordsMade, "corner", "corners") +
                       " (box projection)");
    counts = {order.size(), texCoords.values().size(), normals.values().size(), triangleCount};
    return true;
}
