#pragma once
// Debris: light 3D rigid bodies for shards and broken models. They fly under gravity, forces and
// impulses and spin freely; they do not collide with anything. Each body has a bounding sphere
// (its radius times the node's largest scale) for overlap queries and explosions. Bodies move
// their own node, stepped in the fixed step phase after 2D physics.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/scene.h"

namespace jd {

enum class ForceMode {
    Force,           // newtons, applied over the next step
    Acceleration,    // like Force, ignoring mass
    Impulse,         // changes velocity at once by impulse / mass
    VelocityChange,  // changes velocity at once, ignoring mass
};
template <>
struct EnumNames<ForceMode> {
    static constexpr const char* list[] = {"Force", "Acceleration", "Impulse", "VelocityChange"};
    static constexpr std::span<const char* const> names{list};
};

class DebrisBody : public Behaviour {
public:
    float mass = 1.f;
    float drag = 0.f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;  // moved only by its node
    float radius = 0.5f;       // bounding sphere, in the node's local units
    Vector3 velocity{0, 0, 0};
    Vector3 angularVelocity{0, 0, 0};  // degrees per second about world axes

    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    // A push away from position, falling off linearly from full strength at the centre to
    // nothing at radius (measured to the nearest point of the bounding sphere); nothing beyond.
    // The direction is taken from a point upwardsModifier below the centre, which lifts the
    // bodies more. A radius of 0 pushes at full strength at any distance.
    void AddExplosionForce(float force, const Vector3& position, float radius, float upwardsModifier = 0.f,
                           ForceMode mode = ForceMode::Force);

    Vector3 Center() const;        // world position of the bounding sphere's centre
    float BoundingRadius() const;  // in world units

    // One step of dt seconds (the debris system calls it).
    void Integrate(float dt, const Vector3& gravity);

private:
    Vector3 force_{0, 0, 0};
    Vector3 torque_{0, 0, 0};
};

class DebrisSystem final : public System {
public:
    Vector3 gravity{0, -9.81f, 0};

    void Run(Phase phase, Scene& scene, float dt) override;
    bool RunsIn(Phase phase) const override { return phase == Phase::FixedStep; }
    int Order() const override { return system_order::kDebris; }

    void Step(float dt);
    // Bodies whose bounding sphere meets the sphere, in the order they were enabled.
    void OverlapSphere(const Vector3& center, float radius, std::vector<DebrisBody*>& out) const;
    std::vector<DebrisBody*> OverlapSphereAll(const Vector3& center, float radius) const;

    void Add(DebrisBody* b);
    void Remove(DebrisBody* b);
    size_t BodyCount() const { return bodies_.size(); }

private:
    std::vector<DebrisBody*> bodies_;
};

void RegisterDebrisTypes();

}  // namespace jd
