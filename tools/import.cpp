// The model library's scene into one toolMesh: nodes walked with their transforms, polygons
// triangulated, attributes carried per corner.

#include "tools/import.h"

#include <sys/stat.h>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/importerdesc.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <limits>
#include <new>

#include "tools/importFiles.h"
#include "tools/report.h"
#include "tools/textFile.h"
#include "tools/triangulate.h"

namespace {

// What the library does for us, where its step does the job ours would: the structure check
// (indices in range, counts that match), dropping points and lines, and corners repeated within a
// face. Triangulation, normals and welding stay ours: measured in bench/tools_bench.cpp, the
// library's ear clipping and smoothing go quadratic on one large polygon or one vertex shared by
// very many triangles, and its vertex joining merges only corners alike in every attribute,
// where the shadow volume needs corners joined by position alone.
constexpr unsigned kPostProcessing =
    aiProcess_ValidateDataStructure | aiProcess_FindDegenerates | aiProcess_SortByPType;

void configure(Assimp::Importer& importer) {
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    importer.SetPropertyBool(AI_CONFIG_PP_FD_REMOVE, true);
    // Its area test is against a fixed 1e-6, whatever the model's size: it would drop a dense
    // sphere's pole triangles. Only corners repeated within a face go; the mend judges the rest.
    importer.SetPropertyBool(AI_CONFIG_PP_FD_CHECKAREA, false);
}

struct double3 {
    double x, y, z;
};

// The transform applied in double: a node chain can scale far enough to leave float.
struct affine {
    double m[3][4];
    static affine of(const aiMatrix4x4& a) {
        const double r[3][4] = {{a.a1, a.a2, a.a3, a.a4}, {a.b1, a.b2, a.b3, a.b4}, {a.c1, a.c2, a.c3, a.c4}};
        affine t{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) t.m[i][j] = r[i][j];
        return t;
    }
    double3 point(const aiVector3D& p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
    }
    double determinant() const {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    }
    // The cofactor matrix: the inverse transpose times the determinant. Its sign is fixed up by
    // the caller, and its scale does not matter, as normals need not be unit length.
    affine normalMatrix() const {
        affine c{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
                c.m[i][j] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
            }
        return c;
    }
    double3 direction(const aiVector3D& v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
};

bool toFloat(const double3& d, cVector3f& out) {
    out = {static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)};
    return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
}

class sceneReader {
public:
    sceneReader(const aiScene& scene, importedModel& model, std::string& error)
        : scene_(scene), model_(model), error_(error) {
        for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
            const aiMesh* mesh = scene.mMeshes[i];
            anyNormals_ = anyNormals_ || mesh->HasNormals();
            anyTexCoords_ = anyTexCoords_ || mesh->HasTextureCoords(0);
        }
    }

    // Depth first with an explicit stack: a deep node chain must not run the call stack out.
    bool readNodes() {
        struct pending {
            const aiNode* node;
            aiMatrix4x4 parent;
        };
        std::vector<pending> stack;
        if (scene_.mRootNode != nullptr) stack.push_back({scene_.mRootNode, aiMatrix4x4()});
        while (!stack.empty()) {
            const pending top = stack.back();
            stack.pop_back();
            const aiMatrix4x4 world = top.parent * top.node->mTransformation;
            for (unsigned i = 0; i < top.node->mNumMeshes; ++i) {
                const unsigned meshIndex = top.node->mMeshes[i];
                if (meshIndex >= scene_.mNumMeshes) continue;
                if (!addInstance(*scene_.mMeshes[meshIndex], affine::of(world))) return false;
            }
            for (unsigned i = 0; i < top.node->mNumChildren; ++i)
                if (top.node->mChildren[i] != nullptr) stack.push_back({top.node->mChildren[i], world});
        }
        return true;
    }

private:
    const aiScene& scene_;
    importedModel& model_;
    std::string& error_;
    bool anyNormals_ = false, anyTexCoords_ = false;
    std::vector<std::uint32_t> positionOf_;  // per vertex of the mesh at hand: its toolMesh position
    std::vector<cVector3f> corners_;
    std::vector<std::array<std::uint32_t, 3>> pieces_;

    template <typename T>
    static void reserveMore(std::vector<T>& v, std::size_t more) {
        if (v.capacity() - v.size() < more) v.reserve(std::max(v.size() + more, 2 * v.capacity()));
    }

    bool fail(const std::string& what) {
        error_ = what;
        return false;
    }

