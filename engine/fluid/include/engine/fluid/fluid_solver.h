#pragma once
// The 2D particle fluid solver: emitters, particles, collider segments, contacts.
//
// Model (docs/fluid.md has the long form): position-based density constraints solved Gauss-Seidel in
// grid order, a few substeps per step, speed capped at one particle diameter per substep, and every
// particle's substep motion cast against the collider segments, so no particle crosses a segment
// however thin or fast. Deterministic: the same calls give bit-identical results, on one thread or
// several (the work is split by the data, never by the thread count) and on any processor.
//
// Indices and their lifetime:
// - Particle index (== simplex index): a slot in the per-particle arrays. A live particle keeps its
//   index until it dies; a freed slot is reused by a later emission. The arrays are sized by the sum of
//   the emitters' capacities and only grow when an emitter is created.
// - Index within an emitter: position in the emitter's dense list, in [0, active count). Killing the
//   particle at k moves the emitter's last particle to k (swap-remove); the map follows at once.
// - Emitter index: stable from creation to destruction; destroyed indices are not reused.
// - Collider index: stable from AddCollider to RemoveCollider. A removed collider's slot is taken
//   again by a later AddCollider, from the next Step on (the contacts of the last step still name
//   it); ColliderGeneration tells the slot's holders apart. So the slots stay as many as the
//   colliders alive, however many come and go.
// Spans returned by the views stay valid until the next call that creates or destroys an emitter;
// their contents change with Step, emission and kills. ActiveParticles() changes order on a kill, so
// copy it before killing while walking it.
//
// Nothing here may be called from inside Step (there are no callbacks into user code during a step).
#include <engine/fluid/fluid_types.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <span>

namespace jd::fluid {

struct SolverParams {
    float particleRadius = 0.05f;  // world units; rest spacing is one diameter
    Vec2 gravity{0.0f, -9.81f};    // world units / s^2
    int substeps = 4;              // per Step; speed is capped at one diameter per substep
    int iterations = 1;            // density passes per substep
    float kernelScale = 1.8f;      // neighbour radius, in rest spacings
    float relaxation = 1.0f;       // over-relaxation of the density passes, (0, 2)
    float viscosity = 0.8f;  // share of the relative velocity to the neighbours removed per step, [0, 1]
    float damping = 1.5f;    // drag inside the bulk, 1/s (none in flight): pools come to rest in seconds
    float cohesion = 0.03f;  // share of a thin region's density deficit pulled back together, [0, 1]
    // Share of the fluid a wall stands in for in the density of a particle beside it, [0, 1]: at 1 a
    // particle against a wall is as surrounded as one in the bulk, so the layer along a wall packs
    // like the rest and does not climb it; at 0 a wall only stops particles.
    float wallDensity = 1.0f;
    float contactMargin = 0.025f;  // gaps below this are reported as contacts, world units
    // Extra reach of the neighbour lists, as a share of the kernel radius, [0, 1]. Above 0 the
    // particles are sorted and their lists built once per step at the longer reach, and each substep
    // keeps the pairs within the kernel (a pair that closes in from further within the step is
    // missed until the next); at 0 both are done again every substep at the kernel radius.
    float listSkin = 0.1f;
    int threads = 1;  // threads a step runs on, the caller's included, [1, 4]; same bits for any
    // Particles outside this box are retired at the start of the next step (they fell out of the
    // level). An empty box (max not above min on both axes) keeps every particle.
    Vec2 boundsMin{0.0f, 0.0f};
    Vec2 boundsMax{0.0f, 0.0f};
};

struct EmitterDef {
    Vec2 position{};              // centre of the nozzle, world units
    Vec2 direction{0.0f, -1.0f};  // pouring direction (normalised on use)
    float width = 0.1f;           // nozzle width; one particle per rest spacing across it (at least one)
    float speed = 0.0f;           // emission speed, world units / s; 0 stops emission
    bool enabled = true;          // a disabled emitter emits nothing (its particles live on)
    float lifespan = 0.0f;        // seconds; 0 or less: particles live until killed
    int32_t capacity = 1000;      // most particles alive at once
    Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};  // written into user data and colour at emission
};

class Solver {
  public:
    explicit Solver(const SolverParams& params = {});
    ~Solver();
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    const SolverParams& Params() const;
    // Takes effect from the next Step. The radius can only change while no particle is alive.
    void SetParams(const SolverParams& params);

