// Reading a 512 x 512 TGA (24 and 32 bits) into GL-ready pixels, from a file in the page cache:
//  - TgaRead: readTGA (header checks, pixel read, red/blue swap); the GL upload is not timed;
//  - TgaStbImage: stb_image's stbi_load of the same file, which also yields RGB(A) in row order
//    (the files say top-left origin, so it flips nothing);
//  - TgaBaseline: the least a loader of this format does: open, fread header and pixels into a
//    fresh buffer, swap red and blue with the same swap readTGA uses, close.
// TgaStbImage / TgaRead is the speed-up over the peer; TgaRead / TgaBaseline the overhead over the
// baseline. The swaps alone, in place on a buffer in memory: TgaSwapPlain (one pixel at a time),
// TgaSwapWordWise (32-bit lanes of shifts and masks), TgaSwapShuffle (the SSSE3 byte shuffle, which
// swapRedBlue chooses where the CPU has it).

#include <benchmark/benchmark.h>

// The peer's own code is not ours to keep warning-free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/texture.h"

namespace {

constexpr int kSide = 512;

std::string makeTga(int side, int depth) {
    std::string bytes(kTgaHeaderSize, '\0');
    bytes[2] = 2;
    bytes[12] = static_cast<char>(side & 0xFF);
    bytes[13] = static_cast<char>(side >> 8);
    bytes[14] = static_cast<char>(side & 0xFF);
    bytes[15] = static_cast<char>(side >> 8);
    bytes[16] = static_cast<char>(depth);
    bytes[17] = 0x20;  // top-left origin
    const size_t pixelBytes = size_t(side) * side * (depth / 8);
    for (size_t i = 0; i < pixelBytes; ++i) bytes.push_back(static_cast<char>((i * 31) & 0xFF));
    return bytes;
}

// The two fixture files, written once into a directory of their own and removed at exit.
class Fixtures {
public:
    Fixtures() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumivane-bench-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr) dir_ = buffer.data();
        for (int depth : {24, 32}) {
            const std::string bytes = makeTga(kSide, depth);
            std::FILE* file = std::fopen(path(depth).c_str(), "wb");
            if (file == nullptr) continue;
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
    ~Fixtures() {
        for (int depth : {24, 32}) std::remove(path(depth).c_str());
        if (!dir_.empty()) rmdir(dir_.c_str());
    }
    std::string path(int depth) const { return dir_ + "/bench" + std::to_string(depth) + ".tga"; }

private:
    std::string dir_;
};

const Fixtures& fixtures() {
    static const Fixtures files;
    return files;
}

void reportBytes(benchmark::State& state, int depth) {
    state.SetBytesProcessed(state.iterations() * std::int64_t(kSide) * kSide * (depth / 8));
}

void BM_TgaRead(benchmark::State& state) {
    const int depth = int(state.range(0));
    const std::string path = fixtures().path(depth);
    for (auto _ : state) {
        tgaImage image;
        if (readTGA(path.c_str(), image) != kTextureLoaded) {
            state.SkipWithError("readTGA failed");
            break;
        }
        benchmark::DoNotOptimize(image.pixels.get());
    }
    reportBytes(state, depth);
}

void BM_TgaStbImage(benchmark::State& state) {
    const int depth = int(state.range(0));
    const std::string path = fixtures().path(depth);
    for (auto _ : state) {
        int width = 0, height = 0, channels = 0;
        unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 0);
        if (pixels == nullptr || channels != depth / 8) {
            stbi_image_free(pixels);
            state.SkipWithError("stbi_load failed");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    reportBytes(state, depth);
}

void BM_TgaBaseline(benchmark::State& state) {
    const int depth = int(state.range(0));
    const std::string path = fixtures().path(depth);
    const size_t pixelCount = size_t(kSide) * kSide;
    const size_t byteCount = pixelCount * (depth / 8);
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        unsigned char header[kTgaHeaderSize];
        std::unique_ptr<unsigned char[]> pixels(new unsigned char[byteCount]);
        const bool read = file != nullptr && std::fread(header, 1, sizeof header, file) == sizeof header &&
                          std::fread(pixels.get(), 1, byteCount, file) == byteCount;
        if (file != nullptr) std::fclose(file);
        if (!read) {
            state.SkipWithError("fread failed");
            break;
        }
        swapRedBlue(pixels.get(), pixelCount, depth / 8);
        benchmark::DoNotOptimize(pixels.get());
    }
    reportBytes(state, depth);
}

// The swaps alone, in place on a buffer already in memory.
template <void (*swap)(unsigned char*, std::size_t, int)>
void swapAlone(benchmark::State& state) {
    const int bpp = int(state.range(0)) / 8;
    const size_t pixelCount = size_t(kSide) * kSide;
    std::vector<unsigned char> pixels(pixelCount * bpp, 7);
    for (auto _ : state) {
        swap(pixels.data(), pixelCount, bpp);
        benchmark::ClobberMemory();
    }
    reportBytes(state, bpp * 8);
}

void BM_TgaSwapPlain(benchmark::State& state) { swapAlone<swapRedBluePlain>(state); }
void BM_TgaSwapWordWise(benchmark::State& state) { swapAlone<swapRedBlueWordWise>(state); }

void shuffleOrSkip(unsigned char* pixels, std::size_t count, int bpp) {
    swapRedBlueShuffle(pixels, count, bpp);
}
void BM_TgaSwapShuffle(benchmark::State& state) {
    unsigned char probe[3] = {};
    if (!swapRedBlueShuffle(probe, 1, 3)) {
        state.SkipWithError("this CPU has no SSSE3 byte shuffle");
        return;
    }
    swapAlone<shuffleOrSkip>(state);
}

// Run once by the test suite: decoding a small image from memory.
void BM_TgaSmoke(benchmark::State& state) {
    const std::string bytes = makeTga(8, 32);
    for (auto _ : state) {
        tgaImage image;
        benchmark::DoNotOptimize(
            decodeTGA(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), image));
    }
}

}  // namespace

BENCHMARK(BM_TgaRead)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TgaStbImage)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TgaBaseline)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TgaSwapWordWise)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TgaSwapPlain)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TgaSwapShuffle)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TgaSmoke);
