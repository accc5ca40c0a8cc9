/*
 * Drives the fluid solver from the scene. Each frame FluidSystem passes the elapsed time to the
 * active solvers, and Advance turns it into fixed steps. A step brings colliders and emitters up
 * to date, runs the solver, then hands its contacts to the listeners. Collider news travels from
 * the component through FluidSystem into each solver's queue and is applied at the next step, so
 * the solver's collider data changes only between steps or when a collider leaves.
 */
#include "engine/fluid_scene/fluid_solver_component.h"

#include <algorithm>
#include <chrono>

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/fluid_scene/fluid_collider2d.h"
#include "engine/fluid_scene/fluid_emitter.h"
#include "fluid_system.h"

namespace jd {
namespace {

constexpr int kMaxStepsPerFrame = 8;  // beyond this a slow frame drops fluid time instead of spiralling

// Packs slot and generation into one number, so a reused slot gives a different handle: slot 3,
// generation 2 becomes 0x300000002.
uint64_t Handle(const Object* o) {
    return (static_cast<uint64_t>(o->SlotIndex()) << 32) | o->SlotGeneration();
}

}  // namespace

FluidSolver::FluidSolver() = default;
FluidSolver::~FluidSolver() = default;

void FluidSolver::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("particleRadius", particleRadius);
    v.Field("gravity", gravity);
    v.Field("substeps", substeps);
    v.Field("iterations", iterations);
    v.Field("viscosity", viscosity);
    v.Field("cohesion", cohesion);
    v.Field("wallDensity", wallDensity);
    v.Field("kernelScale", kernelScale);
    v.Field("relaxation", relaxation);
    v.Field("damping", damping);
    v.Field("contactMargin", contactMargin);
    v.Field("listSkin", listSkin);
    v.Field("stepTime", stepTime);
    v.Field("boundsMin", boundsMin);
    v.Field("boundsMax", boundsMax);
}

void FluidSolver::Awake() {
    // Starts from the solver's current parameters, so any setting without a field here keeps its
    // value.
    fluid::SolverParams p = solver_.Params();
    p.particleRadius = particleRadius;
    p.gravity = {gravity.x, gravity.y};
    p.substeps = substeps;
    p.iterations = iterations;
    p.viscosity = viscosity;
    p.cohesion = cohesion;
    p.wallDensity = wallDensity;
    p.kernelScale = kernelScale;
    p.relaxation = relaxation;
    p.damping = damping;
    p.contactMargin = contactMargin;
    p.listSkin = listSkin;
    p.boundsMin = {boundsMin.x, boundsMin.y};
    p.boundsMax = {boundsMax.x, boundsMax.y};
    solver_.SetParams(p);
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    // Advance subtracts stepTime after each step and could not work off its backlog with a zero
    // step.
    if (!(stepTime > 0.0f)) {
        LogError("FluidSolver: stepTime must be positive; using 1/60 s");
        stepTime = 1.0f / 60.0f;
    }
    if (Scene* scene = GetScene()) scene->Sys<FluidSystem>().AddSolver(this);
}

FluidCollider2D* FluidSolver::ColliderComponent(int32_t i) const {
    return i >= 0 && i < static_cast<int32_t>(colliderRegistry_.size()) ? colliderRegistry_[i].Get()
                                                                        : nullptr;
}

FluidEmitter* FluidSolver::EmitterComponent(int32_t i) const {
    return i >= 0 && i < static_cast<int32_t>(emitters_.size()) ? emitters_[i].Get() : nullptr;
}

uint64_t FluidSolver::AddContactListener(Object* owner, ContactHandler handler) {
    const uint64_t id = nextListener_++;
    // hasOwner tells a listener that never had an owner, which stays until removed, from one whose
    // owner is gone, which is skipped.
    listeners_.push_back({id, std::move(handler), Ref<Object>(owner), owner != nullptr, false});
    return id;
}

// During a raise the entry is only marked, because erasing would shift the indices RaiseContacts
// is walking; the outermost raise sweeps the marked ones afterwards.
void FluidSolver::RemoveContactListener(uint64_t id) {
    for (Listener& l : listeners_)
        if (l.id == id) l.removed = true;
    if (!raising_) std::erase_if(listeners_, [](const Listener& l) { return l.removed; });
}

int32_t FluidSolver::RegisterEmitter(FluidEmitter* emitter, const fluid::EmitterDef& def) {
    const int32_t index = solver_.CreateEmitter(def);
    // The solver picks the index, and emitters_ grows to match it, so both sides use the same
    // number for an emitter.
    if (static_cast<int32_t>(emitters_.size()) <= index) emitters_.resize(static_cast<size_t>(index) + 1);
    emitters_[index] = Ref<FluidEmitter>(emitter);
    return index;
}

