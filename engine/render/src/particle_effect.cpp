/*
 * Simulates bursts of short-lived particles on the CPU. Play adds a burst, Step ages and moves it
 * and drops what has expired, and the renderer asks SizeAt, ColorAt and WorldPosition for each
 * survivor when it draws. Positions are stored in world or node space according to worldSpace, so
 * Play and WorldPosition must agree on that flag.
 */
#include "engine/render/particle_effect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/fields.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/render/renderer.h"
#include "gl_internal.h"

namespace jd {

void ParticleEffect::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("burstCount", burstCount, 0, 10000);
    v.Field("lifetime", lifetime);
    v.Field("lifetimeJitter", lifetimeJitter);
    v.Field("speed", speed);
    v.Field("speedJitter", speedJitter);
    v.Field("spreadAngle", spreadAngle);
    v.Field("direction", direction);
    v.Field("gravity", gravity);
    v.Field("drag", drag);
    v.Field("startSize", startSize);
    v.Field("endSize", endSize);
    v.Field("startColor", startColor);
    v.Field("endColor", endColor);
    v.Field("playOnEnable", playOnEnable);
    v.Field("loop", loop);
    v.Field("worldSpace", worldSpace);
}

void ParticleEffect::OnEnable() {
    render::detail::List(this);
    if (Scene* s = GetScene()) render::EnsureRenderer(*s);
    if (playOnEnable) Play();
}

void ParticleEffect::OnDisable() {
    render::detail::Unlist(this);
    Stop();
}

// Adds to the particles still alive rather than replacing them; call Stop first for a clean start.
void ParticleEffect::Play() {
    looping_ = loop;
    Random& rng = GetScene() ? GetScene()->GetRandom() : GlobalRandom();
    const Vector3 origin = worldSpace && GetNode() ? GetNode()->Position() : Vector3(0);
    Vector3 dir = glm::length(direction) > 1e-6f ? glm::normalize(direction) : Vector3(0, 1, 0);
    const float baseAngle = std::atan2(dir.y, dir.x);
    for (int i = 0; i < burstCount; ++i) {
        // The spread is the full angle: 60 degrees gives up to 30 either side of the direction,
        // within the xy plane.
        const float a = baseAngle + (rng.Range(0.f, 1.f) - 0.5f) * spreadAngle * kDeg2Rad;
        // Jitter works both ways: speed 5 with jitter 0.2 gives 4 to 6.
        const float s = speed * (1.f + (rng.Range(0.f, 1.f) * 2.f - 1.f) * speedJitter);
        // Jitter only shortens a life, and the floor keeps age / life from dividing by zero.
        const float life = std::max(0.01f, lifetime * (1.f - rng.Range(0.f, 1.f) * lifetimeJitter));
        particles_.push_back({origin, Vector3(std::cos(a), std::sin(a), 0) * s, 0.f, life});
    }
}

void ParticleEffect::Stop() {
    particles_.clear();
    looping_ = false;
}

void ParticleEffect::Update() { Step(GetTime().deltaTime); }

void ParticleEffect::Step(float dt) {
    if (dt <= 0) return;
    // Clamped so that strong drag or a long frame stops a particle instead of reversing it: drag 3
    // at dt 0.5 would give -0.5.
    const float damp = std::max(0.f, 1.f - drag * dt);
    for (auto& p : particles_) {
        p.age += dt;
        p.velocity = (p.velocity + gravity * dt) * damp;
        p.position += p.velocity * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
    // A loop starts its next burst only once the last particle is gone, so bursts do not overlap.
    if (particles_.empty() && looping_) Play();
}

float ParticleEffect::SizeAt(const Particle& p) const {
    const float t = std::clamp(p.age / p.life, 0.f, 1.f);
    return startSize + (endSize - startSize) * t;
}

Color ParticleEffect::ColorAt(const Particle& p) const {
    return Color::Lerp(startColor, endColor, std::clamp(p.age / p.life, 0.f, 1.f));
}

Vector3 ParticleEffect::WorldPosition(const Particle& p) const {
    if (worldSpace || !GetNode()) return p.position;
    // Node-space particles are transformed at draw time, so they follow a moving node; world-space
    // ones stay where they were emitted.
    return Vector3(GetNode()->LocalToWorld() * Vector4(p.position, 1));
}

}  // namespace jd
