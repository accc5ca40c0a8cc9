#pragma once
// A collider of the fluid solver, shaped by a polyline in its node's local coordinates and placed
// by the node's world transform. It takes its shape from an edge collider (the source): the points
// are read when the source is assigned, and whoever changes the edge collider's points hands them
// on with SetPoints. A new shape is pushed to the scene's fluid solvers, which replace only this
// collider's segments at their next step. It holds fluid while it and its source are enabled and
// active; it joins the solvers in OnEnable and leaves them in OnDisable.
#include <cstddef>
#include <vector>

#include "engine/core/component.h"
#include "engine/physics2d/collider2d.h"

namespace jd {

class FluidCollider2D : public Behaviour {
  public:
    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    // Links the source edge collider and takes its points.
    void SetSourceCollider(EdgeCollider2D* source);
    EdgeCollider2D* SourceCollider() const { return source_.Get(); }
    // A new shape, in the node's local coordinates; pushed to the solvers only when it differs.
    void SetPoints(const Vector2* points, size_t count);
    const std::vector<Vector2>& ShapePoints() const { return shape_; }
    uint32_t ShapeVersion() const { return version_; }
    // Holds fluid: enabled, and its source present and enabled.
    bool IsSolid() const;

  private:
    void Push();
    Ref<EdgeCollider2D> source_;
    std::vector<Vector2> shape_;
    uint32_t version_ = 0;
    bool joined_ = false;
};

// Registers FluidCollider2D, FluidSolver, FluidEmitter and FluidParticleRenderer.
void RegisterFluidSceneTypes();

}  // namespace jd
