// lumivane-assets convert against the model library it imports through, in the same run.
//
//  - Convert vs LibraryImport: the whole convert (import, weld, repair, write) of an ordinary export,
//    a closed torus of quads in v/t/n and in bare v form, from 1k to 1M triangles, against the
//    library's own reading of the same text with no post-processing. Convert over LibraryImport at
//    the same size is the figure to watch (the aim: within 5x at 1M).
//  - Where our own stages stand in for the library's post-processing, each beside the library's:
//    one polygon of N corners (a finely sampled circle) triangulated by importModelMemory vs the
//    library's aiProcess_Triangulate; smooth normals round one vertex shared by N triangles (a fan)
//    made by our writer vs aiProcess_GenSmoothNormals at the same 45 degrees. Each also has the
//    library's plain read of the same text, the baseline both must pay.
// All work on text already in memory: the file system is not part of the figure, except in
//  - ConvertFile/1 vs ConvertFile/0: convert of the same 1M-triangle torus file through the import
//    child (spawn, lockdown, read, answer over the pipe, the parent's check of it) against the same
//    read in this process (the child's own code, not locked down). The aim: within 1.1x. Repeated
//    in one process, the read here reuses memory already mapped where the child maps it afresh, so
//    the fair figure is of whole processes: the tool against bench/convertHere. ImportFile/1 vs
//    ImportFile/0: the read alone, either way.
//  - ImportChildTiny vs SpawnTrue: a one-triangle model read through the child from spawn to the
//    checked answer, against spawning /bin/true and waiting for it. The aim: under 20 ms.

#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tools/convert.h"
#include "tools/import.h"
#include "tools/writeObj.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// rings x sides quads, twice as many triangles.
struct TorusSize {
    int rings, sides;
};

TorusSize torusFor(std::int64_t triangles) {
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
    const TorusSize size = torusFor(triangles);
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

void reportRate(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["triangles"] = static_cast<double>(state.range(0));
}

bool libraryRead(const std::string& text, unsigned flags, benchmark::State& state) {
    Assimp::Importer importer;
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 45.0f);
    const aiScene* scene = importer.ReadFileFromMemory(text.data(), text.size(), flags, "obj");
    if (scene == nullptr) {
        state.SkipWithError(importer.GetErrorString());
        return false;
    }
    benchmark::DoNotOptimize(scene->mNumMeshes);
    return true;
}

void BM_Convert(benchmark::State& state) {
    const std::string& text = cachedTorus(state.range(0), state.range(1) != 0);
    std::string error;
    convertResult result;
    for (auto _ : state) {
        if (!convertModelMemory(text.data(), text.size(), "obj", convertOptions{}, result, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(result.objText.data());
    }
    reportRate(state, text);
}

void BM_LibraryImport(benchmark::State& state) {
    const std::string& text = cachedTorus(state.range(0), state.range(1) != 0);
    for (auto _ : state)
        if (!libraryRead(text, 0, state)) break;
    reportRate(state, text);
}

// One polygon of n corners round a circle: convex, but no corner is far from its neighbours' line.
std::string circleText(std::int64_t corners) {
    std::string text;
    char line[96];
    for (std::int64_t k = 0; k < corners; ++k) {
        const double a = 2 * kPi * double(k) / double(corners);
        text.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "v %.9f 0 %.9f\n",
                                                                 std::cos(a), -std::sin(a))));
    }
    text += "f";
    for (std::int64_t k = 1; k <= corners; ++k) text += " " + std::to_string(k);
    return text + "\n";
}

// n triangles round one centre vertex, on a gentle cone so that no two share a normal.
std::string fanText(std::int64_t triangles) {
    std::string text = "v 0 0.2 0\n";
    char line[96];
    for (std::int64_t k = 0; k < triangles; ++k) {
        const double a = 2 * kPi * double(k) / double(triangles);
        text.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "v %.9f 0 %.9f\n",
                                                                 std::cos(a), -std::sin(a))));
    }
    for (std::int64_t k = 0; k < triangles; ++k)
        text += "f 1 " + std::to_string(2 + k) + " " + std::to_string(2 + (k + 1) % triangles) + "\n";
    return text;
}

