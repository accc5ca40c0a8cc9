/*
 * Draws a soil band along the outlines of dug terrain, lying just inside the earth. LateUpdate
 * compares block mesh versions with those kept in strips_, rebuilds the bands that a change can
 * affect, and hands them to chunks_, which joins them into larger meshes. BuildStrip turns a
 * block's collider chains into a band, asking EarthDepthIn through the depth callback how much
 * earth lies behind a point. strips_ is stored row by row, so stripsWidth_ has to match the
 * terrain's width wherever it is indexed.
 */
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

// Replaces the mesh's contents and marks it changed; AppendStrip does neither, so it can add to a
// mesh that already holds geometry.
void DugEdgeRim::BuildStrip(const ColliderChains& chains, float w, jd::Mesh& mesh, const EarthDepth& depth) {
    mesh.Clear();
    AppendStrip(chains, w, mesh, depth);
    mesh.MarkChanged();
}

// Each outline point gives two vertices, one on the edge (v = 0) and one inside the earth (v = 1),
// both with the length walked so far as u. An empty depth callback leaves the band's width
// unlimited by the far edge.
void DugEdgeRim::AppendStrip(const ColliderChains& chains, float w, jd::Mesh& mesh, const EarthDepth& depth) {
    for (size_t c = 0; c < chains.Count(); ++c) {
        const auto pts = chains[c];
        const size_t n = pts.size();
        if (n < 2) continue;
        // A closed chain repeats its first point at the end, so its last real segment starts at n
        // - 2. Both end points then take the same averaged normal, and the band joins up without a
        // notch.
        const bool closed = glm::length(pts[0] - pts[n - 1]) < 1e-5f;
        // The earth lies to the left of every outline (outer ones run counter-clockwise, holes
        // clockwise), so the band goes along the left normals.
        auto leftNormal = [&](size_t i) {
            const jd::Vector2 d = pts[i + 1] - pts[i];
            const float len = glm::length(d);
            // A zero-length segment gives a zero normal, which drops out of the sum at a corner
            // instead of dividing by zero.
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
            // Where the outline doubles back, the two normals cancel. The zero vector then puts
            // the inner vertex on the outline, and the band closes to nothing there.
            nrm = len > 1e-6f ? nrm / len : jd::Vector2(0, 0);
            // Keep the band's width on corners, within reason.
            const jd::Vector2 seg = leftNormal(std::min(i, n - 2));
            // Moving along the averaged normal by w / cosHalf keeps the distance to the segment at
            // w. At a right-angled corner the dot product is about 0.707, so the step is about
            // 1.41 w; the floor of 0.5 stops sharp spikes at 2 w.
            const float cosHalf = std::max(0.5f, glm::dot(nrm, seg));
            if (i > 0) u += glm::length(pts[i] - pts[i - 1]);
            // The depth probe reaches twice this far, so open earth returns 2 * along and halving
            // it changes nothing. With along = 0.2 and a far edge 0.3 away, the step shrinks to
            // 0.15.
            float along = w / cosHalf;
            // Half the earth's depth at most: a sliver between two edges gets a band from each
            // side that meet in its middle, and none reaches past the far edge.
            if (depth && along > 0) along = std::min(along, 0.5f * depth(pts[i], nrm, 2.f * along));
            const jd::Vector2 inner = pts[i] + nrm * along;
            mesh.vertices.push_back({pts[i].x, pts[i].y, 0});
            mesh.vertices.push_back({inner.x, inner.y, 0});
            mesh.uv.push_back({u, 0});
            mesh.uv.push_back({u, 1});
            mesh.normals.push_back({0, 0, -1});
            mesh.normals.push_back({0, 0, -1});
        }
        // Each triangle wound to face the camera (clockwise, as the ground's front), whichever
        // way the outline runs and however a sharp corner folds the band.
        auto facing = [&](int32_t p, int32_t q, int32_t r) {
            // These names hide the running length u and the width w outside the lambda. The
            // references stay valid because only the triangle list grows here.
            const jd::Vector3 &u = mesh.vertices[static_cast<size_t>(p)],
                              &v = mesh.vertices[static_cast<size_t>(q)],
                              &w = mesh.vertices[static_cast<size_t>(r)];
            // A positive cross product means counter-clockwise, so the last two corners are
            // swapped: (0,0), (1,0), (0,1) gives 1 and is stored as p, r, q.
            const float cross = (v.x - u.x) * (w.y - u.y) - (v.y - u.y) * (w.x - u.x);
            if (cross <= 0)
                mesh.triangles.insert(mesh.triangles.end(), {p, q, r});
            else
                mesh.triangles.insert(mesh.triangles.end(), {p, r, q});
        };
        for (size_t i = 0; i + 1 < n; ++i) {
            // a and b are the edge and inner vertices of point i, c2 and d those of point i + 1.
            // With base 10 and i = 1 they are 12, 13, 14 and 15.
            const int32_t a = base + static_cast<int32_t>(2 * i), b = a + 1, c2 = a + 2, d = a + 3;
            facing(a, c2, b);
            facing(b, c2, d);
        }
    }
}

