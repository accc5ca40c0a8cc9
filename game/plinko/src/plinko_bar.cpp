/*
 * Answers each new contact with a squeeze to a fixed scale and back, an optional glow, and the
 * onHit event. Start must have stored the rest scale before the first bounce.
 */
#include "game/plinko/plinko_bar.h"

#include "engine/render/mesh.h"
#include "engine/physics2d/physics2d.h"
#include "engine/tween/tween.h"

namespace game {

void PlinkoBar::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("scale", scale);
    v.Field("flashColor", flashColor);
    v.Field("flash", flash);
    v.Field("onHit", onHit);
}

// Overwrites any scale loaded from data with the node's actual one.
void PlinkoBar::Start() { scale = GetNode()->LocalScale(); }

void PlinkoBar::OnCollisionEnter2D(const jd::Collision2D&) {
    Bounce();
    onHit.Invoke();
}

void PlinkoBar::Bounce() {
    jd::Node* n = GetNode();
    jd::Ref<jd::Node> ref(n);
    // Taken from the stored field, not from the node, so a hit in mid-bounce still returns to full
    // size.
    const jd::Vector3 rest = scale;
    jd::tween::LocalScale(n, kBounceScale, kBounceHalf).OnComplete([ref, rest] {
        if (jd::Node* node = ref.Get()) jd::tween::LocalScale(node, rest, kBounceHalf);
    });
    // The flash rides on the same timing: lit at the hit, back to rest colour with the scale.
    auto* renderer = flash ? GetComponent<jd::MeshRenderer>() : nullptr;
    if (!renderer) return;
    jd::Material& m = renderer->GetMaterial();
    // Kept from the first flash only; reading it again during a flash would make the lit colour
    // the new rest colour.
    if (!hasRestColor_) {
        restColor_ = m.emissionColor;
        hasRestColor_ = true;
    }
    m.emissionColor = flashColor;
    jd::Ref<jd::MeshRenderer> rr(renderer);
    const jd::Color restColor = restColor_;
    const jd::Color lit = flashColor;
    jd::tween::To([] { return 0.f; },
                  [rr, restColor, lit](float t) {
                      if (jd::MeshRenderer* r = rr.Get()) r->GetMaterial().emissionColor = jd::Color::Lerp(lit, restColor, t);
                  },
                  1.f, 2 * kBounceHalf)
        .SetTarget(renderer);
}

}  // namespace game
