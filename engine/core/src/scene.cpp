/*
 * Runs a scene: its frame loop, the component lifecycle, deferred destruction, coroutines and
 * delayed calls. Frame goes through its phases in a fixed order, and components take part through
 * an update list sorted by ExecutionOrder and then by sequence_. Changes made during a phase are
 * parked in queues or leave null slots, so that walks in progress keep valid indexes. Destroy only
 * marks and queues; callbacks and removal follow at the end of the frame, and node memory is given
 * back in small slices over later frames.
 */
#include "engine/core/scene.h"

#include <algorithm>
#include <chrono>

#include "engine/core/log.h"

namespace jd {
namespace {
double ProfileClockMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What a frame spends giving back the memory of destroyed subtrees.
constexpr double kRetiredBudgetSeconds = 0.25e-3;

Scene* g_active = nullptr;
// Scenes in order of creation. The list tells whether a kept Scene pointer is still alive and
// which scene becomes active when the active one goes.
std::vector<Scene*>& LiveScenes() {
    static std::vector<Scene*> scenes;
    return scenes;
}

}  // namespace

Scene* Scene::Active() {
    return g_active;
}
void Scene::SetActive(Scene* scene) {
    g_active = scene;
}

Scene::Scene() {
    LiveScenes().push_back(this);
    // The newest scene takes over as the active one.
    g_active = this;
}

Scene::~Scene() {
    // Runs while the systems still exist, because teardown callbacks and OnSceneCleared need them.
    Clear();
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    auto& live = LiveScenes();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // Falls back to the most recently created scene that is still alive.
    if (g_active == this) g_active = live.empty() ? nullptr : live.back();
    // Systems go last: components talk to them while they are torn down.
    systems_.clear();
}

// ---------------------------------------------------------------------------------------------
// Frame loop

void Scene::Frame(float realDelta) {
    // Global look-ups made during this scene's frame (input, cameras, singletons) see this scene.
    struct ActiveFor {
        Scene* previous;
        explicit ActiveFor(Scene* s) : previous(g_active) { g_active = s; }
        // The earlier scene may have been destroyed during this frame; putting it back unchecked
        // would leave g_active dangling.
        ~ActiveFor() {
            if (std::find(LiveScenes().begin(), LiveScenes().end(), previous) != LiveScenes().end())
                g_active = previous;
        }
    } activeFor(this);

    // 1. Time
    if (realDelta < 0) realDelta = 0;
    // A long hitch is cut to the maximum: with a limit of 0.1, a 2 second stall advances even the
    // unscaled clock by 0.1 only.
    const float unscaled = std::min(realDelta, time_.maximumDeltaTime);
    time_.unscaledDeltaTime = unscaled;
    time_.deltaTime = unscaled * time_.timeScale;
    time_.unscaledTime += unscaled;
    time_.time += time_.deltaTime;
    time_.timeSinceLevelLoad += time_.deltaTime;
    ++time_.frameCount;

    if (profiling_) {
        profile_ = {};
        markAt_ = ProfileClockMs();
    }
    FreeRetired(kRetiredBudgetSeconds);
    // Squeezing out null slots costs a pass over the whole list, so it waits for more than 32 of
    // them. No walk over the list is running at this point.
    if (tombstones_ > 32) CompactUpdateList();
    FlushPendingInserts();
    iterating_ = true;
    Mark(FrameProfile::Housekeeping);

    // 2. Input
    RunSystems(Phase::Input, time_.deltaTime);
    Mark(FrameProfile::Input);

    // 3. Start
    StartPhase();
    Mark(FrameProfile::Start);

    // 4. Fixed steps, then the systems on their own steps (the fluid solver)
    fixedAccumulator_ += time_.deltaTime;
    // Kept so that deltaTime can be put back after each fixed step, during which it holds the
    // fixed step length.
    const float frameDelta = time_.deltaTime;
    int steps = 0;
    // A zero or negative step would never drain the accumulator, hence the fallback.
    const float fixedDt = time_.fixedDeltaTime > 0 ? time_.fixedDeltaTime : 0.02f;
    // Spends the saved-up time in whole steps: 0.05 with a step of 0.02 runs two steps and carries
    // about 0.01 into the next frame.
    while (fixedAccumulator_ >= fixedDt && steps < 64) {
        fixedAccumulator_ -= fixedDt;
        ++steps;
        time_.inFixedTimeStep = true;
        time_.deltaTime = fixedDt;
        time_.fixedTime += fixedDt;
        CallStarted(&Component::FixedUpdate);
        RunSystems(Phase::FixedStep, fixedDt);
        time_.inFixedTimeStep = false;
        time_.deltaTime = frameDelta;
    }
    // At the cap the remaining backlog is dropped; otherwise slow frames would pile up ever more
    // steps for the next ones.
    if (steps == 64) fixedAccumulator_ = 0;
    Mark(FrameProfile::Fixed);
    RunSystems(Phase::Simulate, time_.deltaTime);
    Mark(FrameProfile::Simulate);

    // 5. Update
    CallStarted(&Component::Update);
    Mark(FrameProfile::Update);

    // 6. Routines and delayed calls
    ResumeRoutines(false);
    RunInvokes();
    Mark(FrameProfile::Routines);

    // 7. Tweens
    RunSystems(Phase::Tween, time_.deltaTime);
    Mark(FrameProfile::Tweens);

    // 8. LateUpdate
    CallStarted(&Component::LateUpdate);
    Mark(FrameProfile::LateUpdate);

    // 9. Cameras, render, UI
    RunSystems(Phase::Camera, time_.deltaTime);
    Mark(FrameProfile::Cameras);
    RunSystems(Phase::Render, time_.deltaTime);
    Mark(FrameProfile::Render);
    RunSystems(Phase::Ui, time_.deltaTime);
    Mark(FrameProfile::Ui);

    // 10. End of frame
    inEndOfFrame_ = true;
    // This second pass serves only routines that wait for the end of the frame. While
    // inEndOfFrame_ is set, new waits are stamped as begun here, and Clear is put off.
    ResumeRoutines(true);
    inEndOfFrame_ = false;

    // 11. Deferred destruction, then scheduled scene work
    iterating_ = false;
    // iterating_ has to be false by now: a Clear that was put off runs as scheduled work below,
    // and would otherwise just schedule itself again.
    FlushDestroyed();
    FlushPendingInserts();
    if (!endOfFrameWork_.empty()) {
        // Work scheduled by this work lands in the other vector and runs at the end of the next
        // frame, so the loop cannot feed itself.
        endOfFrameScratch_.swap(endOfFrameWork_);
        for (auto& w : endOfFrameScratch_) w();
        endOfFrameScratch_.clear();
        // Objects destroyed by the scheduled work go in this frame too.
        FlushDestroyed();
    }
    Mark(FrameProfile::EndOfFrame);
}

// Charges the time since the previous mark to the given step, so each call belongs right after the
// work it measures.
void Scene::Mark(FrameProfile::Step step) {
    if (!profiling_) return;
    const double now = ProfileClockMs();
    profile_.ms[step] += now - markAt_;
    markAt_ = now;
}

// The names must stand in the same order as the Step values. A step out of range gives an empty
// string.
const char* FrameProfile::Name(int step) {
    static constexpr const char* names[Count] = {
        "housekeeping", "input",       "start",   "fixed",  "simulate", "update",      "routines",
        "tweens",       "late_update", "cameras", "render", "ui",       "end_of_frame"};
    return step >= 0 && step < Count ? names[step] : "";
}

// Calls a hook on every started, live component of the update list. Components enabled during the
// walk join at the next phase (they have not started yet anyway).
void Scene::CallStarted(void (Component::*hook)()) {
    FlushPendingInserts();
    // The length is fixed before the walk. Hooks cannot shift the entries: additions wait in
    // pendingInserts_, and removals only null a slot, which the check below skips.
    const size_t n = updateList_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = updateList_[i];
        if (c && c->started_ && !c->destroyed_) (c->*hook)();
    }
}

