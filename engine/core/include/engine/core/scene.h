#pragma once
// The scene: the node tree, the behaviour lists, the clocks, and the one frame loop.
//
// One frame, in this order (Frame()):
//   1. Time: unscaled delta (clamped to maximumDeltaTime), scaled delta, both clocks advance.
//   2. Input systems.
//   3. Start phase for behaviours that have not started.
//   4. Fixed steps of scaled time: FixedUpdate, then each system's FixedStep (2D physics with its
//      contact callbacks, debris). Then the systems' Simulate (the fluid solver, on its own step).
//   5. Update.
//   6. Routines waiting for the next frame, a time or a condition; delayed calls that are due.
//   7. Tweens (systems of the Tween phase).
//   8. LateUpdate.
//   9. Cameras, render, UI (systems of those phases).
//  10. Routines waiting for the end of the frame.
//  11. Deferred destruction; then work scheduled for the end of the frame (scene changes).
// A destroyed node is torn down in step 11 of its frame (OnDisable, OnDestroy; every handle to it
// reads empty from then on); its memory is given back over the following frames, a slice of a
// fraction of a millisecond at the start of each, so that a whole level going costs no one frame.
//
// Systems are the engine modules that take part in the frame (physics, tweens, renderer). Each is
// created on first use with Sys<T>() and lives as long as the scene; it owns what it keeps of the
// scene (its registry of components, held by Ref, and its queue of changes), so two scenes in one
// process never see each other's objects. The system table below is the frame order: the phase
// each system runs in and its place within the phase.
//
// Components join their system in OnEnable and leave it in OnDisable.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"

namespace jd {

enum class Phase { Input, FixedStep, Simulate, Tween, Camera, Render, Ui, Count };

// The system table: each system's place within its phases (lower runs first).
namespace system_order {
// Input phase: loads in flight, the input source, haptics, audio, analytics, the UI's pointer.
constexpr int kSceneLoads = -100;  // SceneLoadSystem: background loads that have finished
constexpr int kInput = 0;          // InputSystem: this frame's touches, mouse and keys
constexpr int kHaptics = 50;       // HapticsSystem
constexpr int kAudio = 60;         // AudioSystem
constexpr int kPublisher = 100;    // PublisherSystem (after the input sources)
constexpr int kUi = 100;           // UiSystem: pointer events (Input), canvases (Ui)
// FixedStep phase.
constexpr int kPhysics2D = -100;  // Physics2DWorld: pending collider changes, step, callbacks
constexpr int kDebris = 100;      // DebrisSystem (after 2D physics)
// Simulate phase.
constexpr int kFluid = 0;  // FluidSystem: collider changes, then each solver's steps
// Tween phase.
constexpr int kTween = 0;  // TweenSystem
// Camera phase.
constexpr int kCameras = -100;  // CameraSystem: virtual cameras and brains
// Render and Ui phases.
constexpr int kRenderer = 1000;  // Renderer: late, so UI code queues its quads first
}  // namespace system_order

class System {
  public:
    virtual ~System() = default;
    // Called for each phase the system takes part in; dt is the fixed step for FixedStep and the
    // frame's scaled delta otherwise.
    virtual void Run(Phase phase, Scene& scene, float dt) = 0;
    virtual bool RunsIn(Phase phase) const = 0;
    // Within a phase, lower runs first.
    virtual int Order() const { return 0; }
    // The scene is being cleared (scene change); drop anything tied to its objects.
    virtual void OnSceneCleared(Scene&) {}
};

// Where a frame's time went, by step of the frame (wall time of the calling thread, in
// milliseconds). Kept only while profiling is on; for benchmarks and tools.
struct FrameProfile {
    enum Step {
        Housekeeping,  // memory of destroyed subtrees given back, newcomers merged into the lists
        Input,
        Start,
        Fixed,     // FixedUpdate and the fixed-step systems (2D physics)
        Simulate,  // the fluid solver
        Update,
        Routines,  // routines and delayed calls
        Tweens,
        LateUpdate,
        Cameras,
        Render,
        Ui,
        EndOfFrame,  // end-of-frame routines, then deferred destruction and scheduled work
        Count
    };
    static const char* Name(int step);
    double ms[Count] = {};
};

class Scene {
  public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The scene that global look-ups (FindObjectOfType, singletons, Destroy) use: the most
    // recently constructed one that still exists, unless set explicitly.
    static Scene* Active();
    static void SetActive(Scene* scene);

