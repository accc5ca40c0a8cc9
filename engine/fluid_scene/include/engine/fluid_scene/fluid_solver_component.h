#pragma once
// The fluid solver on a node. It steps on its own fixed step of scaled time (stepTime, default 1/60 s),
// in the frame's Simulate phase (after the fixed steps): before each step it takes in the fluid
// colliders that joined, left or changed shape since the last step (pushed to it), the colliders
// whose node moved or whose source was switched, and the emitters' nozzles; after each step it raises the
// contact batch on the main thread. Nothing of the scene is touched from inside the solver's step.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/core/component.h"
#include "engine/fluid/fluid_solver.h"

namespace jd {

class FluidCollider2D;
class FluidEmitter;

class FluidSolver : public Behaviour {
  public:
    using ContactHandler = std::function<void(std::span<const fluid::Contact>)>;

    // Authored settings, read when the solver is created (Awake).
    float particleRadius = 0.05f;
    Vector2 gravity{0.0f, -9.81f};
    // A level's juice is a few hundred particles in streams and shallow pools: three substeps of one
    // density pass keep a thin stream together (stiffer settings let the surface pull of `cohesion`
    // throw sparse particles off it); deep pools want the solver's own, stiffer defaults.
    int32_t substeps = 3;
    int32_t iterations = 1;
    float viscosity = 0.3f;
    float cohesion = 0.05f;
    // Walls stop the juice but add nothing to its density (the solver's own default counts them in
    // full, for deep pools): a level's shallow streams gain nothing from it, and the levels'
    // solutions were recorded without it (in full, level 2's stream lands past its bottle).
    float wallDensity = 0.0f;
    // The rest of the step's settings, held here at the values the levels were recorded with, so a
    // change to the solver's own defaults (tuned for deep pools) never changes what a level computes.
    float kernelScale = 1.8f;
    float relaxation = 1.0f;
    float damping = 1.5f;
    float contactMargin = 0.025f;
    float listSkin = 0.0f;          // neighbour lists built every substep, as when the levels were recorded
    float stepTime = 1.0f / 60.0f;  // seconds of scaled time per solver step
    // The level's box in world units: particles that leave it (fell out of the level) are retired.
    // Left at zero (or empty), nothing is retired for where it is.
    Vector2 boundsMin{0.0f, 0.0f};
    Vector2 boundsMax{0.0f, 0.0f};

    FluidSolver();
    ~FluidSolver() override;
    void Visit(FieldVisitor& v) override;
    void Awake() override;

    // The particle views, emitters by index and the rest of the solver (engine/fluid/fluid_solver.h).
    fluid::Solver& GetSolver() { return solver_; }
    const fluid::Solver& GetSolver() const { return solver_; }

    // The collider registry: solver collider index -> component (nullptr once it is gone).
    FluidCollider2D* ColliderComponent(int32_t colliderIndex) const;
    // Emitter index (as in the particle-to-emitter map) -> component.
    FluidEmitter* EmitterComponent(int32_t emitterIndex) const;

    // The collision contact callback: once per solver step, with that step's batch. A handler added
    // or removed while the batch is being raised takes effect from the next batch; a handler with an
    // owner is dropped once the owner is gone.
    uint64_t AddContactListener(Object* owner, ContactHandler handler);
    void RemoveContactListener(uint64_t id);

    // Runs the solver steps due after dt seconds of scaled time (called by the frame loop).
    void Advance(float dt);
    // One solver step now: sync colliders and emitters, step, raise contacts.
    void StepOnce();
    // Seconds spent in the steps so far (taking in colliders and emitters, and the step itself; the
    // contact handlers left out): for benchmarks.
    double StepSeconds() const { return stepSeconds_; }

    // Internal: emitters join through this; colliders' joins, leaves and changes come through the
    // scene's fluid system.
    int32_t RegisterEmitter(FluidEmitter* emitter, const fluid::EmitterDef& def);
    void ColliderJoined(FluidCollider2D* collider);
    void ColliderLeft(FluidCollider2D* collider);
    void ColliderChanged(FluidCollider2D* collider);

  private:
    struct ColliderEntry {
        Ref<FluidCollider2D> component;
        int32_t index = -1;  // solver collider index, -1 until uploaded
        uint64_t stamp = 0;  // of the node's transform at the upload
        bool solid = false;
    };
    struct Listener {
        uint64_t id;
        ContactHandler fn;
        Ref<Object> owner;
        bool hasOwner;
        bool removed;
    };
    void SyncColliders();
    void Upload(ColliderEntry& e, FluidCollider2D& c);
    void Drop(ColliderEntry& e);
    void SyncEmitters();
    void RaiseContacts();

    fluid::Solver solver_;
    double accumulator_ = 0.0;
    double stepSeconds_ = 0.0;
    std::vector<ColliderEntry> colliders_;
    std::vector<Ref<FluidCollider2D>> queued_;            // pushed changes since the last step
    std::vector<Ref<FluidCollider2D>> colliderRegistry_;  // by solver collider index
    std::vector<Ref<FluidEmitter>> emitters_;             // by emitter index
    std::vector<Listener> listeners_;
    uint64_t nextListener_ = 1;
    int raising_ = 0;
    std::vector<Vector2> pointScratch_;
};

}  // namespace jd
