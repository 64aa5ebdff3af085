/*
 * Turns an import's result, a model or a one-line refusal, into bytes for a pipe and back again.
 * One encoder drives three sinks: a string, a byte counter and a buffered pipe, so the length sent
 * ahead comes from the same code that then sends the bytes. Decoding runs through a cursor over
 * some source; it checks each size against a limit and the bytes left before making room, and
 * keeps the first problem found as the message. Encoder and decoder share no description of the
 * layout, so a field added, moved or resized in one must change in the other.
 */
#include "tools/importAnswer.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <algorithm>
#include <type_traits>

#include "tools/textFile.h"

namespace {

constexpr char kMagic[4] = {'L', 'V', 'I', 'A'};
constexpr char kEnd[4] = {'E', 'N', 'D', '!'};
// The decoder takes exactly this number and refuses any other, so it has to move whenever the
// layout does.
constexpr std::uint32_t kVersion = 1;
constexpr std::uint8_t kModel = 1, kRefusal = 2;

// What a line, a name or a path of the answer may be: the import's own lines are far shorter.
constexpr std::size_t kMaxLineBytes = 4096;
// Holds for the change lines and for the skipped-file lines separately, not for their sum.
constexpr std::size_t kMaxLines = 256;
constexpr std::uint32_t kMaxTextureSide = kMaxImportedTextureSide;

// Copies a value's bytes as they lie in memory, so the argument's type sets the width on the wire;
// callers cast sizes to a fixed width first. An array passed by name keeps its length: a float[3]
// goes out as 12 bytes.
template <typename T>
void put(answerSink& out, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    out.put(&value, sizeof value);
}

void putString(answerSink& out, const std::string& s) {
    put(out, static_cast<std::uint32_t>(s.size()));
    out.put(s.data(), s.size());
}

// The elements go out as one block, so their layout in memory is the wire's layout. The count is a
// u64 here but a u32 for strings and line lists, and the decoder reads each at that width.
template <typename T>
void putArray(answerSink& out, const std::vector<T>& v) {
    put(out, static_cast<std::uint64_t>(v.size()));
    out.put(v.data(), v.size() * sizeof(T));
}

void putLines(answerSink& out, const std::vector<std::string>& lines) {
    put(out, static_cast<std::uint32_t>(lines.size()));
    for (const std::string& line : lines) putString(out, line);
}

// Appends to a string it only refers to: the string must outlive the sink, and whoever makes the
// sink clears it first.
class stringSink : public answerSink {
public:
    explicit stringSink(std::string& out) : out_(out) {}
    void put(const void* bytes, std::size_t size) override {
        if (size > 0) out_.append(static_cast<const char*>(bytes), size);
    }

private:
    std::string& out_;
};

// Adds up sizes without touching the bytes, which gives an answer's exact length without building
// it.
class countingSink : public answerSink {
public:
    void put(const void*, std::size_t size) override { total += size; }
    std::uint64_t total = 0;
};

// A write may take only part of what it is given, so this goes on from where the last one stopped.
// An interrupted write is tried again; any other error, or a write that takes nothing, ends it
// with false. Size 0 is true without a write.
bool writeAll(int fd, const void* bytes, std::size_t size) {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n, size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Small fields gathered into pipe-sized writes; a big array written straight from where it lies.
class pipeSink : public answerSink {
public:
    explicit pipeSink(int fd) : fd_(fd) { buffer_.reserve(kBufferBytes); }
    void put(const void* bytes, std::size_t size) override {
        // Flushing first keeps the bytes in order. With 1,000,000 bytes gathered, a put of 100,000
        // would pass 1,048,576, so the gathered ones leave first and the new ones start the buffer
        // again. A put of a whole buffer or more, written directly below, thus always finds
        // nothing waiting ahead of it.
        if (buffer_.size() + size > kBufferBytes) flush();
        if (size >= kBufferBytes)
            ok_ = ok_ && writeAll(fd_, bytes, size);
        else if (size > 0)
            buffer_.append(static_cast<const char*>(bytes), size);
    }
    // Must be called once after the last put: there is no destructor to send what is still
    // gathered. The result covers every write so far, since after one failure ok_ stays false and
    // later bytes are dropped unsent.
    bool flush() {
        ok_ = ok_ && writeAll(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok_;
    }

private:
    static constexpr std::size_t kBufferBytes = 1 << 20;
    int fd_;
    std::string buffer_;
    bool ok_ = true;
};

// Reads from memory it does not own, which must stay in place while it is read. A null pointer
// with size 0 is allowed, as nothing is then copied.
class bufferSource : public answerSource {
public:
    bufferSource(const unsigned char* bytes, std::size_t size) : at_(bytes), left_(size) {}
    std::size_t readSome(void* out, std::size_t size) override {
        const std::size_t n = std::min(size, left_);
        if (n > 0) std::memcpy(out, at_, n);
        at_ += n, left_ -= n;
        return n;
    }
    std::uint64_t left() const override { return left_; }

private:
    const unsigned char* at_;
    std::size_t left_;
};

// The bytes still to read; each take checks there are enough first and says what it was reading.
// Small takes come out of a buffer of its own; big ones go straight from the source to their place.
class cursor {
public:
    // The source is asked for its length once, here; from then on the cursor keeps its own count.
    // A source that learns its length from the pipe must have read it before the cursor is made.
    explicit cursor(answerSource& source) : source_(source), left_(source.left()) {}

    const std::string& problem() const { return problem_; }
    // Only the first reason is kept, so a later failure cannot hide the cause. It returns false so
    // that a check can record and return in one statement.
    bool fail(const std::string& why) {
        if (problem_.empty()) problem_ = why;
        return false;
    }

    bool take(void* out, std::size_t size, const char* what) {
        if (size == 0) return true;  // an empty array has no room to copy into
        if (size > left_) return fail(std::string("ends inside ") + what);
        unsigned char* to = static_cast<unsigned char*>(out);
        while (size > 0) {
            // Refills only when the buffer is empty and the rest of the take is smaller than it. A
            // take of 100,000 bytes with 30,000 buffered copies those, then reads straight into
            // place; if that read brings 10,000, the 60,000 still wanted go through the buffer.
            if (bufferAt_ == bufferEnd_ && size < sizeof buffer_) {
                // The buffer is empty: all of left_ is still in the source.
                bufferAt_ = 0;
                // Asks for no more than the answer has left, so bytes past its announced length
                // are not pulled in unnoticed.
                bufferEnd_ = source_.readSome(
                    buffer_, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer_, left_)));
                if (bufferEnd_ == 0) return fail(std::string("ends inside ") + what);
            }
            std::size_t n = 0;
            if (bufferAt_ < bufferEnd_) {
                // One item may straddle two fills: with 4 bytes buffered, a 12-byte position
                // copies 4 here, refills, and copies the other 8 on the next turn.
                n = std::min(size, bufferEnd_ - bufferAt_);
                std::memcpy(to, buffer_ + bufferAt_, n);
                bufferAt_ += n;
            } else {
                n = source_.readSome(to, size);
                if (n == 0) return fail(std::string("ends inside ") + what);
            }
            // left_ drops as bytes reach the caller, not as they enter the buffer, so it stays
            // exact for the checks made between takes.
            to += n, size -= n, left_ -= n;
        }
        return true;
    }
    template <typename T>
    bool value(T& out, const char* what) {
        return take(&out, sizeof out, what);
    }
    bool string(std::string& out, std::size_t maxBytes, const char* what) {
        std::uint32_t size = 0;
        if (!value(size, what)) return false;
        if (size > maxBytes) return fail(std::string(what) + " is longer than any the import writes");
        // Checked before the resize, so a length the answer cannot fill costs no memory.
        if (size > left_) return fail(std::string("ends inside ") + what);
        out.resize(size);
        return take(out.data(), size, what);
    }
    bool lines(std::vector<std::string>& out, const char* what) {
        std::uint32_t count = 0;
        if (!value(count, what)) return false;
        if (count > kMaxLines) return fail(std::string(what) + ": more than the import writes");
        out.resize(count);
        for (std::string& line : out)
            if (!string(line, kMaxLineBytes, what)) return false;
        return true;
    }
    // A count of items of `itemBytes` each, held to `maxCount` and to what is left, before any
    // room is made for them.
    bool count(std::uint64_t& n, std::uint64_t maxCount, std::size_t itemBytes, const char* what) {
        if (!value(n, what)) return false;
        if (n > maxCount) return fail(std::string(what) + ": more than the import allows");
        // Divides rather than multiplies, since n * itemBytes could wrap for a huge n. With 36
        // bytes left and 12-byte items, 3 pass and 4 are refused.
        if (n > left_ / itemBytes) return fail(std::string("ends inside ") + what);
        return true;
    }
    // Makes room for n items at once, so the caller must already have held n to a limit and to the
    // bytes left.
    template <typename T>
    bool array(std::vector<T>& out, std::uint64_t n, const char* what) {
        out.resize(n);
        return take(out.data(), n * sizeof(T), what);
    }
    bool marker(const char (&expected)[4], const char* what) {
        char got[4];
        if (!take(got, 4, what)) return false;
        return std::memcmp(got, expected, 4) == 0 || fail(std::string("no ") + what);
    }
    std::uint64_t left() const { return left_; }

private:
    answerSource& source_;
    std::uint64_t left_;  // of the source's, not yet taken (those in the buffer included)
    unsigned char buffer_[1 << 16];
    std::size_t bufferAt_ = 0, bufferEnd_ = 0;
    std::string problem_;
};

bool inFloatRange(float f) { return std::isfinite(f); }

// Reads in the encoder's order: positions, triangles, then the optional normals and texture
// coordinates. On false the mesh may be partly filled; decodeAnswer then throws the whole model
// away.
bool decodeMesh(cursor& in, toolMesh& mesh) {
    std::uint64_t positions = 0, triangles = 0;
    // Three positions per triangle is the most the triangles could name if no two corners shared
    // one.
    if (!in.count(positions, 3 * std::uint64_t{kMaxImportedTriangles}, sizeof(cVector3f) - sizeof(float),
                  "the positions"))
        return false;
    // The wire holds three floats per position; cVector3f carries a w of its own, left at 1.
    // Room made once, each element written once (not made first and then overwritten).
    mesh.positions.reserve(positions);
    for (std::uint64_t i = 0; i < positions; ++i) {
        float xyz[3];
        if (!in.take(xyz, sizeof xyz, "the positions")) return false;
        if (!inFloatRange(xyz[0]) || !inFloatRange(xyz[1]) || !inFloatRange(xyz[2]))
            return in.fail("position " + std::to_string(i + 1) + " is not a finite number");
        mesh.positions.push_back({xyz[0], xyz[1], xyz[2]});
    }
    if (!in.count(triangles, kMaxImportedTriangles, 3 * sizeof(std::uint32_t), "the triangles")) return false;
    if (triangles == 0) return in.fail("no triangles");
    if (!in.array(mesh.triangles, triangles, "the triangles")) return false;
    // Indices count from 0 and messages from 1: t = 6 with index 89 among 12 positions reads
    // "triangle 7 names position 90 of 12". The index is widened before the 1 is added so the
    // largest u32 does not print as 0. With no positions, any index fails here.
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
        for (std::uint32_t index : mesh.triangles[t])
            if (index >= positions)
                return in.fail("triangle " + std::to_string(t + 1) + " names position " +
                               std::to_string(std::uint64_t{index} + 1) + " of " + std::to_string(positions));

    std::uint8_t hasNormals = 0, hasTexCoords = 0;
    if (!in.value(hasNormals, "the normals")) return false;
    if (hasNormals > 1) return in.fail("a normals flag that is neither 0 nor 1");
    if (hasNormals == 1) {
        // Normals carry no count of their own: there is one set of nine floats per triangle, so
        // the triangle count is held to the bytes left before the reserve.
        if (in.left() / (9 * sizeof(float)) < triangles) return in.fail("ends inside the normals");
        mesh.cornerNormals.reserve(triangles);
        for (std::uint64_t t = 0; t < triangles; ++t) {
            float n[9];
            if (!in.take(n, sizeof n, "the normals")) return false;
            for (float f : n)
                if (!inFloatRange(f)) return in.fail("a normal that is not a finite number");
            mesh.cornerNormals.push_back(
                {cVector3f{n[0], n[1], n[2]}, cVector3f{n[3], n[4], n[5]}, cVector3f{n[6], n[7], n[8]}});
        }
    }
    if (!in.value(hasTexCoords, "the texture coordinates")) return false;
    if (hasTexCoords > 1) return in.fail("a texture coordinates flag that is neither 0 nor 1");
    if (hasTexCoords == 1) {
        if (in.left() / sizeof(mesh.cornerTexCoords[0]) < triangles)
            return in.fail("ends inside the texture coordinates");
        if (!in.array(mesh.cornerTexCoords, triangles, "the texture coordinates")) return false;
        for (auto& corners : mesh.cornerTexCoords)
            for (toolTexCoord& t : corners) {
                // A NaN u with v at 0 marks a corner without a coordinate. NaN with v at 0.5, or a
                // NaN v, is refused.
                const bool none = std::isnan(t.u) && t.v == 0.0f;
                if (!none && (!inFloatRange(t.u) || !inFloatRange(t.v)))
                    return in.fail("a texture coordinate that is not a finite number");
                // Whatever NaN bits arrived, the mesh holds one standard quiet NaN.
                if (none) t.u = std::numeric_limits<float>::quiet_NaN();
            }
    }
    return true;
}

bool decodeTexture(cursor& in, importedModel& model) {
    std::uint8_t present = 0;
    if (!in.value(present, "the texture")) return false;
    if (present > 1) return in.fail("a texture flag that is neither 0 nor 1");
    model.hasTexture = present == 1;
    if (!model.hasTexture) return true;
    importedTexture& t = model.texture;
    std::uint32_t width = 0, height = 0;
    if (!in.string(t.source, kMaxLineBytes, "the texture's name") ||
        !in.string(t.path, kMaxLineBytes, "the texture's path") ||
        !in.string(t.encodedBytes, kMaxImageFileBytes, "the embedded texture") ||
        !in.value(width, "the texture's width") || !in.value(height, "the texture's height"))
        return false;
    if (width > kMaxTextureSide || height > kMaxTextureSide)
        return in.fail("a texture wider or taller than the import writes");
    // Widened before multiplying, so the product is not cut to 32 bits. A 2 by 3 texture needs 24
    // bytes; a width or height of 0 needs none and passes.
    const std::uint64_t texelBytes = std::uint64_t{width} * height * 4;
    if (texelBytes > in.left()) return in.fail("ends inside the texture's texels");
    if (!in.array(t.rgba, texelBytes, "the texture's texels")) return false;
    t.width = static_cast<int>(width), t.height = static_cast<int>(height);
    return true;
}

}  // namespace

