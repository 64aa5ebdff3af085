// The plain OBJ reader: the file read into memory, one pass that counts the keyword words, the
// arrays allocated at those counts, one pass that reads every record into them. Numbers go through
// std::from_chars. mesh/objReader.h says what is read and refused; mesh/objReaderFast.cpp reads a
// big file the same way on several threads, and the tests hold the two equal.
//
// The two passes need not agree: the counting pass counts every keyword word, while the reading
// pass reads the rest of a face line as part of that face. So a text can have fewer records read
// than counted (fillUnread gives those last entries their initial values), never more (`full`).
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
#include <memory>
#include <new>
#include <string>

#include "mesh/objReaderCommon.h"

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

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

enum keyword { kNoKeyword, kVertex, kNormal, kTexCoord, kFace, kKeywordKinds };

// The keyword the whole word [word, wordEnd) spells, if it is one.
inline keyword keywordOf(const char* word, const char* wordEnd) {
    const std::size_t length = static_cast<std::size_t>(wordEnd - word);
    if (length == 1 && word[0] == 'v') return kVertex;
    if (length == 1 && word[0] == 'f') return kFace;
    if (length == 2 && word[0] == 'v' && word[1] == 'n') return kNormal;
    if (length == 2 && word[0] == 'v' && word[1] == 't') return kTexCoord;
    return kNoKeyword;
}

// One face number: an optional sign and decimal digits; returns the end of them, or null when
// there are none.
inline const char* readIndex(const char* p, const char* end, std::int64_t& number) {
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    const char* digits = p;
    std::int64_t value = 0;
    for (; p != end && isDigit(*p); ++p)
        if (value <= kIndexCeiling) value = value * 10 + (*p - '0');
    number = negative ? -value : value;
    return p != digits ? p : nullptr;
}

// "a/b/c" and then the end of the word; returns that end, or null for any other form.
inline const char* readCorner(const char* p, const char* end, std::int64_t numbers[3]) {
    p = readIndex(p, end, numbers[0]);
    if (p == nullptr || p == end || *p != '/') return nullptr;
    p = readIndex(p + 1, end, numbers[1]);
    if (p == nullptr || p == end || *p != '/') return nullptr;
    p = readIndex(p + 1, end, numbers[2]);
    if (p == nullptr || (p != end && !isSpace(*p))) return nullptr;
    return p;
}

// The short decimals exporters write ("-47.5", "0.333333": a sign, at most 8 digits, at most 7 of
// them after the point, at most 2^24 with the point dropped) are the quotient of two floats that
// hold them exactly, so one float division rounds them as from_chars does. Returns the end of the
// whole word, or null for any other word (which from_chars then reads).
constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};

inline const char* readShortDecimal(const char* p, const char* end, float& value) {
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    std::uint32_t mantissa = 0;
    int digits = 0, fractionDigits = 0;
    for (; p != end && isDigit(*p) && digits < 9; ++p, ++digits) mantissa = mantissa * 10 + (*p - '0');
    if (p != end && *p == '.')
        for (++p; p != end && isDigit(*p) && digits < 9; ++p, ++digits, ++fractionDigits)
            mantissa = mantissa * 10 + (*p - '0');
    if (digits == 0 || digits > 8 || fractionDigits > 7 || mantissa > (1u << 24)) return nullptr;
    if (p != end && !isSpace(*p)) return nullptr;
    const float magnitude = static_cast<float>(mantissa) / kPowersOfTen[fractionDigits];
    value = negative ? -magnitude : magnitude;
    return p;
}

// The reading pass over one text. With a mesh to fill, its arrays have room for the counted
// records, each written whole as it is read; without one (a text the counts already condemn, or
// no memory for its arrays) the same pass only looks for the text's own first fault, so that it is
// the one named. The arrays are bare storage (recordStart::uninitialised): every record is made
// in place with placement new before anything else is written into it.
class recordReader {
public:
    recordReader(const char* text, const char* begin, const char* end,
                 const std::size_t (&counts)[kKeywordKinds], objFile* mesh, objReadError& error)
        : text_(text), begin_(begin), end_(end), counts_(counts), mesh_(mesh), error_(error) {}