    bool addInstance(const aiMesh& mesh, const affine& transform) {
        ++model_.instanceCount;
        const double det = transform.determinant();
        if (!std::isfinite(det)) return fail("a node's transform is not a finite number");
        const bool mirrored = det < 0.0;
        if (mirrored) ++model_.mirroredInstances;
        affine normalMatrix = transform.normalMatrix();
        if (mirrored)  // the cofactors carry the determinant's sign: normals keep pointing out
            for (auto& row : normalMatrix.m)
                for (double& v : row) v = -v;

        toolMesh& out = model_.mesh;
        constexpr std::uint32_t kUnseen = std::numeric_limits<std::uint32_t>::max();
        positionOf_.assign(mesh.mNumVertices, kUnseen);
        auto positionIndex = [&](unsigned vertex, std::uint32_t& index) {
            if (positionOf_[vertex] == kUnseen) {
                cVector3f p;
                if (!toFloat(transform.point(mesh.mVertices[vertex]), p))
                    return fail("vertex " + std::to_string(vertex + 1) + " of mesh \"" +
                                std::string(mesh.mName.C_Str()).substr(0, 40) +
                                "\" is out of range (past what a float holds) once placed by its node");
                positionOf_[vertex] = static_cast<std::uint32_t>(out.positions.size());
                out.positions.push_back(p);
            }
            index = positionOf_[vertex];
            return true;
        };
        auto cornerNormal = [&](unsigned vertex) {
            cVector3f n;
            if (!mesh.HasNormals() || !toFloat(normalMatrix.direction(mesh.mNormals[vertex]), n))
                return cVector3f{0.0f, 0.0f, 0.0f};  // made by the writer
            return n;
        };
        auto cornerTexCoord = [&](unsigned vertex) {
            if (!mesh.HasTextureCoords(0))
                return toolTexCoord{std::numeric_limits<float>::quiet_NaN(), 0.0f};  // made by the writer
            const aiVector3D& t = mesh.mTextureCoords[0][vertex];
            if (!std::isfinite(t.x) || !std::isfinite(t.y))
                return toolTexCoord{std::numeric_limits<float>::quiet_NaN(), 0.0f};
            return toolTexCoord{t.x, t.y};
        };

        if (mesh.mVertices == nullptr || mesh.mFaces == nullptr) return true;  // nothing to draw
        // Room made once per mesh (growing by at least double, for scenes of many instances):
        // a million push_backs otherwise copy the arrays over and over as they grow.
        std::size_t pieceCount = 0;
        for (unsigned f = 0; f < mesh.mNumFaces; ++f)
            if (mesh.mFaces[f].mNumIndices >= 3) pieceCount += mesh.mFaces[f].mNumIndices - 2;
        pieceCount = std::min<std::size_t>(pieceCount, kMaxImportedTriangles);
        reserveMore(out.positions, mesh.mNumVertices);
        reserveMore(out.triangles, pieceCount);
        if (anyNormals_) reserveMore(out.cornerNormals, pieceCount);
        if (anyTexCoords_) reserveMore(out.cornerTexCoords, pieceCount);
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices < 3 || face.mIndices == nullptr) {
                ++model_.droppedPointsAndLines;
                continue;
            }
            // The structure check did this already, unless the scene is read as it stands.
            bool inRange = true;
            for (unsigned k = 0; k < face.mNumIndices; ++k)
                inRange = inRange && face.mIndices[k] < mesh.mNumVertices;
            if (!inRange) {
                ++model_.brokenFaces;
                continue;
            }
            pieces_.clear();
            if (face.mNumIndices == 3) {
                pieces_.push_back({0, 1, 2});
            } else {
                corners_.clear();
                for (unsigned k = 0; k < face.mNumIndices; ++k) {
                    const aiVector3D& p = mesh.mVertices[face.mIndices[k]];
                    corners_.push_back({p.x, p.y, p.z});
                }
                ++model_.polygonsTriangulated;
                if (triangulatePolygon(corners_, pieces_) == polygonShape::concave) ++model_.concavePolygons;
            }
            if (out.triangles.size() + pieces_.size() > kMaxImportedTriangles)
                return fail("more than " + std::to_string(kMaxImportedTriangles) +
                            " triangles once every instance is counted: too many to draw");
            for (const auto& piece : pieces_) {
                std::array<std::uint32_t, 3> tri{};
                std::array<unsigned, 3> vertex{};
                for (int k = 0; k < 3; ++k) {
                    vertex[k] = face.mIndices[piece[k]];
                    if (!positionIndex(vertex[k], tri[k])) return false;
                }
                if (mirrored) std::swap(tri[1], tri[2]), std::swap(vertex[1], vertex[2]);
                out.triangles.push_back(tri);
                if (anyNormals_)
                    out.cornerNormals.push_back(
                        {cornerNormal(vertex[0]), cornerNormal(vertex[1]), cornerNormal(vertex[2])});
                if (anyTexCoords_)
                    out.cornerTexCoords.push_back(
                        {cornerTexCoord(vertex[0]), cornerTexCoord(vertex[1]), cornerTexCoord(vertex[2])});
            }
        }
        return true;
    }
};

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The first diffuse (or base colour) texture of a material some mesh uses.
void findTexture(const aiScene& scene, const std::string& modelDir, importedModel& model) {
    for (unsigned i = 0; i < scene.mNumMeshes && !model.hasTexture; ++i) {
        const unsigned materialIndex = scene.mMeshes[i]->mMaterialIndex;
        if (scene.mMaterials == nullptr || materialIndex >= scene.mNumMaterials) continue;
        const aiMaterial* material = scene.mMaterials[materialIndex];
        aiString name;
        if (material->GetTexture(aiTextureType_DIFFUSE, 0, &name) != AI_SUCCESS &&
            material->GetTexture(aiTextureType_BASE_COLOR, 0, &name) != AI_SUCCESS)
            continue;
        importedTexture& t = model.texture;
        if (const aiTexture* embedded = scene.GetEmbeddedTexture(name.C_Str())) {
            t.source = std::string("the embedded texture \"") + name.C_Str() + "\"";
            if (embedded->mHeight == 0) {
                t.encodedBytes.assign(reinterpret_cast<const char*>(embedded->pcData), embedded->mWidth);
            } else {
                // aiTexel is stored b, g, r, a: turned into r, g, b, a for the image stage.
                const std::size_t count = std::size_t(embedded->mWidth) * embedded->mHeight;
                t.rgba.resize(count * 4);
                for (std::size_t p = 0; p < count; ++p) {
                    const aiTexel& texel = embedded->pcData[p];
                    t.rgba[4 * p] = texel.r, t.rgba[4 * p + 1] = texel.g, t.rgba[4 * p + 2] = texel.b,
                               t.rgba[4 * p + 3] = texel.a;
                }
                t.width = static_cast<int>(embedded->mWidth), t.height = static_cast<int>(embedded->mHeight);
            }
            model.hasTexture = true;
            continue;
        }
        std::string file = name.C_Str();
        for (char& c : file)
            if (c == '\\') c = '/';  // exported on Windows
        if (file.empty() || file[0] == '*') continue;
        t.path = (file[0] == '/' ? std::string() : modelDir) + file;
        t.source = "\"" + file + "\"";
        model.hasTexture = true;
    }
}