void Scene::RunSystems(Phase phase, float dt) {
    // By index: a system may create another one (Sys<T>) while it runs, which grows the list.
    auto& list = phaseSystems_[static_cast<int>(phase)];
    for (size_t i = 0; i < list.size(); ++i) list[i]->Run(phase, *this, dt);
}

// systems_ owns the system, while the lists per phase hold plain pointers to it. The stable sort
// keeps systems of equal Order() in the order they were added.
void Scene::AddSystem(std::type_index type, std::unique_ptr<System> system) {
    System* raw = system.get();
    systems_.push_back({type, std::move(system)});
    for (int p = 0; p < static_cast<int>(Phase::Count); ++p) {
        if (!raw->RunsIn(static_cast<Phase>(p))) continue;
        auto& list = phaseSystems_[p];
        list.push_back(raw);
        std::stable_sort(list.begin(), list.end(),
                         [](System* a, System* b) { return a->Order() < b->Order(); });
    }
}

void Scene::StartPhase() {
    FlushPendingInserts();
    // Repeats until the queue stays empty, so components that are created and enabled inside a
    // Start are themselves started in this same phase.
    while (!startQueue_.empty()) {
        startScratch_.swap(startQueue_);
        std::stable_sort(startScratch_.begin(), startScratch_.end(), [](Component* a, Component* b) {
            const int oa = a->ExecutionOrder(), ob = b->ExecutionOrder();
            return oa != ob ? oa < ob : a->sequence_ < b->sequence_;
        });
        for (size_t i = 0; i < startScratch_.size(); ++i) {
            Component* c = startScratch_[i];
            // Cleared even if the component is skipped below. One that was disabled before its
            // turn can then be queued again by EnterEnabled when it comes back.
            c->queuedForStart_ = false;
            if (c->inEnabledState_ && !c->started_ && !c->destroyed_) {
                // Set before the call, so that disabling and enabling within Start does not queue
                // it a second time.
                c->started_ = true;
                c->Start();
            }
        }
        startScratch_.clear();
        FlushPendingInserts();
    }
}