// Writes the fields in the order decodeAnswer reads them. No limit is applied here: strings, line
// lists and counts past the decoder's limits would be encoded and then refused on the other side.
void encodeModelAnswer(const importedModel& model, answerSink& out) {
    const toolMesh& mesh = model.mesh;
    out.put(kMagic, 4);
    put(out, kVersion);
    put(out, kModel);
    putString(out, model.format);
    // These seven land in counts[0] to counts[6] in the decoder, which tells them apart by
    // position alone.
    for (std::size_t n :
         {model.meshCount, model.instanceCount, model.polygonsTriangulated, model.concavePolygons,
          model.droppedPointsAndLines, model.brokenFaces, model.mirroredInstances})
        put(out, static_cast<std::uint64_t>(n));
    putLines(out, model.changes);
    put(out, static_cast<std::uint64_t>(mesh.positions.size()));
    for (const cVector3f& p : mesh.positions) {
        const float xyz[3] = {p.x, p.y, p.z};
        put(out, xyz);
    }
    putArray(out, mesh.triangles);
    // The flag is all that announces the normals, and likewise the texture coordinates below. The
    // decoder then expects one entry per triangle, so each vector must be empty or as long as
    // mesh.triangles.
    put(out, static_cast<std::uint8_t>(mesh.cornerNormals.empty() ? 0 : 1));
    for (const auto& corners : mesh.cornerNormals) {
        const float n[9] = {corners[0].x, corners[0].y, corners[0].z, corners[1].x, corners[1].y,
                            corners[1].z, corners[2].x, corners[2].y, corners[2].z};
        put(out, n);
    }
    put(out, static_cast<std::uint8_t>(mesh.cornerTexCoords.empty() ? 0 : 1));
    out.put(mesh.cornerTexCoords.data(), mesh.cornerTexCoords.size() * sizeof(mesh.cornerTexCoords[0]));
    put(out, static_cast<std::uint8_t>(model.hasTexture ? 1 : 0));
    if (model.hasTexture) {
        const importedTexture& t = model.texture;
        putString(out, t.source);
        putString(out, t.path);
        putString(out, t.encodedBytes);
        put(out, static_cast<std::uint32_t>(t.width));
        put(out, static_cast<std::uint32_t>(t.height));
        // Sent without a length: the decoder works it out as width times height times 4, so rgba
        // must hold exactly that many bytes.
        out.put(t.rgba.data(), t.rgba.size());
    }
    putLines(out, model.skipped);
    out.put(kEnd, 4);
}

