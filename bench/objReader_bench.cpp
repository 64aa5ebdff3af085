// Loading OBJ files of about 100k and 1M full v/t/n triangles, three ways in the same run:
//   ObjLoad/reader    objFile::load (for these sizes the threaded reader: the file mapped,
//                     counted, checked and stored on up to 8 threads, as many as the process may
//                     use; face planes)
//   ObjLoad/tinyobj   tinyobjloader's LoadObj on the same file, no triangulation
//   ObjLoad/baseline  the file mapped the same way and split into words, and the exact arrays
//                     touched page by page (bench/objLoadBaseline.h)
// The reader's rows carry vs_baseline, its best time over the baseline's, vs_baseline_paired, the
// median ratio of reader and baseline loads run back to back, and tinyobj_over_reader,
// tinyobjloader's best time over its own (so the throughput ratio); both peers are measured in this
// process just before the reader (best of a few runs). The files are generated into a temporary
// directory on first use and removed at exit. ObjReaderPeakMemory loads the 1M file in a child
// process and reports its peak resident memory over its start, against the file's size plus the
// arrays it keeps.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiny_obj_loader.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/objLoadBaseline.h"
#include "mesh/objFile.h"
#include "mesh/objReader.h"
#include "mesh/objReaderFast.h"

namespace {

// The generated files, written once per grid size, deleted with their directory at exit.
class GeneratedFiles {
public:
    ~GeneratedFiles() {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    const std::string& path(int n) {
        std::string& file = files_[n];
        if (!file.empty()) return file;
        if (dir_.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path() / "lumivane-bench-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) std::abort();
            dir_ = pattern;
        }
        file = dir_ + "/grid" + std::to_string(n) + ".obj";
        const std::string text = objbench::gridObj(n);
        std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        return file;
    }

private:
    std::string dir_;
    std::map<int, std::string> files_;
};

GeneratedFiles& generated() {
    static GeneratedFiles files;
    return files;
}

std::size_t fileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

double secondsOf(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best time of a few runs of `load` on this file, measured once per process and file.
template <typename Load>
double bestSeconds(std::map<std::string, double>& measured, const std::string& path, int runs, Load load) {
    auto found = measured.find(path);
    if (found != measured.end()) return found->second;
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(load(path));
        best = std::min(best, secondsOf(start));
    }
    return measured[path] = best;
}

bool tinyobjLoad(const std::string& path);

std::size_t baselineLoad(const std::string& path) { return objbench::baselineLoad(path.c_str()); }

double baselineSeconds(const std::string& path) {
    static std::map<std::string, double> measured;
    return bestSeconds(measured, path, 5, baselineLoad);
}

double tinyobjSeconds(const std::string& path) {
    static std::map<std::string, double> measured;
    return bestSeconds(measured, path, 2, tinyobjLoad);
}

bool readerLoad(const std::string& path) {
    objFile mesh;
    const bool ok = mesh.load(path.c_str());
    benchmark::DoNotOptimize(mesh.faces);
    return ok && mesh.faceCount > 0;
}

bool tinyobjLoad(const std::string& path) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    const bool ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), nullptr, false);
    benchmark::DoNotOptimize(attrib.vertices.data());
    return ok && !shapes.empty();
}

void setCommon(benchmark::State& state, const std::string& path) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fileSize(path)));
    state.counters["file_MB"] = static_cast<double>(fileSize(path)) / 1e6;
}

