#pragma once
// The 2D physics world of a scene (gravity (0, -9.81) in the x-y plane), stepped in the fixed
// step phase. Before each step it takes in every node that moved, rotated or rescaled and every
// collider whose shape or settings changed; after the step it writes the moving bodies' poses
// back to their nodes and delivers the contacts that began in it:
//   OnTriggerEnter2D(other collider)  when either collider is a trigger,
//   OnCollisionEnter2D(collision)     otherwise,
// to the enabled behaviours on each collider's node (and on its rigid body's node, if that is
// another one). A contact is reported once, when it begins; a shape that grows or shrinks keeps
// its contacts.
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/scene.h"
#include "engine/physics2d/collider2d.h"
#include "engine/physics2d/rigidbody2d.h"

namespace jd {

struct ContactPoint2D {
    Vector2 point{0, 0};
    Vector2 normal{0, 0};  // from the receiving collider towards the other one
};

// What a behaviour is told when a collision begins. "collider" and "rigidbody" are the other
// side's; "otherCollider" and "otherRigidbody" are the receiver's own. Pointers hold for the call.
struct Collision2D {
    Collider2D* collider = nullptr;
    Rigidbody2D* rigidbody = nullptr;  // nullptr for a fixed shape
    Collider2D* otherCollider = nullptr;
    Rigidbody2D* otherRigidbody = nullptr;
    ContactPoint2D contacts[2];
    int contactCount = 0;
    Vector2 relativeVelocity{0, 0};  // other's velocity minus the receiver's, before the impact
    Node* GetNode() const;           // the other collider's node
};

class Physics2DSystem final : public System {
public:
    Physics2DSystem();
    ~Physics2DSystem() override;

    void Run(Phase phase, Scene& scene, float dt) override;
    bool RunsIn(Phase phase) const override { return phase == Phase::FixedStep; }
    int Order() const override { return system_order::kPhysics2D; }
    void OnSceneCleared(Scene& scene) override;

    Vector2 Gravity() const;
    void SetGravity(const Vector2& g);

    // One step: take in node and shape changes, advance, write poses back, deliver contacts.
    void Step(float dt);
    // Takes in node and shape changes now (Step does it first).
    void SyncTransforms();

    // Colliders whose shape overlaps the circle (triggers included), each once, appended to out.
    void OverlapCircle(const Vector2& center, float radius, std::vector<Collider2D*>& out);
    std::vector<Collider2D*> OverlapCircleAll(const Vector2& center, float radius);

    size_t ColliderCount() const;
    size_t BodyCount() const;
    uint64_t ShapeBuildCount() const;  // shapes built or edited so far, for tests and tools

    // Called by the components.
    void AddCollider(Collider2D* c);
    void RemoveCollider(Collider2D* c);
    void AddBody(Rigidbody2D* rb);
    void RemoveBody(Rigidbody2D* rb);

    struct Impl;

private:
    friend class Rigidbody2D;
    std::unique_ptr<Impl> impl_;
};

// The active scene's world.
Physics2DSystem* Physics2D();
std::vector<Collider2D*> OverlapCircleAll(const Vector2& center, float radius);

}  // namespace jd
