#pragma once
// The solver's state. Per-particle arrays are indexed by particle slot; the step works on scratch
// copies sorted by neighbour-grid cell, written back at its end.
#include <engine/fluid/fluid_solver.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "segment_grid.h"
#include "work_pool.h"

namespace jd::fluid {

// Strips per substep at most, and the spare list room each strip's part of the lists has.
constexpr int32_t kMaxStrips = 256;
constexpr int64_t kStripSlack = 64 + 8;

struct Solver::Impl {
    struct Emitter {
        EmitterDef def;
        bool valid = true;
        std::vector<int32_t> particles;  // dense: index within emitter -> particle slot
        float travelled = 0.0f;          // stream length since the last row left the nozzle
        uint32_t rows = 0;               // rows emitted, for the deterministic jitter
        // Particles in one row across the nozzle: an emitter pours whole rows only.
        int RowSize(float particleRadius) const {
            return std::max(1, static_cast<int>(std::floor(def.width / (2.0f * particleRadius) + 1e-3f)));
        }
    };
    struct Collider {
        std::vector<Vec2> points;
        std::vector<int32_t> segments;  // its segments in the grid
        uint64_t user = 0;
        uint32_t generation = 0;  // bumped each time the slot is taken
        bool enabled = true;
        bool valid = true;
        bool dirty = false;  // queued for the grid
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
    std::vector<int32_t> freeColliders;      // slots to take, the lowest last
    std::vector<int32_t> releasedColliders;  // freed since the last step: free from the next one
    std::vector<int32_t> changedColliders;   // queued for the grid
    bool rebuildSegments = true;             // the grid is built again in full at the next step
    detail::SegmentGrid segments;
    int64_t segmentRebuilds = 0;

    std::vector<Contact> contacts;
    std::vector<Contact> contactPart[detail::WorkPool::kMaxThreads];  // each thread's share of them

    // Step scratch, sized to the slot count (no allocation inside a step). The sorted positions and
    // velocities hold one more entry past the live particles: the far sentinel lists are padded with.
    std::vector<float> x, y, vx, vy, px, py;  // sorted by cell
    std::vector<int32_t> sortedSlot;          // sorted index -> slot
    std::vector<float> xy;                    // x and y interleaved, for the density pass
    std::vector<float> vx2, vy2, px2, py2;    // the other half of the double buffer of Sort
    std::vector<int32_t> slot2;
    std::vector<int32_t> order;             // sorted index -> index before the sort
    std::vector<int32_t> mirror;            // grid order with each row's cells right to left
    std::vector<int32_t> key;               // cell of each particle before the sort
    std::vector<int32_t> cellKeySorted;     // cell of each sorted particle
    std::vector<int32_t> cellStart;         // first sorted index of each cell, cells + 1
    std::vector<int32_t> cellCount;         // per cell and sort part: particles (zero between sorts)
    std::vector<int32_t> cellFill;          // per cell and sort part: where the next one goes
    std::vector<int32_t> nbrStart, nbrEnd;  // each list's range in nbr (the end padded to fours)
    std::vector<int32_t> nbr;               // neighbour lists (sorted indices), padded to fours
    std::vector<int32_t> nbrCount;          // true neighbour count, padding left out
    // With a list skin: the lists at the longer reach, built once per step (laid out as nbr is),
    // from which every substep keeps the pairs within the kernel.
    std::vector<int32_t> skin;
    std::vector<int32_t> skinStart, skinEnd;
    // The nearest wall of each sorted particle within the kernel, as a line: the distance from it is
    // wallNx * x + wallNy * y + wallOff. wallNx = wallNy = 0 when none is that near.
    std::vector<float> wallNx, wallNy, wallOff;
    // Strips: runs of whole grid rows, at least three rows each, fixed by the particles alone. Two
    // strips with one strip between them share no particle and no neighbour, so every other strip
    // is worked on at once. Each strip's lists go to its own part of nbr.
    std::vector<int32_t> stripStart;   // sorted index where each strip begins, strips + 1
    std::vector<int64_t> stripRegion;  // where each strip's lists begin in nbr, strips + 1
    struct Scan {                      // one thread's candidates of one cell
        std::vector<float> x, y;
        std::vector<int32_t> j;
    };
    Scan scan[detail::WorkPool::kMaxThreads];
    struct Box {
        float x0, y0, x1, y1;
    };
    // Each thread works on the same particles in every stage of a substep, so that their data stays
    // in its cache: `partStart` is where each thread's particles begin in the sorted order (strip
    // blocks from the lists on, an even split before), `stripBlock` where its strips begin. A block
    // is whole pairs of strips, so each thread has as many strips of one colour as of the other.
    static constexpr int kSplit = 4;  // tasks per thread in element-wise stages, for stealing
    int32_t partStart[detail::WorkPool::kMaxThreads + 1] = {};
    int32_t stripBlock[detail::WorkPool::kMaxThreads + 1] = {};
    int32_t taskBlock[detail::WorkPool::kMaxThreads + 1] = {};  // 0, kSplit, 2 kSplit, ...
    Box chunkBox[detail::WorkPool::kMaxThreads * kSplit];
    detail::WorkPool pool;
    float restDensity = 1.0f;  // kernel sum of a particle on the rest lattice, itself included
    float restViscWeight = 1.0f;
    float restNeighbours = 1.0f;  // neighbours of a particle on the rest lattice
    int gridX = 0, gridY = 0;     // neighbour grid of this step
    int substep = 0;              // substep of the current step

    explicit Impl(const SolverParams& p);
    void ComputeRestDensity();
    void GrowSlots(int64_t slots);
    void GrowScan();
    int32_t Spawn(int32_t e, Vec2 p, Vec2 v);
    void Kill(int32_t slot);
    void MarkChanged(int32_t collider);
    void UpdateSegments();
    void RebuildSegments();

    // Stages of Step, in order.
    void Retire();
    // Runs f(task, begin, end) over the particles of each thread's part, in kSplit tasks per part,
    // tasks numbered in order: for stages where each particle's result depends on nothing but its
    // own inputs. The task number indexes chunkBox.
    template <class F>
    void ForRanges(F&& f) {
        pool.Run(
            pool.Threads() * kSplit,
            [&](int32_t task, int) {
                const int32_t a = partStart[task / kSplit], len = partStart[task / kSplit + 1] - a;
                const int32_t q = task % kSplit;
                f(task, a + len * q / kSplit, a + len * (q + 1) / kSplit);
            },
            taskBlock);
    }
    void EvenParts(int32_t n);  // the particles in one contiguous range per thread
    void Emit(float dt);
    void Gather();
    void Predict(float h);
    void Sort(float h);
    void FindStrips();
    void FindNeighbours();
    void RefreshLists();          // the kernel lists and walls from the skin lists, at the new positions
    void KernelLists(int32_t s);  // of strip s, from its skin lists
    void FindWalls(int32_t s);    // of strip s
    void FindWall(int32_t i, float reach);  // of sorted particle i, for the density passes
    void Substep(float h);
    void Viscosity(float dt);
    void WriteBack(float dt);
    void GatherContacts();
};

}  // namespace jd::fluid