void ObjLoad_reader(benchmark::State& state) {
    const std::string& path = generated().path(static_cast<int>(state.range(0)));
    const double baselineTime = baselineSeconds(path);
    const double tinyobjTime = tinyobjSeconds(path);
    // Once untimed: the first huge-page arrays of a process may wait for the kernel to compact memory.
    readerLoad(path);
    // Best iteration against the peers' best runs: the same statistic on all three sides. Each
    // iteration also runs the baseline right after the reader: the median of those pairs' ratios
    // holds when the machine's speed drifts during the run.
    double best = 1e30;
    std::vector<double> pairRatios;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!readerLoad(path)) state.SkipWithError("the reader refused the generated file");
        const double seconds = secondsOf(start);
        best = std::min(best, seconds);
        state.PauseTiming();
        const auto baselineStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(baselineLoad(path));
        pairRatios.push_back(seconds / secondsOf(baselineStart));
        state.ResumeTiming();
    }
    setCommon(state, path);
    std::sort(pairRatios.begin(), pairRatios.end());
    state.counters["best_ms"] = best * 1e3;
    state.counters["baseline_ms"] = baselineTime * 1e3;
    state.counters["vs_baseline"] = best / baselineTime;
    if (!pairRatios.empty()) state.counters["vs_baseline_paired"] = pairRatios[pairRatios.size() / 2];
    state.counters["tinyobj_over_reader"] = tinyobjTime / best;
}

void ObjLoad_tinyobj(benchmark::State& state) {
    const std::string& path = generated().path(static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (!tinyobjLoad(path)) state.SkipWithError("tinyobjloader refused the generated file");
    setCommon(state, path);
}

void ObjLoad_baseline(benchmark::State& state) {
    const std::string& path = generated().path(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(baselineLoad(path));
    setCommon(state, path);
}

// n = 224 gives 100352 faces, n = 707 gives 999698.
BENCHMARK(ObjLoad_baseline)->Arg(224)->Arg(707)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ObjLoad_reader)->Arg(224)->Arg(707)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ObjLoad_tinyobj)->Arg(224)->Arg(707)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The demo's own files (a few hundred bytes to 155 kB), loaded as the program starts: objFile::load
// and the baseline in turn, each pair timed alone. vs_baseline_paired is the median of the pairs'
// ratios, vs_baseline the best load over the best baseline.
const char* const kShippedFiles[] = {"scene_cube.obj", "scene_pyramid.obj", "scene_floor.obj"};

void ObjLoadShipped_reader(benchmark::State& state) {
    const std::string path = std::string(LUMIVANE_SOURCE_DIR) + "/data/" + kShippedFiles[state.range(0)];
    if (!readerLoad(path)) return state.SkipWithError("the reader refused a shipped file");
    double best = 1e30, bestBaseline = 1e30;
    std::vector<double> pairRatios;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(readerLoad(path));
        const double seconds = secondsOf(start);
        const auto baselineStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(baselineLoad(path));
        const double baseline = secondsOf(baselineStart);
        best = std::min(best, seconds);
        bestBaseline = std::min(bestBaseline, baseline);
        pairRatios.push_back(seconds / baseline);
    }
    setCommon(state, path);
    std::sort(pairRatios.begin(), pairRatios.end());
    state.SetLabel(kShippedFiles[state.range(0)]);
    state.counters["best_us"] = best * 1e6;
    state.counters["baseline_us"] = bestBaseline * 1e6;
    state.counters["vs_baseline"] = best / bestBaseline;
    if (!pairRatios.empty()) state.counters["vs_baseline_paired"] = pairRatios[pairRatios.size() / 2];
}
BENCHMARK(ObjLoadShipped_reader)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(1.0);

// Where objFile::load changes readers: both readers on grid files of 3 kB to 7 MB, the plain
// one (read into memory) and the threaded one (mapped) in turn, each pair timed alone.
// fast_over_plain is the median of the pairs' ratios.
void comparePlainAndFast(benchmark::State& state, const std::string& path) {
    std::vector<double> pairRatios;
    double bestPlain = 1e30, bestFast = 1e30;
    const auto timed = [](const std::string& file, auto read) {
        const auto start = std::chrono::steady_clock::now();
        const objFileHandle handle(file.c_str());
        objFile mesh;
        objReadError error;
        if (!read(handle, mesh, error)) std::abort();
        return secondsOf(start);
    };
    for (auto _ : state) {
        const double plain = timed(path, readObjFile);
        const double fast = timed(path, readObjFileFast);
        bestPlain = std::min(bestPlain, plain);
        bestFast = std::min(bestFast, fast);
        pairRatios.push_back(fast / plain);
    }
    setCommon(state, path);
    std::sort(pairRatios.begin(), pairRatios.end());
    state.counters["plain_us"] = bestPlain * 1e6;
    state.counters["fast_us"] = bestFast * 1e6;
    if (!pairRatios.empty()) state.counters["fast_over_plain"] = pairRatios[pairRatios.size() / 2];
}

