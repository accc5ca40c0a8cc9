#pragma once
// Light 3D bodies for shards: gravity, velocity, spin, impulses and the explosion force, stepped in
// the fixed step. Overlap queries use a bounding sphere around the node.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/scene.h"

namespace jd {

class DebrisBody : public Behaviour {
public:
    float mass = 1.f;
    bool useGravity = true;
    float boundingRadius = 0.5f;
    Vector3 velocity{0, 0, 0};
    Vector3 angularVelocity{0, 0, 0};  // degrees per second

    void Visit(FieldVisitor& v) override;
    void FixedUpdate() override;
    void AddImpulse(const Vector3& impulse) { velocity += impulse / mass; }
    // Pushes away from centre, strongest at the centre and nothing at radius; the upward modifier
    // moves the centre down by that much. Applied as a force over one fixed step.
    void AddExplosionForce(float force, const Vector3& centre, float radius, float upwardsModifier);
};

namespace debris {
// Bodies on active nodes whose bounding sphere touches the sphere.
std::vector<DebrisBody*> OverlapSphere(const Vector3& centre, float radius);
}

void RegisterStandinDebrisTypes();

}  // namespace jd
