#pragma once
// Components and behaviours: the code attached to nodes.
//
// Lifecycle of a component, dispatched by Scene in this order:
//   Awake        once, when created (attached to or instantiated with a node active in a scene,
//                or when its node first becomes active)
//   OnEnable     after Awake and whenever it becomes enabled and active again
//   Start        once, in the start phase of the first frame that begins after it was enabled
//                (the current frame's, if that phase has not run yet); before its first Update
//   FixedUpdate  every fixed step; Update and LateUpdate every frame (only once started)
//   OnTriggerEnter2D / OnCollisionEnter2D after the physics step that began the contact
//   OnDisable    when disabled, deactivated, or before OnDestroy
//   OnDestroy    at the end of the frame in which it (or its node) was destroyed
// PrepareAhead runs before all of these, and only on a copy built ahead outside the scene.
// Execution order (ExecutionOrder(), default 0) orders Start, Update, LateUpdate and FixedUpdate
// across types; within one order, creation order.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace jd {

class FieldVisitor;
class Collider2D;
struct Collision2D;
struct Time;

class Component : public Object {
  public:
    Component() = default;
    ~Component() override;

    Node* GetNode() const { return node_; }
    Scene* GetScene() const { return node_ ? node_->GetScene() : nullptr; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, created, and its node active in the hierarchy of a scene.
    bool IsActiveAndEnabled() const { return inEnabledState_; }
    bool HasStarted() const { return started_; }

    // The registered type name ("BottleController"), or the C++ name for unregistered types.
    const char* TypeName() const;

    // Describes the component's fields for loading, cloning and validation. Overrides call the
    // base first.
    virtual void Visit(FieldVisitor& v);

    virtual int ExecutionOrder() const { return 0; }

    // Work done ahead on a copy that is in no scene yet (PreparedTree, e.g. a level built behind
    // a screen fade), in slices: called again on later frames until it returns true, and should
    // return soon after `until`. It may add children and components under its node, which are
    // created with the rest of the tree when it enters a scene; it must not join any system,
    // start anything or touch the scene's objects. Awake and the rest follow as for any copy.
    virtual bool PrepareAhead(Scene& /*scene*/, std::chrono::steady_clock::time_point /*until*/) {
        return true;
    }

    template <class T>
    T* GetComponent() const {
        return node_ ? node_->GetComponent<T>() : nullptr;
    }

    // The active scene's clock.
    const Time& GetTime() const;

    // Lifecycle hooks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter2D(Collider2D* /*other*/) {}
    virtual void OnCollisionEnter2D(const Collision2D& /*collision*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

    // Routines (see routine.h). They run on this component's clock rules and stop when it is
    // destroyed or its node deactivated.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    // Delayed calls on scaled time; a call by name invokes a registered no-argument method.
    void Invoke(std::function<void()> call, float delaySeconds);
    void Invoke(const std::string& methodName, float delaySeconds);
    void CancelInvoke();
    bool IsInvoking() const;

  private:
    friend class Node;
    friend class Scene;
    Node* node_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool inEnabledState_ = false;
    bool queuedForStart_ = false;
    uint64_t sequence_ = 0;  // creation order, for stable ordering
    int listIndex_ = -1;     // place in the scene's update list, -1 when absent
};

// Game classes derive from Behaviour. It adds nothing to Component today; it names the role.
class Behaviour : public Component {};

// Destroys a node (with its subtree) or a component at the end of the current frame.
void Destroy(Object* object);

}  // namespace jd
