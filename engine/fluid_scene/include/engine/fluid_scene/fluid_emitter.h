#pragma once
// An emitter of the fluid solver on its node: the nozzle sits at the node's world position and pours
// along `direction` turned by the node's rotation. The component's enabled flag is the emitter's: a
// disabled emitter emits nothing, its particles live on. It joins the solver on its own node or the
// nearest ancestor (else the first active one in the scene) when created; destroying it kills its
// particles.
#include <cstdint>

#include "engine/core/component.h"

namespace jd {

class FluidSolver;

class FluidEmitter final : public Behaviour {
  public:
    // Authored settings.
    float emissionSpeed = 2.0f;      // world units per second; 0 stops emission
    Vector2 direction{0.0f, -1.0f};  // in the node's local space
    float width = 0.2f;              // nozzle width, world units
    float lifespan = 0.0f;           // seconds; 0: until killed
    int32_t capacity = 2000;
    Color color{1, 1, 1, 1};  // written into each particle's user data at emission

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    FluidSolver* Solver() const;
    int32_t EmitterIndex() const { return index_; }  // -1 before it has joined a solver

    float GetSpeed() const;
    void SetSpeed(float speed);
    int32_t ActiveCount() const;
    bool IsFull() const;  // one more row would pass the capacity (false before it has joined)
    // By index within the emitter (see engine/fluid/fluid_solver.h for how indices move).
    void KillParticle(int32_t index);
    void KillAll();
    float Life(int32_t index) const;
    void SetLife(int32_t index, float life);  // 0 retires the particle at the next solver step

  private:
    bool Join();
    Ref<FluidSolver> solver_;
    int32_t index_ = -1;
};

// The particle renderer's data: the colour the solver's particles of this node are drawn with.
class FluidParticleRenderer : public Behaviour {
  public:
    Color particleColor{1, 1, 1, 1};
    void Visit(FieldVisitor& v) override;
};

}  // namespace jd
