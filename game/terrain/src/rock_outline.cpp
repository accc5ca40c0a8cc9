/*
 * Turns an outline of points into a rock with a flat front and side walls. Awake builds the mesh,
 * adds the components that draw it, and gives the closed outline to an edge collider, which the
 * fluid collider then takes as its source.
 */
#include "game/terrain/rock_outline.h"

#include <memory>

#include "engine/core/log.h"
#include "engine/fluid_scene/fluid_collider2d.h"
#include "engine/physics2d/collider2d.h"
#include "game/terrain/destructible_block.h"

namespace game {

namespace {
// Positive for counter-clockwise points. With no points the loop doesn't run and the result is 0.
float SignedArea(const std::vector<jd::Vector2>& p) {
    float a = 0;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) a += p[j].x * p[i].y - p[i].x * p[j].y;
    return 0.5f * a;
}
}  // namespace

void RockOutline::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("points", points);
    v.Field("depth", depth);
    v.Field("material", material);
}

// The outline is taken by value because it may be reversed in place; the caller's points keep
// their order.
void RockOutline::BuildMesh(std::vector<jd::Vector2> outline, float depth, jd::Mesh& mesh) {
    mesh.Clear();
    // Counter-clockwise; the ear clipper takes the points in reverse order (as the ground does).
    if (SignedArea(outline) < 0) std::reverse(outline.begin(), outline.end());
    const int n = static_cast<int>(outline.size());
    for (int j = n - 1; j >= 0; --j) {
        mesh.vertices.push_back({outline[j].x, outline[j].y, 0});
        mesh.uv.push_back({outline[j].x * 0.25f, outline[j].y * 0.25f});
    }
    Triangulate::Execute(mesh.vertices, 0, n, mesh.triangles, n * n);
    // Each wall gets four vertices of its own, apart from the front's, so the two can have
    // different normals along the rim. The modulo joins the last point back to the first.
    for (int k = 0; k < n; ++k) {
        const jd::Vector2 p = outline[k], q = outline[(k + 1) % n];
        const int32_t v = static_cast<int32_t>(mesh.vertices.size());
        mesh.vertices.insert(mesh.vertices.end(), {{p.x, p.y, 0}, {p.x, p.y, depth}, {q.x, q.y, 0}, {q.x, q.y, depth}});
        mesh.uv.insert(mesh.uv.end(), 4, jd::Vector2(0, 0));
        mesh.triangles.insert(mesh.triangles.end(), {v, v + 2, v + 1, v + 2, v + 3, v + 1});
    }
    mesh.RecalculateNormals();
    mesh.MarkChanged();
}

void RockOutline::Awake() {
    if (points.size() < 3) {
        jd::LogError("RockOutline on " + GetNode()->Path() + ": an outline needs at least 3 points");
        return;
    }
    auto mesh = std::make_shared<jd::Mesh>();
    BuildMesh(points, depth, *mesh);
    auto* filter = GetNode()->AddComponent<jd::MeshFilter>();
    filter->mesh.name = "rock";
    filter->mesh.asset = mesh;
    GetNode()->AddComponent<jd::MeshRenderer>()->sharedMaterial = material;
    // The edge collider needs the first point again at the end to close the loop; the points field
    // doesn't repeat it.
    std::vector<jd::Vector2> closed = points;
    closed.push_back(points.front());
    auto* edge = GetNode()->AddComponent<jd::EdgeCollider2D>();
    edge->SetPoints(closed);
    GetNode()->AddComponent<jd::FluidCollider2D>()->SetSourceCollider(edge);
}

}  // namespace game