void FluidSolver::ColliderJoined(FluidCollider2D* collider) {
    for (const ColliderEntry& e : colliders_)
        if (e.component == collider) return;
    colliders_.push_back({Ref<FluidCollider2D>(collider)});
    queued_.push_back(Ref<FluidCollider2D>(collider));
}

void FluidSolver::ColliderLeft(FluidCollider2D* collider) {
    for (size_t i = 0; i < colliders_.size(); ++i) {
        if (colliders_[i].component != collider) continue;
        // Must come before the overwrite below: the entry holds the only index by which the
        // solver's collider can be removed.
        Drop(colliders_[i]);
        colliders_[i] = std::move(colliders_.back());
        colliders_.pop_back();
        return;
    }
}

void FluidSolver::ColliderChanged(FluidCollider2D* collider) {
    queued_.push_back(Ref<FluidCollider2D>(collider));
}

void FluidSolver::Drop(ColliderEntry& e) {
    if (e.index < 0) return;
    solver_.RemoveCollider(e.index);
    colliderRegistry_[static_cast<size_t>(e.index)].Reset();
    e.index = -1;
}

// Time left over carries into the next frame. With a step of 1/60 s, a frame of 0.2 s runs the
// eight steps allowed, about 0.133 s; the remaining 0.067 s is cut to one step, which the next
// frame runs.
void FluidSolver::Advance(float dt) {
    accumulator_ += dt;
    int steps = 0;
    while (accumulator_ >= stepTime && steps < kMaxStepsPerFrame) {
        StepOnce();
        accumulator_ -= stepTime;
        ++steps;
    }
    if (steps == kMaxStepsPerFrame) accumulator_ = std::min<double>(accumulator_, stepTime);
}

void FluidSolver::StepOnce() {
    const auto t0 = std::chrono::steady_clock::now();
    SyncColliders();
    SyncEmitters();
    solver_.Step(stepTime);
    stepSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Raised after the clock is read, so the handlers' time stays out of stepSeconds_.
    RaiseContacts();
}

namespace {

// Changes with any local transform change of the node or of an ancestor, and with a new parent.
uint64_t TransformStamp(const Node* n) {
    uint64_t stamp = 0;
    // Multiplying at each level makes the order of the ancestors count, so changes at two levels
    // do not simply cancel as they could in a plain sum. The node's address brings in a change of
    // parent even when the version numbers agree. Overflow just wraps, as the type is unsigned.
    for (; n; n = n->Parent())
        stamp = stamp * 0x9E3779B97F4A7C15ull + n->TransformVersion() + reinterpret_cast<uintptr_t>(n);
    return stamp;
}

}  // namespace

void FluidSolver::Upload(ColliderEntry& e, FluidCollider2D& c) {
    const Matrix4 world = c.GetNode()->LocalToWorld();
    pointScratch_.clear();
    for (const Vector2& p : c.ShapePoints()) {
        // The fourth component is 1 so that the node's translation applies to the point.
        const Vector4 w = world * Vector4(p.x, p.y, 0.0f, 1.0f);
        pointScratch_.push_back({w.x, w.y});
    }
    // The cast below rereads the scratch points as the solver's own type, so a size change in
    // either one has to stop the build.
    static_assert(sizeof(Vector2) == sizeof(fluid::Vec2));
    const std::span<const fluid::Vec2> points(reinterpret_cast<const fluid::Vec2*>(pointScratch_.data()),
                                              pointScratch_.size());
    if (e.index < 0) {
        e.index = solver_.AddCollider(points, Handle(&c));
        if (static_cast<int32_t>(colliderRegistry_.size()) <= e.index)
            colliderRegistry_.resize(static_cast<size_t>(e.index) + 1);
        colliderRegistry_[static_cast<size_t>(e.index)] = Ref<FluidCollider2D>(&c);
        // Recorded as solid on creation; SyncColliders compares this with IsSolid later in the
        // same pass and switches the collider off before the step if its source is disabled.
        e.solid = true;
    } else {
        solver_.SetColliderPoints(e.index, points);
    }
    e.stamp = TransformStamp(c.GetNode());
}

