/*
 * Builds meshes and tiling noise from formulas, and registers the built-in assets. Round shapes
 * start as a profile in the (r, y) plane, which LatheSection turns about the y axis into rings of
 * vertices joined by quads. The Add functions append to a caller's MeshBuilder, so that several
 * parts can form one mesh, while Sphere, Box and the like return a finished one. Noise is layered
 * from Hash through TileNoise to Fbm, each level keeping the pattern periodic.
 */
#include "engine/render/procedural.h"

#include <algorithm>
#include <cmath>

#include "engine/render/texture.h"

namespace jd::procedural {
namespace {

constexpr float kPi = 3.14159265f;

// Profile normals in the (r, y) plane. A point repeated twice makes a hard edge.
std::vector<Vector2> ProfileNormals(const std::vector<Vector2>& p) {
    const size_t n = p.size();
    std::vector<Vector2> out(n, Vector2(0));
    auto seg = [&](size_t i) -> Vector2 {  // outward normal of segment i -> i+1
        const Vector2 d = p[i + 1] - p[i];
        // Outward holds for a profile that runs upwards: d = (0, 1) gives (1, 0), away from the
        // axis.
        return glm::length(d) > 1e-7f ? glm::normalize(Vector2(d.y, -d.x)) : Vector2(0);
    };
    for (size_t i = 0; i < n; ++i) {
        Vector2 s(0);
        // A segment of no length has no direction. Skipping it leaves each twin point with the
        // normal of its own side only, which is what makes the edge hard.
        const bool dupPrev = i > 0 && glm::length(p[i] - p[i - 1]) < 1e-7f;
        const bool dupNext = i + 1 < n && glm::length(p[i + 1] - p[i]) < 1e-7f;
        if (i > 0 && !dupPrev) s += seg(i - 1);
        if (i + 1 < n && !dupNext) s += seg(i);
        out[i] = glm::length(s) > 1e-7f ? glm::normalize(s) : Vector2(0, p[i].y >= 0 ? 1.f : -1.f);
    }
    return out;
}

}  // namespace

// Sweeps the profile from angle a0 to a1, one ring of vertices per profile point. Fewer than two
// points add nothing.
void LatheSection(MeshBuilder& b, const std::vector<Vector2>& profile, int segments, float a0, float a1,
                  const Color& color) {
    if (profile.size() < 2) return;
    const auto normals = ProfileNormals(profile);
    // Arc length along the profile gives v.
    std::vector<float> len(profile.size(), 0.f);
    for (size_t i = 1; i < profile.size(); ++i) len[i] = len[i - 1] + glm::length(profile[i] - profile[i - 1]);
    // Keeps v finite when all the points coincide.
    const float total = std::max(len.back(), 1e-6f);
    const int cols = std::max(1, segments);
    std::vector<int32_t> prev, cur;
    for (size_t i = 0; i < profile.size(); ++i) {
        cur.clear();
        // One column more than there are segments: on a full turn the first and last share a place
        // but need u = 0 and u = 1, or the texture would run backwards across the last segment.
        for (int s = 0; s <= cols; ++s) {
            const float t = static_cast<float>(s) / cols;
            const float a = a0 + (a1 - a0) * t;
            const float ca = std::cos(a), sa = std::sin(a);
            const Vector2 q = profile[i], nq = normals[i];
            // The u terms add up to a / 2π, so sections of one turn continue each other's texture:
            // a section from π to 2π covers u from 0.5 to 1.
            cur.push_back(b.Vertex({q.x * ca, q.y, q.x * sa}, {nq.x * ca, nq.y, nq.x * sa},
                                   {(a - a0) / (2 * kPi) + a0 / (2 * kPi), len[i] / total}, color));
        }
        // Twin points get a ring each for their two normals, but no quads between them, which
        // would have no area.
        if (i > 0 && glm::length(profile[i] - profile[i - 1]) > 1e-7f)
            for (int s = 0; s < cols; ++s) b.Quad(prev[s], prev[s + 1], cur[s + 1], cur[s]);
        prev.swap(cur);
    }
}

// Returns steps + 1 points, both ends included; steps must be at least 1, since it divides. Four
// steps from -π/2 to π/2 lie 45 degrees apart.
std::vector<Vector2> ArcPoints(Vector2 centre, float radius, float from, float to, int steps) {
    std::vector<Vector2> out;
    for (int i = 0; i <= steps; ++i) {
        const float a = from + (to - from) * static_cast<float>(i) / steps;
        out.push_back(centre + radius * Vector2(std::cos(a), std::sin(a)));
    }
    return out;
}

std::vector<Vector2> SphereProfile(float r, int rings) { return ArcPoints({0, 0}, r, -kPi / 2, kPi / 2, rings); }

std::vector<Vector2> CapsuleProfile(float r, float h, int rings) {
    // h is the whole height, caps included: r = 0.5 and h = 2 put the cap centres at ±0.5. When h
    // is below 2r the result is a sphere of radius r.
    const float half = std::max(0.f, h * 0.5f - r);
    auto p = ArcPoints({0, -half}, r, -kPi / 2, 0, rings / 2);
    auto top = ArcPoints({0, half}, r, 0, kPi / 2, rings / 2);
    p.insert(p.end(), top.begin(), top.end());
    return p;
}

// Keeps the part of the profile between y0 and y1, adding a point where a segment crosses either
// limit. The limits are tried in that order, so a segment crossing both yields ordered points only
// if the profile climbs.
std::vector<Vector2> ClipProfile(const std::vector<Vector2>& p, float y0, float y1) {
    std::vector<Vector2> out;
    auto inside = [&](const Vector2& q) { return q.y >= y0 - 1e-6f && q.y <= y1 + 1e-6f; };
    for (size_t i = 0; i < p.size(); ++i) {
        if (i > 0) {
            const Vector2 a = p[i - 1], c = p[i];
            for (float cut : {y0, y1}) {
                // The strict test leaves out a segment that merely touches the limit; its end
                // point is kept by inside() and would otherwise appear twice.
                if ((a.y - cut) * (c.y - cut) < 0) {
                    const float t = (cut - a.y) / (c.y - a.y);
                    out.push_back(a + (c - a) * t);
                }
            }
        }
        if (inside(p[i])) out.push_back(p[i]);
    }
    return out;
}

void AddSphere(MeshBuilder& b, const Vector3& c, float r, const Color& color, int seg) {
    const size_t first = b.mesh->vertices.size();
    LatheSection(b, SphereProfile(r, seg / 2), seg, 0, 2 * kPi, color);
    // The lathe works about the origin, so only the vertices added by this call are moved; what
    // the builder held before stays put.
    for (size_t i = first; i < b.mesh->vertices.size(); ++i) b.mesh->vertices[i] += c;
}

void AddTube(MeshBuilder& b, const std::vector<Vector3>& path, float r, const Color& color) {
    const int sides = 8;
    std::vector<int32_t> prev, cur;
    for (size_t i = 0; i < path.size(); ++i) {
        // The direction runs from the previous point to the next, which mitres the bends; at the
        // ends the point itself stands in for the missing neighbour. Those two points must differ,
        // or there is nothing to normalise.
        const Vector3 t = glm::normalize(path[std::min(i + 1, path.size() - 1)] - path[i > 0 ? i - 1 : 0]);
        // The cross product vanishes for a path along z, so paths should run mainly in the xy
        // plane.
        const Vector3 side = glm::normalize(glm::cross(t, Vector3(0, 0, 1)));
        const Vector3 up = glm::cross(side, t);
        cur.clear();
        for (int s = 0; s <= sides; ++s) {
            const float a = 2 * kPi * s / sides;
            const Vector3 n = side * std::cos(a) + up * std::sin(a);
            cur.push_back(b.Vertex(path[i] + n * r, n, {0, 0}, color));
        }
        if (i > 0)
            for (int s = 0; s < sides; ++s) b.Quad(prev[s], prev[s + 1], cur[s + 1], cur[s]);
        prev.swap(cur);
    }
}

// Turns the given mesh in place and returns the same pointer, so every other holder sees the
// rotation.
std::shared_ptr<Mesh> Rotated(std::shared_ptr<Mesh> m, const Quaternion& q) {
    for (auto& v : m->vertices) v = q * v;
    for (auto& n : m->normals) n = q * n;
    m->MarkChanged();
    return m;
}

float Hash(int x, int y, int seed) {
    // Unsigned arithmetic, so the products wrap in a defined way and negative coordinates are
    // valid input.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.f;
}
float TileNoise(float x, float y, int period, int seed) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    // The second modulo brings negative cells into range: with period 4, cell -1 becomes 3. The
    // period must be positive.
    auto h = [&](int i, int j) { return Hash(((i % period) + period) % period, ((j % period) + period) % period, seed); };
    // Smoothstep weights have zero slope at the cell borders, so no creases show along the
    // lattice.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = h(x0, y0) + (h(x0 + 1, y0) - h(x0, y0)) * sx;
    const float c = h(x0, y0 + 1) + (h(x0 + 1, y0 + 1) - h(x0, y0 + 1)) * sx;
    return a + (c - a) * sy;
}
float Fbm(float u, float v, int basePeriod, int seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    int period = basePeriod;
    for (int o = 0; o < 4; ++o) {
        // Period and frequency double together, so every octave still repeats when u or v grows by
        // 1.
        sum += amp * TileNoise(u * period, v * period, period, seed + o);
        norm += amp;
        amp *= 0.5f;
        period *= 2;
    }
    // The weights 0.5, 0.25, 0.125 and 0.0625 sum to 0.9375; dividing by that restores the full 0
    // to 1 range.
    return sum / norm;
}
// i counts pixels, not bytes. Channels are clamped, then rounded to nearest: 0.5 becomes 128.
void PutPixel(std::vector<uint8_t>& px, size_t i, const Vector3& c, float a) {
    px[i * 4 + 0] = static_cast<uint8_t>(std::clamp(c.x, 0.f, 1.f) * 255.f + 0.5f);
    px[i * 4 + 1] = static_cast<uint8_t>(std::clamp(c.y, 0.f, 1.f) * 255.f + 0.5f);
    px[i * 4 + 2] = static_cast<uint8_t>(std::clamp(c.z, 0.f, 1.f) * 255.f + 0.5f);
    px[i * 4 + 3] = static_cast<uint8_t>(std::clamp(a, 0.f, 1.f) * 255.f + 0.5f);
}
std::shared_ptr<Mesh> Lathe(const std::vector<Vector2>& profile, int segments, bool faceInside) {
    MeshBuilder b;
    LatheSection(b, profile, segments, 0, 2 * kPi);
    if (faceInside) {
        for (auto& n : b.mesh->normals) n = -n;
        // Culling goes by winding and lighting by normals, so both have to be turned for a surface
        // seen from inside.
        for (size_t t = 0; t + 2 < b.mesh->triangles.size(); t += 3) std::swap(b.mesh->triangles[t + 1], b.mesh->triangles[t + 2]);
    }
    return b.Done();
}