    // Runs one frame of realDelta seconds of unscaled time.
    void Frame(float realDelta);

    Time& GetTime() { return time_; }
    const Time& GetTime() const { return time_; }
    Random& GetRandom() { return random_; }

    // Nodes. A new node is a root unless a parent is given; it is active at once.
    Node* CreateNode(const std::string& name = "New Node", Node* parent = nullptr);
    // Takes a detached subtree into the scene under parent (or as a root) and creates its
    // components in hierarchy order.
    Node* AddTree(std::unique_ptr<Node> tree, Node* parent = nullptr);
    // Deep copy of a template node (in this scene or outside any scene) under parent. References
    // between objects inside the template are remapped to the copies; others are kept.
    Node* Instantiate(const Node& source, Node* parent = nullptr);
    Node* Instantiate(const Node& source, const Vector3& position, const Quaternion& rotation,
                      Node* parent = nullptr);

    void Destroy(Object* object);
    // Destroys every node now (OnDisable, OnDestroy), resets timeSinceLevelLoad and tells the
    // systems. Not to be called from inside the frame loop: use AtEndOfFrame.
    void Clear();
    // Work to run after deferred destruction at the end of the current frame (or of the next
    // frame, when called outside one).
    void AtEndOfFrame(std::function<void()> work);

    size_t RootCount() const { return roots_.size(); }
    Node* GetRoot(size_t i) const { return roots_[i].get(); }
    // Node by path from the roots ("Level/Bottle/Ball"); nullptr if none. Destroyed nodes are
    // skipped.
    Node* Find(std::string_view path) const;

