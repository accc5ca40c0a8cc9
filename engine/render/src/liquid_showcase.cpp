/*
 * Lays out a disc of coloured particles and offers it to the renderer as a liquid source. Enabling
 * builds the rest layout and its colours, each update derives wobbling world positions from that
 * layout, and the renderer reads the arrays when it splats the field. Positions and colours share
 * one index, so the arrays must change length together.
 */
#include <cmath>

#include "engine/core/fields.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/render/liquid.h"
#include "engine/render/renderer.h"

namespace jd {

void LiquidShowcase::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("count", count, 0, 100000);
    v.Field("radius", radius);
    v.Field("spread", spread);
    v.Field("colorA", colorA);
    v.Field("colorB", colorB);
}

void LiquidShowcase::OnEnable() {
    // A sunflower disc of particles: even spacing without randomness, left half one colour.
    base_.clear();
    colors_.clear();
    const int n = std::max(0, count);
    for (int i = 0; i < n; ++i) {
        // The square root gives every particle the same area of disc; a linear radius would crowd
        // the centre.
        const float r = spread * std::sqrt((i + 0.5f) / static_cast<float>(n));
        const float a = static_cast<float>(i) * 2.39996323f;
        const Vector2 p(r * std::cos(a), r * std::sin(a) * 0.8f);
        base_.push_back(p);
        // The blend spans the middle third: x = -spread/3 gives 0, x = 0 gives 0.5, x = spread/3
        // gives 1.
        const float t = std::clamp(p.x / spread * 1.5f + 0.5f, 0.f, 1.f);
        colors_.push_back(Color::Lerp(colorA, colorB, t));
    }
    pos_ = base_;
    Wobble();
    if (Scene* s = GetScene()) render::AddLiquidSource(*s, this);
}

void LiquidShowcase::OnDisable() {
    if (Scene* s = GetScene()) render::RemoveLiquidSource(*s, this);
}

void LiquidShowcase::Update() {
    t_ += GetTime().deltaTime;
    Wobble();
}

void LiquidShowcase::Wobble() {
    const Vector3 o = GetNode()->Position();
    for (size_t i = 0; i < base_.size(); ++i) {
        const Vector2 b = base_[i];
        const float w = 0.06f * std::sin(t_ * 3.f + b.x * 4.f) + 0.04f * std::cos(t_ * 2.3f + b.y * 5.f);
        // Scaled from base_, not from the last pos_, so the wobble (at most 10%) never
        // accumulates.
        pos_[i] = Vector2(o.x, o.y) + b * (1.f + w);
    }
}

LiquidParticles LiquidShowcase::GetLiquidParticles() const {
    LiquidParticles p;
    // The pointers borrow this object's vectors and go stale when OnEnable refills them.
    p.positions = pos_.data();
    p.colors = colors_.data();
    p.count = pos_.size();
    p.radius = radius;
    p.z = GetNode() ? GetNode()->Position().z : 0.f;
    return p;
}

}  // namespace jd