// Casts a ray through the outlines of nearby blocks and returns the distance to the nearest
// crossing, or reach if there is none. dir must have length 1 for the result to be a distance.
float DugEdgeRim::EarthDepthIn(const DestructibleTerrain& t, jd::Vector2 from, jd::Vector2 dir, float reach) {
    const jd::Vector2 to = from + dir * reach;
    const float bs = t.blockSize;
    auto cell = [bs](float v) { return static_cast<int32_t>(std::floor(v / bs)); };
    // One more cell on each side takes in outlines of neighbours that touch the ray's cells: a
    // point exactly on a cell border may lie on the edge of the block before it.
    const int32_t x0 = std::max(0, cell(std::min(from.x, to.x)) - 1);
    const int32_t x1 = std::min(t.resolutionX - 1, cell(std::max(from.x, to.x)) + 1);
    const int32_t y0 = std::max(0, cell(std::min(from.y, to.y)) - 1);
    const int32_t y1 = std::min(t.resolutionY - 1, cell(std::max(from.y, to.y)) + 1);
    // Crossings right at the start are the edge the point lies on and its neighbours.
    constexpr float kSkip = 1e-4f;
    float best = reach;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            const DestructibleBlock* block = t.GetBlock(x, y);
            if (!block) continue;
            const ColliderChains& chains = block->Chains();
            for (size_t c = 0; c < chains.Count(); ++c) {
                const auto pts = chains[c];
                for (size_t i = 0; i + 1 < pts.size(); ++i) {
                    const jd::Vector2 a = pts[i], e = pts[i + 1] - pts[i];
                    const float den = dir.x * e.y - dir.y * e.x;
                    // Parallel segments have no single crossing, and the division below would blow
                    // up. A zero dir also ends here, so it returns reach.
                    if (std::fabs(den) < 1e-9f) continue;
                    // Solves from + dir * s = a + e * u. From (0,0) along (1,0), a segment from
                    // (3,-1) with e = (0,2) gives den 2, s = 3 and u = 0.5.
                    const jd::Vector2 ap = a - from;
                    const float s = (ap.x * e.y - ap.y * e.x) / den;      // along the ray
                    const float u = (ap.x * dir.y - ap.y * dir.x) / den;  // along the segment
                    if (s > kSkip && s < best && u >= 0.f && u <= 1.f) best = s;
                }
            }
        }
    return best;
}

void DugEdgeRim::LateUpdate() {
    DestructibleTerrain* t = GetComponent<DestructibleTerrain>();
    if (!t || !t->IsBuilt()) return;
    const int32_t rx = t->resolutionX, ry = t->resolutionY;
    const size_t count = static_cast<size_t>(rx) * static_cast<size_t>(ry);
    // The width is compared as well as the count, since 4 x 6 and 6 x 4 grids have equal counts
    // but place their blocks differently.
    if (strips_.size() != count || stripsWidth_ != rx) strips_.assign(count, {});
    stripsWidth_ = rx;
    // A changed block changes the earth's depth seen from its neighbours' bands too.
    const float reach = 2.f * width / 0.5f;
    // The longest step is width / 0.5 and its probe is twice that, hence four widths. A width of
    // 0.25 with blocks of 0.4 reaches 1.0, which rounds up to 3 blocks.
    const int32_t around = static_cast<int32_t>(std::ceil(reach / std::max(t->blockSize, 1e-3f)));
    bool any = false;
    for (int32_t y = 0; y < ry; ++y)
        for (int32_t x = 0; x < rx; ++x) {
            BlockStrip& s = strips_[static_cast<size_t>(x + rx * y)];
            const DestructibleBlock* block = t->GetBlock(x, y);
            // Version 0 stands for a block or mesh that isn't there, so losing a mesh with another
            // version counts as a change.
            const uint32_t version = block && block->GetMesh() ? block->GetMesh()->Version() : 0;
            s.changed = version != s.version;
            s.version = version;
            any = any || s.changed;
        }
    if (!any) return;
    // Marking is finished before any band is rebuilt, so a band near several changed blocks is
    // built once.
    for (int32_t y = 0; y < ry; ++y)
        for (int32_t x = 0; x < rx; ++x) {
            if (!strips_[static_cast<size_t>(x + rx * y)].changed) continue;
            for (int32_t ny = std::max(0, y - around); ny <= std::min(ry - 1, y + around); ++ny)
                for (int32_t nx = std::max(0, x - around); nx <= std::min(rx - 1, x + around); ++nx)
                    strips_[static_cast<size_t>(nx + rx * ny)].dirty = true;
        }
    const EarthDepth depth = [t](jd::Vector2 from, jd::Vector2 dir, float r) {
        return EarthDepthIn(*t, from, dir, r);
    };
    for (int32_t y = 0; y < ry; ++y)
        for (int32_t x = 0; x < rx; ++x) {
            BlockStrip& s = strips_[static_cast<size_t>(x + rx * y)];
            if (!s.dirty) continue;
            s.dirty = false;
            // A missing block keeps its old strip, but chunks_ calls the append function just for
            // cells that have a block.
            if (const DestructibleBlock* block = t->GetBlock(x, y))
                BuildStrip(block->Chains(), width, s.mesh, depth);
        }
    // The chunks that hold a rebuilt band: within `around` blocks of a changed one.
    chunks_.Update(
        *t, *GetNode(), "Rim", zOffset, material,
        [](const DestructibleBlock&, int32_t x, int32_t y, const void* user, jd::Mesh& mesh) {
            // The lambda captures nothing, so the strips and their row width come through the user
            // pointer.
            const auto& self = *static_cast<const DugEdgeRim*>(user);
            AppendMesh(self.strips_[static_cast<size_t>(x + self.stripsWidth_ * y)].mesh, mesh);
        },
        this, around);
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
            // Row 0 exceeds 1 before clamping and gets alpha 235; row 30 gets 35. The last row has
            // v of about 0.984, so the comparison multiplies it by 0 and the band ends fully
            // clear.
            p[3] =
                static_cast<uint8_t>(std::min(1.f, 0.15f + 0.85f * fade + 0.3f * edge) * 235.f * (v < 0.98f));
        }
    }
    jd::AddTexture("dug_rim", kW, kH, px, true, true);
    auto m = std::make_shared<jd::Material>();
    m->name = "DugRim";
    m->texture = "dug_rim";
    jd::Assets<jd::Material>::Add("DugRim", m);
}

}  // namespace game
