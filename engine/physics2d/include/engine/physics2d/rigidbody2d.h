#pragma once
// A 2D rigid body on a node: the colliders on its node and descendants move with it. Dynamic
// bodies are moved by the world and write their pose back to the node after every step; moving
// the node by hand teleports the body at the next step.
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"

namespace jd {

enum class RigidbodyType2D { Dynamic, Kinematic, Static };
template <>
struct EnumNames<RigidbodyType2D> {
    static constexpr const char* list[] = {"Dynamic", "Kinematic", "Static"};
    static constexpr std::span<const char* const> names{list};
};

enum class ForceMode2D { Force, Impulse };

class Rigidbody2D : public Behaviour {
  public:
    RigidbodyType2D bodyType = RigidbodyType2D::Dynamic;
    float mass = 1.f;
    float gravityScale = 1.f;
    float drag = 0.f;           // linear damping
    float angularDrag = 0.05f;  // angular damping
    bool freezeRotation = false;

    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    Vector2 Velocity() const;
    void SetVelocity(const Vector2& v);
    float AngularVelocity() const;  // degrees per second
    void SetAngularVelocity(float degreesPerSecond);
    // Force: applied over the next step. Impulse: changes the velocity at once by impulse / mass.
    void AddForce(const Vector2& force, ForceMode2D mode = ForceMode2D::Force);
    void AddForceAtPosition(const Vector2& force, const Vector2& worldPoint,
                            ForceMode2D mode = ForceMode2D::Force);
    void AddTorque(float torque, ForceMode2D mode = ForceMode2D::Force);
    // The body's pose in the world (the node's, until the body exists).
    Vector2 Position() const;
    float Rotation() const;  // degrees about z
    bool IsAwake() const;
    void WakeUp();
    bool InWorld() const { return backend_ != nullptr; }

  private:
    friend class Physics2DSystem;
    void* backend_ = nullptr;
    Vector2 pendingVelocity_{0, 0};
    float pendingAngularVelocity_ = 0;
};

}  // namespace jd
