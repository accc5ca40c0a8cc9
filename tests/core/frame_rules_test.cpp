// The frame rules that game code relies on, one test per rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/scene.h"

namespace jd {
namespace {

constexpr float kFrame = 1.f / 60.f;

// Records its lifecycle calls with the frame number.
struct Recorder : Behaviour {
    std::vector<std::string>* log = nullptr;
    std::string tag = "r";
    // Entries read tag:call@frame, for example "c:Awake@1". The log pointer is used unchecked, so
    // it must be set before the first callback.
    void Put(const char* what) {
        log->push_back(tag + ":" + what + "@" + std::to_string(GetTime().frameCount));
    }
    void Awake() override { Put("Awake"); }
    void OnEnable() override { Put("OnEnable"); }
    void Start() override { Put("Start"); }
    void Update() override { Put("Update"); }
    void LateUpdate() override { Put("LateUpdate"); }
    void OnDisable() override { Put("OnDisable"); }
    void OnDestroy() override { Put("OnDestroy"); }
};

// Fills in the log and tag before attaching, because attaching to a node in a scene calls Awake at
// once and Awake writes to the log. The node becomes the owner, so the returned pointer is good
// until the component is freed.
Recorder* AddRecorder(Node* n, std::vector<std::string>& log, std::string tag = "r") {
    auto* r = new Recorder;
    r->log = &log;
    r->tag = std::move(tag);
    n->AttachComponent(std::unique_ptr<Component>(r));
    return r;
}

bool Has(const std::vector<std::string>& log, const std::string& s) {
    return std::find(log.begin(), log.end(), s) != log.end();
}

TEST(FrameRules, AwakeAtCreationStartBeforeFirstUpdate) {
    std::vector<std::string> log;  // outlives the scene, which logs while tearing down
    Scene scene;
    AddRecorder(scene.CreateNode("a"), log);
    // Both calls come from attaching; no frame has run, so the count is still 0.
    ASSERT_EQ(log, (std::vector<std::string>{"r:Awake@0", "r:OnEnable@0"}));
    scene.Frame(kFrame);
    // The frame count goes up before the callbacks run, so the first frame's entries carry 1.
    EXPECT_EQ(log, (std::vector<std::string>{"r:Awake@0", "r:OnEnable@0", "r:Start@1", "r:Update@1",
                                             "r:LateUpdate@1"}));
}

TEST(FrameRules, NodeCreatedDuringUpdateStartsNextFrame) {
    struct Spawner : Behaviour {
        std::vector<std::string>* log;
        bool done = false;
        void Update() override {
            // One child is enough; without the guard the second frame would make another.
            if (done) return;
            done = true;
            AddRecorder(GetScene()->CreateNode("child"), *log, "c");
        }
    };
    std::vector<std::string> log;  // outlives the scene, which logs while tearing down
    Scene scene;
    // Setting the log after AddComponent is fine here, as Spawner first uses it in Update.
    scene.CreateNode("s")->AddComponent<Spawner>()->log = &log;
    scene.Frame(kFrame);
    EXPECT_TRUE(Has(log, "c:Awake@1"));
    EXPECT_FALSE(Has(log, "c:Update@1"));
    // LateUpdate is held back as well: a behaviour made in mid-update takes no part in the rest of
    // that frame beyond Awake and OnEnable.
    EXPECT_FALSE(Has(log, "c:LateUpdate@1"));
    scene.Frame(kFrame);
    EXPECT_TRUE(Has(log, "c:Start@2"));
    EXPECT_TRUE(Has(log, "c:Update@2"));
}

// Each routine notes the frame in which it was resumed. The log is optional for LateUpdate, but
// WaitEnd writes to it unchecked and needs it set.
struct RoutineHost : Behaviour {
    std::vector<int> resumedAt;
    std::vector<std::string>* log = nullptr;
    Routine WaitFrames(int n) {
        for (int i = 0; i < n; ++i) {
            co_await NextFrame();
            resumedAt.push_back(GetTime().frameCount);
        }
    }
    Routine WaitScaled(double s) {
        co_await WaitSeconds(s);
        resumedAt.push_back(GetTime().frameCount);
    }
    Routine WaitReal(double s) {
        co_await WaitRealSeconds(s);
        resumedAt.push_back(GetTime().frameCount);
    }
    Routine WaitEnd() {
        co_await EndOfFrame();
        log->push_back("eof@" + std::to_string(GetTime().frameCount));
    }
    void LateUpdate() override {
        if (log) log->push_back("late@" + std::to_string(GetTime().frameCount));
    }
};

TEST(FrameRules, OneFrameWaitResumesOnTheNextFrame) {
    Scene scene;
    auto* h = scene.CreateNode("h")->AddComponent<RoutineHost>();
    scene.Frame(kFrame);  // frame 1
    // Started between frames 1 and 2, so the two waits end in frames 2 and 3; the last frame run
    // finds the routine finished.
    h->StartRoutine(h->WaitFrames(2));
    scene.Frame(kFrame);
    scene.Frame(kFrame);
    scene.Frame(kFrame);
    EXPECT_EQ(h->resumedAt, (std::vector<int>{2, 3}));
}

TEST(FrameRules, ZeroSecondWaitStillResumesOnALaterFrame) {
    Scene scene;
    auto* h = scene.CreateNode("h")->AddComponent<RoutineHost>();
    scene.Frame(kFrame);
    h->StartRoutine(h->WaitScaled(0));
    // A wait of zero still suspends; the routine does not run through inside StartRoutine.
    EXPECT_TRUE(h->resumedAt.empty());
    scene.Frame(kFrame);
    EXPECT_EQ(h->resumedAt, (std::vector<int>{2}));
}

TEST(FrameRules, ScaledWaitsFollowTimeScaleRealWaitsDoNot) {
    Scene scene;
    scene.GetTime().timeScale = 0.5f;
    auto* scaled = scene.CreateNode("a")->AddComponent<RoutineHost>();
    auto* real = scene.CreateNode("b")->AddComponent<RoutineHost>();
    scaled->StartRoutine(scaled->WaitScaled(0.5));
    real->StartRoutine(real->WaitReal(0.5));
    // 80 frames are 2 s of real time and 1 s of scaled time, enough for both waits to end.
    for (int i = 0; i < 80; ++i) scene.Frame(0.025f);
    ASSERT_EQ(real->resumedAt.size(), 1u);
    ASSERT_EQ(scaled->resumedAt.size(), 1u);
    // 0.5 s of real time is 20 frames of 25 ms; at half speed 0.5 s of scaled time takes 40.
    EXPECT_NEAR(real->resumedAt[0], 20, 1);
    EXPECT_NEAR(scaled->resumedAt[0], 40, 1);
}

TEST(FrameRules, EndOfFrameRoutinesRunAfterLateUpdate) {
    std::vector<std::string> log;  // outlives the scene, which logs while tearing down
    Scene scene;
    auto* h = scene.CreateNode("h")->AddComponent<RoutineHost>();
    h->log = &log;
    scene.Frame(kFrame);
    // Drops the "late@1" entry, so the comparison covers frame 2 alone.
    log.clear();
    h->StartRoutine(h->WaitEnd());
    scene.Frame(kFrame);
    EXPECT_EQ(log, (std::vector<std::string>{"late@2", "eof@2"}));
}

TEST(FrameRules, DestroyedNodeUsableUntilEndOfFrameThenHandlesEmpty) {
    std::vector<std::string> log;  // outlives the scene, which logs while tearing down
    Scene scene;
    Node* n = scene.CreateNode("doomed");
    Recorder* r = AddRecorder(n, log);
    Ref<Node> nodeRef(n);
    Ref<Recorder> compRef(r);
    scene.Frame(kFrame);
    // Destroy just marks the node. It is called between frames 1 and 2, so the node and its
    // handles last until the end of frame 2, where OnDisable and OnDestroy run.
    Destroy(n);
    EXPECT_TRUE(nodeRef);
    EXPECT_EQ(nodeRef->Name(), "doomed");
    EXPECT_EQ(compRef->GetNode(), n);
    EXPECT_FALSE(Has(log, "r:OnDestroy@1"));
    scene.Frame(kFrame);
    EXPECT_TRUE(Has(log, "r:OnDisable@2"));
    EXPECT_TRUE(Has(log, "r:OnDestroy@2"));
    EXPECT_FALSE(Has(log, "r:Update@2"));  // marked nodes get no more updates
    EXPECT_FALSE(nodeRef);
    EXPECT_FALSE(compRef);
    EXPECT_EQ(scene.RootCount(), 0u);
}

TEST(FrameRules, DeactivatingANodeStopsUpdatesAndRoutines) {
    std::vector<std::string> log;  // outlives the scene, which logs while tearing down
    Scene scene;
    Node* parent = scene.CreateNode("p");
    Node* child = scene.CreateNode("c", parent);
    AddRecorder(child, log);
    auto* h = child->AddComponent<RoutineHost>();
    scene.Frame(kFrame);
    // Ten waits outlast the frames run below, so the routine would still be pending if switching
    // off had not ended it.
    h->StartRoutine(h->WaitFrames(10));
    parent->SetActive(false);
    // Switching off the parent reaches the child's behaviours at once, before another frame runs.
    EXPECT_TRUE(Has(log, "r:OnDisable@1"));
    log.clear();
    scene.Frame(kFrame);
    scene.Frame(kFrame);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(h->resumedAt.empty());
    parent->SetActive(true);
    scene.Frame(kFrame);
    // OnEnable comes straight from SetActive, while the count is still 3; updates go on in frame
    // 4.
    EXPECT_TRUE(Has(log, "r:OnEnable@3"));
    EXPECT_TRUE(Has(log, "r:Update@4"));
    EXPECT_TRUE(h->resumedAt.empty());  // the routine did not come back
}

TEST(FrameRules, ExecutionOrderOrdersStartAcrossTypes) {
    // Static because the member functions of local types cannot use a local automatic variable; it
    // is cleared below as it keeps its contents if the test is repeated.
    static std::vector<std::string> order;
    struct Late : Behaviour {
        int ExecutionOrder() const override { return 100; }
        void Start() override { order.push_back("late"); }
    };
    struct Early : Behaviour {
        int ExecutionOrder() const override { return -100; }
        void Start() override { order.push_back("early"); }
    };
    struct Plain : Behaviour {
        void Start() override { order.push_back("plain"); }
    };
    order.clear();
    Scene scene;
    // Created in nearly the reverse of the expected order, so creation order alone would fail.
    // Plain keeps the default, which falls between -100 and 100.
    scene.CreateNode("1")->AddComponent<Late>();
    scene.CreateNode("2")->AddComponent<Plain>();
    scene.CreateNode("3")->AddComponent<Early>();
    scene.Frame(kFrame);
    EXPECT_EQ(order, (std::vector<std::string>{"early", "plain", "late"}));
}

// A level's worth of behaviours joining at once (made during an update, some disabled as soon as
// they are made, some old ones destroyed) updates in execution order, then creation order.
std::vector<std::string> gUpdates;
struct Ordered : Behaviour {
    int order = 0;
    std::string name;
    int ExecutionOrder() const override { return order; }
    void Update() override { gUpdates.push_back(name); }
};
// `order` is still 0 while AddComponent runs, so the scene must ask for the execution order later,
// when the behaviour joins the updates. The name is moved from last, after CreateNode has used it.
Ordered* AddOrdered(Scene& scene, int order, std::string name) {
    auto* o = scene.CreateNode(name)->AddComponent<Ordered>();
    o->order = order;
    o->name = std::move(name);
    return o;
}

TEST(FrameRules, UpdateOrderHoldsWhenManyJoinAtOnce) {
    struct Builder : Behaviour {
        std::vector<Ordered*> old;
        bool done = false;
        void Update() override {
            if (done) return;
            done = true;
            Scene& scene = *GetScene();
            // The order goes round 50, -50, 0 with i, and i = 3, 10, 17, 24, 31 and 38 are
            // disabled at once, so 34 of the 40 stay enabled. Names such as "-50/4" hold both sort
            // keys.
            for (int i = 0; i < 40; ++i) {
                const int order = i % 3 == 0 ? 50 : i % 3 == 1 ? -50 : 0;
                Ordered* o = AddOrdered(scene, order, std::to_string(order) + "/" + std::to_string(i));
                if (i % 7 == 3) o->SetEnabled(false);
            }
            // The odd-numbered old ones have order 50 and are destroyed while updates are running;
            // the 20 with order 0 remain.
            for (Ordered* o : old)
                if (o->order == 50) Destroy(o->GetNode());
        }
    };
    gUpdates.clear();
    Scene scene;
    auto* builder = scene.CreateNode("builder")->AddComponent<Builder>();
    for (int i = 0; i < 40; ++i)
        builder->old.push_back(AddOrdered(scene, i % 2 ? 50 : 0, "old/" + std::to_string(i)));
    scene.Frame(kFrame);  // the builder makes the new ones and destroys the old
    scene.Frame(kFrame);  // the new ones start and update
    // Just the third frame is compared, when the new ones have started and the destroyed ones are
    // gone.
    gUpdates.clear();
    scene.Frame(kFrame);
    std::vector<std::string> expected;
    for (int order : {-50, 0, 50}) {
        if (order == 0)  // the old ones that stay came first
            for (int i = 0; i < 40; i += 2) expected.push_back("old/" + std::to_string(i));
        for (int i = 0; i < 40; ++i) {
            // Must repeat the rule in Builder::Update, or the expected names will not match.
            const int o = i % 3 == 0 ? 50 : i % 3 == 1 ? -50 : 0;
            if (o == order && i % 7 != 3) expected.push_back(std::to_string(o) + "/" + std::to_string(i));
        }
    }
    EXPECT_EQ(gUpdates, expected);
    // 20 old and 34 new make 54, and the builder makes 55: disabled behaviours are not counted.
    EXPECT_EQ(scene.BehaviourCount(), expected.size() + 1);  // and the builder
}

TEST(FrameRules, DelayedCallsAndDisabledBehaviours) {
    struct Counter : Behaviour {
        int updates = 0, calls = 0;
        void Update() override { ++updates; }
    };
    Scene scene;
    auto* c = scene.CreateNode("c")->AddComponent<Counter>();
    // Due after 0.05 s: two frames reach 0.04 s and the third 0.06 s.
    c->Invoke([c] { ++c->calls; }, 0.05f);
    scene.Frame(0.02f);
    scene.Frame(0.02f);
    EXPECT_EQ(c->calls, 0);
    scene.Frame(0.02f);
    EXPECT_EQ(c->calls, 1);
    c->SetEnabled(false);
    scene.Frame(0.02f);
    // The fourth frame ran with the behaviour disabled and added nothing.
    EXPECT_EQ(c->updates, 3);
}

TEST(FrameRules, DestroyedTreeIsGoneAtTheEndOfItsFrameAndFreedOverTheNextFrames) {
    // Counts objects in memory through its constructor and destructor, which tells real freeing
    // apart from the earlier moment when the scene treats the tree as gone.
    struct Counted : Behaviour {
        int* alive;
        explicit Counted(int* a) : alive(a) { ++*alive; }
        ~Counted() override { --*alive; }
    };
    // Declared before the scene because destructors write to it while the scene is torn down.
    int alive = 0;
    std::vector<std::string> log;
    Scene scene;
    Node* root = scene.CreateNode("level");
    AddRecorder(root, log, "root");
    // Wide and deep enough that giving all of it back takes longer than one frame's slice.
    constexpr int kBranches = 200, kDepth = 100;
    Node* leaf = nullptr;
    for (int b = 0; b < kBranches; ++b) {
        // Each branch is a chain of 100 nodes hanging from the root, 20000 in all; `leaf` ends up
        // as the deepest node of the last one.
        Node* n = root;
        for (int d = 0; d < kDepth; ++d) {
            n = scene.CreateNode("n", n);
            n->AddComponent<Counted>(&alive);
        }
        leaf = n;
    }
    const Ref<Node> leafHandle(leaf);
    const Ref<Component> leafComponent(leaf->GetComponent<Counted>());
    ASSERT_EQ(alive, kBranches * kDepth);
    scene.Frame(kFrame);
    log.clear();

    Destroy(root);
    scene.Frame(kFrame);
    EXPECT_TRUE(Has(log, "root:OnDisable@2"));
    EXPECT_TRUE(Has(log, "root:OnDestroy@2"));
    // The handles to the deepest node are empty in the same frame as the root, even though much of
    // the tree is still in memory.
    EXPECT_FALSE(leafHandle);
    EXPECT_FALSE(leafComponent);
    EXPECT_EQ(scene.Find("level"), nullptr);
    EXPECT_EQ(scene.FindObjectOfType<Counted>(), nullptr);
    EXPECT_EQ(scene.RootCount(), 0u);
    // Retired trees are counted by their root, so 20000 nodes count as 1.
    EXPECT_EQ(scene.RetiredCount(), 1u);
    // Taken now and not assumed to be 20000, since the frame that retires the tree may already
    // free part of it.
    const int before = alive;

    scene.Frame(kFrame);  // a slice of it
    EXPECT_LT(alive, before);
    EXPECT_GT(alive, 0) << "all of it was freed in one frame";
    // The bound ends the test with a failure, and not a hang, if freeing makes no progress.
    for (int i = 0; i < 10000 && scene.RetiredCount() > 0; ++i) scene.Frame(kFrame);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(scene.RetiredCount(), 0u);

    // What is still to be freed goes with the scene.
    Node* again = scene.CreateNode("again");
    for (int i = 0; i < 1000; ++i) scene.CreateNode("n", again)->AddComponent<Counted>(&alive);
    Destroy(again);
    // This frame retires the tree; Clear must then free at once whatever is left of it.
    scene.Frame(kFrame);
    scene.Clear();
    EXPECT_EQ(alive, 0);
}

// Look-ups by type: a final type is found by its exact type, others by a cast; both see the same
// components, in hierarchy order, inactive ones only when asked.
TEST(FrameRules, LookUpsByTypeFindFinalAndBaseTypesAlike) {
    struct Base : Behaviour {};
    struct Derived final : Base {};
    struct Other final : Behaviour {};
    Scene scene;
    Node* root = scene.CreateNode("root");
    root->AddComponent<Other>();
    Node* a = scene.CreateNode("a", root);
    auto* base = a->AddComponent<Base>();
    auto* derived = a->AddComponent<Derived>();
    Node* hidden = scene.CreateNode("hidden", root);
    auto* hiddenDerived = hidden->AddComponent<Derived>();
    hidden->SetActive(false);

    EXPECT_EQ(a->GetComponent<Derived>(), derived);
    // Both components on this node match Base; the one added first is returned.
    EXPECT_EQ(a->GetComponent<Base>(), base);
    EXPECT_EQ(a->GetComponent<Other>(), nullptr);
    EXPECT_EQ(root->GetComponentsInChildren<Derived>(), (std::vector<Derived*>{derived}));
    EXPECT_EQ(root->GetComponentsInChildren<Derived>(true), (std::vector<Derived*>{derived, hiddenDerived}));
    // A look-up by base type also returns the derived ones, and components on one node keep the
    // order in which they were added.
    EXPECT_EQ(root->GetComponentsInChildren<Base>(true), (std::vector<Base*>{base, derived, hiddenDerived}));
    EXPECT_EQ(scene.FindObjectOfType<Derived>(), derived);
    EXPECT_NE(scene.FindObjectOfType<Other>(), nullptr);
    Destroy(a);
    // Look-ups skip a node as soon as it is marked, with no frame in between. The other Derived
    // sits on an inactive node, so nothing is found.
    EXPECT_EQ(scene.FindObjectOfType<Derived>(), nullptr);
}

}  // namespace
}  // namespace jd

