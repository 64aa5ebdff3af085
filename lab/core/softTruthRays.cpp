// The soft truth's fast cast: pixels no caster can darken skipped, the others' rays in packets.

#include "lab/core/softTruthRays.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lab/core/rayShadow.h"
#include "platform/sideBySide.h"

namespace {

// Room for the float rounding of a ray's ends and of the casters' vertices, relative to the size
// of the coordinates: a thousand times what a few float operations can lose.
constexpr double kRelativeSlack = 1e-4;

// Rays handed to Embree at once: a packet of 16, traced side by side (narrower machines split it).
constexpr unsigned kPacketRays = 16;

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double largestMagnitude(const double a[3]) {
    return std::max({std::fabs(a[0]), std::fabs(a[1]), std::fabs(a[2])});
}

}  // namespace

softTruthJitter::softTruthJitter(std::size_t pixel) {
    // A well-mixed start per pixel; xorshift's only fixed point, 0, is moved off.
    std::uint32_t v = static_cast<std::uint32_t>(pixel) * 0x9E3779B9u + 0x632BE5ABu;
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    state_ = v == 0 ? 1u : v;
}

std::vector<casterBounds> boundsOf(const std::vector<const objFile*>& casters) {
    std::vector<casterBounds> bounds;
    for (const objFile* mesh : casters) {
        if (mesh == nullptr || mesh->faceCount == 0 || mesh->vertexCount == 0) continue;
        casterBounds b;
        const cVector3f& first = mesh->vertices[0].worldPos;
        b.lo[0] = b.hi[0] = first.x, b.lo[1] = b.hi[1] = first.y, b.lo[2] = b.hi[2] = first.z;
        for (std::uint32_t i = 1; i < mesh->vertexCount; ++i) {
            const cVector3f& p = mesh->vertices[i].worldPos;
            const double at[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k)
                b.lo[k] = std::min(b.lo[k], at[k]), b.hi[k] = std::max(b.hi[k], at[k]);
        }
        for (int k = 0; k < 3; ++k) b.centre[k] = 0.5 * (b.lo[k] + b.hi[k]);
        double farthest = 0.0;
        for (std::uint32_t i = 0; i < mesh->vertexCount; ++i) {
            const cVector3f& p = mesh->vertices[i].worldPos;
            const double d[3] = {p.x - b.centre[0], p.y - b.centre[1], p.z - b.centre[2]};
            farthest = std::max(farthest, dot(d, d));
        }
        b.radius = std::sqrt(farthest);
        bounds.push_back(b);
    }
    return bounds;
}