std::shared_ptr<Mesh> Sphere(float radius, int segments, int rings) {
    MeshBuilder b;
    LatheSection(b, SphereProfile(radius, rings), segments, 0, 2 * kPi);
    return b.Done();
}

std::shared_ptr<Mesh> Box(const Vector3& size) {
    MeshBuilder b;
    const Vector3 h = size * 0.5f;
    for (int axis = 0; axis < 3; ++axis)
        for (int sgn = -1; sgn <= 1; sgn += 2) {
            Vector3 n(0);
            n[axis] = static_cast<float>(sgn);
            // u runs along x where it can (and v along y), so tiling textures stay level.
            const int u = axis == 0 ? 2 : 0, v = axis == 1 ? 2 : 1;
            // Each face has four corners of its own, because a corner shared by three faces could
            // carry only one normal.
            int32_t idx[4];
            const float us[4] = {-1, 1, 1, -1}, vs[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k) {
                Vector3 p(0);
                p[axis] = sgn * h[axis];
                p[u] = us[k] * h[u];
                p[v] = vs[k] * h[v];
                idx[k] = b.Vertex(p, n, {(us[k] + 1) * 0.5f, (vs[k] + 1) * 0.5f});
            }
            b.Quad(idx[0], idx[1], idx[2], idx[3]);
        }
    return b.Done();
}

