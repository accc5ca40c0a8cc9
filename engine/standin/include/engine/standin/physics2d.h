#pragma once
// 2D rigid bodies and the shapes that collide in the x-y plane, on a Box2D world stepped in the
// fixed step. Colliders follow their node's world pose and scale; dynamic bodies write their pose
// back after every step. Begin contacts are delivered after the step: OnTriggerEnter2D to both
// sides of a trigger contact, OnCollisionEnter2D to both sides of a solid one.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/scene.h"
#include "engine/physics2d/collider2d.h"

namespace jd {

class Rigidbody2D;

struct Collision2D {
    Collider2D* collider = nullptr;       // the other side's collider
    Collider2D* otherCollider = nullptr;  // this side's collider
    Rigidbody2D* rigidbody = nullptr;     // the other side's body, if any
};

enum class RigidbodyType2D { Dynamic, Kinematic, Static };

class Rigidbody2D : public Behaviour {
public:
    RigidbodyType2D bodyType = RigidbodyType2D::Dynamic;
    float mass = 1.f;
    float gravityScale = 1.f;
    float linearDrag = 0.f;
    float bounciness = 0.f;  // restitution of this body's shapes
    float friction = 0.4f;

    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    Vector2 Velocity() const;
    void SetVelocity(Vector2 v);
    // Impulse in mass × units/s, at the centre of mass.
    void AddImpulse(Vector2 impulse);
    void AddForce(Vector2 force);

    void* body = nullptr;  // the backend's body
};

class CircleCollider2D : public Collider2D {
public:
    float radius = 0.5f;
    Vector2 offset{0, 0};
    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
};

class BoxCollider2D : public Collider2D {
public:
    Vector2 size{1, 1};
    Vector2 offset{0, 0};
    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
};

// Colliders registered by edge colliders; the physics system finds them itself.
class Physics2DSystem : public System {
public:
    Physics2DSystem();
    ~Physics2DSystem() override;
    void Run(Phase phase, Scene& scene, float dt) override;
    bool RunsIn(Phase phase) const override { return phase == Phase::FixedStep; }
    void OnSceneCleared(Scene&) override;

    void AddCollider(Collider2D* c);
    void RemoveCollider(Collider2D* c);
    void AddBody(Rigidbody2D* b);
    void RemoveBody(Rigidbody2D* b);

    // Colliders whose shape overlaps the circle, in registration order.
    void OverlapCircleAll(Vector2 centre, float radius, std::vector<Collider2D*>& out);

    struct Impl;

private:
    friend class Rigidbody2D;
    Impl* impl_;
};

namespace physics2d {
Physics2DSystem& System(Scene& scene);
// Colliders overlapping a circle in the active scene.
std::vector<Collider2D*> OverlapCircleAll(Vector2 centre, float radius);
}  // namespace physics2d

void RegisterStandinPhysicsTypes();

}  // namespace jd

template <>
struct jd::EnumNames<jd::RigidbodyType2D> {
    static constexpr const char* const values[] = {"Dynamic", "Kinematic", "Static"};
    static constexpr std::span<const char* const> names{values};
};