    bool run() {
        for (const char* p = skipSpace(begin_, end_); p != end_; p = skipSpace(p, end_)) {
            const char* record = p;
            p = skipWord(p, end_);
            bool read = true;
            switch (keywordOf(record, p)) {
                case kVertex:
                    read = readVertex(record, p);
                    break;
                case kNormal:
                    read = readNormal(record, p);
                    break;
                case kTexCoord:
                    read = readTexCoord(record, p);
                    break;
                case kFace:
                    read = readFace(record, p);
                    break;
                default:
                    break;  // any other word is skipped
            }
            if (!read) return false;
        }
        return true;
    }

    // Records counted after the third corner of a face line, never read: the last of their arrays,
    // at their initial values.
    void fillUnread() {
        for (std::size_t i = read_[kVertex]; i < counts_[kVertex]; ++i)
            ::new (&mesh_->vertices[i]) objVertex{};
        for (std::size_t i = read_[kNormal]; i < counts_[kNormal]; ++i)
            ::new (&mesh_->normals[i]) objNormal{};
        for (std::size_t i = read_[kTexCoord]; i < counts_[kTexCoord]; ++i)
            ::new (&mesh_->texCoords[i]) objTexCoord{};
    }

private:
    const char* text_;   // where line 1 starts
    const char* begin_;  // where the words start (after a byte-order mark)
    const char* end_;
    const std::size_t (&counts_)[kKeywordKinds];
    objFile* mesh_;
    objReadError& error_;
    std::size_t read_[kKeywordKinds] = {};
    objFace unstored_;  // where the faces of a text that is only checked go

    bool fail(const char* where, std::string message) {
        error_.line = lineOf(text_, where);
        error_.message = std::move(message);
        return false;
    }

    // Never true for a text that stays as it was counted; a guard against writing past an array.
    bool full(keyword kind, const char* record, const char* what) {
        return read_[kind] >= counts_[kind] && !fail(record, std::string("more ") + what + " than counted");
    }

    bool failNumber(const char* record, const char* word, const char* keyword, int wanted, int index) {
        std::string message = std::string("'") + keyword + "' needs " + std::to_string(wanted) + " numbers, ";
        if (word == end_) return fail(record, message + "the file ends after " + std::to_string(index));
        return fail(word, message + quoted(word, skipWord(word, end_)) + " is not a number");
    }

    // The next word, which must be one decimal number in float range; `p` moves past it.
    bool readNumber(const char* record, const char*& p, const char* keyword, int wanted, int index,
                    float& value) {
        const char* word = skipSpace(p, end_);
        if (const char* after = readShortDecimal(word, end_, value)) {
            p = after;
            return true;
        }
        return readAnyNumber(record, p, word, keyword, wanted, index, value);
    }

    // Any other number, and every word that is none.
    bool readAnyNumber(const char* record, const char*& p, const char* word, const char* keyword, int wanted,
                       int index, float& value) {
        // from_chars takes no '+', the C library does; a second sign stays an error. It reads no
        // hexadecimal either ("0x10" stops after the 0, so the word is refused), and it does read
        // "inf" and "nan", which the finiteness test below refuses.
        const char* first =
            (word != end_ && word[0] == '+' && end_ - word > 1 && word[1] != '-') ? word + 1 : word;
        const std::from_chars_result parsed = std::from_chars(first, end_, value);
        const bool wholeWord = parsed.ptr != first && (parsed.ptr == end_ || isSpace(*parsed.ptr));
        if (!wholeWord) return failNumber(record, word, keyword, wanted, index);
        if (parsed.ec != std::errc() || !std::isfinite(value)) {
            if (parsed.ec != std::errc::result_out_of_range)
                return failNumber(record, word, keyword, wanted, index);
            // Too small for a float reads as 0 (or the nearest subnormal), as the C library does;
            // too large is refused. from_chars says "out of range" for both and leaves `value`
            // unset, so strtof reads the word again (from a copy: the text has no terminating zero;
            // strtof follows the locale's decimal point, and no code of ours calls setlocale).
            const std::string copy(first, parsed.ptr);
            value = std::strtof(copy.c_str(), nullptr);
            if (std::isinf(value))
                return fail(word, "number " + quoted(word, parsed.ptr) + " is too large for a float");
        }
        p = parsed.ptr;
        return true;
    }