void FluidSolver::SyncColliders() {
    // Pushed changes first: new colliders and new shapes.
    for (const Ref<FluidCollider2D>& ref : queued_) {
        FluidCollider2D* c = ref.Get();
        if (!c || c->IsDestroyed() || !c->GetNode()) continue;
        // A collider that left after queuing its change has no entry any more, and its queued
        // reference is passed over.
        for (ColliderEntry& e : colliders_)
            if (e.component == c) {
                Upload(e, *c);
                break;
            }
    }
    queued_.clear();
    // Then what the engine does not push yet: a moved node, a source switched off, a collider gone
    // without leaving. Each is a comparison of a few numbers per collider; only a change costs more.
    for (size_t i = 0; i < colliders_.size();) {
        ColliderEntry& e = colliders_[i];
        FluidCollider2D* c = e.component.Get();
        if (!c || c->IsDestroyed() || !c->GetNode()) {
            Drop(e);
            // The last entry fills the gap, so i stays where it is and the moved entry is checked
            // next.
            e = std::move(colliders_.back());
            colliders_.pop_back();
            continue;
        }
        // A shape uploaded from the queue above already carries the current stamp, so it is not
        // uploaded a second time here.
        if (e.index < 0 || e.stamp != TransformStamp(c->GetNode())) Upload(e, *c);
        const bool solid = c->IsSolid();
        if (solid != e.solid) {
            solver_.SetColliderEnabled(e.index, solid);
            e.solid = solid;
        }
        ++i;
    }
}

void FluidSolver::SyncEmitters() {
    for (int32_t i = 0; i < static_cast<int32_t>(emitters_.size()); ++i) {
        const FluidEmitter* em = emitters_[i].Get();
        // Slots keep their place after an emitter is destroyed, because the position in the list
        // is the emitter's index.
        if (!em || !em->GetNode() || !solver_.IsEmitterValid(i)) continue;
        const Node* n = em->GetNode();
        const Vector3 p = n->Position();
        const Vector3 d = n->TransformDirection({em->direction.x, em->direction.y, 0.0f});
        solver_.SetEmitterNozzle(i, {p.x, p.y}, {d.x, d.y}, em->width);
    }
}

void FluidSolver::RaiseContacts() {
    const std::span<const fluid::Contact> batch = solver_.Contacts();
    // The count is fixed before the first call: a listener added by a handler lands behind it and
    // waits for the next batch.
    const size_t n = listeners_.size();
    ++raising_;
    for (size_t i = 0; i < n; ++i) {
        if (listeners_[i].removed || (listeners_[i].hasOwner && !listeners_[i].owner.Get())) continue;
        // Adding a listener may reallocate the list, which would destroy the function while it is
        // still executing; the copy outlives that.
        ContactHandler fn = listeners_[i].fn;  // a handler may change the list while it runs
        fn(batch);
    }
    --raising_;
    if (!raising_) std::erase_if(listeners_, [](const Listener& l) { return l.removed; });
}

// --- The frame-loop system ----------------------------------------------------------------------

void FluidSystem::Run(Phase, Scene&, float dt) {
    std::erase_if(solvers_, [](const Ref<FluidSolver>& s) { return !s.Get(); });
    // A copy: a contact handler may create or destroy solvers.
    const std::vector<Ref<FluidSolver>> solvers = solvers_;
    for (const Ref<FluidSolver>& ref : solvers)
        if (FluidSolver* s = ref.Get(); s && !s->IsDestroyed() && s->IsActiveAndEnabled()) s->Advance(dt);
}

void FluidSystem::OnSceneCleared(Scene&) {
    solvers_.clear();
    colliders_.clear();
}

void FluidSystem::AddSolver(FluidSolver* solver) {
    solvers_.push_back(Ref<FluidSolver>(solver));
    // Dead references go first, since the loop below passes each pointer on without a null check.
    // A solver that wakes after colliders have joined gets them all here; Join covers the opposite
    // order.
    std::erase_if(colliders_, [](const Ref<FluidCollider2D>& c) { return !c.Get(); });
    for (const Ref<FluidCollider2D>& c : colliders_) solver->ColliderJoined(c.Get());
}

void FluidSystem::Join(FluidCollider2D* collider) {
    colliders_.push_back(Ref<FluidCollider2D>(collider));
    for (const Ref<FluidSolver>& s : solvers_)
        if (FluidSolver* solver = s.Get()) solver->ColliderJoined(collider);
}

void FluidSystem::Leave(FluidCollider2D* collider) {
    for (size_t i = 0; i < colliders_.size(); ++i)
        if (colliders_[i] == collider) {
            // Order does not matter in this list, so the last entry takes the freed place.
            colliders_[i] = colliders_.back();
            colliders_.pop_back();
            break;
        }
    for (const Ref<FluidSolver>& s : solvers_)
        if (FluidSolver* solver = s.Get()) solver->ColliderLeft(collider);
}

void FluidSystem::Changed(FluidCollider2D* collider) {
    for (const Ref<FluidSolver>& s : solvers_)
        if (FluidSolver* solver = s.Get()) solver->ColliderChanged(collider);
}

}  // namespace jd