void encodeModelAnswer(const importedModel& model, std::string& out) {
    out.clear();
    stringSink sink(out);
    encodeModelAnswer(model, sink);
}

// Encodes twice, first to count, then to send, because the length goes ahead of the bytes. The
// model must not change between the passes, or the announced length would be wrong.
bool sendModelAnswer(int fd, const importedModel& model) {
    countingSink counted;
    encodeModelAnswer(model, counted);
    if (!writeAll(fd, &counted.total, sizeof counted.total)) return false;
    pipeSink pipe(fd);
    encodeModelAnswer(model, pipe);
    return pipe.flush();
}

// The message must not be the same string as out, which is emptied before the message is read.
void encodeRefusalAnswer(const std::string& message, std::string& out) {
    out.clear();
    stringSink sink(out);
    sink.put(kMagic, 4);
    put(sink, kVersion);
    put(sink, kRefusal);
    // Cut to the longest line the decoder takes, so a long message arrives shortened instead of
    // being refused.
    putString(sink, message.substr(0, kMaxLineBytes));
    sink.put(kEnd, 4);
}

// The length covers the answer alone, not its own 8 bytes, the same framing sendModelAnswer uses.
bool sendAnswer(int fd, const std::string& answer) {
    const std::uint64_t length = answer.size();
    return writeAll(fd, &length, sizeof length) && writeAll(fd, answer.data(), answer.size());
}

