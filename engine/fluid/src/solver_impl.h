#pragma once
// The solver's state. Per-particle arrays are indexed by particle slot; the step works on scratch
// copies sorted by neighbour-grid cell, written back at its end.
#include <engine/fluid/fluid_solver.h>

#include <vector>

#include "segment_grid.h"

namespace jd::fluid {

struct Solver::Impl {
    struct Emitter {
        EmitterDef def;
        bool valid = true;
        std::vector<int32_t> particles;  // dense: index within emitter -> particle slot
        float travelled = 0.0f;          // stream length since the last row left the nozzle
        uint32_t rows = 0;               // rows emitted, for the deterministic jitter
    };
    struct Collider {
        std::vector<Vec2> points;
        uint64_t user = 0;
        bool enabled = true;
        bool valid = true;
    };

    SolverParams params;
    int64_t steps = 0;

    // Particle slots.
    std::vector<Vec4> pos, vel, user, color;
    std::vector<float> life;
    std::vector<ParticleOwner> owner;
    std::vector<int32_t> simplex;
    std::vector<int32_t> active;     // live slots
    std::vector<int32_t> activeAt;   // slot -> position in `active`, or -1
    std::vector<int32_t> freeSlots;  // stack; the lowest slot on top
    int64_t reserved = 0;            // sum of the valid emitters' capacities

    std::vector<Emitter> emitters;
    std::vector<Collider> colliders;
    bool collidersDirty = false;
    std::vector<detail::Segment> segmentScratch;
    detail::SegmentGrid segments;

    std::vector<Contact> contacts;

    // Step scratch, sized to the slot count (no allocation inside a step). The sorted positions and
    // velocities hold one more entry past the live particles: the far sentinel lists are padded with.
    std::vector<float> x, y, vx, vy, px, py;        // sorted by cell
    std::vector<int32_t> sortedSlot;                // sorted index -> slot
    std::vector<float> xy;                          // x and y interleaved, for the density pass
    std::vector<float> x2, y2, vx2, vy2, px2, py2;  // the other half of the double buffer of Sort
    std::vector<int32_t> slot2;
    std::vector<int32_t> key;            // cell of each active particle (active order)
    std::vector<int32_t> cellKeySorted;  // cell of each sorted particle
    std::vector<int32_t> cellStart;      // counting-sort offsets, cells + 1
    std::vector<int32_t> cellFill;
    std::vector<int32_t> nbrStart;    // neighbour list offsets, sorted order
    std::vector<int32_t> nbr;         // neighbour lists (sorted indices), padded to fours
    std::vector<int32_t> nbrCount;    // true neighbour count, padding left out
    std::vector<float> candX, candY;  // candidates of one cell
    std::vector<int32_t> candJ;
    float restDensity = 1.0f;  // kernel sum of a particle on the rest lattice, itself included
    float restViscWeight = 1.0f;
    float restNeighbours = 1.0f;  // neighbours of a particle on the rest lattice
    int gridX = 0, gridY = 0;     // neighbour grid of this step
    float gridCell = 1.0f, gridOx = 0.0f, gridOy = 0.0f;

    explicit Impl(const SolverParams& p);
    void ComputeRestDensity();
    void GrowSlots(int64_t slots);
    int32_t Spawn(int32_t e, Vec2 p, Vec2 v);
    void Kill(int32_t slot);
    void RebuildSegments();

    // Stages of Step, in order.
    void Retire();
    void Emit(float dt);
    void Gather();
    void Sort();
    void FindNeighbours();
    void Predict(float h);
    void Substep(float h);
    void Viscosity(float dt);
    void WriteBack(float dt);
    void GatherContacts();
};

}  // namespace jd::fluid