void ObjLoadBySize(benchmark::State& state) {
    comparePlainAndFast(state, generated().path(static_cast<int>(state.range(0))));
}
// n = 4 gives about 3 kB, 16 about 40 kB, 24 about 90 kB, 96 about 1.6 MB, 192 about 7 MB.
BENCHMARK(ObjLoadBySize)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Arg(24)
    ->Arg(48)
    ->Arg(96)
    ->Arg(192)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(0.5);

// The two readers on the shipped files, which objFile::load gives the plain one.
void ObjLoadShippedBySize(benchmark::State& state) {
    comparePlainAndFast(state, std::string(LUMIVANE_SOURCE_DIR) + "/data/" + kShippedFiles[state.range(0)]);
    state.SetLabel(kShippedFiles[state.range(0)]);
}
BENCHMARK(ObjLoadShippedBySize)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.5);

// Peak resident memory of one load of the 1M file, in a child process whose peak is reset first.
long statusKilobytes(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long value = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, field, length) == 0) value = std::atol(line + length);
    std::fclose(status);
    return value;
}

void ObjReaderPeakMemory(benchmark::State& state) {
    const std::string& path = generated().path(707);
    int pipeEnds[2];
    for (auto _ : state) {
        if (pipe(pipeEnds) != 0) return state.SkipWithError("pipe failed");
        const pid_t pid = fork();
        if (pid == 0) {
            // Memory the parent freed but kept would be reused unseen: give it back, then let the
            // peak start from here.
            malloc_trim(0);
            std::ofstream("/proc/self/clear_refs") << "5";  // VmHWM := VmRSS
            const long before = statusKilobytes("VmRSS:");
            long result[4] = {before, 0, 0, 0};
            {
                objFile mesh;
                mesh.load(path.c_str());
                result[1] = statusKilobytes("VmHWM:");
                result[2] = static_cast<long>(
                    (mesh.vertexCount * sizeof(objVertex) + mesh.normalCount * sizeof(objNormal) +
                     mesh.texCoordCount * sizeof(objTexCoord) + mesh.faceCount * sizeof(objFace)) /
                    1024);
            }
            if (write(pipeEnds[1], result, sizeof result) != sizeof result) _exit(2);
            _exit(0);
        }
        close(pipeEnds[1]);
        long result[4] = {0, 0, 0, 0};
        const bool got = read(pipeEnds[0], result, sizeof result) == sizeof result;
        close(pipeEnds[0]);
        waitpid(pid, nullptr, 0);
        if (!got) return state.SkipWithError("the child reported nothing");
        const double fileMB = static_cast<double>(fileSize(path)) / 1e6;
        const double arraysMB = static_cast<double>(result[2]) * 1024 / 1e6;
        const double peakMB = static_cast<double>(result[1] - result[0]) * 1024 / 1e6;
        state.counters["file_MB"] = fileMB;
        state.counters["arrays_MB"] = arraysMB;
        state.counters["peak_MB"] = peakMB;
        state.counters["peak_over_file_and_arrays_MB"] = peakMB - fileMB - arraysMB;
    }
}
BENCHMARK(ObjReaderPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Once, briefly, under CTest: all three on a small grid, so none of them rots.
void ObjLoadSmoke(benchmark::State& state) {
    const std::string& path = generated().path(8);
    for (auto _ : state) {
        if (!readerLoad(path) || !tinyobjLoad(path) || baselineLoad(path) == 0)
            state.SkipWithError("a loader failed on the small grid");
    }
    setCommon(state, path);
}
BENCHMARK(ObjLoadSmoke);

}  // namespace