// Whether a scene read without any post-processing has a face of three corners or more.
bool hasSurface(const aiScene* scene) {
    if (scene == nullptr) return false;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
        for (unsigned f = 0; f < scene->mMeshes[i]->mNumFaces; ++f)
            if (scene->mMeshes[i]->mFaces[f].mNumIndices >= 3) return true;
    return false;
}

const char kNoSurface[] =
    "no surface: nothing in it has area (only points, lines, flat triangles or nothing at all)";

// A refused read is read again as it stands, to tell a file with nothing to draw (whose
// points-and-lines-only meshes the structure check calls empty) from one the library cannot read.
template <typename ReadRaw>
bool readScene(Assimp::Importer& importer, const aiScene* scene, const std::string& modelDir,
               importedModel& model, std::string& error, ReadRaw&& readRaw) {
    std::string refusedBecause;
    if (scene == nullptr) {
        std::string reason = importer.GetErrorString();
        if (reason.size() > 160) reason = reason.substr(0, 160) + "...";
        for (char& c : reason)
            if (c == '\n' || c == '\r') c = ' ';
        if (reason.find("bad_alloc") != std::string::npos) {
            error = "not enough memory to read it: it asks the model library for more than the tool allows";
            return false;
        }
        const aiScene* raw = readRaw();
        if (raw != nullptr && !hasSurface(raw)) {
            error = kNoSurface;
            return false;
        }
        if (raw == nullptr) {
            error = "the model library cannot read it: " +
                    (reason.empty() ? std::string("unknown reason") : reason);
            return false;
        }
        // Read, but refused by the structure check (a mesh with no vertices beside good ones, say):
        // taken as it stands, our own checks skip what is broken.
        scene = raw;
        refusedBecause = reason;
    }
    model = importedModel{};
    if (!refusedBecause.empty())
        model.changes.push_back(
            "read as it stands, what is broken skipped: the model library's structure check says \"" +
            refusedBecause + "\"");
    const int formatIndex = importer.GetPropertyInteger("importerIndex", -1);
    if (formatIndex >= 0) {
        if (const aiImporterDesc* desc = importer.GetImporterInfo(static_cast<std::size_t>(formatIndex)))
            model.format = desc->mName;
    }
    model.meshCount = scene->mNumMeshes;
    sceneReader reader(*scene, model, error);
    if (!reader.readNodes()) return false;
    if (model.mesh.triangles.empty()) {
        error = kNoSurface;
        return false;
    }
    if (model.polygonsTriangulated > 0)
        model.changes.push_back(
            "triangulated " + countOf(model.polygonsTriangulated, "polygon", "polygons") +
            (model.concavePolygons > 0 ? " (" + std::to_string(model.concavePolygons) + " concave)" : ""));
    if (model.brokenFaces > 0)
        model.changes.push_back("dropped " + countOf(model.brokenFaces, "face", "faces") +
                                " naming a vertex the mesh does not have");
    if (model.droppedPointsAndLines > 0)
        model.changes.push_back("dropped " +
                                countOf(model.droppedPointsAndLines, "point or line", "points and lines") +
                                ": only surfaces cast shadows");
    if (model.instanceCount > 1 || model.meshCount > 1)
        model.changes.push_back("joined " + countOf(model.instanceCount, "mesh instance", "mesh instances") +
                                " into one, each placed by its node");
    if (model.mirroredInstances > 0)
        model.changes.push_back("reversed the corners of " +
                                countOf(model.mirroredInstances, "mirrored instance", "mirrored instances") +
                                " so their outside stays out");
    findTexture(*scene, modelDir, model);
    return true;
}

