/*
 * Moves debris bodies by simple per-step integration and answers sphere overlap queries over the
 * enabled ones. A body adds itself to its scene's debris system on enable and leaves on disable,
 * and the system holds plain pointers in between. Force and Acceleration pushes pile up in the
 * body until Integrate turns them into velocity and clears them, while Impulse and VelocityChange
 * alter velocity straight away. Linear motion is in world units and spin is kept in degrees, so
 * torque results are converted from radians.
 */
#include "engine/debris/debris.h"

#include <algorithm>
#include <cmath>

#include "engine/core/registry.h"

namespace jd {

namespace {
bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

// The pending force and torque are not visited, as they only live until the next step.
void DebrisBody::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("mass", mass);
    v.Field("drag", drag);
    v.Field("angularDrag", angularDrag);
    v.Field("useGravity", useGravity);
    v.Field("isKinematic", isKinematic);
    v.Field("radius", radius);
    v.Field("velocity", velocity);
    v.Field("angularVelocity", angularVelocity);
}

void DebrisBody::OnEnable() {
    if (Scene* s = GetScene()) s->Sys<DebrisSystem>().Add(this);
}

void DebrisBody::OnDisable() {
    if (Scene* s = GetScene())
        if (auto* sys = s->FindSys<DebrisSystem>()) sys->Remove(this);
}

void DebrisBody::AddForce(const Vector3& f, ForceMode mode) {
    // A NaN or infinite push is dropped here, because once in the velocity it would spread to the
    // node's position and stay there.
    if (isKinematic || !Finite(f)) return;
    const float m = mass > 0 ? mass : 1e-4f;
    switch (mode) {
        case ForceMode::Force:
            force_ += f;
            break;
        case ForceMode::Acceleration:
            // Multiplied by the mass here and divided by it again in Integrate, so the mass
            // cancels out.
            force_ += f * m;
            break;
        case ForceMode::Impulse:
            velocity += f / m;
            break;
        case ForceMode::VelocityChange:
            velocity += f;
            break;
    }
}

void DebrisBody::AddTorque(const Vector3& t, ForceMode mode) {
    if (isKinematic || !Finite(t)) return;
    // A solid sphere of the bounding radius.
    const float r = std::max(BoundingRadius(), 1e-3f);
    const float m = mass > 0 ? mass : 1e-4f;
    // Moment of inertia of a solid sphere, 2/5 m r^2. With mass 2 and radius 0.5 it is 0.2, so an
    // impulse of 1 adds 5 rad/s, about 286 degrees per second.
    const float inertia = 0.4f * m * r * r;
    switch (mode) {
        case ForceMode::Force:
            torque_ += t;
            break;
        case ForceMode::Acceleration:
            torque_ += t * inertia;
            break;
        case ForceMode::Impulse:
            angularVelocity += t / inertia * kRad2Deg;
            break;
        case ForceMode::VelocityChange:
            angularVelocity += t * kRad2Deg;
            break;
    }
}

void DebrisBody::AddExplosionForce(float force, const Vector3& position, float explosionRadius,
                                   float upwardsModifier, ForceMode mode) {
    const Vector3 c = Center();
    // Clamped to 0 when the centre of the blast lies inside the bounding sphere. For a body of
    // radius 1 whose centre is 5 away, distance is 4, and an explosionRadius of 10 gives strength
    // 0.6.
    const float distance = std::max(0.f, glm::length(c - position) - BoundingRadius());
    float strength = 1.f;
    if (explosionRadius > 0) {
        if (distance > explosionRadius) return;
        strength = 1.f - distance / explosionRadius;
    }
    Vector3 dir = c - (position - Vector3(0, upwardsModifier, 0));
    const float len = glm::length(dir);
    // With the body right on the push origin there is no direction to normalise, so it goes
    // straight up.
    dir = len > 1e-5f ? dir / len : Vector3(0, 1, 0);
    AddForce(dir * (force * strength), mode);
}

Vector3 DebrisBody::Center() const {
    return GetNode()->Position();
}

float DebrisBody::BoundingRadius() const {
    // The absolute value keeps mirrored nodes right: a scale of (1, -3, 2) with radius 0.5 gives
    // 1.5.
    const Vector3 s = glm::abs(GetNode()->LossyScale());
    return std::abs(radius) * std::max(s.x, std::max(s.y, s.z));
}

void DebrisBody::Integrate(float dt, const Vector3& gravity) {
    if (isKinematic || dt <= 0) {
        // Pushes gathered before the body turned kinematic are thrown away, so they can't all act
        // at once when it is released.
        force_ = torque_ = Vector3(0);
        return;
    }
    const float m = mass > 0 ? mass : 1e-4f;
    // Velocity is updated before the position that uses it, so this step's forces already show in
    // this step's movement.
    velocity += (force_ / m + (useGravity ? gravity : Vector3(0))) * dt;
    // The clamp stops strong drag from reversing the motion: drag 60 at dt 0.02 would give a
    // factor of -0.2, and gives 0 instead.
    velocity *= std::max(0.f, 1.f - drag * dt);
    if (glm::dot(torque_, torque_) > 0) {
        const float r = std::max(BoundingRadius(), 1e-3f);
        angularVelocity += torque_ / (0.4f * m * r * r) * dt * kRad2Deg;
    }
    angularVelocity *= std::max(0.f, 1.f - angularDrag * dt);
    force_ = torque_ = Vector3(0);

    Node* n = GetNode();
    n->SetPosition(n->Position() + velocity * dt);
    const float speed = glm::length(angularVelocity);
    // Below this speed the axis can't be found by division. The turn is multiplied on the left
    // because angularVelocity is about world axes.
    if (speed > 1e-6f)
        n->SetRotation(glm::angleAxis(speed * dt * kDeg2Rad, angularVelocity / speed) * n->Rotation());
}

// ---------------------------------------------------------------------------------------------

void DebrisSystem::Run(Phase, Scene&, float dt) {
    Step(dt);
}

void DebrisSystem::Step(float dt) {
    for (size_t i = 0; i < bodies_.size(); ++i)
        if (!bodies_[i]->IsDestroyed()) bodies_[i]->Integrate(dt, gravity);
}

void DebrisSystem::OverlapSphere(const Vector3& center, float radius, std::vector<DebrisBody*>& out) const {
    // Written as a negated test so that a NaN radius is refused along with negative ones.
    if (!(radius >= 0) || !Finite(center)) return;
    for (DebrisBody* b : bodies_) {
        const float reach = radius + b->BoundingRadius();
        const Vector3 d = b->Center() - center;
        // Squared lengths avoid a square root, and spheres that just touch count. Hits are
        // appended, so whatever out already held stays.
        if (glm::dot(d, d) <= reach * reach) out.push_back(b);
    }
}

std::vector<DebrisBody*> DebrisSystem::OverlapSphereAll(const Vector3& center, float radius) const {
    std::vector<DebrisBody*> out;
    OverlapSphere(center, radius, out);
    return out;
}

void DebrisSystem::Add(DebrisBody* b) {
    // A body listed twice would be integrated twice per step and reported twice by queries.
    if (std::find(bodies_.begin(), bodies_.end(), b) == bodies_.end()) bodies_.push_back(b);
}

void DebrisSystem::Remove(DebrisBody* b) {
    std::erase(bodies_, b);
}

void RegisterDebrisTypes() {
    TypeRegistry::Get().Register<DebrisBody>("DebrisBody");
}

}  // namespace jd
