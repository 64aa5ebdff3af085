// The mend stages of lumivane-assets against the baselines that bound them, in the same run:
//  - MendImport: the model library's import of a 1M-triangle OBJ alone, and the same import with
//    our weld and repair after it (ImportAndMend / Import is the figure: at most 5).
//  - Simplify: a 1M-triangle sphere down to 5 000 triangles, beside meshoptimizer's call alone.
//  - Wrap: the envelope of a 100k-triangle sphere on one core, beside the mend of the same sphere.
//  - Triangulate: a circle rounded as exporters write it (ear clipping) at 10k and 100k corners
//    and a comb of slots at 10k and 100k corners (ten times the corners should take little more
//    than ten times as long), beside writing the 100k corners' fan alone.
// The OBJ file lives in the system's temporary directory, written once per run.

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "tests/tools/toolMeshFixture.h"
#include "tools/mend.h"
#include "tools/simplify.h"
#include "tools/triangulate.h"
#include "tools/wrap.h"

namespace {

// rings x sides for about this many triangles: 2 * sides * (rings - 1).
toolMesh sphereOf(std::int64_t triangles) {
    switch (triangles) {
        case 1000:
            return toolfixture::sphere(21, 25);
        case 100000:
            return toolfixture::sphere(201, 250);
        default:
            return toolfixture::sphere(501, 1000);  // 1 000 000
    }
}

std::string objFileOf(std::int64_t triangles) {
    static std::map<std::int64_t, std::string> written;
    auto found = written.find(triangles);
    if (found != written.end()) return found->second;
    const toolMesh mesh = sphereOf(triangles);
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("lumivane_mend_bench_" + std::to_string(triangles) + ".obj"))
                                 .string();
    std::FILE* file = std::fopen(path.c_str(), "w");
    for (const cVector3f& p : mesh.positions) std::fprintf(file, "v %.6f %.6f %.6f\n", p.x, p.y, p.z);
    for (const auto& t : mesh.triangles) std::fprintf(file, "f %u %u %u\n", t[0] + 1, t[1] + 1, t[2] + 1);
    std::fclose(file);
    return written[triangles] = path;
}

// The library's own steps that do the jobs it does well; the mend does the rest.
constexpr unsigned kImportSteps = aiProcess_Triangulate | aiProcess_PreTransformVertices;

toolMesh toToolMesh(const aiScene& scene) {
    toolMesh mesh;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& in = *scene.mMeshes[m];
        const std::uint32_t base = static_cast<std::uint32_t>(mesh.positions.size());
        for (unsigned v = 0; v < in.mNumVertices; ++v)
            mesh.positions.push_back({in.mVertices[v].x, in.mVertices[v].y, in.mVertices[v].z});
        for (unsigned f = 0; f < in.mNumFaces; ++f) {
            const aiFace& face = in.mFaces[f];
            if (face.mNumIndices == 3)
                mesh.triangles.push_back(
                    {base + face.mIndices[0], base + face.mIndices[1], base + face.mIndices[2]});
        }
    }
    return mesh;
}

void BM_MendImport(benchmark::State& state) {
    const std::string path = objFileOf(state.range(0));
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, kImportSteps);
        if (scene == nullptr) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(scene);
    }
}

void BM_MendImportAndMend(benchmark::State& state) {
    const std::string path = objFileOf(state.range(0));
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, kImportSteps);
        if (scene == nullptr) {
            state.SkipWithError("import failed");
            break;
        }
        toolMesh mesh = toToolMesh(*scene);
        std::vector<std::string> changes;
        const mendResult result = mendMesh(mesh, mendOptions{}, changes);
        if (!result.closed) state.SkipWithError("the sphere did not come out closed");
        benchmark::DoNotOptimize(mesh.triangles.data());
    }
}

void BM_SimplifyOurs(benchmark::State& state) {
    const toolMesh sphere = sphereOf(state.range(0));
    simplifyOptions options;
    options.maxTriangles = 5000;
    for (auto _ : state) {
        state.PauseTiming();
        toolMesh mesh = sphere;
        state.ResumeTiming();
        std::vector<std::string> changes;
        const simplifyResult result = simplifyMesh(mesh, options, changes);
        if (!result.closed || mesh.triangles.size() > 5000)
            state.SkipWithError("not closed within the budget");
    }
}

