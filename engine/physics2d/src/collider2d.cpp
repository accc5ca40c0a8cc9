#include "engine/physics2d/collider2d.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"

namespace jd {

void Collider2D::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("isTrigger", isTrigger);
}

void EdgeCollider2D::Visit(FieldVisitor& v) {
    Collider2D::Visit(v);
    v.Field("points", points_);
    ShapeChanged();
}

void EdgeCollider2D::SetPoints(std::vector<Vector2> points) {
    points_ = std::move(points);
    ShapeChanged();
}

void EdgeCollider2D::SetPoints(const Vector2* points, size_t count) {
    points_.assign(points, points + count);
    ShapeChanged();
}

void RegisterPhysics2DTypes() { TypeRegistry::Get().Register<EdgeCollider2D>("EdgeCollider2D"); }

}  // namespace jd