    bool readThree(const char* record, const char*& p, const char* keyword, cVector3f& xyz) {
        return readNumber(record, p, keyword, 3, 0, xyz.x) && readNumber(record, p, keyword, 3, 1, xyz.y) &&
               readNumber(record, p, keyword, 3, 2, xyz.z);
    }

    bool readVertex(const char* record, const char*& p) {
        cVector3f position;
        if (full(kVertex, record, "vertices") || !readThree(record, p, "v", position)) return false;
        if (mesh_ != nullptr) {
            objVertex vertex;
            vertex.modelPos = vertex.worldPos = position;
            ::new (static_cast<void*>(&mesh_->vertices[read_[kVertex]])) objVertex(vertex);
        }
        ++read_[kVertex];
        return true;
    }

    bool readNormal(const char* record, const char*& p) {
        cVector3f direction;
        if (full(kNormal, record, "normals") || !readThree(record, p, "vn", direction)) return false;
        if (mesh_ != nullptr) {
            objNormal normal;
            normal.modelNormal = normal.worldNormal = direction;
            ::new (static_cast<void*>(&mesh_->normals[read_[kNormal]])) objNormal(normal);
        }
        ++read_[kNormal];
        return true;
    }

    bool readTexCoord(const char* record, const char*& p) {
        float u, v;
        if (full(kTexCoord, record, "texture coordinates") || !readNumber(record, p, "vt", 2, 0, u) ||
            !readNumber(record, p, "vt", 2, 1, v))
            return false;
        if (mesh_ != nullptr)
            ::new (static_cast<void*>(&mesh_->texCoords[read_[kTexCoord]])) objTexCoord{u, v};
        ++read_[kTexCoord];
        return true;
    }

    bool failIndex(const char* corner, int cornerNumber, const std::int64_t numbers[3]) {
        const std::size_t counts[3] = {counts_[kVertex], counts_[kTexCoord], counts_[kNormal]};
        return fail(corner, indexFault(cornerNumber, numbers, counts));
    }

    // The rest of the line after "f": three corners v/t/n, then anything up to the line end.
    bool readFace(const char* record, const char*& p) {
        if (full(kFace, record, "faces")) return false;
        // Written in place as it is read; a face refused half-way leaves bytes that are freed
        // unread with the rest of the arrays.
        objFace& face =
            mesh_ != nullptr ? *::new (static_cast<void*>(&mesh_->faces[read_[kFace]])) objFace : unstored_;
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
            if (static_cast<std::uint64_t>(numbers[0] - 1) >= counts_[kVertex] ||
                static_cast<std::uint64_t>(numbers[1] - 1) >= counts_[kTexCoord] ||
                static_cast<std::uint64_t>(numbers[2] - 1) >= counts_[kNormal])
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
            const char* word = p;
            p = skipWord(p, end_);
            if (keywordOf(word, p) == kFace)
                return fail(word, "an 'f' after the third corner of a face line starts no face");
        }
        if (p != end_) ++p;
        ++read_[kFace];
        return true;
    }
};

