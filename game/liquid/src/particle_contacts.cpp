/*
 * Reacts to fluid contacts in two ways: a gate opens when juice from another emitter touches it,
 * and a drain stops the emitter of any juice that reaches it and ends that particle's life. Both
 * register a listener with the solver, narrow each batch down to close contacts on their own node,
 * and trace the particle back to its emitter through the owner table. The gate starts locked,
 * unlocks after a delay and locks itself again on opening, while the drain reacts for as long as
 * it is subscribed.
 */
#include "game/liquid/particle_contacts.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/fluid_scene/fluid_collider2d.h"
#include "engine/tween/tween.h"
#include "game/liquid/find_minimum_y_of_particles.h"
#include "game/services/camera_controller.h"

namespace game {

// --- Gate ---------------------------------------------------------------------------------------

void TestCollision::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("_feedback", _feedback);
    v.Field("edgeCol", edgeCol);
    v.Field("solver", solver);
    v.Field("NumEdges", NumEdges);
    v.Field("isPlayer", isPlayer);
}

// While this flag is set, contacts are ignored. It starts set so that juice already touching the
// gate at load cannot open it before WaitForStart clears it.
void TestCollision::Awake() { isActivated = true; }

// The handler joins on the first frame, once the solver is known; a gate disabled and enabled
// again joins again.
void TestCollision::OnEnable() {
    if (HasStarted()) Subscribe();
}

void TestCollision::Subscribe() {
    jd::FluidSolver* s = solver.Get();
    // A non-zero listener_ means the handler is already registered, which keeps Start and OnEnable
    // from adding it twice.
    if (!s || listener_) return;
    listener_ = s->AddContactListener(this, [this](std::span<const jd::fluid::Contact> c) { OnContacts(c); });
}

void TestCollision::OnDisable() {
    if (jd::FluidSolver* s = solver.Get(); s && listener_) s->RemoveContactListener(listener_);
    // The id is reset so that a later OnEnable can register again; the handler captures this
    // component and must not outlive its subscription.
    listener_ = 0;
}

void TestCollision::Start() {
    jd::Node* root = LevelRootOf(*this);
    // The solver has to be found before Subscribe, which quietly does nothing without one.
    solver = jd::Ref<jd::FluidSolver>(root ? root->GetComponentInChildren<jd::FluidSolver>() : nullptr);
    Subscribe();
    edgeCol = jd::Ref<jd::EdgeCollider2D>(GetComponent<jd::EdgeCollider2D>());
    emitter = jd::Ref<jd::FluidEmitter>(GetNode()->GetComponentInParent<jd::FluidEmitter>());
    particleRenderer = jd::Ref<jd::FluidParticleRenderer>(GetNode()->GetComponentInParent<jd::FluidParticleRenderer>());
    if (isPlayer) {
        if (jd::EdgeCollider2D* e = edgeCol.Get()) e->SetEnabled(false);
    } else {
        if (jd::FluidParticleRenderer* r = particleRenderer.Get()) r->particleColor = {0, 0, 0, 1};
        // The collider comes on after the same delay that WaitForStart uses to unlock the gate. A
        // player gate takes the other branch and has its collider switched off here.
        Invoke("SetActiveEdgeCollider", kStartDelay);
    }
    StartRoutine(WaitForStart());
}

jd::Routine TestCollision::WaitForStart() {
    co_await jd::WaitSeconds(kStartDelay);
    isActivated = false;
}

void TestCollision::SetActiveEdgeCollider() {
    if (jd::EdgeCollider2D* e = edgeCol.Get()) e->SetEnabled(true);
}

std::vector<jd::Vector2> GateCirclePoints(int32_t numEdges) {
    std::vector<jd::Vector2> points;
    for (int32_t i = 0; i < numEdges; ++i) {
        // Spreads the points evenly over a full turn: 4 edges give 0, 90, 180 and 270 degrees. The
        // first point is not repeated at the end, and a count of zero or less gives an empty list
        // without dividing.
        const float a = static_cast<float>(i) * 6.2831855f / static_cast<float>(numEdges);
        points.push_back({std::cos(a) * TestCollision::kCircleRadius, std::sin(a) * TestCollision::kCircleRadius});
    }
    return points;
}

void TestCollision::CreateCircle() {
    auto* edge = GetComponent<jd::EdgeCollider2D>();
    if (!edge) {
        jd::LogError("CreateCircle on " + GetNode()->Path() + ": no edge collider on the node");
        return;
    }
    edge->SetPoints(GateCirclePoints(NumEdges));
    // The fluid collider takes its shape when its source is assigned.
    if (auto* fluid = GetComponent<jd::FluidCollider2D>(); fluid && fluid->SourceCollider() == edge)
        fluid->SetSourceCollider(edge);
}

