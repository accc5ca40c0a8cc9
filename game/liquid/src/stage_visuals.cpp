/*
 * Gives visible reactions to play by polling other components each frame. The creature and drain
 * visuals compare a running count with the last one seen, while the gate visual waits for its gate
 * to report open and plays once. Lifetime shrinks and removes a node after it has left the level's
 * hierarchy.
 */
#include "game/liquid/stage_visuals.h"

#include <cmath>

#include "engine/tween/tween.h"
#include "game/liquid/find_minimum_y_of_particles.h"

namespace game {

void CreatureWobble::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("creature", creature);
    v.Field("kick", kick);
    v.Field("most", most);
    v.Field("stiffness", stiffness);
    v.Field("damping", damping);
    v.Field("breath", breath);
    v.Field("breathSpeed", breathSpeed);
}

void CreatureWobble::Start() { rest_ = GetNode()->LocalScale(); }

void CreatureWobble::Update() {
    const float dt = GetTime().deltaTime;
    if (const AnimalWithWater* c = creature.Get()) {
        const int32_t drunk = c->AbsorbedCount();
        // One kick per frame in which the count grew, however large the step. seen_ also follows
        // the count downwards, so a reset count can trigger kicks again.
        if (drunk > seen_) v_ += kick;
        seen_ = drunk;
    }
    // Semi-implicit spring: stable at any frame time the game runs at.
    v_ += (-stiffness * x_ - damping * v_) * dt;
    x_ += v_ * dt;
    if (x_ > most || x_ < -most) {
        x_ = x_ > 0 ? most : -most;
        // Stopping at the limit keeps leftover speed from pressing against it, so the spring
        // starts back at once.
        v_ = 0;
    }
    t_ += dt;
    const float b = breath * std::sin(t_ * breathSpeed);
    const float stretch = x_ + b;
    // Height grows while width and depth give way by half as much: a stretch of 0.2 yields 1.2
    // high and 0.9 across. Scaling from rest_ rather than the current scale prevents drift.
    GetNode()->SetLocalScale({rest_.x * (1 - 0.5f * stretch), rest_.y * (1 + stretch), rest_.z * (1 - 0.5f * stretch)});
}

void GateVisual::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("gate", gate);
    v.Field("membrane", membrane);
    v.Field("ring", ring);
}

void GateVisual::Update() {
    const TestCollision* g = gate.Get();
    // shown_ latches, so the opening effect plays a single time even though the gate is checked
    // each frame.
    if (shown_ || !g || !g->IsOpen()) return;
    shown_ = true;
    if (jd::MeshRenderer* m = membrane.Get()) {
        jd::Ref<jd::MeshRenderer> ref(m);
        jd::tween::AlphaTo([ref] { return ref ? ref->GetMaterial().color : jd::Color(0, 0, 0, 0); },
                           [ref](jd::Color c) {
                               if (jd::MeshRenderer* r = ref.Get()) r->GetMaterial().color = c;
                           },
                           0.f, TestCollision::kOpenSeconds)
            .SetTarget(m);
        jd::tween::LocalScale(m->GetNode(), m->GetNode()->LocalScale() * 1.25f, TestCollision::kOpenSeconds).SetTarget(m->GetNode());
    }
    if (jd::MeshRenderer* r = ring.Get()) {
        // The glow jumps to bright and then fades to the emission that the GateRing material is
        // registered with.
        r->GetMaterial().emissionColor = {0.9f, 0.9f, 0.6f, 1};
        jd::Ref<jd::MeshRenderer> ref(r);
        jd::tween::ColorTo([ref] { return ref ? ref->GetMaterial().emissionColor : jd::Color(0, 0, 0, 1); },
                           [ref](jd::Color c) {
                               if (jd::MeshRenderer* m = ref.Get()) m->GetMaterial().emissionColor = c;
                           },
                           {0.05f, 0.12f, 0.14f, 1}, 0.6f)
            .SetTarget(r);
    }
}

void DrainVisual::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("drain", drain);
    v.Field("splash", splash);
    v.Field("grate", grate);
    v.Field("interval", interval);
}

void DrainVisual::Update() {
    since_ += GetTime().deltaTime;
    const TryDestroy* d = drain.Get();
    if (!d) return;
    const int32_t count = d->DrainedCount();
    const bool swallowed = count > seen_;
    // Updated before the interval test, so drops swallowed during the pause are forgotten rather
    // than splashed late.
    seen_ = count;
    if (!swallowed || since_ < interval) return;
    since_ = 0;
    if (jd::ParticleEffect* fx = splash.Get()) {
        const jd::Vector2 at = d->LastDrainedAt();
        jd::Node* n = fx->GetNode();
        // Only x and y follow the drop; the effect keeps its own depth.
        n->SetPosition({at.x, at.y, n->Position().z});
        fx->Play();
    }
    if (jd::Node* g = grate.Get()) {
        // Read afresh for each pulse, which takes 0.05 + 0.07 = 0.12 seconds. interval must be
        // longer than that, or a half-swollen scale is taken as the rest size.
        const jd::Vector3 rest = g->LocalScale();
        jd::tween::LocalScale(g, rest * 1.08f, 0.05f).OnComplete([ref = jd::Ref<jd::Node>(g), rest] {
            if (jd::Node* n = ref.Get()) jd::tween::LocalScale(n, rest, 0.07f);
        });
    }
}

void Lifetime::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("seconds", seconds);
    v.Field("shrinkSeconds", shrinkSeconds);
}

void Lifetime::Start() { size_ = GetNode()->LocalScale(); }

void Lifetime::Update() {
    jd::Node* n = GetNode();
    const jd::Node* root = LevelRootOf(*this);
    // Under the level root the clock stands still and the size is kept current, so shrinking later
    // starts from the scale the node had when it came loose.
    if (root && n->IsChildOf(root)) {
        size_ = n->LocalScale();
        return;
    }
    loose_ += GetTime().deltaTime;
    if (loose_ >= seconds) {
        jd::Destroy(n);
        return;
    }
    const float left = seconds - loose_;
    // Scales linearly to nothing: with shrinkSeconds 0.5 and 0.2 seconds left, the node is at 0.4
    // of its size. A shrinkSeconds of 0 skips this and avoids the division.
    if (shrinkSeconds > 0 && left < shrinkSeconds) n->SetLocalScale(size_ * (left / shrinkSeconds));
}

}  // namespace game
