#pragma once
// A collider of the fluid solver that takes its shape from an edge collider on the same node.
// The shape is read when the source is assigned (SetSourceCollider), so new points of the edge
// collider apply from the next assignment; switching the source edge collider off stops it
// holding fluid at once.
#include "engine/core/component.h"
#include "engine/physics2d/collider2d.h"

namespace jd {

class FluidCollider2D : public Behaviour {
  public:
    void Visit(FieldVisitor& v) override;
    void Awake() override;  // joins the scene's fluid solvers
    void SetSourceCollider(EdgeCollider2D* source);
    EdgeCollider2D* SourceCollider() const { return source_.Get(); }
    // The points taken at the last assignment, in the node's local coordinates.
    const std::vector<Vector2>& ShapePoints() const { return shape_; }
    uint32_t ShapeVersion() const { return version_; }
    // Holds fluid: enabled, and its source present and enabled.
    bool IsSolid() const;

  private:
    Ref<EdgeCollider2D> source_;
    std::vector<Vector2> shape_;
    uint32_t version_ = 0;
};

// Registers FluidCollider2D, FluidSolver, FluidEmitter and FluidParticleRenderer.
void RegisterFluidSceneTypes();

}  // namespace jd