void BM_PolygonOurs(benchmark::State& state) {
    const std::string text = circleText(state.range(0));
    importedModel model;
    std::string error;
    for (auto _ : state) {
        if (!importModelMemory(text.data(), text.size(), "obj", model, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(model.mesh.triangles.data());
    }
}

void BM_PolygonLibrary(benchmark::State& state) {
    const std::string text = circleText(state.range(0));
    for (auto _ : state)
        if (!libraryRead(text, aiProcess_Triangulate, state)) break;
}

void BM_PolygonLibraryReadOnly(benchmark::State& state) {
    const std::string text = circleText(state.range(0));
    for (auto _ : state)
        if (!libraryRead(text, 0, state)) break;
}

// Ours: the import (the library's plain read and our triangle gathering), then the writer with its
// made smooth normals; the library's: its read with aiProcess_GenSmoothNormals.
void BM_FanNormalsOurs(benchmark::State& state) {
    const std::string text = fanText(state.range(0));
    importedModel model;
    std::string error, obj;
    writeCounts counts;
    for (auto _ : state) {
        toolReport report;
        if (!importModelMemory(text.data(), text.size(), "obj", model, error) ||
            !writeProgramObj(model.mesh, writeOptions{}, obj, counts, report, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(obj.data());
    }
}

void BM_FanNormalsLibrary(benchmark::State& state) {
    const std::string text = fanText(state.range(0));
    for (auto _ : state)
        if (!libraryRead(text, aiProcess_Triangulate | aiProcess_GenSmoothNormals, state)) break;
}

void BM_FanNormalsLibraryReadOnly(benchmark::State& state) {
    const std::string text = fanText(state.range(0));
    for (auto _ : state)
        if (!libraryRead(text, aiProcess_Triangulate, state)) break;
}

// A file of the benchmark's own, removed when the program ends.
class BenchFile {
public:
    explicit BenchFile(const std::string& text) {
        std::string name = (std::filesystem::temp_directory_path() / "lumivane-bench-XXXXXX.obj").string();
        const int fd = mkstemps(name.data(), 4);
        path_ = name;
        if (fd >= 0) close(fd);
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~BenchFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void BM_ConvertFile(benchmark::State& state) {
    setImportProgram(LUMIVANE_IMPORT_BINARY);
    static const BenchFile file(torusText(1000000, true));
    const bool throughChild = state.range(0) != 0;
    convertOptions options;
    std::string error;
    convertResult result;
    for (auto _ : state) {
        bool ok = false;
        if (throughChild) {
            ok = convertModelFile(file.path(), options, result, error);
        } else {
            importedModel model;
            ok = importModelFileHere(file.path(), false, model, error) &&
                 convertImportedModel(file.path(), model, options, result, error);
        }
        if (!ok) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(result.objText.data());
    }
}

// The import alone, through the child or here: where the child's extra time goes.
void BM_ImportFile(benchmark::State& state) {
    setImportProgram(LUMIVANE_IMPORT_BINARY);
    static const BenchFile file(torusText(1000000, true));
    std::string error;
    for (auto _ : state) {
        importedModel model;
        const bool ok = state.range(0) != 0 ? importModelFile(file.path(), importSettings{}, model, error)
                                            : importModelFileHere(file.path(), false, model, error);
        if (!ok) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(model.mesh.triangles.data());
    }
}

void BM_ImportChildTiny(benchmark::State& state) {
    setImportProgram(LUMIVANE_IMPORT_BINARY);
    static const BenchFile file("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    importedModel model;
    std::string error;
    for (auto _ : state)
        if (!importModelFile(file.path(), importSettings{}, model, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
}

void BM_SpawnTrue(benchmark::State& state) {
    char* const argv[] = {const_cast<char*>("true"), nullptr};
    for (auto _ : state) {
        pid_t pid = -1;
        if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot spawn /bin/true");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

}  // namespace

BENCHMARK(BM_ConvertFile)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportFile)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportChildTiny)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpawnTrue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportChildTiny)->Name("BM_ImportChildTinySmoke")->Iterations(3);

// Second argument: 1 for v/t/n quads, 0 for bare v quads.
BENCHMARK(BM_Convert)->ArgsProduct({{100000, 1000000}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibraryImport)
    ->ArgsProduct({{100000, 1000000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PolygonOurs)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PolygonLibrary)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_PolygonLibraryReadOnly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FanNormalsOurs)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FanNormalsLibrary)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_FanNormalsLibraryReadOnly)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Convert)->Name("BM_ConvertSmoke")->Args({1000, 0});
BENCHMARK(BM_LibraryImport)->Name("BM_LibraryImportSmoke")->Args({1000, 0});
BENCHMARK(BM_PolygonOurs)->Name("BM_PolygonOursSmoke")->Arg(100);
BENCHMARK(BM_FanNormalsOurs)->Name("BM_FanNormalsOursSmoke")->Arg(100);