void BM_SimplifyMeshoptAlone(benchmark::State& state) {
    const toolMesh sphere = sphereOf(state.range(0));
    std::vector<unsigned int> indices;
    for (const auto& t : sphere.triangles) indices.insert(indices.end(), t.begin(), t.end());
    std::vector<unsigned int> kept(indices.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(meshopt_simplify(
            kept.data(), indices.data(), indices.size(), &sphere.positions[0].x, sphere.positions.size(),
            sizeof(cVector3f), 3 * 5000, 1.0f, meshopt_SimplifyLockBorder, nullptr));
    }
}

void BM_WrapOneCore(benchmark::State& state) {
    const tbb::global_control oneCore(tbb::global_control::max_allowed_parallelism, 1);
    const toolMesh sphere = sphereOf(state.range(0));
    for (auto _ : state) {
        toolMesh mesh = sphere;
        std::vector<std::string> changes;
        const wrapResult result = wrapMesh(mesh, wrapOptions{}, changes);
        if (!result.closed) state.SkipWithError("the envelope is not closed");
        state.counters["triangles out"] = double(result.trianglesAfter);
    }
}

void BM_WrapBaselineMend(benchmark::State& state) {
    const toolMesh sphere = sphereOf(state.range(0));
    for (auto _ : state) {
        toolMesh mesh = sphere;
        std::vector<std::string> changes;
        benchmark::DoNotOptimize(mendMesh(mesh, mendOptions{}, changes).closed);
    }
}

std::vector<cVector3f> circle(int corners, bool roundedAsWritten) {
    std::vector<cVector3f> points;
    for (int i = 0; i < corners; ++i) {
        const double a = 2.0 * 3.14159265358979323846 * i / corners;
        double x = std::cos(a), y = std::sin(a);
        if (roundedAsWritten) x = std::round(x * 1e6) / 1e6, y = std::round(y * 1e6) / 1e6;
        points.push_back({float(x), float(y), 0.0f});
    }
    return points;
}

void BM_TriangulateRoundedCircle(benchmark::State& state) {
    const std::vector<cVector3f> corners = circle(int(state.range(0)), true);
    std::vector<std::array<std::uint32_t, 3>> triangles;
    for (auto _ : state) {
        triangles.clear();
        benchmark::DoNotOptimize(triangulatePolygon(corners, triangles));
    }
}

// A comb: 25 000 slots cut into one long bar, so the last ears fan across the whole bar.
void BM_TriangulateComb(benchmark::State& state) {
    const int slots = int(state.range(0)) / 4;
    std::vector<cVector3f> corners = {{0, 0, 0}, {float(slots), 0, 0}, {float(slots), 3, 0}};
    for (int t = slots - 1; t >= 1; --t) {
        corners.push_back({float(t), 3, 0});
        corners.push_back({float(t), 1, 0});
        corners.push_back({t - 0.5f, 1, 0});
        corners.push_back({t - 0.5f, 3, 0});
    }
    corners.push_back({0, 3, 0});
    std::vector<std::array<std::uint32_t, 3>> triangles;
    for (auto _ : state) {
        triangles.clear();
        benchmark::DoNotOptimize(triangulatePolygon(corners, triangles));
    }
}

// The least any triangulation of n corners does: write n - 2 triangles.
void BM_TriangulateFanWrittenOnly(benchmark::State& state) {
    const std::uint32_t n = std::uint32_t(state.range(0));
    std::vector<std::array<std::uint32_t, 3>> triangles;
    for (auto _ : state) {
        triangles.clear();
        for (std::uint32_t k = 1; k + 1 < n; ++k) triangles.push_back({0, k, k + 1});
        benchmark::DoNotOptimize(triangles.data());
    }
}

}  // namespace

BENCHMARK(BM_MendImport)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MendImportAndMend)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SimplifyOurs)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SimplifyMeshoptAlone)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WrapOneCore)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WrapBaselineMend)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TriangulateRoundedCircle)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulateComb)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulateFanWrittenOnly)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_MendImportAndMend)->Name("BM_MendImportAndMendSmoke")->Arg(1000);
BENCHMARK(BM_SimplifyOurs)->Name("BM_SimplifyOursSmoke")->Arg(1000);
BENCHMARK(BM_TriangulateRoundedCircle)->Name("BM_TriangulateRoundedCircleSmoke")->Arg(1000);
