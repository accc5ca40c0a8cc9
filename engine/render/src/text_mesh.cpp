/*
 * Exposes the settings of a text behaviour and keeps it in the render module's list only while it
 * is enabled.
 */
#include "engine/render/text_mesh.h"

#include "engine/core/scene.h"
#include "engine/render/renderer.h"
#include "gl_internal.h"

namespace jd {

void TextMesh::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("text", text);
    v.Field("fontSize", fontSize);
    v.Field("color", color);
    v.Field("alignment", alignment);
    v.Field("verticalAlignment", verticalAlignment);
    v.Field("bold", bold);
    v.Field("outlineColor", outlineColor);
    v.Field("outlineWidth", outlineWidth);
}

void TextMesh::OnEnable() {
    render::detail::List(this);
    // The scene may have no renderer yet; a text without a scene is listed all the same.
    if (Scene* s = GetScene()) render::EnsureRenderer(*s);
}

void TextMesh::OnDisable() {
    render::detail::Unlist(this);
}

}  // namespace jd