    // First component of type T on an active node, in hierarchy order (roots in order, depth
    // first); destroyed objects are skipped.
    template <class T>
    T* FindObjectOfType() const {
        for (auto& r : roots_)
            if (T* t = FindIn<T>(r.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType() const {
        std::vector<T*> out;
        for (auto& r : roots_) r->GetComponentsInChildren(out, false);
        return out;
    }

    template <class T>
    T& Sys() {
        for (auto& s : systems_)
            if (s.type == std::type_index(typeid(T))) return *static_cast<T*>(s.system.get());
        auto owned = std::make_unique<T>();
        T& ref = *owned;
        AddSystem(std::type_index(typeid(T)), std::move(owned));
        return ref;
    }
    template <class T>
    T* FindSys() const {
        for (auto& s : systems_)
            if (s.type == std::type_index(typeid(T))) return static_cast<T*>(s.system.get());
        return nullptr;
    }

    // Application events, delivered to every active behaviour.
    void SendApplicationPause(bool paused);
    void SendApplicationQuit();

    void SetProfiling(bool on) { profiling_ = on; }
    // The last frame's profile (zeros unless profiling was on during it).
    const FrameProfile& LastFrameProfile() const { return profile_; }

    // For tests and tools: counts of live objects.
    size_t BehaviourCount() const { return updateList_.size() - tombstones_ + pendingInserts_.size(); }
    size_t PendingDestroyCount() const { return destroyQueue_.size(); }
    // Torn-down subtrees whose memory is still to be given back.
    size_t RetiredCount() const { return retired_.size(); }
    // Gives back retired memory for about the given time (all of it with a negative budget).
    void FreeRetired(double budgetSeconds);

    // Internal: called by Node and Component.
    void OnComponentAttached(Component* c);
    void OnNodeActivationChanged(Node* node, bool nowActive);
    void OnComponentEnabledChanged(Component* c);
    RoutineId StartRoutine(Component* owner, Routine routine);
    void StopRoutine(Component* owner, RoutineId id);
    void StopRoutines(Component* owner);
    void Invoke(Component* owner, std::function<void()> call, float delay);
    void CancelInvokes(Component* owner);
    bool IsInvoking(const Component* owner) const;
    std::unique_ptr<Node> DetachRoot(Node* root);
    void AdoptRoot(std::unique_ptr<Node> root);

  private:
    template <class T>
    static T* FindIn(Node* n) {
        if (!n->ActiveInHierarchy() || n->IsDestroyed()) return nullptr;
        for (size_t i = 0; i < n->ComponentCount(); ++i)
            if (auto* t = detail::ComponentAs<T>(n->GetComponentAt(i));
                t && !n->GetComponentAt(i)->IsDestroyed())
                return t;
        for (size_t i = 0; i < n->ChildCount(); ++i)
            if (T* t = FindIn<T>(n->GetChild(i))) return t;
        return nullptr;
    }

    struct SystemEntry {
        std::type_index type;
        std::unique_ptr<System> system;
    };
    struct RoutineEntry {
        Routine::Handle handle;
        Ref<Component> owner;
        RoutineId id;
    };
    struct InvokeEntry {
        Ref<Component> owner;
        std::function<void()> call;
        double at;
    };

    void AddSystem(std::type_index type, std::unique_ptr<System> system);
    void RunSystems(Phase phase, float dt);
    void CallStarted(void (Component::*hook)());
    void CreateTree(Node* node);  // Awake/OnEnable pass over a subtree entering the scene
    void CreateComponent(Component* c);
    void EnterEnabled(Component* c);
    void LeaveEnabled(Component* c);
    void InsertUpdate(Component* c);
    void RemoveUpdate(Component* c);
    void FlushPendingInserts();
    void StartPhase();
    void ResumeRoutines(bool endOfFrame);
    void StampWait(WaitState& w, bool endOfFrame);
    bool WaitDone(const WaitState& w, bool endOfFrame) const;
    void RunInvokes();
    void FlushDestroyed();
    void FreeNode(Node* node);
    void RetireTree(std::unique_ptr<Node> tree);
    void TearDownNode(Node* node);
    void TearDownComponent(Component* c);
    void CompactUpdateList();

    Time time_;
    Random random_;
    double fixedAccumulator_ = 0;
    uint64_t nextSequence_ = 1;
    RoutineId nextRoutineId_ = 1;
    void Mark(FrameProfile::Step step);

    bool profiling_ = false;
    FrameProfile profile_;
    double markAt_ = 0;
    bool iterating_ = false;
    bool inEndOfFrame_ = false;

    std::vector<std::unique_ptr<Node>> roots_;
    std::vector<SystemEntry> systems_;
    std::vector<System*> phaseSystems_[static_cast<int>(Phase::Count)];
    std::vector<Component*> updateList_;  // sorted by (order, sequence); nullptr = tombstone
    size_t tombstones_ = 0;
    std::vector<Component*> pendingInserts_;
    std::vector<Component*> startQueue_;
    std::vector<Component*> startScratch_;
    std::vector<RoutineEntry> routines_;
    std::vector<InvokeEntry> invokes_;
    std::vector<Ref<Object>> destroyQueue_;
    std::vector<Ref<Object>> destroyScratch_;
    std::vector<std::unique_ptr<Node>> retired_;  // torn down, freed in slices (leaves first)
    std::vector<std::function<void()>> endOfFrameWork_;
    std::vector<std::function<void()>> endOfFrameScratch_;
};

// The active scene's Instantiate / FindObjectOfType, for code that has no scene at hand.
template <class T>
T* FindObjectOfType() {
    Scene* s = Scene::Active();
    return s ? s->FindObjectOfType<T>() : nullptr;
}

}  // namespace jd