    // Advances by dt seconds (0 or less does nothing): retires particles whose life ran out, emits,
    // moves the particles in substeps, and gathers the contact batch.
    void Step(float dt);
    int64_t StepCount() const;

    // --- Emitters -------------------------------------------------------------------------------
    int32_t CreateEmitter(const EmitterDef& def);  // grows the particle arrays by def.capacity
    void DestroyEmitter(int32_t emitter);          // kills its particles; the index becomes invalid
    bool IsEmitterValid(int32_t emitter) const;
    int32_t EmitterCount() const;  // indices ever created, valid or not

    void SetEmitterSpeed(int32_t emitter, float speed);
    float EmitterSpeed(int32_t emitter) const;
    void SetEmitterEnabled(int32_t emitter, bool enabled);
    bool IsEmitterEnabled(int32_t emitter) const;
    void SetEmitterNozzle(int32_t emitter, Vec2 position, Vec2 direction, float width);
    void SetEmitterColor(int32_t emitter, Vec4 color);  // applies to particles emitted from now on
    void SetEmitterLifespan(int32_t emitter, float seconds);
    const EmitterDef& EmitterSettings(int32_t emitter) const;

    int32_t EmitterActiveCount(int32_t emitter) const;
    // Holds all it can: one more row across the nozzle would pass its capacity (a capacity that is
    // not a whole number of rows is never reached).
    bool IsEmitterFull(int32_t emitter) const;
    int32_t EmitterParticle(int32_t emitter, int32_t index) const;  // particle index, or -1
    float EmitterLife(int32_t emitter, int32_t index) const;
    // Life 0 (or less) retires the particle at the next Step.
    void SetEmitterLife(int32_t emitter, int32_t index, float life);
    // Removes the particle at once (swap-remove within the emitter). Out of range: no effect.
    void KillEmitterParticle(int32_t emitter, int32_t index);
    void KillAllEmitterParticles(int32_t emitter);
    // Adds one particle to the emitter now, whatever its speed or flag (scenes built in code, tests).
    // Returns the particle index, or -1 when the emitter is full.
    int32_t SpawnParticle(int32_t emitter, Vec2 position, Vec2 velocity = {});

    // --- Particle views (indexed by particle index; sizes are ParticleSlotCount()) ----------------
    int32_t ParticleSlotCount() const;
    int32_t ActiveParticleCount() const;
    std::span<const int32_t> ActiveParticles() const;
    std::span<const Vec4> Positions() const;
    std::span<const Vec4> Velocities() const;
    std::span<const Vec4> UserData() const;
    std::span<Vec4> UserDataMutable();
    std::span<const Vec4> Colors() const;
    std::span<Vec4> ColorsMutable();      // the renderer's colours; the solver writes them only at emission
    std::span<const float> Life() const;  // seconds left; +infinity for particles without a lifespan
    void SetLife(int32_t particle, float life);
    std::span<const ParticleOwner> Owners() const;  // the particle-to-emitter map
    std::span<const int32_t> Simplices() const;     // simplex i is particle i

    // --- Colliders: open polylines of zero thickness, solid from both sides ------------------------
    // Points are in the solver's space (world units). A change is taken into the static segment grid
    // at the start of the next Step, which replaces only the segments of the colliders that changed.
    int32_t AddCollider(std::span<const Vec2> points, uint64_t user = 0);
    void SetColliderPoints(int32_t collider, std::span<const Vec2> points);
    void SetColliderEnabled(int32_t collider, bool enabled);
    bool IsColliderEnabled(int32_t collider) const;
    void RemoveCollider(int32_t collider);
    bool IsColliderValid(int32_t collider) const;
    int32_t ColliderCount() const;                        // collider slots, valid or not
    uint32_t ColliderGeneration(int32_t collider) const;  // how many times the slot has been taken
    uint64_t ColliderUser(int32_t collider) const;        // the opaque handle given at creation; 0 if invalid
    int32_t SegmentCount() const;                         // segments in the grid (as of the last step)
    int64_t SegmentGridRebuilds() const;                  // full builds of the grid so far

    // The contacts of the last Step: at most one per particle and collider, with gap < contactMargin.
    std::span<const Contact> Contacts() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

constexpr float kForever = std::numeric_limits<float>::infinity();

}  // namespace jd::fluid
