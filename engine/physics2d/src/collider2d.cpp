/*
 * Hands the fields of the 2D physics components to a FieldVisitor, and enters the components in
 * the scene's Physics2DSystem or takes them out as they are enabled and disabled. Nothing here
 * pushes an edit to the physics world: changes to points raise the shape version, and the system
 * compares that version and the public fields with its own records at its next sync.
 */
#include "engine/physics2d/collider2d.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/physics2d/physics2d.h"
#include "engine/physics2d/rigidbody2d.h"

namespace jd {

void PhysicsMaterial2D::Visit(FieldVisitor& v) {
    v.Field("friction", friction);
    v.Field("bounciness", bounciness);
}

// The visitor may have written new values, so the version goes up on each visit. Derived classes
// visit their own fields after this; that is soon enough, because the version is compared later,
// at a sync.
void Collider2D::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("isTrigger", isTrigger);
    v.Field("offset", offset);
    v.Field("material", material);
    ShapeChanged();
}

void Collider2D::OnEnable() {
    if (Scene* s = GetScene()) s->Sys<Physics2DSystem>().AddCollider(this);
}

// FindSys may give nullptr, and then there is no world to leave.
void Collider2D::OnDisable() {
    if (Scene* s = GetScene())
        if (auto* sys = s->FindSys<Physics2DSystem>()) sys->RemoveCollider(this);
}

void CircleCollider2D::Visit(FieldVisitor& v) {
    Collider2D::Visit(v);
    v.Field("radius", radius);
}

void BoxCollider2D::Visit(FieldVisitor& v) {
    Collider2D::Visit(v);
    v.Field("size", size);
}

void PolygonCollider2D::Visit(FieldVisitor& v) {
    Collider2D::Visit(v);
    v.Field("points", points_);
}

void PolygonCollider2D::SetPoints(std::vector<Vector2> points) {
    points_ = std::move(points);
    ShapeChanged();
}

void EdgeCollider2D::Visit(FieldVisitor& v) {
    Collider2D::Visit(v);
    v.Field("points", points_);
}

void EdgeCollider2D::SetPoints(std::vector<Vector2> points) {
    points_ = std::move(points);
    ShapeChanged();
}

// Copies the range, so the caller keeps its array. A count of 0 leaves the collider without
// points.
void EdgeCollider2D::SetPoints(const Vector2* points, size_t count) {
    points_.assign(points, points + count);
    ShapeChanged();
}

void Rigidbody2D::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("bodyType", bodyType);
    v.Field("mass", mass);
    v.Field("gravityScale", gravityScale);
    v.Field("drag", drag);
    v.Field("angularDrag", angularDrag);
    v.Field("freezeRotation", freezeRotation);
}

void Rigidbody2D::OnEnable() {
    if (Scene* s = GetScene()) s->Sys<Physics2DSystem>().AddBody(this);
}

void Rigidbody2D::OnDisable() {
    if (Scene* s = GetScene())
        if (auto* sys = s->FindSys<Physics2DSystem>()) sys->RemoveBody(this);
}

// Ties each component class to its type name in the registry.
void RegisterPhysics2DTypes() {
    auto& r = TypeRegistry::Get();
    r.Register<EdgeCollider2D>("EdgeCollider2D");
    r.Register<CircleCollider2D>("CircleCollider2D");
    r.Register<BoxCollider2D>("BoxCollider2D");
    r.Register<PolygonCollider2D>("PolygonCollider2D");
    r.Register<Rigidbody2D>("Rigidbody2D");
}

}  // namespace jd