std::shared_ptr<Mesh> Cylinder(float radius, float height, int segments) {
    MeshBuilder b;
    const float y = height * 0.5f;
    // The rim points are doubled for hard edges, and the points at radius 0 close the two caps.
    LatheSection(b, {{0, -y}, {radius, -y}, {radius, -y}, {radius, y}, {radius, y}, {0, y}}, segments, 0, 2 * kPi);
    return b.Done();
}

std::shared_ptr<Mesh> Capsule(float radius, float height, int segments) {
    MeshBuilder b;
    LatheSection(b, CapsuleProfile(radius, height, 16), segments, 0, 2 * kPi);
    return b.Done();
}

void RegisterAssets() {
    static bool done = false;
    if (done) return;
    done = true;
    Assets<Mesh>::Add("Sphere", Sphere());
    Assets<Mesh>::Add("Box", Box());
    Assets<Mesh>::Add("Cylinder", Cylinder());
    Assets<Mesh>::Add("Capsule", Capsule());
    const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    AddTexture("white", 2, 2, white, true, false);
    // A soft vertical gradient, light at the top, for backdrops (tinted by the material).
    std::vector<uint8_t> g(static_cast<size_t>(4) * 128 * 4);
    for (int y = 0; y < 128; ++y) {
        // Row 0 comes out at about 0.996 and row 127 at about 0.55; squaring t keeps the lower
        // part nearly flat.
        const float t = 1.f - (y + 0.5f) / 128.f;
        for (int x = 0; x < 4; ++x) PutPixel(g, static_cast<size_t>(y) * 4 + x, Vector3(0.55f + 0.45f * t * t));
    }
    AddTexture("gradient", 4, 128, g.data(), false);
    auto m = std::make_shared<Material>();
    m->name = "Default";
    m->color = {1, 1, 1, 1};
    Assets<Material>::Add("Default", m);
}

}  // namespace jd::procedural
