#pragma once
// 2D colliders in the x-y plane. Shapes are in their node's local coordinates and follow the
// node's world position, rotation and scale.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace jd {

class Collider2D : public Behaviour {
public:
    bool isTrigger = false;

    void Visit(FieldVisitor& v) override;
    // Bumped whenever the shape changes, so backends know to rebuild.
    uint32_t ShapeVersion() const { return shapeVersion_; }

protected:
    void ShapeChanged() { ++shapeVersion_; }

private:
    uint32_t shapeVersion_ = 0;
};

// An open polyline; a closed outline repeats its first point at the end.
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