// The model library's PLY reader walks past the end of a binary body that is shorter than its
// header says, or whose header it could not make sense of (found by fuzzing, in the Debian build
// of assimp 5.2.5). So a PLY file goes to it only with a whole header (each element named and
// counted, the end_header line whole) and, when binary, with at least the bytes its header asks
// for: every fixed-size property, and every list's length field, for each item of each element.
std::size_t plyTypeSize(std::string_view type) {
    if (type == "char" || type == "uchar" || type == "int8" || type == "uint8") return 1;
    if (type == "short" || type == "ushort" || type == "int16" || type == "uint16") return 2;
    if (type == "int" || type == "uint" || type == "float" || type == "int32" || type == "uint32" ||
        type == "float32")
        return 4;
    if (type == "double" || type == "float64") return 8;
    return 0;
}

std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        const std::size_t stop = std::min(line.find_first_of(" \t", start), line.size());
        words.push_back(line.substr(start, stop - start));
        at = stop;
    }
    return words;
}

bool plyHeaderSound(const char* bytes, std::size_t size, std::uint64_t fileSize, std::string& error) {
    const std::string_view all(bytes, size);
    // The library takes any file that starts with these three letters for one.
    if (all.substr(0, 3) != "ply" && all.substr(0, 3) != "PLY") return true;
    bool binary = false, ended = false;
    std::uint64_t bodyStart = 0, bodyBytes = 0, itemBytes = 0, items = 0;
    auto closeElement = [&] {
        bodyBytes += items * itemBytes;
        items = itemBytes = 0;
    };
    for (std::size_t lineStart = 0; lineStart < size && !ended;) {
        std::size_t lineEnd = all.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) break;
        std::string_view line = all.substr(lineStart, lineEnd - lineStart);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string_view> w = wordsOf(line);
        if (!w.empty() && w[0] == "format") {
            binary = w.size() > 1 && w[1] != "ascii";
        } else if (!w.empty() && w[0] == "element") {
            closeElement();
            const bool counted = w.size() == 3 && w[2].size() <= 10 &&
                                 w[2].find_first_not_of("0123456789") == std::string_view::npos;
            if (!counted) {
                error = "a PLY header with an element line that is not a name and a count";
                return false;
            }
            items = std::stoull(std::string(w[2]));
        } else if (!w.empty() && w[0] == "property") {
            const std::size_t fixed = w.size() >= 2 ? plyTypeSize(w[1]) : 0;
            const std::size_t lengthField = w.size() >= 3 && w[1] == "list" ? plyTypeSize(w[2]) : 0;
            if (fixed == 0 && lengthField == 0) {
                error = "a PLY header with a property of no known type";
                return false;
            }
            itemBytes += fixed + lengthField;
        } else if (line == "end_header") {
            closeElement();
            ended = true;
            bodyStart = lineEnd + 1;
        }
        lineStart = lineEnd + 1;
    }
    if (!ended) {
        error = "a PLY header without its end_header line";
        return false;
    }
    if (binary && (fileSize < bodyStart || fileSize - bodyStart < bodyBytes)) {
        error = "a binary PLY file shorter than its header says (" + std::to_string(bodyBytes) +
                " bytes at least after the header)";
        return false;
    }
    return true;
}

