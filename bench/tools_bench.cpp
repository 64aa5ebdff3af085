// lumivane-assets convert on an ordinary export: a closed torus of quads, in v/t/n form and in
// bare v form (normals and texture coordinates then made), from 1k to 1M triangles.
//
// Measured beside it in the same run:
//  - ConvertBaseline: reading the same text in memory and counting its words, the least any reader
//    of it must do. ConvertObj over ConvertBaseline at the same size is the figure to watch.
// Both work on text already in memory: the file system is not part of the figure.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "tools/objConvert.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// rings x sides quads, twice as many triangles.
struct torusSize {
    int rings, sides;
};

torusSize torusFor(std::int64_t triangles) {
    switch (triangles) {
        case 1000:
            return {25, 20};
        case 100000:
            return {250, 200};
        default:
            return {1000, 500};  // 1,000,000
    }
}

// A torus as a modelling tool exports it: quads, counter-clockwise from outside.
std::string torusText(std::int64_t triangles, bool fullCorners) {
    const torusSize size = torusFor(triangles);
    std::string text;
    char line[128];
    for (int r = 0; r < size.rings; ++r) {
        for (int s = 0; s < size.sides; ++s) {
            const double u = 2 * kPi * r / size.rings, v = 2 * kPi * s / size.sides;
            const double x = (3 + std::cos(v)) * std::cos(u), y = std::sin(v),
                         z = (3 + std::cos(v)) * std::sin(u);
            text.append(line, static_cast<std::size_t>(
                                  std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x, y, z)));
            if (!fullCorners) continue;
            text.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "vt %.6f %.6f\n",
                                                                     double(r) / size.rings,
                                                                     double(s) / size.sides)));
            text.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "vn %.6f %.6f %.6f\n",
                                                                     std::cos(v) * std::cos(u), std::sin(v),
                                                                     std::cos(v) * std::sin(u))));
        }
    }
    for (int r = 0; r < size.rings; ++r) {
        for (int s = 0; s < size.sides; ++s) {
            const int r1 = (r + 1) % size.rings, s1 = (s + 1) % size.sides;
            const int a = r * size.sides + s + 1, b = r * size.sides + s1 + 1, c = r1 * size.sides + s1 + 1,
                      d = r1 * size.sides + s + 1;
            const int n = fullCorners
                              ? std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a,
                                              a, a, b, b, b, c, c, c, d, d, d)
                              : std::snprintf(line, sizeof line, "f %d %d %d %d\n", a, b, c, d);
            text.append(line, static_cast<std::size_t>(n));
        }
    }
    return text;
}

const std::string& cachedTorus(std::int64_t triangles, bool fullCorners) {
    static std::map<std::pair<std::int64_t, bool>, std::string> cache;
    auto& text = cache[{triangles, fullCorners}];
    if (text.empty()) text = torusText(triangles, fullCorners);
    return text;
}

std::size_t countWords(const char* p, const char* end) {
    std::size_t words = 0;
    bool inWord = false;
    for (; p != end; ++p) {
        const bool space = *p == ' ' || *p == '\n' || *p == '\t' || *p == '\r';
        words += (!space && !inWord) ? 1 : 0;
        inWord = !space;
    }
    return words;
}

void reportRate(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["triangles"] = static_cast<double>(state.range(0));
}

void BM_ConvertObj(benchmark::State& state) {
    const bool fullCorners = state.range(1) != 0;
    const std::string& text = cachedTorus(state.range(0), fullCorners);
    std::string output, error;
    convertReport report;
    for (auto _ : state) {
        if (!convertObj(text.data(), text.size(), convertOptions{}, output, report, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(output.data());
    }
    reportRate(state, text);
}

void BM_ConvertBaseline(benchmark::State& state) {
    const std::string& text = cachedTorus(state.range(0), state.range(1) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(countWords(text.data(), text.data() + text.size()));
    reportRate(state, text);
}

}  // namespace

// Second argument: 1 for v/t/n quads, 0 for bare v quads.
BENCHMARK(BM_ConvertObj)->ArgsProduct({{100000, 1000000}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertBaseline)->ArgsProduct({{100000, 1000000}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertObj)->Name("BM_ConvertObjSmoke")->Args({1000, 0});
BENCHMARK(BM_ConvertBaseline)->Name("BM_ConvertBaselineSmoke")->Args({1000, 0});