bool lightInFullView(const scenePoint& surface, const cVector3f& lightPos, float side,
                     const std::vector<casterBounds>& casters) {
    // The pyramid's five corners: the surface point, then the square's corners around it.
    const double half = 0.5 * std::max(side, 0.0f);
    const double corners[5][3] = {{surface.x, surface.y, surface.z},
                                  {lightPos.x - half, lightPos.y, lightPos.z - half},
                                  {lightPos.x + half, lightPos.y, lightPos.z - half},
                                  {lightPos.x + half, lightPos.y, lightPos.z + half},
                                  {lightPos.x - half, lightPos.y, lightPos.z + half}};
    // The axes that can part it from a box: the scene's three, and each side face's normal (zero
    // for a light of side 0, where the three alone decide). Any axis on which the two shadows
    // (projections) do not overlap proves them apart, so a degenerate one only fails to help.
    double axes[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int k = 0; k < 4; ++k) {
        const double* a = corners[1 + k];
        const double* b = corners[1 + (k + 1) % 4];
        const double u[3] = {a[0] - corners[0][0], a[1] - corners[0][1], a[2] - corners[0][2]};
        const double v[3] = {b[0] - corners[0][0], b[1] - corners[0][1], b[2] - corners[0][2]};
        axes[3 + k][0] = u[1] * v[2] - u[2] * v[1];
        axes[3 + k][1] = u[2] * v[0] - u[0] * v[2];
        axes[3 + k][2] = u[0] * v[1] - u[1] * v[0];
    }
    double pyramidLo[7], pyramidHi[7], axisLength[7];
    for (int a = 0; a < 7; ++a) {
        pyramidLo[a] = std::numeric_limits<double>::infinity();
        pyramidHi[a] = -pyramidLo[a];
        for (const double* c : corners) {
            const double at = dot(axes[a], c);
            pyramidLo[a] = std::min(pyramidLo[a], at), pyramidHi[a] = std::max(pyramidHi[a], at);
        }
        axisLength[a] = std::sqrt(dot(axes[a], axes[a]));
    }
    const double pyramidSize =
        std::max({largestMagnitude(corners[0]), largestMagnitude(corners[1]), largestMagnitude(corners[3])});
    for (const casterBounds& b : casters) {
        const double slack =
            kRelativeSlack * (1.0 + std::max(pyramidSize, largestMagnitude(b.centre) + b.radius));
        bool apart = false;
        for (int a = 0; a < 7 && !apart; ++a) {
            const double* n = axes[a];
            // The caster on this axis: inside both its box's shadow and its sphere's.
            double boxMid = 0.0, boxReach = 0.0;
            for (int k = 0; k < 3; ++k) {
                boxMid += n[k] * 0.5 * (b.lo[k] + b.hi[k]);
                boxReach += std::fabs(n[k]) * 0.5 * (b.hi[k] - b.lo[k]);
            }
            const double sphereMid = dot(n, b.centre), sphereReach = b.radius * axisLength[a];
            const double lo = std::max(boxMid - boxReach, sphereMid - sphereReach);
            const double hi = std::min(boxMid + boxReach, sphereMid + sphereReach);
            const double room = slack * axisLength[a];
            apart = hi + room < pyramidLo[a] || lo - room > pyramidHi[a];
        }
        if (!apart) return false;
    }
    return true;
}

void castSoftTruthFast(const softTruthJob& job, const std::vector<casterBounds>& bounds,
                       std::vector<float>& fraction) {
    const frameBuffers& frame = *job.frame;
    const int w = frame.width, h = frame.height;
    const int samples = std::max(job.samples, 1);
    runSideBySide(std::size_t(h), rayThreads(), [&](std::size_t row) {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;  // one pixel's rays share their start
        RTCRay16 packet;
        alignas(64) int valid[kPacketRays];
        const int y = static_cast<int>(row);
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            scenePoint p, q;
            if (job.only != nullptr && (i >= job.only->size() || (*job.only)[i] == 0)) continue;
            if (!job.rays->surface(x, y, frame.depth[i], p, q)) continue;
            if (lightInFullView(p, job.lightPos, job.side, bounds)) {
                fraction[i] = 1.0f;
                continue;
            }
            int arrived = 0, cast = 0;
            unsigned queued = 0;
            const auto flush = [&] {
                for (unsigned k = queued; k < kPacketRays; ++k) valid[k] = 0;
                rtcOccluded16(valid, job.scene, &context, &packet);
                for (unsigned k = 0; k < queued; ++k) arrived += !(packet.tfar[k] < 0.0f);  // -inf: hit
                cast += static_cast<int>(queued);
                queued = 0;
            };
            const double slack = pixelRays::slackLength(p, q);
            softTruthJitter jitter(i);
            for (int s = 0; s < samples; ++s) {
                const float u = jitter.next(), v = jitter.next();
                const cVector3f at = squareLightSample(job.lightPos, job.side, s, samples, u, v);
                shadowRay r;
                if (!pixelRays::towards(p, slack, {at.x, at.y, at.z}, r)) continue;
                const unsigned k = queued++;
                packet.org_x[k] = r.origin[0], packet.org_y[k] = r.origin[1], packet.org_z[k] = r.origin[2];
                packet.dir_x[k] = r.direction[0], packet.dir_y[k] = r.direction[1],
                packet.dir_z[k] = r.direction[2];
                packet.tnear[k] = r.tnear, packet.tfar[k] = 1.0f, packet.time[k] = 0.0f;
                packet.mask[k] = 0xFFFFFFFFu, packet.id[k] = 0, packet.flags[k] = 0;
                valid[k] = -1;
                if (queued == kPacketRays) flush();
            }
            if (queued > 0) flush();
            fraction[i] = cast == 0 ? 1.0f : float(arrived) / float(cast);
        }
    });
}