void TestCollision::OnContacts(std::span<const jd::fluid::Contact> contacts) {
    jd::FluidSolver* s = solver.Get();
    if (!s) return;
    for (const jd::fluid::Contact& c : contacts) {
        if (!(c.distance < kTouchDistance)) continue;
        const jd::FluidCollider2D* collider = s->ColliderComponent(c.collider);
        if (!collider) continue;
        const jd::Node* node = collider->GetNode();
        if (!node || node->Layer() != kGateLayer || node != GetNode()) continue;
        // Ends the whole batch, not just this contact. Open sets the flag, so further contacts in
        // the same batch cannot open the gate a second time.
        if (isActivated) return;
        const auto owners = s->GetSolver().Owners();
        if (c.particle < 0 || static_cast<size_t>(c.particle) >= owners.size()) continue;
        // Fluid that no emitter owns does not arise in levels; it opens nothing.
        const jd::FluidEmitter* toucher = s->EmitterComponent(owners[static_cast<size_t>(c.particle)].emitter);
        if (!toucher) continue;
        const jd::FluidEmitter* own = emitter.Get();
        // Emitters are compared by node name, so juice from a different emitter with the same name
        // also counts as the gate's own. A gate with no emitter above it opens for any emitter's
        // juice.
        if (own && toucher->GetNode()->Name() == own->GetNode()->Name()) continue;
        Open(toucher->GetNode()->Name());
    }
}

void TestCollision::Open(const std::string& by) {
    color_ = {0, 0, 0, 1};
    jd::LogInfo("OPENNED" + by);
    using Channel = float jd::Color::*;
    auto channel = [this](Channel ch) {
        return jd::tween::To([this, ch] { return color_.*ch; }, [this, ch](float v) { color_.*ch = v; }, 1.f, kOpenSeconds)
            .SetTarget(this);
    };
    channel(&jd::Color::a);
    channel(&jd::Color::b);
    channel(&jd::Color::r);
    // Each channel has its own tween towards 1, taking the colour from black to white, but only
    // this one passes the combined colour to the renderer.
    channel(&jd::Color::g).OnUpdate([this] {
        if (jd::FluidParticleRenderer* r = particleRenderer.Get()) r->particleColor = color_;
    });
    if (CameraController* director = CameraController::Instance()) director->FieldOfViewShake();
    if (Feedback* f = _feedback.Get()) f->Bounce();
    if (jd::EdgeCollider2D* e = edgeCol.Get()) e->SetEnabled(false);
    isActivated = true;
    opened_ = true;
}

// --- Drain --------------------------------------------------------------------------------------

void TryDestroy::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("solver", solver);
}

void TryDestroy::OnEnable() {
    if (HasStarted()) Subscribe();
}

void TryDestroy::Start() { Subscribe(); }

void TryDestroy::Subscribe() {
    jd::FluidSolver* s = solver.Get();
    // The solver is not looked up here, so the field must be set before Start; otherwise the next
    // attempt comes only when the component is enabled again.
    if (!s || listener_) return;
    listener_ = s->AddContactListener(this, [this](std::span<const jd::fluid::Contact> c) { OnContacts(c); });
}

void TryDestroy::OnDisable() {
    if (jd::FluidSolver* s = solver.Get(); s && listener_) s->RemoveContactListener(listener_);
    listener_ = 0;
}

void TryDestroy::OnContacts(std::span<const jd::fluid::Contact> contacts) {
    jd::FluidSolver* s = solver.Get();
    if (!s) return;
    jd::fluid::Solver& fs = s->GetSolver();
    for (const jd::fluid::Contact& c : contacts) {
        if (!(c.distance < kTouchDistance)) continue;
        const jd::FluidCollider2D* collider = s->ColliderComponent(c.collider);
        if (!collider || collider->GetNode() != GetNode()) continue;
        const auto simplices = fs.Simplices();
        if (c.particle < 0 || static_cast<size_t>(c.particle) >= simplices.size()) continue;
        // The contact's number is an index into the simplex list, which in turn gives the particle
        // index needed for owners and positions.
        const int32_t particle = simplices[static_cast<size_t>(c.particle)];
        const jd::fluid::ParticleOwner owner = fs.Owners()[static_cast<size_t>(particle)];
        jd::FluidEmitter* e = s->EmitterComponent(owner.emitter);
        if (!e) continue;
        jd::LogInfo(e->GetNode()->Name());
        e->SetSpeed(0);
        const int32_t n = e->ActiveCount();
        // The modulo keeps the slot below the active count, and the check on n avoids a modulo by
        // zero.
        if (n > 0) e->SetLife(owner.index % n, 0);
        // Counts handled contacts, so a particle reported twice in one batch adds two.
        ++drained_;
        const jd::fluid::Vec4 p = fs.Positions()[static_cast<size_t>(particle)];
        lastAt_ = {p.x, p.y};
    }
}

}  // namespace game
