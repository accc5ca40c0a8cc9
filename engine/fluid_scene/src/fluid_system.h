#pragma once
// The frame-loop system of the fluid: steps every active solver in the Simulate phase, and passes
// fluid colliders joining, leaving or changing shape on to every solver.
#include <vector>

#include "engine/core/scene.h"
#include "engine/fluid_scene/fluid_collider2d.h"
#include "engine/fluid_scene/fluid_solver_component.h"

namespace jd {

class FluidSystem : public System {
  public:
    void Run(Phase phase, Scene& scene, float dt) override;
    bool RunsIn(Phase phase) const override { return phase == Phase::Simulate; }
    int Order() const override { return system_order::kFluid; }
    void OnSceneCleared(Scene&) override;

    void AddSolver(FluidSolver* solver);
    void Join(FluidCollider2D* collider);
    void Leave(FluidCollider2D* collider);
    void Changed(FluidCollider2D* collider);

  private:
    std::vector<Ref<FluidSolver>> solvers_;
    std::vector<Ref<FluidCollider2D>> colliders_;
};

}  // namespace jd
