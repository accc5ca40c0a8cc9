// The solver's public surface: emitters, particle slots, colliders and the views. The step itself is
// in fluid_step.cpp.
#include <engine/core/log.h>
#include <engine/fluid/fluid_solver.h>

#include <algorithm>
#include <string>

#include "solver_impl.h"

namespace jd::fluid {
namespace {

// Returned by EmitterSettings for an index that names no emitter, so the caller gets default
// settings by reference instead of an access past the end of the list.
const EmitterDef kNoEmitter{};

// Runs on each set of parameters before the solver stores it, so the step can divide by the radius
// and the substep count unchecked. The bounds pass through as given: a box whose max does not
// exceed its min on both axes counts as no bounds.
SolverParams Sanitize(SolverParams p) {
    p.particleRadius = std::max(p.particleRadius, 1e-4f);
    p.substeps = std::clamp(p.substeps, 1, 64);
    p.iterations = std::clamp(p.iterations, 1, 64);
    p.kernelScale = std::clamp(p.kernelScale, 1.0f, 4.0f);
    // Kept below 2, where over-relaxed Gauss-Seidel stops converging.
    p.relaxation = std::clamp(p.relaxation, 0.0f, 1.99f);
    p.viscosity = std::clamp(p.viscosity, 0.0f, 1.0f);
    p.damping = std::max(p.damping, 0.0f);
    p.cohesion = std::clamp(p.cohesion, 0.0f, 1.0f);
    p.wallDensity = std::clamp(p.wallDensity, 0.0f, 1.0f);
    p.contactMargin = std::max(p.contactMargin, 0.0f);
    p.listSkin = std::clamp(p.listSkin, 0.0f, 1.0f);
    // The step keeps per-thread tables of kMaxThreads entries, some of them on the stack, so a
    // higher count would run past them.
    p.threads = std::clamp(p.threads, 1, detail::WorkPool::kMaxThreads);
    return p;
}

}  // namespace

Solver::Impl::Impl(const SolverParams& p) : params(Sanitize(p)) {
    ComputeRestDensity();
    pool.SetThreads(params.threads);
}

// Grows every per-slot array to the same length and never shrinks them. Slot numbers stay valid,
// but growth may move the storage, so spans handed out earlier must be fetched again.
void Solver::Impl::GrowSlots(int64_t slots) {
    const int64_t old = static_cast<int64_t>(pos.size());
    if (slots <= old) return;
    const size_t n = static_cast<size_t>(slots);
    pos.resize(n);
    vel.resize(n);
    user.resize(n);
    color.resize(n);
    life.resize(n, 0.0f);
    owner.resize(n);
    simplex.resize(n);
    activeAt.resize(n, -1);
    for (int64_t i = old; i < slots; ++i) simplex[i] = static_cast<int32_t>(i);
    // Keep the lowest free slot on top of the stack.
    std::vector<int32_t> added;
    // New slots go in from the highest down and underneath the older free ones. Growing from 4 to
    // 7 slots with slot 2 free gives {6, 5, 4, 2}, so 2 is taken next, then 4.
    for (int64_t i = slots - 1; i >= old; --i) added.push_back(static_cast<int32_t>(i));
    freeSlots.insert(freeSlots.begin(), added.begin(), added.end());
    // Neither list can hold more than n entries, so Spawn and Kill never allocate in these two.
    active.reserve(n);
    freeSlots.reserve(n);
    // Room past the live particles for the far sentinels, one per strip.
    for (auto* v : {&x, &y, &vx, &vy, &px, &py, &vx2, &vy2, &px2, &py2}) v->resize(n + kMaxStrips + 32);
    nbrCount.resize(n);
    for (auto* v : {&wallNx, &wallNy, &wallOff}) v->resize(n + kMaxStrips + 32);
    xy.resize(2 * (n + kMaxStrips + 1));
    GrowScan();
    slot2.resize(n);
    order.resize(n);
    mirror.resize(n);
    sortedSlot.resize(n);
    key.resize(n);
    cellKeySorted.resize(n);
    nbrStart.resize(n + 1);
    nbrEnd.resize(n + 1);
    // The neighbour grid has at most 4096 + 4 cells per slot (see Sort); lists hold 40 per particle
    // on average (64 at most for one, padding included), and each strip has room for one more list.
    cellStart.reserve(4096 + 4 * n + 2);
    // One counter per cell and thread, sized for the largest thread count so that SetParams can
    // raise it without resizing. Sort expects them all at zero and sets them back to zero as it
    // reads them.
    cellCount.resize((4096 + 4 * n + 2) * detail::WorkPool::kMaxThreads, 0);
    cellFill.resize((4096 + 4 * n + 2) * detail::WorkPool::kMaxThreads);
    stripStart.reserve(kMaxStrips + 1);
    stripRegion.reserve(kMaxStrips + 1);
    nbr.resize(40 * n + kMaxStrips * kStripSlack + 128);
    skin.resize(nbr.size());
    skinStart.resize(n + 1);
    skinEnd.resize(n + 1);
    contacts.reserve(2 * n);
}

// Called when the slots grow and when the thread count may have changed, since only the threads in
// use get buffers.
void Solver::Impl::GrowScan() {
    // A cell's candidates, padded to whole groups of eight; one set per thread.
    const size_t n = pos.size() + 32;
    for (int t = 0; t < pool.Threads(); ++t) {
        scan[t].x.resize(n);
        scan[t].y.resize(n);
        scan[t].j.resize(n);
        // GrowSlots reserves the contact list only after this call, hence the second term: it
        // already counts the new slots.
        contactPart[t].reserve(std::max(contacts.capacity(), 2 * pos.size()));
    }
}

// Returns the slot, or -1 when the emitter is at capacity or no slot is free. The emitter index is
// not checked here; SpawnParticle and Emit do that first.
int32_t Solver::Impl::Spawn(int32_t e, Vec2 p, Vec2 v) {
    Emitter& em = emitters[e];
    if (static_cast<int32_t>(em.particles.size()) >= em.def.capacity || freeSlots.empty()) return -1;
    const int32_t slot = freeSlots.back();
    freeSlots.pop_back();
    pos[slot] = {p.x, p.y, 0.0f, 0.0f};
    vel[slot] = {v.x, v.y, 0.0f, 0.0f};
    user[slot] = em.def.color;
    color[slot] = em.def.color;
    // Retire kills whatever has no life above 0, so a lifespan of zero or less is stored as
    // kForever, not as it stands.
    life[slot] = em.def.lifespan > 0.0f ? em.def.lifespan : kForever;
    // Read before the push below, while the size is still the index this particle will get.
    owner[slot] = {e, static_cast<int32_t>(em.particles.size())};
    em.particles.push_back(slot);
    activeAt[slot] = static_cast<int32_t>(active.size());
    active.push_back(slot);
    return slot;
}

// Removes a live slot from both lists in constant time by moving the last entry into the gap. With
// emitter particles {5, 8, 9}, killing 8 leaves {5, 9} and gives slot 9 index 1. The slot must be
// live: a free one has owner -1, which would index outside the emitters.
void Solver::Impl::Kill(int32_t slot) {
    const ParticleOwner o = owner[slot];
    std::vector<int32_t>& list = emitters[o.emitter].particles;
    const int32_t last = list.back();
    list[o.index] = last;
    owner[last].index = o.index;
    list.pop_back();
    const int32_t at = activeAt[slot];
    const int32_t lastActive = active.back();
    active[at] = lastActive;
    activeAt[lastActive] = at;
    active.pop_back();
    // The resets come after both moves. When the slot is itself the last entry, the moves write
    // its old places back into it, and these lines then clear them.
    activeAt[slot] = -1;
    owner[slot] = {};
    life[slot] = 0.0f;
    freeSlots.push_back(slot);
}

Solver::Solver(const SolverParams& params) : impl_(std::make_unique<Impl>(params)) {}
// Defined here because the unique_ptr can destroy Impl only where its full type is known.
Solver::~Solver() = default;

const SolverParams& Solver::Params() const {
    return impl_->params;
}

void Solver::SetParams(const SolverParams& params) {
    SolverParams p = Sanitize(params);
    // Live particles are spaced for the current radius, so a change is refused while there are
    // some; the other parameters still take effect.
    if (p.particleRadius != impl_->params.particleRadius && !impl_->active.empty()) {
        LogError("Fluid solver: the particle radius cannot change while particles are alive");
        p.particleRadius = impl_->params.particleRadius;
    }
    // These values shape the segment grid (its extent, reach and cell size), so a change to one
    // calls for a new grid at the next step. The comparison needs the old parameters and must come
    // before they are overwritten.
    if (p.particleRadius != impl_->params.particleRadius || p.contactMargin != impl_->params.contactMargin ||
        p.boundsMin.x != impl_->params.boundsMin.x || p.boundsMin.y != impl_->params.boundsMin.y ||
        p.boundsMax.x != impl_->params.boundsMax.x || p.boundsMax.y != impl_->params.boundsMax.y)
        impl_->rebuildSegments = true;
    impl_->params = p;
    impl_->ComputeRestDensity();
    impl_->pool.SetThreads(p.threads);
    impl_->GrowScan();
}

int64_t Solver::StepCount() const {
    return impl_->steps;
}

// --- Emitters ------------------------------------------------------------------------------------

#define JD_FLUID_EMITTER(e, fail)                                  \
    if (!IsEmitterValid(e)) {                                      \
        LogError("Fluid solver: no emitter " + std::to_string(e)); \
        fail;                                                      \
    }                                                              \
    Impl::Emitter& em = impl_->emitters[e];                        \
    (void)em

int32_t Solver::CreateEmitter(const EmitterDef& def) {
    Impl::Emitter em;
    em.def = def;
    em.def.capacity = std::max(def.capacity, 0);
    // Spawn refuses particles past the capacity, so this list never reallocates later.
    em.particles.reserve(static_cast<size_t>(em.def.capacity));
    impl_->emitters.push_back(std::move(em));
    impl_->reserved += def.capacity;
    impl_->GrowSlots(impl_->reserved);
    // Indices are not reused: a destroyed emitter keeps its entry, marked invalid, and later ones
    // go after it.
    return static_cast<int32_t>(impl_->emitters.size()) - 1;
}

// Kills the emitter's particles and gives its reservation back. The slot arrays keep their size,
// so after a 100-particle emitter is destroyed, one of 80 fits without growth.
void Solver::DestroyEmitter(int32_t emitter) {
    JD_FLUID_EMITTER(emitter, return );
    KillAllEmitterParticles(emitter);
    // Only after the kills, because KillAllEmitterParticles rejects an invalid emitter.
    em.valid = false;
    impl_->reserved -= em.def.capacity;
    em.particles = {};
}

bool Solver::IsEmitterValid(int32_t e) const {
    return e >= 0 && e < static_cast<int32_t>(impl_->emitters.size()) && impl_->emitters[e].valid;
}

int32_t Solver::EmitterCount() const {
    return static_cast<int32_t>(impl_->emitters.size());
}

// At zero or below Emit skips the emitter; particles already out are not affected.
void Solver::SetEmitterSpeed(int32_t e, float speed) {
    JD_FLUID_EMITTER(e, return );
    em.def.speed = speed;
}

float Solver::EmitterSpeed(int32_t e) const {
    return IsEmitterValid(e) ? impl_->emitters[e].def.speed : 0.0f;
}

void Solver::SetEmitterEnabled(int32_t e, bool enabled) {
    JD_FLUID_EMITTER(e, return );
    em.def.enabled = enabled;
}

bool Solver::IsEmitterEnabled(int32_t e) const {
    return IsEmitterValid(e) && impl_->emitters[e].def.enabled;
}

// The direction need not have unit length: Emit normalises it and falls back to straight down when
// it is nearly zero.
void Solver::SetEmitterNozzle(int32_t e, Vec2 position, Vec2 direction, float width) {
    JD_FLUID_EMITTER(e, return );
    em.def.position = position;
    em.def.direction = direction;
    em.def.width = width;
}

// Read at spawn, so live particles keep the colour they have.
void Solver::SetEmitterColor(int32_t e, Vec4 c) {
    JD_FLUID_EMITTER(e, return );
    em.def.color = c;
}

void Solver::SetEmitterLifespan(int32_t e, float seconds) {
    JD_FLUID_EMITTER(e, return );
    em.def.lifespan = seconds;
}

// The reference is to the stored settings, so later setter calls show through it.
const EmitterDef& Solver::EmitterSettings(int32_t e) const {
    return IsEmitterValid(e) ? impl_->emitters[e].def : kNoEmitter;
}

int32_t Solver::EmitterActiveCount(int32_t e) const {
    return IsEmitterValid(e) ? static_cast<int32_t>(impl_->emitters[e].particles.size()) : 0;
}

// Full means that a whole row no longer fits, the same test Emit makes. With capacity 100 and rows
// of 4, 96 particles are not full but 97 are, although SpawnParticle could still add three.
bool Solver::IsEmitterFull(int32_t e) const {
    if (!IsEmitterValid(e)) return false;
    const Impl::Emitter& em = impl_->emitters[e];
    return static_cast<int32_t>(em.particles.size()) + em.RowSize(impl_->params.particleRadius) >
           em.def.capacity;
}

int32_t Solver::EmitterParticle(int32_t e, int32_t index) const {
    if (!IsEmitterValid(e)) return -1;
    const auto& list = impl_->emitters[e].particles;
    return index >= 0 && index < static_cast<int32_t>(list.size()) ? list[index] : -1;
}

float Solver::EmitterLife(int32_t e, int32_t index) const {
    const int32_t slot = EmitterParticle(e, index);
    return slot < 0 ? 0.0f : impl_->life[slot];
}

// A value of zero or less does not kill at once; Retire removes the particle at the start of the
// next step.
void Solver::SetEmitterLife(int32_t e, int32_t index, float value) {
    const int32_t slot = EmitterParticle(e, index);
    if (slot >= 0) impl_->life[slot] = value;
}

// The emitter's last particle takes over this index, so a loop that kills by index should run from
// the highest down.
void Solver::KillEmitterParticle(int32_t e, int32_t index) {
    const int32_t slot = EmitterParticle(e, index);
    if (slot >= 0) impl_->Kill(slot);
}

void Solver::KillAllEmitterParticles(int32_t e) {
    JD_FLUID_EMITTER(e, return );
    while (!em.particles.empty()) impl_->Kill(em.particles.back());
}

// Places the particle exactly where asked, without the cast against the colliders that Emit makes.
// Returns -1 for an invalid or full emitter.
int32_t Solver::SpawnParticle(int32_t e, Vec2 position, Vec2 velocity) {
    JD_FLUID_EMITTER(e, return -1);
    return impl_->Spawn(e, position, velocity);
}

#undef JD_FLUID_EMITTER

// --- Particle views ------------------------------------------------------------------------------

int32_t Solver::ParticleSlotCount() const {
    return static_cast<int32_t>(impl_->pos.size());
}
int32_t Solver::ActiveParticleCount() const {
    return static_cast<int32_t>(impl_->active.size());
}
std::span<const int32_t> Solver::ActiveParticles() const {
    return impl_->active;
}
// Indexed by slot, free slots included. Kill leaves the old position in place, so go through
// ActiveParticles to see live ones only.
std::span<const Vec4> Solver::Positions() const {
    return impl_->pos;
}
std::span<const Vec4> Solver::Velocities() const {
    return impl_->vel;
}
std::span<const Vec4> Solver::UserData() const {
    return impl_->user;
}
std::span<Vec4> Solver::UserDataMutable() {
    return impl_->user;
}
std::span<const Vec4> Solver::Colors() const {
    return impl_->color;
}
std::span<Vec4> Solver::ColorsMutable() {
    return impl_->color;
}
std::span<const float> Solver::Life() const {
    return impl_->life;
}
std::span<const ParticleOwner> Solver::Owners() const {
    return impl_->owner;
}
std::span<const int32_t> Solver::Simplices() const {
    return impl_->simplex;
}

// Ignores free slots, whose life has to stay 0 until Spawn sets it.
void Solver::SetLife(int32_t particle, float value) {
    if (particle >= 0 && particle < ParticleSlotCount() && impl_->activeAt[particle] >= 0)
        impl_->life[particle] = value;
}

// --- Colliders -----------------------------------------------------------------------------------

int32_t Solver::AddCollider(std::span<const Vec2> points, uint64_t user) {
    Impl& m = *impl_;
    int32_t c;
    // The free list is sorted from high to low, so the back is the lowest free index.
    if (!m.freeColliders.empty()) {
        c = m.freeColliders.back();
        m.freeColliders.pop_back();
    } else {
        c = static_cast<int32_t>(m.colliders.size());
        m.colliders.emplace_back();
    }
    Impl::Collider& col = m.colliders[c];
    col.points.assign(points.begin(), points.end());
    col.user = user;
    col.enabled = true;
    col.valid = true;
    // Tells apart the colliders that use one index in turn: a caller that kept index and
    // generation can see that the slot was taken again.
    ++col.generation;
    m.MarkChanged(c);
    return c;
}

bool Solver::IsColliderValid(int32_t c) const {
    return c >= 0 && c < static_cast<int32_t>(impl_->colliders.size()) && impl_->colliders[c].valid;
}

void Solver::SetColliderPoints(int32_t c, std::span<const Vec2> points) {
    if (!IsColliderValid(c)) return LogError("Fluid solver: no collider " + std::to_string(c));
    impl_->colliders[c].points.assign(points.begin(), points.end());
    impl_->MarkChanged(c);
}

void Solver::SetColliderEnabled(int32_t c, bool enabled) {
    if (!IsColliderValid(c)) return LogError("Fluid solver: no collider " + std::to_string(c));
    // Setting the same state again must not cause needless work on the segments.
    if (impl_->colliders[c].enabled == enabled) return;
    impl_->colliders[c].enabled = enabled;
    impl_->MarkChanged(c);
}

bool Solver::IsColliderEnabled(int32_t c) const {
    return IsColliderValid(c) && impl_->colliders[c].enabled;
}

// A second removal does nothing; otherwise the index would be released twice and later given to
// two colliders.
void Solver::RemoveCollider(int32_t c) {
    if (!IsColliderValid(c)) return;
    Impl::Collider& col = impl_->colliders[c];
    col.valid = false;
    // The segment list is left alone on purpose: UpdateSegments needs it to take the old segments
    // out of the grid.
    col.points.clear();
    col.user = 0;
    impl_->MarkChanged(c);
    // The slot is taken again only from the next step: contacts of the last step still name it.
    impl_->releasedColliders.push_back(c);
}

int32_t Solver::ColliderCount() const {
    return static_cast<int32_t>(impl_->colliders.size());
}

// Answers for removed colliders too, so a contact that still names one can be checked.
uint32_t Solver::ColliderGeneration(int32_t c) const {
    return c >= 0 && c < static_cast<int32_t>(impl_->colliders.size()) ? impl_->colliders[c].generation : 0;
}

uint64_t Solver::ColliderUser(int32_t c) const {
    return IsColliderValid(c) ? impl_->colliders[c].user : 0;
}

int32_t Solver::SegmentCount() const {
    return impl_->segments.SegmentCount();
}
int64_t Solver::SegmentGridRebuilds() const {
    return impl_->segmentRebuilds;
}

// Holds the contacts of the last step until the next one clears them, so an entry may name a
// particle killed since.
std::span<const Contact> Solver::Contacts() const {
    return impl_->contacts;
}

// Queues the collider for the next step. The flag keeps it in the list once, however often it is
// edited in between.
void Solver::Impl::MarkChanged(int32_t c) {
    if (colliders[c].dirty) return;
    colliders[c].dirty = true;
    changedColliders.push_back(c);
}

void Solver::Impl::UpdateSegments() {
    // Slots freed before this step can be taken again; the lowest is taken first.
    if (!releasedColliders.empty()) {
        freeColliders.insert(freeColliders.end(), releasedColliders.begin(), releasedColliders.end());
        // Descending, so that taking from the back gives the lowest: {5, 2} joined by {3} becomes
        // {5, 3, 2}.
        std::sort(freeColliders.begin(), freeColliders.end(), std::greater<>());
        releasedColliders.clear();
    }
    if (!rebuildSegments) {
        // A segment outside the grid's extent makes the grid be built again, around everything.
        for (const int32_t c : changedColliders) {
            const Collider& col = colliders[c];
            // Removed and disabled colliders add no segments, so they cannot force a rebuild.
            if (!col.valid || !col.enabled) continue;
            for (size_t i = 1; i < col.points.size() && !rebuildSegments; ++i)
                rebuildSegments = !segments.Covers(col.points[i - 1], col.points[i]);
        }
    }
    if (rebuildSegments) {
        RebuildSegments();
    } else {
        for (const int32_t c : changedColliders) {
            Collider& col = colliders[c];
            // Old segments leave before the current points go in; for a removed or disabled
            // collider this is the whole update.
            segments.Remove(col.segments);
            col.segments.clear();
            if (col.valid && col.enabled) segments.Add(col.points, c, col.segments);
        }
    }
    // Needed on both paths, or later edits of these colliders would no longer be queued.
    for (const int32_t c : changedColliders) colliders[c].dirty = false;
    changedColliders.clear();
}

void Solver::Impl::RebuildSegments() {
    // The extent: every collider's points and the authored bounds, with room around them so that
    // colliders moving a little later do not need a new build.
    const float big = 1e30f;
    float x0 = big, y0 = big, x1 = -big, y1 = -big;
    auto grow = [&](Vec2 p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    };
    int64_t count = 0;
    for (const Collider& col : colliders) {
        if (!col.valid || !col.enabled) continue;
        for (const Vec2& p : col.points) grow(p);
        count += static_cast<int64_t>(col.points.size());
    }
    const bool bounded = params.boundsMax.x > params.boundsMin.x && params.boundsMax.y > params.boundsMin.y;
    if (bounded) {
        grow(params.boundsMin);
        grow(params.boundsMax);
    }
    // With no points and no bounds the box is still inside out; it collapses to the origin, and
    // the margins below make it 2 by 2.
    if (x0 > x1) x0 = y0 = x1 = y1 = 0.0f;
    // A quarter of the size plus one unit on each side: a scene 12 wide gets 4 on either side, 20
    // in all.
    const float mx = 0.25f * (x1 - x0) + 1.0f, my = 0.25f * (y1 - y0) + 1.0f;
    const float r = params.particleRadius;
    // Cells of at least two diameters: a substep's motion (at most one diameter) spans two cells at most.
    const int64_t maxCells = std::max<int64_t>(1 << 16, 8 * count);
    segments.Reset(x0 - mx, y0 - my, x1 + mx, y1 + my, r + params.contactMargin, 4.0f * r, maxCells);
    for (int32_t c = 0; c < static_cast<int32_t>(colliders.size()); ++c) {
        Collider& col = colliders[c];
        // The old entries belong to the grid just reset, so they are dropped without a Remove.
        col.segments.clear();
        if (col.valid && col.enabled) segments.Add(col.points, c, col.segments);
    }
    rebuildSegments = false;
    ++segmentRebuilds;
}

}  // namespace jd::fluid
