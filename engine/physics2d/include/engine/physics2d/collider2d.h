#pragma once
// 2D colliders in the x-y plane. Shapes are in their node's local coordinates and follow the
// node's world position, rotation and scale. A collider joins the physics world when it becomes
// enabled and active, and leaves it when disabled or deactivated. It belongs to the nearest
// Rigidbody2D on its node or an ancestor; without one it is a fixed (static) shape.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace jd {

class Rigidbody2D;

// Surface of a collider. When two colliders touch, friction is the geometric mean of theirs and
// bounciness the larger of the two.
struct PhysicsMaterial2D {
    float friction = 0.4f;
    float bounciness = 0.f;
    void Visit(FieldVisitor& v);
    bool operator==(const PhysicsMaterial2D&) const = default;
};

class Collider2D : public Behaviour {
  public:
    bool isTrigger = false;
    Vector2 offset{0, 0};  // shape centre in the node's local coordinates
    PhysicsMaterial2D material;

    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    // Bumped whenever the shape changes, so backends know to rebuild.
    uint32_t ShapeVersion() const { return shapeVersion_; }
    // The body this collider moves with, or nullptr for a fixed shape or one not in the world.
    Rigidbody2D* AttachedRigidbody() const;
    // In the physics world now (enabled, active, with a usable shape or waiting for one).
    bool InWorld() const { return backend_ != nullptr; }

  protected:
    void ShapeChanged() { ++shapeVersion_; }

  private:
    friend class Physics2DSystem;
    uint32_t shapeVersion_ = 0;
    void* backend_ = nullptr;
};

class CircleCollider2D : public Collider2D {
  public:
    float radius = 0.5f;
    void Visit(FieldVisitor& v) override;
};

class BoxCollider2D : public Collider2D {
  public:
    Vector2 size{1, 1};
    void Visit(FieldVisitor& v) override;
};

// A closed outline, convex or not (a concave one is split into triangles).
class PolygonCollider2D : public Collider2D {
  public:
    void Visit(FieldVisitor& v) override;
    const std::vector<Vector2>& GetPoints() const { return points_; }
    void SetPoints(std::vector<Vector2> points);

  private:
    std::vector<Vector2> points_;
};

// An open polyline; a closed outline repeats its first point at the end. Points that repeat (or
// lie closer together than the world's tolerance) are dropped when the shape is built.
class EdgeCollider2D : public Collider2D {
  public:
    void Visit(FieldVisitor& v) override;
    const std::vector<Vector2>& GetPoints() const { return points_; }
    void SetPoints(std::vector<Vector2> points);
    void SetPoints(const Vector2* points, size_t count);
    size_t PointCount() const { return points_.size(); }

  private:
    std::vector<Vector2> points_;
};

void RegisterPhysics2DTypes();

}  // namespace jd
