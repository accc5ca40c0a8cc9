/*
 * Holds mesh geometry and ties it to the renderer. An edit to a mesh ends in MarkChanged, which is
 * how the renderer learns that its GPU copy is out of date. A MeshRenderer is listed for drawing
 * only while enabled, and draws with its own material if it has one, otherwise with the shared
 * one.
 */
#include "engine/render/mesh.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/render/renderer.h"
#include "gl_internal.h"

namespace jd {

void Mesh::Clear() {
    vertices.clear();
    uv.clear();
    normals.clear();
    colors.clear();
    triangles.clear();
    MarkChanged();
}

void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), Vector3(0));
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const auto a = static_cast<size_t>(triangles[t]), b = static_cast<size_t>(triangles[t + 1]),
                   c = static_cast<size_t>(triangles[t + 2]);
        // A negative index becomes a huge size_t in the cast, so this one test rejects it too.
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        // Left unnormalised: its length is twice the triangle's area, so larger triangles weigh
        // more in the sum.
        const Vector3 n = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (auto& n : normals) {
        const float l = glm::length(n);
        n = l > 1e-12f ? n / l : Vector3(0, 0, -1);
    }
    MarkChanged();
}

void MeshFilter::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("mesh", mesh);
}

void MeshRenderer::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("material", sharedMaterial);
}

void MeshRenderer::OnEnable() {
    render::detail::List(this);
    if (Scene* s = GetScene()) render::EnsureRenderer(*s);
}

void MeshRenderer::OnDisable() {
    render::detail::Unlist(this);
}

Material& MeshRenderer::GetMaterial() {
    // Copied on first use, so edits stay with this object; later changes to the shared material no
    // longer reach it.
    if (!own_) own_ = std::make_unique<Material>(sharedMaterial ? *sharedMaterial.asset : Material{});
    return *own_;
}

const Material* MeshRenderer::EffectiveMaterial() const {
    return own_ ? own_.get() : sharedMaterial.Get();
}

void RegisterMeshTypes() {
    auto& r = TypeRegistry::Get();
    r.Register<MeshFilter>("MeshFilter");
    r.Register<MeshRenderer>("MeshRenderer");
}

}  // namespace jd
