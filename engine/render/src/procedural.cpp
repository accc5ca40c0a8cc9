#include "engine/render/procedural.h"

#include <algorithm>
#include <cmath>

#include "engine/render/texture.h"

namespace jd::procedural {
namespace {

constexpr float kPi = 3.14159265f;

// Collects vertices and triangles; every triangle is wound so its face normal agrees with the
// vertex normals, which makes it clockwise as seen from outside (the world's front faces).
struct Builder {
    std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>();
    bool colored = false;

    int32_t Vertex(const Vector3& p, const Vector3& n, const Vector2& uv, const Color& c = {1, 1, 1, 1}) {
        mesh->vertices.push_back(p);
        mesh->normals.push_back(glm::length(n) > 1e-9f ? glm::normalize(n) : Vector3(0, 1, 0));
        mesh->uv.push_back(uv);
        mesh->colors.push_back(c);
        if (!(c == Color(1, 1, 1, 1))) colored = true;
        return static_cast<int32_t>(mesh->vertices.size() - 1);
    }
    void Tri(int32_t a, int32_t b, int32_t c) {
        const auto& v = mesh->vertices;
        const Vector3 face = glm::cross(v[b] - v[a], v[c] - v[a]);
        if (glm::dot(face, face) < 1e-14f) return;  // degenerate (a pole)
        const auto& n = mesh->normals;
        if (glm::dot(face, n[a] + n[b] + n[c]) < 0) std::swap(b, c);
        mesh->triangles.insert(mesh->triangles.end(), {a, b, c});
    }
    void Quad(int32_t a, int32_t b, int32_t c, int32_t d) {
        Tri(a, b, c);
        Tri(a, c, d);
    }
    std::shared_ptr<Mesh> Done() {
        if (!colored) mesh->colors.clear();
        mesh->MarkChanged();
        return mesh;
    }
};

// Profile normals in the (r, y) plane. A point repeated twice makes a hard edge.
std::vector<Vector2> ProfileNormals(const std::vector<Vector2>& p) {
    const size_t n = p.size();
    std::vector<Vector2> out(n, Vector2(0));
    auto seg = [&](size_t i) -> Vector2 {  // outward normal of segment i -> i+1
        const Vector2 d = p[i + 1] - p[i];
        return glm::length(d) > 1e-7f ? glm::normalize(Vector2(d.y, -d.x)) : Vector2(0);
    };
    for (size_t i = 0; i < n; ++i) {
        Vector2 s(0);
        const bool dupPrev = i > 0 && glm::length(p[i] - p[i - 1]) < 1e-7f;
        const bool dupNext = i + 1 < n && glm::length(p[i + 1] - p[i]) < 1e-7f;
        if (i > 0 && !dupPrev) s += seg(i - 1);
        if (i + 1 < n && !dupNext) s += seg(i);
        out[i] = glm::length(s) > 1e-7f ? glm::normalize(s) : Vector2(0, p[i].y >= 0 ? 1.f : -1.f);
    }
    return out;
}

// A section of a surface of revolution between two angles (radians, measured from +x towards +z).
void LatheSection(Builder& b, const std::vector<Vector2>& profile, int segments, float a0, float a1,
                  const Color& color = {1, 1, 1, 1}) {
    if (profile.size() < 2) return;
    const auto normals = ProfileNormals(profile);
    // Arc length along the profile gives v.
    std::vector<float> len(profile.size(), 0.f);
    for (size_t i = 1; i < profile.size(); ++i) len[i] = len[i - 1] + glm::length(profile[i] - profile[i - 1]);
    const float total = std::max(len.back(), 1e-6f);
    const int cols = std::max(1, segments);
    std::vector<int32_t> prev, cur;
    for (size_t i = 0; i < profile.size(); ++i) {
        cur.clear();
        for (int s = 0; s <= cols; ++s) {
            const float t = static_cast<float>(s) / cols;
            const float a = a0 + (a1 - a0) * t;
            const float ca = std::cos(a), sa = std::sin(a);
            const Vector2 q = profile[i], nq = normals[i];
            cur.push_back(b.Vertex({q.x * ca, q.y, q.x * sa}, {nq.x * ca, nq.y, nq.x * sa},
                                   {(a - a0) / (2 * kPi) + a0 / (2 * kPi), len[i] / total}, color));
        }
        if (i > 0 && glm::length(profile[i] - profile[i - 1]) > 1e-7f)
            for (int s = 0; s < cols; ++s) b.Quad(prev[s], prev[s + 1], cur[s + 1], cur[s]);
        prev.swap(cur);
    }
}

std::vector<Vector2> Arc(Vector2 centre, float radius, float from, float to, int steps) {
    std::vector<Vector2> out;
    for (int i = 0; i <= steps; ++i) {
        const float a = from + (to - from) * static_cast<float>(i) / steps;
        out.push_back(centre + radius * Vector2(std::cos(a), std::sin(a)));
    }
    return out;
}

std::vector<Vector2> SphereProfile(float r, int rings) { return Arc({0, 0}, r, -kPi / 2, kPi / 2, rings); }

std::vector<Vector2> CapsuleProfile(float r, float h, int rings) {
    const float half = std::max(0.f, h * 0.5f - r);
    auto p = Arc({0, -half}, r, -kPi / 2, 0, rings / 2);
    auto top = Arc({0, half}, r, 0, kPi / 2, rings / 2);
    p.insert(p.end(), top.begin(), top.end());
    return p;
}

std::vector<Vector2> BottleProfile() {
    // Radius, height: a round-shouldered bottle with a neck and a lip, standing on y = -1.
    return {{0, -1},      {0.40f, -1},   {0.47f, -0.96f}, {0.5f, -0.86f}, {0.5f, 0.15f},  {0.47f, 0.32f},
            {0.38f, 0.47f}, {0.27f, 0.58f}, {0.2f, 0.68f},  {0.19f, 0.86f}, {0.23f, 0.9f}, {0.23f, 0.98f},
            {0.2f, 1.0f},  {0, 1.0f}};
}

// The part of a profile that rises in y between two heights, cut where it crosses them.
std::vector<Vector2> ClipProfile(const std::vector<Vector2>& p, float y0, float y1) {
    std::vector<Vector2> out;
    auto inside = [&](const Vector2& q) { return q.y >= y0 - 1e-6f && q.y <= y1 + 1e-6f; };
    for (size_t i = 0; i < p.size(); ++i) {
        if (i > 0) {
            const Vector2 a = p[i - 1], c = p[i];
            for (float cut : {y0, y1}) {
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

void AddSphere(Builder& b, const Vector3& c, float r, const Color& color, int seg = 16) {
    const size_t first = b.mesh->vertices.size();
    LatheSection(b, SphereProfile(r, seg / 2), seg, 0, 2 * kPi, color);
    for (size_t i = first; i < b.mesh->vertices.size(); ++i) b.mesh->vertices[i] += c;
}

// A tube along a path (the smile).
void AddTube(Builder& b, const std::vector<Vector3>& path, float r, const Color& color) {
    const int sides = 8;
    std::vector<int32_t> prev, cur;
    for (size_t i = 0; i < path.size(); ++i) {
        const Vector3 t = glm::normalize(path[std::min(i + 1, path.size() - 1)] - path[i > 0 ? i - 1 : 0]);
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

const Color kEyeWhite{1, 1, 1, 0}, kPupil{0.08f, 0.06f, 0.1f, 0}, kMouth{0.25f, 0.05f, 0.1f, 0},
    kCheek{1.f, 0.55f, 0.6f, 0.35f};
constexpr float kBodyR = 0.5f;

struct Feature {
    float angle;  // around y, for assigning features to pieces
    void (*add)(Builder&);
};

void AddFace(Builder& b, int which) {  // which: -1 all, 0 left eye, 1 right eye, 2 mouth
    for (int side = 0; side < 2; ++side) {
        if (which != -1 && which != side) continue;
        const float x = side == 0 ? -0.17f : 0.17f;
        AddSphere(b, {x, 0.08f, -0.39f}, 0.12f, kEyeWhite);
        AddSphere(b, {x * 1.08f, 0.07f, -0.5f}, 0.06f, kPupil, 12);
        AddSphere(b, {x * 1.12f + 0.015f, 0.1f, -0.55f}, 0.018f, kEyeWhite, 8);  // glint
    }
    if (which == -1 || which == 2) {
        std::vector<Vector3> arc;
        for (int i = 0; i <= 12; ++i) {
            const float a = -kPi * 0.5f + (static_cast<float>(i) / 12 - 0.5f) * 1.5f;
            const float x = 0.14f * std::cos(a), y = -0.12f + 0.09f * std::sin(a) + 0.02f;
            const float z = -std::sqrt(std::max(0.f, kBodyR * kBodyR - x * x - y * y)) - 0.005f;
            arc.push_back({x, y, z});
        }
        AddTube(b, arc, 0.022f, kMouth);
    }
}

std::shared_ptr<Mesh> Rotated(std::shared_ptr<Mesh> m, const Quaternion& q) {
    for (auto& v : m->vertices) v = q * v;
    for (auto& n : m->normals) n = q * n;
    m->MarkChanged();
    return m;
}

// Texture helpers.
float Hash(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.f;
}
// Value noise that tiles with the given period (in lattice cells).
float TileNoise(float x, float y, int period, int seed) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    auto h = [&](int i, int j) { return Hash(((i % period) + period) % period, ((j % period) + period) % period, seed); };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = h(x0, y0) + (h(x0 + 1, y0) - h(x0, y0)) * sx;
    const float c = h(x0, y0 + 1) + (h(x0 + 1, y0 + 1) - h(x0, y0 + 1)) * sx;
    return a + (c - a) * sy;
}
float Fbm(float u, float v, int basePeriod, int seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    int period = basePeriod;
    for (int o = 0; o < 4; ++o) {
        sum += amp * TileNoise(u * period, v * period, period, seed + o);
        norm += amp;
        amp *= 0.5f;
        period *= 2;
    }
    return sum / norm;
}
void Put(std::vector<uint8_t>& px, size_t i, const Vector3& c, float a = 1) {
    px[i * 4 + 0] = static_cast<uint8_t>(std::clamp(c.x, 0.f, 1.f) * 255.f + 0.5f);
    px[i * 4 + 1] = static_cast<uint8_t>(std::clamp(c.y, 0.f, 1.f) * 255.f + 0.5f);
    px[i * 4 + 2] = static_cast<uint8_t>(std::clamp(c.z, 0.f, 1.f) * 255.f + 0.5f);
    px[i * 4 + 3] = static_cast<uint8_t>(std::clamp(a, 0.f, 1.f) * 255.f + 0.5f);
}
// Soil colour at tiling coordinates: layered brown with pebbles.
Vector3 Soil(float u, float v) {
    const float n = Fbm(u, v, 4, 7);
    const float fine = Fbm(u, v, 32, 11);
    Vector3 c = glm::mix(Vector3(0.55f, 0.34f, 0.18f), Vector3(0.72f, 0.47f, 0.26f), n);
    c *= 0.9f + 0.2f * fine;
    // Pebbles: cells with a round stone in some of them.
    const int cells = 10;
    const float cu = u * cells, cv = v * cells;
    const int ci = static_cast<int>(std::floor(cu)), cj = static_cast<int>(std::floor(cv));
    for (int dj = -1; dj <= 1; ++dj)
        for (int di = -1; di <= 1; ++di) {
            const int i = ((ci + di) % cells + cells) % cells, j = ((cj + dj) % cells + cells) % cells;
            if (Hash(i, j, 3) > 0.45f) continue;
            const Vector2 centre(ci + di + 0.2f + 0.6f * Hash(i, j, 4), cj + dj + 0.2f + 0.6f * Hash(i, j, 5));
            const float r = 0.12f + 0.15f * Hash(i, j, 6);
            const float d = glm::length(Vector2(cu, cv) - centre) / r;
            if (d < 1) {
                const float shade = 0.75f + 0.25f * (1 - d) + 0.1f * Hash(i, j, 8);
                c = glm::mix(c, Vector3(0.62f, 0.55f, 0.48f) * shade, std::clamp((1 - d) * 4, 0.f, 1.f));
            }
        }
    return c;
}

}  // namespace

std::shared_ptr<Mesh> Lathe(const std::vector<Vector2>& profile, int segments, bool faceInside) {
    Builder b;
    LatheSection(b, profile, segments, 0, 2 * kPi);
    if (faceInside) {
        for (auto& n : b.mesh->normals) n = -n;
        for (size_t t = 0; t + 2 < b.mesh->triangles.size(); t += 3) std::swap(b.mesh->triangles[t + 1], b.mesh->triangles[t + 2]);
    }
    return b.Done();
}

std::shared_ptr<Mesh> Sphere(float radius, int segments, int rings) {
    Builder b;
    LatheSection(b, SphereProfile(radius, rings), segments, 0, 2 * kPi);
    return b.Done();
}

std::shared_ptr<Mesh> Box(const Vector3& size) {
    Builder b;
    const Vector3 h = size * 0.5f;
    for (int axis = 0; axis < 3; ++axis)
        for (int sgn = -1; sgn <= 1; sgn += 2) {
            Vector3 n(0);
            n[axis] = static_cast<float>(sgn);
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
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
    Builder b;
    const float y = height * 0.5f;
    LatheSection(b, {{0, -y}, {radius, -y}, {radius, -y}, {radius, y}, {radius, y}, {0, y}}, segments, 0, 2 * kPi);
    return b.Done();
}

std::shared_ptr<Mesh> Capsule(float radius, float height, int segments) {
    Builder b;
    LatheSection(b, CapsuleProfile(radius, height, 16), segments, 0, 2 * kPi);
    return b.Done();
}

std::shared_ptr<Mesh> Bottle() {
    Builder b;
    LatheSection(b, BottleProfile(), 40, 0, 2 * kPi);
    return b.Done();
}

std::shared_ptr<Mesh> Creature() {
    Builder b;
    LatheSection(b, SphereProfile(kBodyR, 20), 40, 0, 2 * kPi);
    AddSphere(b, {-0.29f, -0.08f, -0.36f}, 0.07f, kCheek, 10);
    AddSphere(b, {0.29f, -0.08f, -0.36f}, 0.07f, kCheek, 10);
    AddFace(b, -1);
    return b.Done();
}

std::shared_ptr<Mesh> PlinkoBar(float length, float thickness) {
    Builder b;
    LatheSection(b, CapsuleProfile(thickness * 0.5f, length, 12), 16, 0, 2 * kPi);
    // Lay it along x.
    return Rotated(b.Done(), glm::angleAxis(-kPi / 2, Vector3(0, 0, 1)));
}

std::shared_ptr<Mesh> Cup() {
    Builder b;
    // Outer wall up, a rounded lip, inner wall down, inner floor: one profile, so normals follow.
    std::vector<Vector2> p = {{0, -0.4f}, {0.38f, -0.4f}, {0.38f, -0.4f}, {0.44f, -0.36f}, {0.5f, 0.36f}};
    auto lip = Arc({0.475f, 0.36f}, 0.025f, 0, kPi, 6);
    p.insert(p.end(), lip.begin(), lip.end());
    p.insert(p.end(), {{0.45f, 0.36f}, {0.39f, -0.32f}, {0.39f, -0.32f}, {0, -0.32f}});
    LatheSection(b, p, 40, 0, 2 * kPi);
    return b.Done();
}

std::vector<std::shared_ptr<Mesh>> BottleShards() {
    std::vector<std::shared_ptr<Mesh>> out;
    const auto profile = BottleProfile();
    const float cuts[3] = {-1.f, 0.1f, 1.f};
    for (int band = 0; band < 2; ++band) {
        const auto part = ClipProfile(profile, cuts[band], cuts[band + 1]);
        for (int q = 0; q < 4; ++q) {
            Builder b;
            const float a0 = q * kPi / 2 + band * 0.4f, a1 = a0 + kPi / 2;
            LatheSection(b, part, 10, a0, a1);
            out.push_back(b.Done());
        }
    }
    return out;
}

std::vector<std::shared_ptr<Mesh>> CreaturePieces() {
    std::vector<std::shared_ptr<Mesh>> out;
    const int pieces = 6;
    const float start = -kPi / 2 - kPi / pieces;  // the front piece is centred on the face
    const auto profile = SphereProfile(kBodyR, 20);
    for (int k = 0; k < pieces; ++k) {
        Builder b;
        const float a0 = start + k * 2 * kPi / pieces, a1 = a0 + 2 * kPi / pieces;
        LatheSection(b, profile, 8, a0, a1);
        // The two cut faces through the axis close the wedge.
        for (float a : {a0, a1}) {
            const Vector3 dir(std::cos(a), 0, std::sin(a));
            const Vector3 n = glm::normalize(glm::cross(Vector3(0, 1, 0), dir)) * (a == a0 ? 1.f : -1.f);
            const Color inner{1.f, 0.85f, 0.7f, 0.6f};
            std::vector<int32_t> ring;
            const int32_t centre = b.Vertex({0, 0, 0}, n, {0.5f, 0.5f}, inner);
            for (const auto& q : profile) ring.push_back(b.Vertex(dir * q.x + Vector3(0, q.y, 0), n, {0.5f + q.x, 0.5f + q.y}, inner));
            for (size_t i = 0; i + 1 < ring.size(); ++i) b.Tri(centre, ring[i], ring[i + 1]);
        }
        const float mid = (a0 + a1) * 0.5f;
        if (std::abs(std::remainder(mid + kPi / 2, 2 * kPi)) < 1e-3f) AddFace(b, -1);
        out.push_back(b.Done());
    }
    return out;
}

void RegisterAssets() {
    static bool done = false;
    if (done) return;
    done = true;
    Assets<Mesh>::Add("Sphere", Sphere());
    Assets<Mesh>::Add("Box", Box());
    Assets<Mesh>::Add("Cylinder", Cylinder());
    Assets<Mesh>::Add("Capsule", Capsule());
    Assets<Mesh>::Add("Bottle", Bottle());
    Assets<Mesh>::Add("Creature", Creature());
    Assets<Mesh>::Add("PlinkoBar", PlinkoBar());
    Assets<Mesh>::Add("Cup", Cup());
    const auto shards = BottleShards();
    for (size_t i = 0; i < shards.size(); ++i) Assets<Mesh>::Add("BottleShard" + std::to_string(i), shards[i]);
    const auto pieces = CreaturePieces();
    for (size_t i = 0; i < pieces.size(); ++i) Assets<Mesh>::Add("CreaturePiece" + std::to_string(i), pieces[i]);

    // Textures.
    {
        const int n = 256;
        std::vector<uint8_t> px(static_cast<size_t>(n) * n * 4);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                Put(px, static_cast<size_t>(y) * n + x, Soil((x + 0.5f) / n, (y + 0.5f) / n));
        AddTexture("earth", n, n, px.data(), true);
        // Rim: v = 0 (the last row) at the edge, dark and a little reddish, easing into soil.
        const int h = 64;
        std::vector<uint8_t> rim(static_cast<size_t>(n) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < n; ++x) {
                const float v = 1.f - (y + 0.5f) / h;
                const float u = (x + 0.5f) / n;
                const float edge = 1.f - std::clamp(v / 0.85f, 0.f, 1.f);
                const float shade = 1.f - 0.7f * edge * edge * (0.9f + 0.2f * Fbm(u, v, 8, 21));
                Put(rim, static_cast<size_t>(y) * n + x, Soil(u, v * 0.25f) * shade * Vector3(1.f, 0.95f, 0.92f));
            }
        AddTexture("earth_rim", n, h, rim.data(), true);
    }
    {
        const int n = 64;
        std::vector<uint8_t> px(static_cast<size_t>(n) * n * 4);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float u = (x + 0.5f) / n;
                // Soft vertical streaks of light on the side facing the viewer (u = 0.75 faces -z
                // on meshes of revolution), as on a curved pane.
                auto streak = [u](float at, float w) { return std::exp(-std::pow((u - at) / w, 2.f)); };
                const float s = streak(0.64f, 0.035f) + 0.7f * streak(0.7f, 0.015f) + 0.35f * streak(0.88f, 0.04f);
                Put(px, static_cast<size_t>(y) * n + x, Vector3(0.85f + 0.15f * s), 0.35f + 0.55f * std::min(1.f, s));
            }
        AddTexture("glass", n, n, px.data(), true);
        const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        AddTexture("white", 2, 2, white, true, false);
        // A soft vertical gradient, light at the top, for backdrops (tinted by the material).
        std::vector<uint8_t> g(static_cast<size_t>(4) * 128 * 4);
        for (int y = 0; y < 128; ++y) {
            const float t = 1.f - (y + 0.5f) / 128.f;
            for (int x = 0; x < 4; ++x) Put(g, static_cast<size_t>(y) * 4 + x, Vector3(0.55f + 0.45f * t * t));
        }
        AddTexture("gradient", 4, 128, g.data(), false);
    }

    auto material = [](const char* name, Color c, const char* tex = "", Color e = {0, 0, 0, 1}, Vector2 scale = {1, 1}) {
        auto m = std::make_shared<Material>();
        m->name = name;
        m->color = c;
        m->texture = tex;
        m->emissionColor = e;
        m->textureScale = scale;
        Assets<Material>::Add(name, m);
    };
    material("Default", {1, 1, 1, 1});
    material("Earth", {1, 1, 1, 1}, "earth");
    material("Glass", {0.8f, 0.95f, 1.f, 0.3f}, "glass");
    material("Creature", {1.f, 0.62f, 0.2f, 1});
    material("Bar", {0.85f, 0.88f, 0.95f, 1});
    material("Cup", {0.3f, 0.75f, 0.95f, 1});
}

}  // namespace jd::procedural
