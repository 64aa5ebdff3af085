#pragma once
// importAnswer: what the import child sends back over its pipe, in a small binary form of ours.
//
// In the machine's own byte order (parent and child are one machine), no padding. "LVIA", a u32 version, then
// a u8 kind: 1 for a model, 2 for a refusal (one message, the child's own one line). A model: its format
// name, seven u64 counts, the change lines, the positions (u64 count, three f32 each), the triangles (u64
// count, three u32 each), a u8 per corner attribute saying whether it follows (nine f32 normals, six f32
// texture coordinates per triangle), the texture (u8 present; source, path and encoded bytes as strings; u32
// width, height and width·height·4 RGBA bytes), the lines about files the model named but was not given, and
// "END!". A string is a u32 length and its bytes.
//
// The parent trusts none of it: every count is held to the import's own limits and to the bytes
// left before anything is allocated, every index to the positions, every number to float range
// (a texture coordinate of NaN, 0 is the import's own "none here", the only NaN taken).

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/import.h"

// The most bytes an answer may hold: 20 million triangles with every attribute, the positions
// they can name, and an embedded texture.
constexpr std::size_t kMaxAnswerBytes = std::size_t{3} << 30;

// Where an answer's bytes go: a string, or (tools/importAnswer.cpp) the pipe as they are made, or
// nowhere but a count.
class answerSink {
public:
    virtual ~answerSink() = default;
    virtual void put(const void* bytes, std::size_t size) = 0;
};

// Where they come from: a buffer, or the child's pipe as they arrive (tools/importChild.cpp).
class answerSource {
public:
    virtual ~answerSource() = default;
    // Up to `size` bytes into `out`, at least one unless there are no more (then 0).
    virtual std::size_t readSome(void* out, std::size_t size) = 0;
    // How many bytes are still to come, as far as the source knows: the rest of a buffer, or what
    // the child announced.
    virtual std::uint64_t left() const = 0;
};

void encodeModelAnswer(const importedModel& model, answerSink& out);
void encodeModelAnswer(const importedModel& model, std::string& out);
void encodeRefusalAnswer(const std::string& message, std::string& out);

// The child's side of the pipe: the answer's length (a u64), then the answer. False when the pipe
// would not take it all. A model goes as it is encoded, never held whole in memory a second time.
bool sendAnswer(int fd, const std::string& answer);
bool sendModelAnswer(int fd, const importedModel& model);

enum class answerKind { model, refusal, malformed };

// A model into `model`, a refusal's message into `message`, or malformed with what is wrong in
// `message` ("ends inside the positions", "triangle 7 names position 90 of 12"). The bytes are
// taken in order, and only as many as the answer's own fields ask for: a source with more left
// after the end mark is malformed.
answerKind decodeAnswer(answerSource& source, importedModel& model, std::string& message);
answerKind decodeAnswer(const unsigned char* bytes, std::size_t size, importedModel& model,
                        std::string& message);