// Also serves when no answer came: null and size 0 give malformed with "ends inside answer's
// opening mark".
answerKind decodeAnswer(const unsigned char* bytes, std::size_t size, importedModel& model,
                        std::string& message) {
    bufferSource source(bytes, size);
    return decodeAnswer(source, model, message);
}

answerKind decodeAnswer(answerSource& source, importedModel& model, std::string& message) {
    model = importedModel{};
    message.clear();
    // Heavy (a buffer of its own): kept off the stack of whoever asks.
    const std::unique_ptr<cursor> reading = std::make_unique<cursor>(source);
    cursor& in = *reading;
    std::uint32_t version = 0;
    std::uint8_t kind = 0;
    // Every bad answer leaves through here, after the cursor has recorded a reason. The
    // half-filled model is dropped, so the caller sees a whole model or an empty one.
    auto malformed = [&] {
        message = in.problem();
        model = importedModel{};
        return answerKind::malformed;
    };
    if (!in.marker(kMagic, "answer's opening mark") || !in.value(version, "the version")) return malformed();
    if (version != kVersion) {
        in.fail("version " + std::to_string(version) + ", not " + std::to_string(kVersion));
        return malformed();
    }
    if (!in.value(kind, "the kind")) return malformed();
    if (kind == kRefusal) {
        std::string line;
        if (!in.string(line, kMaxLineBytes, "the refusal") || !in.marker(kEnd, "end mark"))
            return malformed();
        // The comma keeps the order: the reason is recorded first, then malformed() reads it.
        if (in.left() != 0) return in.fail("bytes after the end mark"), malformed();
        // Line breaks become spaces so that the refusal stays one line when shown.
        for (char& c : line)
            if (c == '\n' || c == '\r') c = ' ';
        message = line;
        return answerKind::refusal;
    }
    if (kind != kModel) {
        in.fail("a kind that is neither model nor refusal");
        return malformed();
    }
    std::uint64_t counts[7] = {};
    if (!in.string(model.format, kMaxLineBytes, "the format's name")) return malformed();
    for (std::uint64_t& n : counts)
        if (!in.value(n, "the counts")) return malformed();
    // Sent as u64 but held to the u32 range before they are stored in the model.
    for (std::uint64_t n : counts)
        if (n > std::numeric_limits<std::uint32_t>::max()) {
            in.fail("a count past what any file holds");
            return malformed();
        }
    model.meshCount = counts[0], model.instanceCount = counts[1], model.polygonsTriangulated = counts[2];
    model.concavePolygons = counts[3], model.droppedPointsAndLines = counts[4], model.brokenFaces = counts[5];
    model.mirroredInstances = counts[6];
    // Evaluated left to right and stopped at the first failure, so this order is the wire's order
    // and must match the encoder's.
    if (!in.lines(model.changes, "change lines") || !decodeMesh(in, model.mesh) ||
        !decodeTexture(in, model) || !in.lines(model.skipped, "lines about skipped files") ||
        !in.marker(kEnd, "end mark"))
        return malformed();
    // Counts the bytes in the cursor's buffer too, so trailing bytes are noticed even when they
    // were already read from the source.
    if (in.left() != 0) {
        in.fail("bytes after the end mark");
        return malformed();
    }
    for (std::vector<std::string>* lines : {&model.changes, &model.skipped})
        for (std::string& line : *lines)
            for (char& c : line)
                if (c == '\n' || c == '\r') c = ' ';
    return answerKind::model;
}