// ---------------------------------------------------------------------------------------------
// Update list

// Components join the update list at the next flush, in bulk: a level's worth of them is sorted
// once and merged in, rather than each one inserted into the middle of the list.
void Scene::InsertUpdate(Component* c) {
    pendingInserts_.push_back(c);
}

// An entry already in the list is only nulled, because a walk may be passing over it;
// CompactUpdateList closes the gaps later. A listIndex_ below 0 means the component is still
// pending or in neither list, so a repeated call does no harm.
void Scene::RemoveUpdate(Component* c) {
    if (c->listIndex_ >= 0) {
        updateList_[static_cast<size_t>(c->listIndex_)] = nullptr;
        c->listIndex_ = -1;
        ++tombstones_;
        return;
    }
    // From the back: a component disabled as soon as it was made is the last one in.
    for (size_t i = pendingInserts_.size(); i-- > 0;)
        if (pendingInserts_[i] == c) {
            pendingInserts_.erase(pendingInserts_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

void Scene::FlushPendingInserts() {
    if (pendingInserts_.empty()) return;
    // ExecutionOrder decides and sequence_ breaks ties, which gives a definite order. StartPhase
    // sorts the same way.
    auto less = [](Component* a, Component* b) {
        const int oa = a->ExecutionOrder(), ob = b->ExecutionOrder();
        return oa != ob ? oa < ob : a->sequence_ < b->sequence_;
    };
    std::sort(pendingInserts_.begin(), pendingInserts_.end(), less);
    // Finds the last live entry, past any null slots at the end. If the smallest newcomer goes
    // before it, the list is compacted first, because the search and merge below cannot compare
    // nulls.
    Component* last = nullptr;
    for (size_t i = updateList_.size(); i-- > 0;)
        if (updateList_[i]) {
            last = updateList_[i];
            break;
        }
    // Newcomers that all go after the last one are appended (tombstones stay where they are).
    if (last && less(pendingInserts_.front(), last)) CompactUpdateList();
    const size_t mid = updateList_.size();
    updateList_.insert(updateList_.end(), pendingInserts_.begin(), pendingInserts_.end());
    pendingInserts_.clear();
    size_t from = mid;
    if (mid > 0 && updateList_[mid - 1] && less(updateList_[mid], updateList_[mid - 1])) {
        const auto begin = updateList_.begin();
        // Entries before this point keep their place and index. With keys 1, 3, 5 and newcomers 2,
        // 9, from is 1: only 3, 5 and 2, 9 are merged, giving 1, 2, 3, 5, 9.
        from = static_cast<size_t>(
            std::upper_bound(begin, begin + static_cast<std::ptrdiff_t>(mid), updateList_[mid], less) -
            begin);
        std::inplace_merge(begin + static_cast<std::ptrdiff_t>(from),
                           begin + static_cast<std::ptrdiff_t>(mid), updateList_.end(), less);
    }
    // RemoveUpdate relies on these indexes, so all entries from the first changed position are
    // renumbered. No slot in this stretch is null.
    for (size_t i = from; i < updateList_.size(); ++i) updateList_[i]->listIndex_ = static_cast<int>(i);
}

// Slides live entries down over the null slots, keeping their order. It moves entries, so it must
// not run during a walk over the list.
void Scene::CompactUpdateList() {
    if (tombstones_ == 0) return;
    size_t w = 0;
    for (size_t r = 0; r < updateList_.size(); ++r) {
        if (!updateList_[r]) continue;
        updateList_[w] = updateList_[r];
        updateList_[w]->listIndex_ = static_cast<int>(w);
        ++w;
    }
    updateList_.resize(w);
    tombstones_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void Scene::OnComponentAttached(Component* c) {
    c->sequence_ = nextSequence_++;
    // On an inactive node nothing happens yet; Awake comes when the node is activated.
    if (c->node_->ActiveInHierarchy() && !c->node_->IsDestroyed()) CreateComponent(c);
}

void Scene::CreateComponent(Component* c) {
    if (c->awoken_) return;
    // Set before Awake, so that a callback which leads back here cannot wake the component twice.
    c->awoken_ = true;
    c->Awake();
    // Checked after Awake, which may have disabled the component or deactivated its node.
    if (c->enabled_ && c->node_->ActiveInHierarchy()) EnterEnabled(c);
}

// Puts the component on the update list and calls OnEnable. Start is queued rather than called,
// and only for a component that has not started, so enabling it again later runs OnEnable but not
// Start.
void Scene::EnterEnabled(Component* c) {
    if (c->inEnabledState_) return;
    c->inEnabledState_ = true;
    InsertUpdate(c);
    if (!c->started_ && !c->queuedForStart_) {
        c->queuedForStart_ = true;
        startQueue_.push_back(c);
    }
    c->OnEnable();
}

void Scene::LeaveEnabled(Component* c) {
    if (!c->inEnabledState_) return;
    // Cleared before OnDisable to stop re-entry. A queued Start may stay in the queue, as
    // StartPhase skips components that are not enabled.
    c->inEnabledState_ = false;
    RemoveUpdate(c);
    c->OnDisable();
}

void Scene::OnComponentEnabledChanged(Component* c) {
    // Before Awake or on an inactive node, only the flag changes; it is read when the component
    // wakes or the node is activated.
    if (!c->awoken_ || !c->node_->ActiveInHierarchy()) return;
    if (c->enabled_)
        EnterEnabled(c);
    else
        LeaveEnabled(c);
}

void Scene::OnNodeActivationChanged(Node* node, bool nowActive) {
    // By index, because callbacks may attach components to this node and grow the list.
    for (size_t i = 0; i < node->components_.size(); ++i) {
        Component* c = node->components_[i].get();
        if (nowActive) {
            if (!c->awoken_)
                CreateComponent(c);
            else if (c->enabled_)
                EnterEnabled(c);
        } else {
            LeaveEnabled(c);
            // Deactivating a node ends its components' routines, whereas disabling just the
            // component leaves them running. Delayed calls survive both.
            StopRoutines(c);
        }
    }
}

Node* Scene::CreateNode(const std::string& name, Node* parent) {
    return AddTree(std::make_unique<Node>(name), parent);
}

// Takes ownership and returns a borrowed pointer. Links, scene, activity flags and sequence
// numbers are set for the whole tree before the first callback, so an Awake sees its tree
// complete.
Node* Scene::AddTree(std::unique_ptr<Node> tree, Node* parent) {
    Node* raw = tree.get();
    raw->parent_ = parent;
    if (parent)
        parent->children_.push_back(std::move(tree));
    else
        roots_.push_back(std::move(tree));
    raw->SetSceneRecursive(this);
    // Activity flags without callbacks: nothing in the tree has been created yet.
    struct Fix {
        static void Run(Node* n, bool parentActive) {
            n->activeInHierarchy_ = parentActive && n->activeSelf_;
            for (auto& c : n->children_) Run(c.get(), n->activeInHierarchy_);
        }
    };
    Fix::Run(raw, parent ? parent->activeInHierarchy_ : true);
    struct Seq {
        // Numbers a node's components before those of its children, so at equal ExecutionOrder
        // parents are updated first.
        static void Run(Node* n, uint64_t& next) {
            for (auto& c : n->components_) c->sequence_ = next++;
            for (auto& ch : n->children_) Run(ch.get(), next);
        }
    };
    Seq::Run(raw, nextSequence_);
    CreateTree(raw);
    return raw;
}

void Scene::CreateTree(Node* node) {
    // Tested again at each node, since an Awake earlier in the walk may have deactivated or
    // destroyed it. An inactive branch is left asleep until it is activated.
    if (!node->activeInHierarchy_ || node->IsDestroyed()) return;
    for (size_t i = 0; i < node->components_.size(); ++i) CreateComponent(node->components_[i].get());
    for (size_t i = 0; i < node->children_.size(); ++i) CreateTree(node->children_[i].get());
}

// Hands over ownership without callbacks or a change of scene_, as SetParent needs for a node that
// merely moves within the scene. Null if the node is not a root.
std::unique_ptr<Node> Scene::DetachRoot(Node* root) {
    auto it = std::find_if(roots_.begin(), roots_.end(), [&](auto& p) { return p.get() == root; });
    if (it == roots_.end()) return nullptr;
    std::unique_ptr<Node> owned = std::move(*it);
    roots_.erase(it);
    return owned;
}

void Scene::AdoptRoot(std::unique_ptr<Node> root) {
    roots_.push_back(std::move(root));
}

Node* Scene::Find(std::string_view path) const {
    const size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    for (auto& r : roots_) {
        // A level destroyed in this frame is no longer found, though its tree still stands.
        if (r->IsDestroyed() || r->Name() != first) continue;
        if (slash == std::string_view::npos) return r.get();
        // A miss goes on to the next root of the same name, so "Level/Door" is found even if only
        // the second "Level" has a Door.
        if (Node* n = r->Find(path.substr(slash + 1)); n && !n->IsDestroyed()) return n;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Destruction

void Scene::Destroy(Object* object) {
    // The flag also keeps an object from being queued twice.
    if (!object || object->destroyed_) return;
    if (auto* node = dynamic_cast<Node*>(object)) {
        // Marks the whole subtree at once, so its components get no further update hooks this
        // frame. Only the object passed in is queued, and the rest goes with it.
        std::vector<Node*> stack{node};
        while (!stack.empty()) {
            Node* n = stack.back();
            stack.pop_back();
            n->destroyed_ = true;
            for (auto& c : n->components_) static_cast<Object*>(c.get())->destroyed_ = true;
            for (auto& ch : n->children_) stack.push_back(ch.get());
        }
    } else {
        object->destroyed_ = true;
    }
    // The queue holds a Ref, which gives null if the object has been freed with an ancestor by the
    // time its turn comes.
    destroyQueue_.push_back(Ref<Object>(object));
}

void Scene::TearDownComponent(Component* c) {
    LeaveEnabled(c);
    StopRoutines(c);
    CancelInvokes(c);
    // OnDestroy goes only to components that had their Awake. Clearing the flag first means a
    // second teardown does not repeat it.
    if (c->awoken_) {
        c->awoken_ = false;
        c->OnDestroy();
    }
    if (c->queuedForStart_) {
        // The queue holds plain pointers, so the component must be out of it before its memory
        // goes.
        startQueue_.erase(std::remove(startQueue_.begin(), startQueue_.end(), c), startQueue_.end());
        c->queuedForStart_ = false;
    }
    // OnDisable may have enabled the component again and so put it back on the list.
    RemoveUpdate(c);
}

void Scene::TearDownNode(Node* node) {
    for (size_t i = 0; i < node->components_.size(); ++i) TearDownComponent(node->components_[i].get());
    for (size_t i = 0; i < node->children_.size(); ++i) TearDownNode(node->children_[i].get());
}

void Scene::FreeNode(Node* node) {
    TearDownNode(node);
    auto& owners = node->parent_ ? node->parent_->children_ : roots_;
    // Looked up after the teardown, because its callbacks may have changed the list of siblings or
    // roots.
    auto it = std::find_if(owners.begin(), owners.end(), [&](auto& p) { return p.get() == node; });
    if (it == owners.end()) return;
    std::unique_ptr<Node> tree = std::move(*it);
    owners.erase(it);
    RetireTree(std::move(tree));
}

// The subtree is out of the hierarchy and every system; its handles go now, its memory later.
void Scene::RetireTree(std::unique_ptr<Node> tree) {
    std::vector<Node*> stack{tree.get()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        // From here on Refs to the node give null although its memory is still there. ReleaseSlot
        // zeroes the slot, so the destructor does not free it again.
        n->ReleaseSlot();
        for (auto& c : n->components_) c->ReleaseSlot();
        for (auto& ch : n->children_) stack.push_back(ch.get());
    }
    // The former parent may be freed before this tree is.
    tree->parent_ = nullptr;
    retired_.push_back(std::move(tree));
}

// Frees retired nodes until the budget is spent; a negative budget frees them all.
void Scene::FreeRetired(double budgetSeconds) {
    if (retired_.empty()) return;
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::duration<double>(budgetSeconds);
    size_t freed = 0;
    while (!retired_.empty()) {
        // Leaves first, so that each free is one node's worth of work.
        Node* top = retired_.back().get();
        if (!top->children_.empty()) {
            // A child moves to the back of the list and is handled next, while its parent waits
            // below it. Deep trees are thus freed without recursion.
            std::unique_ptr<Node> child = std::move(top->children_.back());
            top->children_.pop_back();
            retired_.push_back(std::move(child));
            continue;
        }
        retired_.pop_back();
        // The clock is read after every eighth node only, so even a tiny budget frees eight nodes
        // if there are that many, and a slice can run slightly over.
        if (budgetSeconds >= 0 && ++freed % 8 == 0 && Clock::now() >= until) break;
    }
}

void Scene::FlushDestroyed() {
    // OnDestroy callbacks may destroy further objects; these land in the swapped-in queue and are
    // handled in the next round.
    while (!destroyQueue_.empty()) {
        destroyScratch_.swap(destroyQueue_);
        for (size_t i = 0; i < destroyScratch_.size(); ++i) {
            Object* o = destroyScratch_[i].Get();
            if (!o) continue;  // freed with an ancestor already
            if (auto* node = dynamic_cast<Node*>(o)) {
                FreeNode(node);
            } else if (auto* c = dynamic_cast<Component*>(o)) {
                TearDownComponent(c);
                Node* n = c->node_;
                auto it = std::find_if(n->components_.begin(), n->components_.end(),
                                       [&](auto& p) { return p.get() == c; });
                // A single component is freed at once, unlike a node, whose tree goes to
                // RetireTree.
                if (it != n->components_.end()) n->components_.erase(it);
            }
        }
        destroyScratch_.clear();
    }
}

void Scene::Clear() {
    if (iterating_ || inEndOfFrame_) {
        // Tearing the tree down under the frame's walk over it would leave it walking freed nodes.
        LogError("Scene::Clear called inside the frame: deferred to the end of the frame");
        AtEndOfFrame([this] { Clear(); });
        return;
    }
    const bool was = iterating_;
    iterating_ = false;
    // Callbacks run for all roots before any is freed, so an OnDestroy can still reach objects in
    // other trees.
    for (auto& r : roots_) TearDownNode(r.get());
    roots_.clear();
    FreeRetired(-1);
    // The lists cleared here would otherwise keep entries for components that have just been
    // freed.
    destroyQueue_.clear();
    pendingInserts_.clear();
    startQueue_.clear();
    updateList_.clear();
    tombstones_ = 0;
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    invokes_.clear();
    // Systems outlive a Clear, so they are told to drop what they hold for the old content.
    for (auto& s : systems_) s.system->OnSceneCleared(*this);
    time_.timeSinceLevelLoad = 0;
    iterating_ = was;
}

// Work added outside a frame waits for the end of the next one.
void Scene::AtEndOfFrame(std::function<void()> work) {
    endOfFrameWork_.push_back(std::move(work));
}

void Scene::SendApplicationPause(bool paused) {
    // Inside a frame the flush is left out, since it could move entries under a walk in progress.
    // The loop also reaches components whose Start has not run.
    if (!iterating_) FlushPendingInserts();
    for (size_t i = 0; i < updateList_.size(); ++i)
        if (Component* c = updateList_[i]) c->OnApplicationPause(paused);
}

void Scene::SendApplicationQuit() {
    if (!iterating_) FlushPendingInserts();
    for (size_t i = 0; i < updateList_.size(); ++i)
        if (Component* c = updateList_[i]) c->OnApplicationQuit();
}

// ---------------------------------------------------------------------------------------------
// Routines and delayed calls

void Scene::StampWait(WaitState& w, bool endOfFrame) {
    w.frame = time_.frameCount;
    w.stampedAtEndOfFrame = endOfFrame;
    // Scaled waits follow the game clock and stand still at timeScale 0; real waits go on. A 0.5
    // second wait begun at time 10 ends in the first frame whose time is at least 10.5.
    if (w.kind == WaitKind::ScaledSeconds) w.resumeAt = time_.time + w.seconds;
    if (w.kind == WaitKind::RealSeconds) w.resumeAt = time_.unscaledTime + w.seconds;
}

bool Scene::WaitDone(const WaitState& w, bool endOfFrame) const {
    // No timed or next-frame wait ends in the frame it began, not even one of 0 seconds.
    const bool later = time_.frameCount > w.frame;
    switch (w.kind) {
        case WaitKind::None:
        case WaitKind::NextFrame:
            return !endOfFrame && later;
        case WaitKind::ScaledSeconds:
            return !endOfFrame && later && time_.time >= w.resumeAt;
        case WaitKind::RealSeconds:
            return !endOfFrame && later && time_.unscaledTime >= w.resumeAt;
        case WaitKind::Until:
            // The condition is called once per frame, from the next frame on. An empty one counts
            // as met.
            return !endOfFrame && later && (!w.until || w.until());
        case WaitKind::EndOfFrame:
            // A wait begun earlier in the frame ends at that frame's end; one begun during the
            // end-of-frame pass lasts until the next frame's.
            return endOfFrame && (later || !w.stampedAtEndOfFrame);
    }
    return false;
}

RoutineId Scene::StartRoutine(Component* owner, Routine routine) {
    // The handle is now owned here, so each way out must either destroy it or store it in
    // routines_.
    Routine::Handle h = routine.Release();
    if (!h) return 0;
    if (!owner || owner->destroyed_ || !owner->node_ || !owner->node_->ActiveInHierarchy()) {
        LogError(std::string("Cannot start a routine on inactive component ") +
                 (owner ? owner->TypeName() : "null"));
        h.destroy();
        return 0;
    }
    const RoutineId id = nextRoutineId_++;
    // Runs up to the first wait at once, inside this call. A routine that finishes here is never
    // stored, though its id is still returned; 0 means that nothing ran.
    h.resume();
    if (h.done()) {
        h.destroy();
        return id;
    }
    StampWait(h.promise().wait, inEndOfFrame_);
    routines_.push_back({h, Ref<Component>(owner), id});
    return id;
}

void Scene::ResumeRoutines(bool endOfFrame) {
    // Routines started during this pass are appended past n and wait for a later one. Entries are
    // read by index each time, because such an append can move the vector.
    const size_t n = routines_.size();
    bool removed = false;
    for (size_t i = 0; i < n; ++i) {
        Routine::Handle h = routines_[i].handle;
        if (!h) continue;
        Component* owner = routines_[i].owner.Get();
        if (!owner || owner->destroyed_) {
            h.destroy();
            routines_[i].handle = {};
            removed = true;
            continue;
        }
        if (!WaitDone(h.promise().wait, endOfFrame)) continue;
        h.resume();
        // The routine may have been stopped (handle destroyed) from inside itself.
        if (!routines_[i].handle) {
            removed = true;
            continue;
        }
        if (h.done()) {
            h.destroy();
            routines_[i].handle = {};
            removed = true;
        } else {
            // The routine has reached a new wait, which must be timed from now.
            StampWait(h.promise().wait, endOfFrame);
        }
    }
    if (removed)
        routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](auto& r) { return !r.handle; }),
                        routines_.end());
}

void Scene::StopRoutine(Component* owner, RoutineId id) {
    for (auto& r : routines_)
        if (r.id == id && r.owner.Get() == owner && r.handle) {
            // The entry is emptied but not erased, because this may be called while ResumeRoutines
            // is walking the list.
            r.handle.destroy();
            r.handle = {};
        }
}

void Scene::StopRoutines(Component* owner) {
    for (auto& r : routines_)
        if (r.handle && r.owner.Get() == owner) {
            r.handle.destroy();
            r.handle = {};
        }
}

void Scene::Invoke(Component* owner, std::function<void()> call, float delay) {
    // Due times use the scaled clock. With delay 0, a call scheduled in Update still runs this
    // frame, and one from LateUpdate runs in the next.
    invokes_.push_back({Ref<Component>(owner), std::move(call), time_.time + delay});
}

void Scene::RunInvokes() {
    // A call that schedules itself again with no delay lands past n, so it runs next frame instead
    // of looping forever.
    const size_t n = invokes_.size();
    bool removed = false;
    for (size_t i = 0; i < n; ++i) {
        if (!invokes_[i].call) continue;
        Component* owner = invokes_[i].owner.Get();
        if (!owner || owner->destroyed_) {
            invokes_[i].call = nullptr;
            removed = true;
            continue;
        }
        // Calls due in the same frame run in the order they were scheduled, not by due time.
        if (time_.time < invokes_[i].at) continue;
        // Moved out before it runs, because the call may add to invokes_ and move the entry it is
        // stored in. The entry is emptied explicitly, as a moved-from function need not be empty.
        auto call = std::move(invokes_[i].call);
        invokes_[i].call = nullptr;
        removed = true;
        call();
    }
    if (removed)
        invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](auto& e) { return !e.call; }),
                       invokes_.end());
}

void Scene::CancelInvokes(Component* owner) {
    for (auto& e : invokes_)
        if (e.owner.Get() == owner) e.call = nullptr;
}

bool Scene::IsInvoking(const Component* owner) const {
    for (auto& e : invokes_)
        if (e.call && e.owner.Get() == owner) return true;
    return false;
}

}  // namespace jd