namespace jd {
namespace {

// One frame in order: updates, then routines waiting for the frame, then delayed calls that have
// come due, then late updates, then routines waiting for the end of the frame.
TEST(FrameRules, OneFrameRunsUpdateRoutinesDelayedCallsLateUpdateThenEndOfFrame) {
    struct Host : Behaviour {
        std::vector<std::string>* log = nullptr;
        bool armed = false;
        Routine NextFrameThenLog() {
            co_await NextFrame();
            log->push_back("routine");
        }
        Routine EndOfFrameThenLog() {
            co_await EndOfFrame();
            log->push_back("end of frame");
        }
        void Update() override {
            if (armed) log->push_back("Update");
        }
        void LateUpdate() override {
            if (armed) log->push_back("LateUpdate");
        }
    };
    std::vector<std::string> log;  // outlives the scene
    Scene scene;
    auto* h = scene.CreateNode("h")->AddComponent<Host>();
    h->log = &log;
    // Brings the host past its first frame while `armed` is false, so start-up leaves nothing in
    // the log.
    scene.Frame(kFrame);
    // Set up between frames, all due in the next one.
    h->armed = true;
    h->StartRoutine(h->NextFrameThenLog());
    h->StartRoutine(h->EndOfFrameThenLog());
    // 0.001 s is shorter than a frame, so the call comes due in the next one.
    h->Invoke([&log] { log.push_back("delayed call"); }, 0.001f);
    scene.Frame(kFrame);
    EXPECT_EQ(log,
              (std::vector<std::string>{"Update", "routine", "delayed call", "LateUpdate", "end of frame"}));
}

// A handle to a freed object reads empty even once its slot holds a new object.
TEST(FrameRules, HandleToAFreedObjectStaysEmptyWhenItsSlotIsReused) {
    Scene scene;
    Node* old = scene.CreateNode("old");
    const Ref<Node> handle(old);
    // Read before Destroy, as `old` no longer points to a live node after the frame below.
    const uint32_t slot = old->SlotIndex();
    Destroy(old);
    scene.Frame(kFrame);  // freed here
    EXPECT_FALSE(handle);
    Node* fresh = nullptr;
    // Which free slot a new node gets is not assumed: up to 64 are made until one lands in the old
    // slot.
    for (int i = 0; i < 64 && (!fresh || fresh->SlotIndex() != slot); ++i) fresh = scene.CreateNode("fresh");
    ASSERT_EQ(fresh->SlotIndex(), slot) << "the freed slot was not reused";
    EXPECT_FALSE(handle);
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_FALSE(handle == fresh);
    // A new handle to the same slot works, so a handle must hold more than the slot's index to
    // tell the two objects apart.
    EXPECT_EQ(Ref<Node>(fresh).Get(), fresh);
}

}  // namespace
}  // namespace jd