// The first bytes of a file, to look at its header before the library reads it.
std::string fileHead(const std::string& path) {
    std::string head(1 << 16, '\0');
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return {};
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    return head;
}

template <typename Read>
bool guardedRead(Read&& read, std::string& error) {
    // The library may allocate a great deal on a hostile file: running out is a refusal, not an abort.
    try {
        return read();
    } catch (const std::bad_alloc&) {
        error = "not enough memory to read it";
    } catch (const std::exception& e) {
        error = std::string("the model library failed: ") + std::string(e.what()).substr(0, 160);
    }
    return false;
}

}  // namespace

bool modelFileReadable(const std::string& path, std::uint64_t& size, std::string& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = path + ": cannot be opened: " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = path + ": is a directory, not a model file";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + ": is not a regular file";
        return false;
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxModelFileBytes) {
        error = path + ": is too large: " + describeByteCount(static_cast<std::uint64_t>(info.st_size)) +
                ", more than the " + describeByteCount(kMaxModelFileBytes) + " allowed";
        return false;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool importModelFileHere(const std::string& path, bool allowOutsideFiles, importedModel& model,
                         std::string& error) {
    std::uint64_t size = 0;
    if (!modelFileReadable(path, size, error)) return false;
    const std::string head = fileHead(path);
    if (!plyHeaderSound(head.data(), head.size(), size, error)) {
        error = path + ": " + error;
        return false;
    }
    std::vector<std::string> skipped;
    const bool ok = guardedRead(
        [&] {
            Assimp::Importer importer;
            configure(importer);
            importer.SetIOHandler(new modelFileSystem(path, allowOutsideFiles, skipped));  // it owns it
            const aiScene* scene = importer.ReadFile(path, kPostProcessing);
            return readScene(importer, scene, directoryOf(path), model, error,
                             [&] { return importer.ReadFile(path, 0); });
        },
        error);
    if (!ok) {
        // What was not read is most often why the rest could not be.
        error = path + ": " + error + (skipped.empty() ? std::string() : "; " + skipped[0]);
        return false;
    }
    if (model.hasTexture && !model.texture.path.empty() && !allowOutsideFiles &&
        leavesFolder(modelFolderOf(path), model.texture.path)) {
        skipped.push_back(outsideNote(model.texture.path));
        model.hasTexture = false;
        model.texture = importedTexture{};
    }
    // An embedded texture no picture may be (convert-image would refuse it) is dropped here, so
    // the mesh still comes through the child's answer, whose texture sides are held to this.
    const importedTexture& t = model.texture;
    if (model.hasTexture && (t.width > kMaxImportedTextureSide || t.height > kMaxImportedTextureSide ||
                             t.encodedBytes.size() > kMaxImageFileBytes)) {
        skipped.push_back("skipped " + t.source.substr(0, 200) + ": larger than any texture may be");
        model.hasTexture = false;
        model.texture = importedTexture{};
    }
    model.skipped.insert(model.skipped.end(), skipped.begin(), skipped.end());
    return true;
}

bool importModelMemory(const void* bytes, std::size_t size, const char* formatHint, importedModel& model,
                       std::string& error) {
    if (size > kMaxModelFileBytes) {
        error = "is too large: " + describeByteCount(size) + ", more than the " +
                describeByteCount(kMaxModelFileBytes) + " allowed";
        return false;
    }
    if (!plyHeaderSound(static_cast<const char*>(bytes), size, size, error)) return false;
    return guardedRead(
        [&] {
            Assimp::Importer importer;
            configure(importer);
            const aiScene* scene = importer.ReadFileFromMemory(bytes, size, kPostProcessing,
                                                               formatHint != nullptr ? formatHint : "");
            return readScene(importer, scene, "", model, error, [&] {
                return importer.ReadFileFromMemory(bytes, size, 0, formatHint != nullptr ? formatHint : "");
            });
        },
        error);
}
