/*
 * Builds the stage's meshes from code and stores them, with plain coloured materials, in the asset
 * tables. Each shape function fills a Build, which collects vertices and settles the winding of
 * every triangle, then takes the mesh out through Done. RegisterStageAssets ties it together and
 * generates a mesh only when its name is still free.
 */
#include "game/liquid/stage_meshes.h"

#include <cmath>

namespace game {
namespace {

constexpr float kPi = 3.14159265f;
using jd::Vector2;
using jd::Vector3;

// Winds every triangle so that its face agrees with the vertex normals (clockwise from outside,
// the world's front faces).
struct Build {
    std::shared_ptr<jd::Mesh> mesh = std::make_shared<jd::Mesh>();

    // The returned index is what Tri and Quad expect. n may have any length except zero, since
    // normalizing a zero vector gives no usable direction.
    int32_t V(const Vector3& p, const Vector3& n, const Vector2& uv = {0, 0}) {
        mesh->vertices.push_back(p);
        mesh->normals.push_back(glm::normalize(n));
        mesh->uv.push_back(uv);
        return static_cast<int32_t>(mesh->vertices.size() - 1);
    }
    void Tri(int32_t a, int32_t b, int32_t c) {
        const auto& v = mesh->vertices;
        const Vector3 face = glm::cross(v[b] - v[a], v[c] - v[a]);
        // Drops triangles with practically no area, whose face direction would be meaningless.
        // Ball relies on this at its poles, where a whole ring of vertices falls on one point.
        if (glm::dot(face, face) < 1e-14f) return;
        const auto& n = mesh->normals;
        // The sum of the corner normals stands for the outward side; a face pointing against it is
        // reversed by swapping two corners. So callers may list corners in either turning
        // direction: DiscMesh's counterclockwise rim gives a face along +z, its normals point to
        // -z, and the swap happens.
        if (glm::dot(face, n[a] + n[b] + n[c]) < 0) std::swap(b, c);
        mesh->triangles.insert(mesh->triangles.end(), {a, b, c});
    }
    // Corners must follow the outline, because the split runs along the a-c diagonal. If one half
    // has no area, the other is still added.
    void Quad(int32_t a, int32_t b, int32_t c, int32_t d) {
        Tri(a, b, c);
        Tri(a, c, d);
    }
    // A box of the given size, centred at c, turned by angle (radians) about z.
    void Box(const Vector3& c, const Vector3& size, float angle = 0) {
        const float ca = std::cos(angle), sa = std::sin(angle);
        auto turn = [&](Vector3 p) { return Vector3(p.x * ca - p.y * sa, p.x * sa + p.y * ca, p.z); };
        const Vector3 h = size * 0.5f;
        const Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int a = 0; a < 3; ++a)
            for (float s : {-1.f, 1.f}) {
                const Vector3 n = axes[a] * s;
                // The other two axes, scaled to half extents, span the face: for a = 0 the normal
                // is along x, u is half the height and w half the depth.
                const Vector3 u = axes[(a + 1) % 3] * h, w = axes[(a + 2) % 3] * h;
                int32_t q[4];
                // Each face gets four vertices of its own, 24 for the box, so normals are not
                // shared across edges and the sides shade flat.
                for (int k = 0; k < 4; ++k) {
                    const Vector3 p = n * h + u * corners[k][0] + w * corners[k][1];
                    // Turning happens before c is added, so the box rotates about its own centre.
                    // The normal turns along with it, or Tri would judge the winding by the wrong
                    // direction.
                    q[k] = V(c + turn(p), turn(n), {0.5f + 0.5f * corners[k][0], 0.5f + 0.5f * corners[k][1]});
                }
                Quad(q[0], q[1], q[2], q[3]);
            }
    }
    std::shared_ptr<jd::Mesh> Done() {
        // The builder still shares this mesh with the caller, so geometry added after Done would
        // alter it without a new change mark.
        mesh->MarkChanged();
        return mesh;
    }
};

// The ring lies in the xy plane around centre: major reaches to the middle of the tube, minor is
// the tube's radius. With 1 and 0.07 the outer edge is at 1.07.
void Torus(Build& b, float major, float minor, int segments, int sides, const Vector3& centre = {0, 0, 0}) {
    std::vector<int32_t> idx;
    // Both loops include their end value and so repeat the first position. The seam vertices are
    // doubled so that uv can run up to 1 instead of jumping back to 0.
    for (int i = 0; i <= segments; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        const Vector3 dir(std::cos(a), std::sin(a), 0);
        for (int j = 0; j <= sides; ++j) {
            const float t = 2 * kPi * static_cast<float>(j) / static_cast<float>(sides);
            const Vector3 n = dir * std::cos(t) + Vector3(0, 0, std::sin(t));
            idx.push_back(b.V(centre + dir * major + n * minor, n,
                              {static_cast<float>(i) / static_cast<float>(segments), static_cast<float>(j) / static_cast<float>(sides)}));
        }
    }
    // Vertex (i, j) sits at i * row + j. The repeated seam vertex makes a row one longer than the
    // number of sides.
    const int row = sides + 1;
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j)
            b.Quad(idx[static_cast<size_t>(i * row + j)], idx[static_cast<size_t>((i + 1) * row + j)],
                   idx[static_cast<size_t>((i + 1) * row + j + 1)], idx[static_cast<size_t>(i * row + j + 1)]);
}

