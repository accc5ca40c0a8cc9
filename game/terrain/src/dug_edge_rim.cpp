#include "game/terrain/dug_edge_rim.h"

#include <algorithm>
#include <cmath>

#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/render/texture.h"

namespace game {

void DugEdgeRim::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("width", width);
    v.Field("zOffset", zOffset);
    v.Field("material", material);
}

void DugEdgeRim::BuildStrip(const ColliderChains& chains, float w, jd::Mesh& mesh) {
    mesh.Clear();
    AppendStrip(chains, w, mesh);
    mesh.MarkChanged();
}

void DugEdgeRim::AppendStrip(const ColliderChains& chains, float w, jd::Mesh& mesh) {
    for (size_t c = 0; c < chains.Count(); ++c) {
        const auto pts = chains[c];
        const size_t n = pts.size();
        if (n < 2) continue;
        const bool closed = glm::length(pts[0] - pts[n - 1]) < 1e-5f;
        // The earth lies to the left of every outline (outer ones run counter-clockwise, holes
        // clockwise), so the band goes along the left normals.
        auto leftNormal = [&](size_t i) {
            const jd::Vector2 d = pts[i + 1] - pts[i];
            const float len = glm::length(d);
            return len > 1e-7f ? jd::Vector2(-d.y, d.x) / len : jd::Vector2(0, 0);
        };
        const int32_t base = static_cast<int32_t>(mesh.vertices.size());
        float u = 0;
        for (size_t i = 0; i < n; ++i) {
            jd::Vector2 nrm;
            if (i == 0)
                nrm = closed ? leftNormal(0) + leftNormal(n - 2) : leftNormal(0);
            else if (i == n - 1)
                nrm = closed ? leftNormal(0) + leftNormal(n - 2) : leftNormal(n - 2);
            else
                nrm = leftNormal(i - 1) + leftNormal(i);
            const float len = glm::length(nrm);
            nrm = len > 1e-6f ? nrm / len : jd::Vector2(0, 0);
            // Keep the band's width on corners, within reason.
            const jd::Vector2 seg = leftNormal(std::min(i, n - 2));
            const float cosHalf = std::max(0.5f, glm::dot(nrm, seg));
            if (i > 0) u += glm::length(pts[i] - pts[i - 1]);
            const jd::Vector2 inner = pts[i] + nrm * (w / cosHalf);
            mesh.vertices.push_back({pts[i].x, pts[i].y, 0});
            mesh.vertices.push_back({inner.x, inner.y, 0});
            mesh.uv.push_back({u, 0});
            mesh.uv.push_back({u, 1});
            mesh.normals.push_back({0, 0, -1});
            mesh.normals.push_back({0, 0, -1});
        }
        for (size_t i = 0; i + 1 < n; ++i) {
            const int32_t a = base + static_cast<int32_t>(2 * i), b = a + 1, c2 = a + 2, d = a + 3;
            // Both windings, so the band shows whichever way the outline runs.
            mesh.triangles.insert(mesh.triangles.end(), {a, c2, b, b, c2, d, a, b, c2, b, d, c2});
        }
    }
}

void DugEdgeRim::LateUpdate() {
    DestructibleTerrain* t = GetComponent<DestructibleTerrain>();
    if (!t || !t->IsBuilt()) return;
    chunks_.Update(*t, *GetNode(), "Rim", zOffset, material,
                   [](const DestructibleBlock& b, const void* user, jd::Mesh& mesh) {
                       AppendStrip(b.Chains(), *static_cast<const float*>(user), mesh);
                   },
                   &width);
}

void RegisterDugEdgeRim() {
    jd::TypeRegistry::Get().Register<DugEdgeRim>("DugEdgeRim");
    if (jd::Assets<jd::Material>::Find("DugRim")) return;
    // Dark soil at the edge (v = 0), fading to nothing a band's width into the earth.
    constexpr int kW = 4, kH = 32;
    uint8_t px[kW * kH * 4];
    for (int y = 0; y < kH; ++y) {
        const float v = (static_cast<float>(y) + 0.5f) / kH;
        const float fade = (1.f - v) * (1.f - v);
        const float edge = v < 0.12f ? 1.f : 0.f;  // a crisp darker lip right at the cut
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = px + (y * kW + x) * 4;
            p[0] = static_cast<uint8_t>(62 - 34 * edge);
            p[1] = static_cast<uint8_t>(30 - 16 * edge);
            p[2] = static_cast<uint8_t>(12 - 6 * edge);
            p[3] = static_cast<uint8_t>(std::min(1.f, 0.15f + 0.85f * fade + 0.3f * edge) * 235.f * (v < 0.98f));
        }
    }
    jd::AddTexture("dug_rim", kW, kH, px, true, true);
    auto m = std::make_shared<jd::Material>();
    m->name = "DugRim";
    m->texture = "dug_rim";
    jd::Assets<jd::Material>::Add("DugRim", m);
}

}  // namespace game