bool readText(const char* text, std::size_t size, objFile& mesh, objReadError& error) {
    releaseRecords(mesh);
    const char* begin = text;
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) begin += 3;
    // A rest of zero bytes is no text (it is what a file with nothing written past some point
    // reads as), and it is not read as words.
    const char* end = text + size;
    while (end != begin && end[-1] == '\0') --end;
    const bool zeroBytes = end != text + size;

    // The counting pass. Every keyword starts with 'v' or 'f', so only the words that start with
    // one of those need a look.
    std::size_t counts[kKeywordKinds] = {};
    for (const char* p = begin; p != end; ++p)
        if ((*p == 'v' || *p == 'f') && (p == begin || isSpace(p[-1])))
            ++counts[keywordOf(p, skipWord(p, end))];
    // counts[kNoKeyword] (the other words that start with 'v' or 'f') sizes no array.
    const bool tooMany = *std::max_element(counts + 1, counts + kKeywordKinds) > kMaxRecords;
    const double arrayBytes = static_cast<double>(counts[kVertex]) * sizeof(objVertex) +
                              static_cast<double>(counts[kNormal]) * sizeof(objNormal) +
                              static_cast<double>(counts[kTexCoord]) * sizeof(objTexCoord) +
                              static_cast<double>(counts[kFace]) * sizeof(objFace);

    // The reading pass, into arrays of exactly the counted sizes.
    if (!zeroBytes && !tooMany && counts[kFace] != 0) {
        const objRecordCounts exact{
            static_cast<std::uint32_t>(counts[kVertex]), static_cast<std::uint32_t>(counts[kNormal]),
            static_cast<std::uint32_t>(counts[kTexCoord]), static_cast<std::uint32_t>(counts[kFace])};
        if (allocateRecords(mesh, exact, recordStart::uninitialised)) {
            recordReader reader(text, begin, end, counts, &mesh, error);
            if (!reader.run()) {
                releaseRecords(mesh);
                return false;
            }
            reader.fillUnread();
            return true;
        }
    }
    // No mesh can come of this text. Faults are named in file order: the text's own first, then
    // what the counts or the memory say, on the first zero byte or on the last line that holds
    // anything.
    if (!recordReader(text, begin, end, counts, nullptr, error).run()) return false;
    const char* last = end;
    while (last != begin && isSpace(last[-1])) --last;
    error.line = lineOf(text, zeroBytes ? end : last);
    if (zeroBytes)
        error.message = "a zero byte: this is not a text file";
    else if (tooMany)
        error.message = "more than " + std::to_string(kMaxRecords) + " records of one kind";
    else if (counts[kFace] == 0)
        error.message = "no face in the file";
    else
        error.message = "not enough memory for its records (" + megabytes(arrayBytes) + ")";
    return false;
}

// A message's few bytes, when even those are not there.
bool refuseForMemory(objFile& mesh, objReadError& error) {
    releaseRecords(mesh);
    error.line = 1;
    error.message = "not enough memory";
    return false;
}

bool readFile(const objFileHandle& file, objFile& mesh, objReadError& error) {
    releaseRecords(mesh);
    const std::unique_ptr<char[]> text(new (std::nothrow) char[file.size()]);
    if (text == nullptr) {
        error.line = 1;
        error.message =
            "not enough memory for its text (" + megabytes(static_cast<double>(file.size())) + ")";
        return false;
    }
    // Cut short while it was read, or grown or shrunk since it was opened: what was read is no text
    // anyone wrote. A new modification time alone is no sign (touch gives one and changes no byte).
    if (!file.readInto(text.get(), file.size()) || file.sizeChanged()) {
        error.line = 1;
        error.message = "the file changed while it was read";
        return false;
    }
    return readText(text.get(), file.size(), mesh, error);
}

}  // namespace

bool readObj(const char* text, std::size_t size, objFile& mesh, objReadError& error) {
    try {
        return readText(text, size, mesh, error);
    } catch (const std::bad_alloc&) {
        return refuseForMemory(mesh, error);
    }
}

bool readObjFile(const objFileHandle& file, objFile& mesh, objReadError& error) {
    try {
        return readFile(file, mesh, error);
    } catch (const std::bad_alloc&) {
        return refuseForMemory(mesh, error);
    }
}

objFileHandle::objFileHandle(const char* path) {
    if (path == nullptr) return;
    // Non-blocking, so that opening a pipe with no writer does not wait for one; a regular file
    // reads the same either way.
    fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    size_ = static_cast<std::size_t>(info.st_size);
}

objFileHandle::~objFileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

bool objFileHandle::readInto(char* bytes, std::size_t count) const {
    for (std::size_t done = 0; done < count;) {
        const ssize_t got = pread(fd_, bytes + done, count - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool objFileHandle::sizeChanged() const {
    struct stat info {};
    return fstat(fd_, &info) == 0 && static_cast<std::size_t>(info.st_size) != size_;
}
