/*
 * Integrates velocity and spin of free-flying shards once per fixed step, with no collision
 * response. Impulses and explosions change velocity or spin, and FixedUpdate turns those into a
 * new pose. OverlapSphere searches the active scene and returns nothing when there is none.
 */
#include "engine/standin/debris.h"

#include <cmath>

#include "engine/core/registry.h"
#include "engine/core/time.h"

namespace jd {

void DebrisBody::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("mass", mass);
    v.Field("useGravity", useGravity);
    v.Field("boundingRadius", boundingRadius);
    v.Field("velocity", velocity);
    v.Field("angularVelocity", angularVelocity);
}

void DebrisBody::FixedUpdate() {
    const float dt = GetTime().fixedDeltaTime;
    if (useGravity) velocity.y -= 9.81f * dt;
    Node* n = GetNode();
    n->SetPosition(n->Position() + velocity * dt);
    if (angularVelocity != Vector3(0, 0, 0))
        n->SetLocalRotation(n->LocalRotation() * QuaternionFromEuler(angularVelocity * dt));
}

void DebrisBody::AddExplosionForce(float force, const Vector3& centre, float radius, float upwardsModifier) {
    const Vector3 from = centre - Vector3(0, upwardsModifier, 0);
    Vector3 d = GetNode()->Position() - from;
    const float dist = glm::length(d);
    // A radius of zero or less means no limit and no falloff. With force 100, radius 4, distance
    // 1, mass 2 and a 0.02 s step, falloff is 0.75 and the speed gained is 100 * 0.75 * 0.02 / 2 =
    // 0.75.
    if (radius > 0 && dist > radius) return;
    const float falloff = radius > 0 ? 1.f - dist / radius : 1.f;
    // At the centre itself there is no direction to normalise, so the push goes straight up.
    d = dist > 1e-5f ? d / dist : Vector3(0, 1, 0);
    velocity += d * (force * falloff * GetTime().fixedDeltaTime / mass);
    angularVelocity += Vector3(d.y, -d.x, d.x * d.y) * (force * falloff * 2.f);
}

namespace debris {
std::vector<DebrisBody*> OverlapSphere(const Vector3& centre, float radius) {
    std::vector<DebrisBody*> out;
    Scene* s = Scene::Active();
    if (!s) return out;
    for (DebrisBody* b : s->FindObjectsOfType<DebrisBody>())
        if (glm::length(b->GetNode()->Position() - centre) <= radius + b->boundingRadius) out.push_back(b);
    return out;
}
}  // namespace debris

void RegisterStandinDebrisTypes() { TypeRegistry::Get().Register<DebrisBody>("DebrisBody"); }

}  // namespace jd