void Ball(Build& b, const Vector3& c, float r, int segments = 10) {
    // Integer division: 10 segments give 6 rings from pole to pole, 14 give 8.
    const int rings = segments / 2 + 1;
    std::vector<int32_t> idx;
    for (int i = 0; i <= rings; ++i) {
        const float phi = kPi * static_cast<float>(i) / static_cast<float>(rings);
        for (int j = 0; j <= segments; ++j) {
            const float th = 2 * kPi * static_cast<float>(j) / static_cast<float>(segments);
            const Vector3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
            idx.push_back(b.V(c + n * r, n));
        }
    }
    const int row = segments + 1;
    // In the first and last ring one edge of each quad shrinks to the pole, so one of its
    // triangles is dropped and the other closes the cap.
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j)
            b.Quad(idx[static_cast<size_t>(i * row + j)], idx[static_cast<size_t>(i * row + j + 1)],
                   idx[static_cast<size_t>((i + 1) * row + j + 1)], idx[static_cast<size_t>((i + 1) * row + j)]);
}

// The first registration of a name wins; later calls leave that material and its colours alone.
void AddMaterial(const char* name, jd::Color color, jd::Color emission = {0, 0, 0, 1}, const char* texture = "") {
    if (jd::Assets<jd::Material>::Find(name)) return;
    auto m = std::make_shared<jd::Material>();
    m->name = name;
    m->color = color;
    m->emissionColor = emission;
    m->texture = texture;
    jd::Assets<jd::Material>::Add(name, m);
}

}  // namespace

std::shared_ptr<jd::Mesh> GateRingMesh() {
    Build b;
    Torus(b, 1.f, 0.07f, 48, 10);
    for (int k = 0; k < 4; ++k) {
        // Four studs on the ring's centre line at 45, 135, 225 and 315 degrees, shifted slightly
        // towards -z, the side DiscMesh faces.
        const float a = kPi / 4 + static_cast<float>(k) * kPi / 2;
        Ball(b, {std::cos(a), std::sin(a), -0.04f}, 0.1f);
    }
    return b.Done();
}

// A flat disc of outer radius 1 facing -z. innerRadius is the hole's share of that radius, and 0
// gives a full disc.
std::shared_ptr<jd::Mesh> DiscMesh(float innerRadius) {
    Build b;
    const int n = 48;
    const Vector3 front(0, 0, -1);
    std::vector<int32_t> outer, inner;
    for (int i = 0; i <= n; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / n;
        const Vector3 d(std::cos(a), std::sin(a), 0);
        // Positions from -1 to 1 map onto uv from 0 to 1, so a texture lies flat across the disc:
        // the rim point (1, 0) gets (1, 0.5), and a hole of 0.78 gets (0.89, 0.5) there.
        outer.push_back(b.V(d, front, {0.5f + 0.5f * d.x, 0.5f + 0.5f * d.y}));
        inner.push_back(b.V(d * innerRadius, front, {0.5f + 0.5f * innerRadius * d.x, 0.5f + 0.5f * innerRadius * d.y}));
    }
    for (int i = 0; i < n; ++i) {
        // Without a hole all inner vertices coincide at the centre, so one triangle per step
        // covers the wedge.
        if (innerRadius > 0)
            b.Quad(outer[static_cast<size_t>(i)], outer[static_cast<size_t>(i + 1)], inner[static_cast<size_t>(i + 1)],
                   inner[static_cast<size_t>(i)]);
        else
            b.Tri(outer[static_cast<size_t>(i)], outer[static_cast<size_t>(i + 1)], inner[static_cast<size_t>(i)]);
    }
    return b.Done();
}

