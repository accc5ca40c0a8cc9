#pragma once
// The frame-loop system of the fluid: steps every active solver in the Simulate phase and hands new
// fluid colliders to the solvers.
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
    void AddCollider(FluidCollider2D* collider);

private:
    std::vector<Ref<FluidSolver>> solvers_;
    std::vector<Ref<FluidCollider2D>> colliders_;
};

}  // namespace jd
