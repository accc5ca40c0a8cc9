/*
 * Shows a bottle's progress by polling it each frame: a juice body rises as the bottle's size
 * limit nears the burst size, and a splash effect plays once when the bottle has burst.
 */
#include "game/liquid/bottle_visuals.h"

#include <algorithm>
#include <cmath>

#include "engine/render/mesh.h"
#include "engine/render/particle_effect.h"

namespace game {

void BottleJuice::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("bottle", bottle);
    v.Field("bottom", bottom);
    v.Field("maxHeight", maxHeight);
    v.Field("ease", ease);
}

void BottleJuice::Start() {
    Update();
}

void BottleJuice::Update() {
    BottleController* b = bottle.Get();
    const float target = b ? std::clamp(b->maxScale / BottleController::kBurstScale, 0.f, 1.f) : 0.f;
    // The step is capped at 1 so a long frame lands on the target instead of overshooting; ease 5
    // with a 0.02 second frame closes a tenth of the gap.
    shown_ += (target - shown_) * std::min(1.f, ease * GetTime().deltaTime);
    jd::Node* n = GetNode();
    const float h = std::max(0.001f, shown_ * maxHeight);
    const jd::Vector3 s = n->LocalScale();
    n->SetLocalScale({s.x, h, s.z});
    const jd::Vector3 p = n->LocalPosition();
    // Scaling works around the centre, so raising it by half the height keeps the base at bottom.
    n->SetLocalPosition({p.x, bottom + 0.5f * h, p.z});
    // No juice yet: no disc at the bottom either.
    if (auto* r = GetComponent<jd::MeshRenderer>()) r->SetEnabled(shown_ > 0.01f);
}

void BurstSplash::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("bottle", bottle);
}

void BurstSplash::Update() {
    BottleController* b = bottle.Get();
    if (played_ || !b || !b->isBreaked) return;
    played_ = true;
    GetNode()->SetPosition(b->GetNode()->Position());
    if (auto* fx = GetComponent<jd::ParticleEffect>()) fx->Play();
}

}  // namespace game