std::shared_ptr<jd::Mesh> DrainGrateMesh() {
    Build b;
    const float w = 1.f, h = 0.5f, t = 0.07f, d = 0.12f;
    // Frame pieces are pulled in by half their thickness, which keeps the outer outline at exactly
    // 1 by 0.5.
    b.Box({0, h * 0.5f - t * 0.5f, 0}, {w, t, d});
    b.Box({0, -h * 0.5f + t * 0.5f, 0}, {w, t, d});
    b.Box({-w * 0.5f + t * 0.5f, 0, 0}, {t, h, d});
    b.Box({w * 0.5f - t * 0.5f, 0, 0}, {t, h, d});
    // Five bars at sixths of the width, from x = -0.333 to 0.333. Their length of 0.43 exceeds the
    // 0.36 opening, so the ends run into the frame without a gap.
    for (int i = 1; i <= 5; ++i) b.Box({-w * 0.5f + w * static_cast<float>(i) / 6.f, 0, 0.01f}, {0.045f, h - t, d * 0.7f});
    return b.Done();
}

std::shared_ptr<jd::Mesh> TurnerPaddleMesh() {
    Build b;
    // Two bars crossed at right angles; their ends lie 0.5 from the centre, where the balls below
    // are placed.
    for (int k = 0; k < 2; ++k) b.Box({0, 0, 0}, {1.f, 0.1f, 0.22f}, static_cast<float>(k) * kPi / 2);
    // Rounded tips and a hub.
    for (int k = 0; k < 4; ++k) {
        const float a = static_cast<float>(k) * kPi / 2;
        Ball(b, {0.5f * std::cos(a), 0.5f * std::sin(a), 0}, 0.07f);
    }
    Ball(b, {0, 0, -0.05f}, 0.13f, 14);
    return b.Done();
}

void RegisterStageAssets() {
    auto mesh = [](const char* name, auto make) {
        // The lookup comes before make(), so no geometry is generated for a name that is taken.
        if (!jd::Assets<jd::Mesh>::Find(name)) jd::Assets<jd::Mesh>::Add(name, make());
    };
    mesh("GateRing", GateRingMesh);
    mesh("GateMembrane", [] { return DiscMesh(0); });
    mesh("FeedbackRing", [] { return DiscMesh(0.78f); });
    mesh("DrainGrate", DrainGrateMesh);
    mesh("DrainPit", [] {
        Build b;
        b.Box({0, 0, 0}, {1.f, 0.5f, 0.02f});
        return b.Done();
    });
    mesh("TurnerPaddle", TurnerPaddleMesh);
    // GateVisual fades the ring's glow back to this same emission colour after a gate opens;
    // change both together.
    AddMaterial("GateRing", {0.45f, 0.85f, 0.95f, 1}, {0.05f, 0.12f, 0.14f, 1});
    AddMaterial("GateMembrane", {0.7f, 0.95f, 1.f, 0.28f}, {0.05f, 0.1f, 0.12f, 1});
    AddMaterial("FeedbackRing", {1.f, 1.f, 0.85f, 0.9f}, {0.6f, 0.6f, 0.45f, 1});
    AddMaterial("DrainGrate", {0.22f, 0.23f, 0.27f, 1});
    AddMaterial("DrainPit", {0.03f, 0.02f, 0.04f, 1});
    AddMaterial("TurnerPaddle", {1.f, 0.35f, 0.55f, 1}, {0.1f, 0.02f, 0.05f, 1});
    AddMaterial("TurnerHub", {0.95f, 0.9f, 0.9f, 1});
    AddMaterial("CreatureFlesh", {1.f, 0.62f, 0.2f, 1});
}

}  // namespace game
