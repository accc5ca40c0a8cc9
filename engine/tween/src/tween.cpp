/*
 * Runs tweens from a pool of slots, each addressed by index and generation. Creating a tween
 * claims a slot and returns a handle whose setters edit that slot; Update then walks the active
 * list, and Advance takes each tween through delay, start, loops and completion, writing values
 * through the stored setter. Callbacks may create or kill tweens in the middle of a walk, so walks
 * sit between Enter and Leave, and list changes wait for the outermost Leave. The tween namespace
 * offers the same on the active scene's system, with helpers for nodes, colours and shakes.
 */
#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/node.h"

namespace jd {

namespace {
// Shared by the tween systems of all scenes.
Ease g_defaultEase = Ease::OutQuad;
tween::AnchoredPositionAccess& Anchored() {
    // A local static is built on first use, so the accessors can be set even while other globals
    // are still being initialised.
    static tween::AnchoredPositionAccess access;
    return access;
}
}  // namespace

enum class ValueKind { Float, Vec2, Vec3, Vec4, Progress };

// One pool slot. Values of each kind are held as a Vector4, so one piece of arithmetic serves them
// all, and only the accessors that match kind are filled in. The generation starts at 1, grows
// when the tween dies and survives Reset, which is what makes old handles inert.
struct Tween::Data {
    uint32_t generation = 1;
    bool alive = false;
    bool started = false;
    bool paused = false;
    bool realTime = false;
    bool speedBased = false;
    bool relative = false;
    bool hasTarget = false;
    Ease ease = Ease::OutQuad;
    float overshoot = kDefaultOvershoot;
    float delay = 0, delayElapsed = 0;
    // For a speed-based tween duration holds the speed until Begin replaces it with seconds.
    float duration = 0, elapsed = 0;
    int loops = 1, loopsDone = 0;
    LoopType loopType = LoopType::Restart;
    ValueKind kind = ValueKind::Float;
    // For a relative tween end holds the offset until Begin adds the start value.
    Vector4 start{0}, end{0}, change{0};
    Ref<Object> target;
    std::string id;
    std::function<float()> getF;
    std::function<void(float)> setF;
    std::function<Vector2()> get2;
    std::function<void(Vector2)> set2;
    std::function<Vector3()> get3;
    std::function<void(Vector3)> set3;
    std::function<Vector4()> get4;
    std::function<void(Vector4)> set4;
    std::function<void()> begin;         // Progress: called when the tween starts
    std::function<void(float)> advance;  // Progress: eased progress in [0, 1]
    std::function<void()> onStart, onUpdate, onComplete;

    // Pads missing components with 0, so they add nothing to the distance measured in Begin.
    Vector4 Read() const {
        switch (kind) {
            case ValueKind::Float:
                return {getF(), 0, 0, 0};
            case ValueKind::Vec2:
                return {get2(), 0, 0};
            case ValueKind::Vec3:
                return {get3(), 0};
            case ValueKind::Vec4:
                return get4();
            case ValueKind::Progress:
                break;
        }
        return {0, 0, 0, 0};
    }
    void Write(const Vector4& v, float eased) {
        switch (kind) {
            case ValueKind::Float:
                setF(v.x);
                break;
            case ValueKind::Vec2:
                set2({v.x, v.y});
                break;
            case ValueKind::Vec3:
                set3({v.x, v.y, v.z});
                break;
            case ValueKind::Vec4:
                set4(v);
                break;
            case ValueKind::Progress:
                advance(eased);
                break;
        }
    }
    // Clearing the functions releases whatever they captured while the slot lies in the pool. The
    // generation is left alone on purpose: resetting it would let an old handle match a later
    // tween. Ease and kind are set again when the slot is next used.
    void Reset() {
        started = paused = realTime = speedBased = relative = hasTarget = false;
        delay = delayElapsed = duration = elapsed = 0;
        loops = 1;
        loopsDone = 0;
        loopType = LoopType::Restart;
        overshoot = kDefaultOvershoot;
        start = end = change = Vector4(0);
        target.Reset();
        id.clear();
        getF = nullptr;
        setF = nullptr;
        get2 = nullptr;
        set2 = nullptr;
        get3 = nullptr;
        set3 = nullptr;
        get4 = nullptr;
        set4 = nullptr;
        begin = nullptr;
        advance = nullptr;
        onStart = onUpdate = onComplete = nullptr;
    }
};

struct TweenSystem::Impl {
    // Held by pointer so that a Data& stays valid when a callback creates a tween and this vector
    // grows.
    std::vector<std::unique_ptr<Tween::Data>> slots;
    std::vector<uint32_t> freeSlots;
    std::vector<uint32_t> active;   // in creation order
    std::vector<uint32_t> pending;  // created while busy; join after
    std::vector<uint32_t> dead;     // killed; slots return to the pool after the update
    // Above 0 while tweens are being walked or callbacks run: new tweens wait in pending and
    // dead slots are kept (a running callback may belong to one) until the outermost call ends.
    int busy = 0;

    void Enter() { ++busy; }
    // Calls nest: a Kill inside a callback of Update raises busy to 2, and only the outer Leave
    // does the work. Pending must join before Recycle, which removes dead indices from active
    // only; a tween created and killed while busy would otherwise leave its index behind for the
    // slot's next user.
    void Leave() {
        if (--busy > 0) return;
        active.insert(active.end(), pending.begin(), pending.end());
        pending.clear();
        Recycle();
    }

    // Reuses the slot freed last and grows the pool only when none is free. The generation carries
    // over from the slot's previous tween.
    uint32_t Allocate() {
        uint32_t i;
        if (!freeSlots.empty()) {
            i = freeSlots.back();
            freeSlots.pop_back();
        } else {
            i = static_cast<uint32_t>(slots.size());
            slots.push_back(std::make_unique<Tween::Data>());
        }
        Tween::Data& d = *slots[i];
        d.alive = true;
        d.ease = g_defaultEase;
        (busy ? pending : active).push_back(i);
        return i;
    }

    // Call between Enter and Leave, since Leave is what recycles the slot. The alive test puts a
    // slot into dead once; twice would free it twice and hand it to two tweens. Handles go inert
    // at once, but the functions stay until Recycle because one of them may be running.
    void MarkDead(uint32_t i) {
        Tween::Data& d = *slots[i];
        if (!d.alive) return;
        d.alive = false;
        ++d.generation;
        dead.push_back(i);
    }

    // Reads the start value and works out the change and, for speed-based tweens, the duration.
    void Begin(Tween::Data& d) {
        // Set before any callback, so a begin function that completes its own tween doesn't make
        // Finish begin it again.
        d.started = true;
        if (d.kind == ValueKind::Progress) {
            if (d.begin) d.begin();
        } else {
            d.start = d.Read();
            // Start 2 with a relative end of 3 gives end 5 and change 3.
            if (d.relative) d.end = d.start + d.end;
            d.change = d.end - d.start;
            if (d.speedBased) {
                // A change of (3, 4, 0) at speed 4 has length 5 and lasts 1.25 seconds. A speed of
                // 0 gives a zero-length tween.
                const float speed = d.duration;
                const float distance = glm::length(d.change);
                d.duration = speed > 0 ? distance / speed : 0.f;
            }
        }
    }

    // t is the progress within the current loop. Odd Yoyo loops mirror it before easing, so the
    // way back retraces the same curve: in the second loop t 0.25 is eased as 0.75.
    void Apply(Tween::Data& d, float t) {
        const bool backwards = d.loopType == LoopType::Yoyo && (d.loopsDone % 2) == 1;
        const float e = EaseValue(d.ease, backwards ? 1.f - t : t, d.overshoot);
        d.Write(d.start + d.change * e, e);
    }

    bool TargetGone(const Tween::Data& d) const {
        // hasTarget tells a tween that never had a target from one whose reference has gone null.
        if (!d.hasTarget) return false;
        const Object* o = d.target.Get();
        return !o || o->IsDestroyed();
    }

    // Runs one tween for dt seconds. The slot may be revisited through callbacks; it is never
    // recycled before the update ends, so d stays valid.
    void Advance(uint32_t i, float dt) {
        Tween::Data& d = *slots[i];
        const uint32_t gen = d.generation;
        // Tested after callbacks, since any of them may kill this very tween.
        auto gone = [&] { return !d.alive || d.generation != gen; };
        if (TargetGone(d)) {
            MarkDead(i);
            return;
        }
        // Comes after the target test, so a paused tween still dies with its target. The delay
        // doesn't count down during a pause either.
        if (d.paused) return;
        float run = dt;
        if (!d.started) {
            d.delayElapsed += dt;
            if (d.delayElapsed < d.delay) return;
            // With a delay of 0.5, 0.45 already waited and a step of 0.1, the tween starts 0.05
            // seconds in.
            run = d.delayElapsed - d.delay;
            Begin(d);
            if (d.onStart) d.onStart();
            // OnStart may have killed the tween or destroyed its target, and the setter must not
            // run after that.
            if (gone() || TargetGone(d)) {
                if (!gone()) MarkDead(i);
                return;
            }
        }
        d.elapsed += run;
        const bool forever = d.loops < 0;
        // Uses up each whole loop that fits in the step. With duration 0.2, endless loops and 0.5
        // elapsed, two loops pass and the value is written at 0.1, halfway through the third.
        for (;;) {
            if (d.duration > 0 && d.elapsed < d.duration) break;
            // One loop is over.
            if (!forever && d.loopsDone + 1 >= d.loops) {
                // loopsDone still counts the loops before this one, so a Yoyo tween of two loops
                // sees 1 here and finishes on its start value.
                Apply(d, 1.f);
                if (d.onUpdate) d.onUpdate();
                if (gone()) return;
                // Dead before OnComplete runs, so the handle is already inert in there and killing
                // the tween again does nothing.
                MarkDead(i);
                if (d.onComplete) d.onComplete();
                return;
            }
            d.elapsed = d.duration > 0 ? d.elapsed - d.duration : 0.f;
            ++d.loopsDone;
            // A tween from 0 to 10 runs its second loop from 10 to 20.
            if (d.loopType == LoopType::Incremental) {
                d.start += d.change;
                d.end += d.change;
            }
            if (d.duration <= 0) break;  // a zero-length loop repeats once per frame
        }
        // A zero-length loop has no progress to divide out, so it shows its end value.
        Apply(d, d.duration > 0 ? d.elapsed / d.duration : 1.f);
        if (d.onUpdate) d.onUpdate();
    }

    // Completes a tween early. One still in its delay is begun first, because its change isn't
    // known yet, but OnStart isn't called. A finite tween is moved to its last loop so that Yoyo
    // ends on the right side: three loops give loopsDone 2, which is even, so the end value is
    // written. An endless one ends its current loop.
    void Finish(uint32_t i) {
        Tween::Data& d = *slots[i];
        if (!d.alive) return;
        if (!d.started) Begin(d);
        const uint32_t gen = d.generation;
        if (d.loops >= 0) d.loopsDone = std::max(0, d.loops - 1);
        Apply(d, 1.f);
        if (d.onUpdate) d.onUpdate();
        if (!d.alive || d.generation != gen) return;
        MarkDead(i);
        if (d.onComplete) d.onComplete();
    }

    void Recycle() {
        if (dead.empty()) return;
        // Indices must leave active before their slots are freed; otherwise a reused slot would be
        // listed twice and advance twice per frame. The remaining ones keep their creation order.
        std::erase_if(active, [&](uint32_t i) { return !slots[i]->alive; });
        for (uint32_t i : dead) {
            slots[i]->Reset();
            freeSlots.push_back(i);
        }
        dead.clear();
    }
};

// ---------------------------------------------------------------------------------------------
// System

TweenSystem::TweenSystem() : impl_(std::make_unique<Impl>()) {}
// Defaulted here because unique_ptr needs the complete Impl to delete it.
TweenSystem::~TweenSystem() = default;

// Ignores the delta passed in, because tweens need both the scaled and the unscaled one from the
// scene's clock.
void TweenSystem::Run(Phase, Scene& scene, float) {
    const Time& t = scene.GetTime();
    Update(t.deltaTime, t.unscaledDeltaTime);
}

void TweenSystem::Update(float scaledDelta, float unscaledDelta) {
    Impl& m = *impl_;
    m.Enter();
    // Tweens created by callbacks go to pending, so active doesn't grow during this walk.
    for (size_t k = 0; k < m.active.size(); ++k) {
        const uint32_t i = m.active[k];
        Tween::Data& d = *m.slots[i];
        // Killed by an earlier tween's callback in this walk; its index stays listed until Leave.
        if (!d.alive) continue;
        m.Advance(i, d.realTime ? unscaledDelta : scaledDelta);
    }
    m.Leave();
}

void TweenSystem::OnSceneCleared(Scene&) {
    // Tweens of objects that went with the scene die; the others (time scale, say) carry on.
    Impl& m = *impl_;
    m.Enter();
    // Pending tweens can be left out, as Advance tests the target first on its first visit.
    for (uint32_t i : m.active)
        if (m.TargetGone(*m.slots[i])) m.MarkDead(i);
    m.Leave();
}

// Generates one overload per value type, since each fills its own pair of accessors. END widens
// the end value to four components, and a negative duration becomes 0, which completes on the
// first step after the delay.
#define JD_TWEEN_TO(T, KIND, G, S, END)                                                                \
    Tween TweenSystem::To(std::function<T()> get, std::function<void(T)> set, T end, float duration) { \
        const uint32_t i = impl_->Allocate();                                                          \
        Tween::Data& d = *impl_->slots[i];                                                             \
        d.kind = KIND;                                                                                 \
        d.G = std::move(get);                                                                          \
        d.S = std::move(set);                                                                          \
        d.end = END;                                                                                   \
        d.duration = std::max(0.f, duration);                                                          \
        return Tween(this, i, d.generation);                                                           \
    }
JD_TWEEN_TO(float, ValueKind::Float, getF, setF, Vector4(end, 0, 0, 0))
JD_TWEEN_TO(Vector2, ValueKind::Vec2, get2, set2, Vector4(end, 0, 0))
JD_TWEEN_TO(Vector3, ValueKind::Vec3, get3, set3, Vector4(end, 0))
JD_TWEEN_TO(Vector4, ValueKind::Vec4, get4, set4, end)
#undef JD_TWEEN_TO

Tween TweenSystem::Progress(std::function<void()> begin, std::function<void(float)> advance, float duration) {
    const uint32_t i = impl_->Allocate();
    Tween::Data& d = *impl_->slots[i];
    // Start and change stay 0 for this kind; only the eased progress reaches advance.
    d.kind = ValueKind::Progress;
    d.begin = std::move(begin);
    d.advance = std::move(advance);
    d.duration = std::max(0.f, duration);
    return Tween(this, i, d.generation);
}

namespace {
// Kills (or completes) every live tween, running or waiting to start, that matches.
template <class Match>
int KillMatching(TweenSystem::Impl& m, bool complete, Match match) {
    // Keeps slots from being recycled while OnComplete callbacks run, also when no update is in
    // progress.
    m.Enter();
    int n = 0;
    // Walks by index because a completion callback may add to pending while that list is being
    // visited, which would invalidate iterators. A matching tween created that way is visited as
    // well.
    auto visit = [&](const std::vector<uint32_t>& list) {
        for (size_t k = 0; k < list.size(); ++k) {
            const uint32_t i = list[k];
            if (!m.slots[i]->alive || !match(*m.slots[i])) continue;
            ++n;
            if (complete)
                m.Finish(i);
            else
                m.MarkDead(i);
        }
    };
    visit(m.active);
    visit(m.pending);
    m.Leave();
    return n;
}
}  // namespace

int TweenSystem::Kill(std::string_view id, bool complete) {
    return KillMatching(*impl_, complete, [&](const Tween::Data& d) { return d.id == id; });
}

int TweenSystem::KillTarget(const Object* target, bool complete) {
    // The hasTarget test keeps a null target from matching tweens that were never given one.
    return KillMatching(*impl_, complete,
                        [&](const Tween::Data& d) { return d.hasTarget && d.target.Get() == target; });
}

void TweenSystem::KillAll() {
    Impl& m = *impl_;
    m.Enter();
    // MarkDead runs no callbacks, so neither list changes during these loops.
    for (uint32_t i : m.active) m.MarkDead(i);
    for (uint32_t i : m.pending) m.MarkDead(i);
    m.Leave();
}

// Counts the live ones rather than taking the list sizes, since killed tweens stay listed while
// busy.
size_t TweenSystem::ActiveCount() const {
    size_t n = 0;
    for (uint32_t i : impl_->active) n += impl_->slots[i]->alive;
    for (uint32_t i : impl_->pending) n += impl_->slots[i]->alive;
    return n;
}

// Counts used and free slots alike; the pool grows but doesn't shrink.
size_t TweenSystem::PoolSize() const {
    return impl_->slots.size();
}

// ---------------------------------------------------------------------------------------------
// Handle

Tween::Data* Tween::Get() const {
    // A default-made handle has no system. Otherwise the system is held as a plain pointer, so it
    // must outlive the handle.
    if (!system_) return nullptr;
    auto& slots = system_->impl_->slots;
    if (index_ >= slots.size()) return nullptr;
    Data* d = slots[index_].get();
    // A handle made at generation 1 fails here once its tween dies and the slot moves to 2, and it
    // keeps failing after the slot is reused.
    return d->alive && d->generation == generation_ ? d : nullptr;
}

bool Tween::IsActive() const {
    return Get() != nullptr;
}
bool Tween::IsPlaying() const {
    const Data* d = Get();
    return d && d->started && !d->paused;
}
// Before a speed-based tween has started this returns its speed, as the seconds aren't worked out
// yet.
float Tween::Duration() const {
    const Data* d = Get();
    return d ? d->duration : 0.f;
}
float Tween::Elapsed() const {
    const Data* d = Get();
    return d ? d->elapsed : 0.f;
}

// Through an inert handle the body is skipped, yet the handle is still returned so that call
// chains go on working.
#define JD_TWEEN_SET(body) \
    if (Data* d = Get()) { \
        body;              \
    }                      \
    return *this
Tween& Tween::SetEase(Ease ease, float overshoot) {
    JD_TWEEN_SET(d->ease = ease; d->overshoot = overshoot);
}
Tween& Tween::SetDelay(float seconds) {
    JD_TWEEN_SET(d->delay = std::max(0.f, seconds));
}
Tween& Tween::SetLoops(int loops, LoopType type) {
    // Zero loops count as one; any negative number repeats forever.
    JD_TWEEN_SET(d->loops = loops == 0 ? 1 : loops; d->loopType = type);
}
Tween& Tween::SetRealTime(bool independent) {
    JD_TWEEN_SET(d->realTime = independent);
}
Tween& Tween::SetSpeedBased(bool speedBased) {
    // Ignored after the start, when Begin has already turned the speed into a duration.
    // SetRelative follows the same rule for the end value.
    JD_TWEEN_SET(if (!d->started) d->speedBased = speedBased);
}
Tween& Tween::SetRelative(bool relative) {
    JD_TWEEN_SET(if (!d->started) d->relative = relative);
}
Tween& Tween::SetId(std::string id) {
    JD_TWEEN_SET(d->id = std::move(id));
}
Tween& Tween::SetTarget(Object* target) {
    // Passing null detaches the tween from any object instead of making it count as one whose
    // target is gone.
    JD_TWEEN_SET(d->target = Ref<Object>(target); d->hasTarget = target != nullptr);
}
Tween& Tween::OnStart(std::function<void()> call) {
    JD_TWEEN_SET(d->onStart = std::move(call));
}
Tween& Tween::OnUpdate(std::function<void()> call) {
    JD_TWEEN_SET(d->onUpdate = std::move(call));
}
Tween& Tween::OnComplete(std::function<void()> call) {
    JD_TWEEN_SET(d->onComplete = std::move(call));
}
#undef JD_TWEEN_SET

void Tween::Pause() {
    if (Data* d = Get()) d->paused = true;
}
void Tween::Play() {
    if (Data* d = Get()) d->paused = false;
}

void Tween::Kill(bool complete) {
    // Must come first, since index_ may by now belong to another tween.
    if (!Get()) return;
    auto& m = *system_->impl_;
    // Raises busy so that the slot, and the OnComplete function running from it, last until Leave.
    m.Enter();
    if (complete)
        m.Finish(index_);
    else
        m.MarkDead(index_);
    m.Leave();
}

// ---------------------------------------------------------------------------------------------
// Helpers on the active scene

namespace tween {

TweenSystem& System() {
    if (Scene* s = Scene::Active()) return s->Sys<TweenSystem>();
    static TweenSystem orphan;  // no scene: tweens wait forever
    return orphan;
}

Tween To(std::function<float()> get, std::function<void(float)> set, float end, float duration) {
    return System().To(std::move(get), std::move(set), end, duration);
}
Tween To(std::function<Vector2()> get, std::function<void(Vector2)> set, Vector2 end, float duration) {
    return System().To(std::move(get), std::move(set), end, duration);
}
Tween To(std::function<Vector3()> get, std::function<void(Vector3)> set, Vector3 end, float duration) {
    return System().To(std::move(get), std::move(set), end, duration);
}
Tween To(std::function<Vector4()> get, std::function<void(Vector4)> set, Vector4 end, float duration) {
    return System().To(std::move(get), std::move(set), end, duration);
}

// Interpolates as a float and rounds only when writing, with halves going away from zero: 0 to 3
// at eased 0.5 is 1.5 and sets 2.
Tween ToInt(std::function<int()> get, std::function<void(int)> set, int end, float duration) {
    return System().To([get = std::move(get)] { return static_cast<float>(get()); },
                       [set = std::move(set)](float v) { set(static_cast<int>(std::lround(v))); },
                       static_cast<float>(end), duration);
}

Tween ColorTo(std::function<Color()> get, std::function<void(Color)> set, Color end, float duration) {
    return System().To([get = std::move(get)] { return get().ToVector(); },
                       [set = std::move(set)](Vector4 v) { set(Color::FromVector(v)); }, end.ToVector(),
                       duration);
}

Tween AlphaTo(std::function<Color()> get, std::function<void(Color)> set, float endAlpha, float duration) {
    // Getter and setter both need the caller's function, so they share a single copy of it.
    auto shared = std::make_shared<std::function<Color()>>(std::move(get));
    return System().To([shared] { return (*shared)().a; },
                       [shared, set = std::move(set)](float a) {
                           Color c = (*shared)();
                           c.a = a;
                           set(c);
                       },
                       endAlpha, duration);
}

// A null node yields an inert handle. The lambdas keep a bare node pointer, and SetTarget is what
// makes Advance drop the tween before calling them on a destroyed node. The other node helpers
// rely on this too, so giving such a tween another target means keeping the node alive by other
// means.
Tween Position(Node* node, Vector3 end, float duration) {
    if (!node) return {};
    return System()
        .To([node] { return node->Position(); }, [node](Vector3 v) { node->SetPosition(v); }, end, duration)
        .SetTarget(node);
}

Tween LocalPosition(Node* node, Vector3 end, float duration) {
    if (!node) return {};
    return System()
        .To([node] { return node->LocalPosition(); }, [node](Vector3 v) { node->SetLocalPosition(v); }, end,
            duration)
        .SetTarget(node);
}

Tween PositionY(Node* node, float endY, float duration) {
    if (!node) return {};
    return System()
        .To([node] { return node->Position().y; },
            [node](float y) {
                // Read afresh on every write, so x and z can be moved by something else meanwhile.
                Vector3 p = node->Position();
                p.y = y;
                node->SetPosition(p);
            },
            endY, duration)
        .SetTarget(node);
}

Tween LocalScale(Node* node, Vector3 end, float duration) {
    if (!node) return {};
    return System()
        .To([node] { return node->LocalScale(); }, [node](Vector3 v) { node->SetLocalScale(v); }, end,
            duration)
        .SetTarget(node);
}

Tween LocalScale(Node* node, float end, float duration) {
    return LocalScale(node, Vector3(end), duration);
}

// Each angle is interpolated as a plain number, with no shortest way round: from 350 to 10 it
// falls by 340 degrees rather than rising by 20.
Tween LocalEulerAngles(Node* node, Vector3 end, float duration) {
    if (!node) return {};
    return System()
        .To([node] { return node->LocalEulerAngles(); }, [node](Vector3 v) { node->SetLocalEulerAngles(v); },
            end, duration)
        .SetTarget(node);
}

// Works out a list of rotation offsets when the tween starts, then plays it back by progress,
// blending between neighbours. The list begins and ends with zero, so the shake leaves from rest
// and returns to it.
Tween ShakeRotation(Node* node, float duration, Vector3 strength, int vibrato, float randomness,
                    bool fadeOut) {
    if (!node) return {};
    struct Shake {
        Node* node;
        Quaternion rest{1, 0, 0, 0};
        std::vector<Vector3> points;  // offsets in degrees, from rest to rest
    };
    // Shared because begin fills the state and advance reads it from a separate function object.
    auto s = std::make_shared<Shake>();
    s->node = node;
    Scene* scene = node->GetScene();
    auto begin = [s, duration, strength, vibrato, randomness, fadeOut, scene] {
        Random& rnd = scene ? scene->GetRandom() : GlobalRandom();
        // Taken at the start and not at creation, so a rotation made during the delay counts as
        // the rest.
        s->rest = s->node->LocalRotation();
        // The number of segments: 10 shakes per second for 0.5 seconds give 5, and so 6 points. At
        // least 2 are needed to have one swing between the two zeros.
        const int n = std::max(2, static_cast<int>(std::lround(static_cast<float>(vibrato) * duration)));
        s->points.assign(1, Vector3(0));
        Vector3 dir = rnd.OnUnitSphere();
        const float spread = std::clamp(randomness, 0.f, 180.f) * kDeg2Rad;
        for (int k = 1; k < n; ++k) {
            // Swing back past the rest, turned a random amount off the straight reversal.
            Vector3 axis = glm::cross(dir, rnd.OnUnitSphere());
            // The cross product vanishes when the random vector lies along dir, and normalising it
            // would then give NaN. Z stands in, or X when dir itself lies along Z. The axis is at
            // right angles to dir, so the angle drawn below is the full deviation from a straight
            // reversal.
            if (glm::dot(axis, axis) < 1e-8f) axis = glm::cross(dir, Vector3(0, 0, 1));
            if (glm::dot(axis, axis) < 1e-8f) axis = Vector3(1, 0, 0);
            dir = glm::angleAxis(rnd.Range(-spread, spread), glm::normalize(axis)) * -dir;
            // With 5 segments the swings are scaled by 0.8, 0.6, 0.4 and 0.2 before the closing
            // zero.
            const float fade = fadeOut ? 1.f - static_cast<float>(k) / static_cast<float>(n) : 1.f;
            s->points.push_back(dir * strength * fade);
        }
        s->points.push_back(Vector3(0));
    };
    auto advance = [s](float t) {
        // Ends exactly on the rest rotation and keeps k + 1 inside the list below.
        if (t >= 1.f || s->points.size() < 2) {
            s->node->SetLocalRotation(s->rest);
            return;
        }
        // With 6 points, t 0.5 gives 2.5, which is halfway between points 2 and 3.
        const float f = t * static_cast<float>(s->points.size() - 1);
        const size_t k = static_cast<size_t>(f);
        const Vector3 off = glm::mix(s->points[k], s->points[k + 1], f - static_cast<float>(k));
        // Multiplying on the right turns the offset about the node's own axes.
        s->node->SetLocalRotation(s->rest * QuaternionFromEuler(off));
    };
    // Linear replaces the default ease, so the swings are evenly spaced in time and progress stays
    // within 0 to 1, as the indexing into points requires.
    return System()
        .Progress(std::move(begin), std::move(advance), duration)
        .SetEase(Ease::Linear)
        .SetTarget(node);
}

void SetAnchoredPositionAccess(AnchoredPositionAccess access) {
    Anchored() = std::move(access);
}

namespace {
// Tweens both axes as one Vector2, or a single axis as a float that leaves the other free.
Tween AnchoredAxes(Node* node, Vector2 end, float duration, bool x, bool y) {
    auto& a = Anchored();
    if (!node) return {};
    if (!a.get || !a.set) {
        LogError("Tween of an anchored position, but no interface module supplies anchored positions");
        return {};
    }
    // Copied into the lambdas, so a running tween keeps the accessors it was created with even if
    // they are replaced later.
    auto get = a.get;
    auto set = a.set;
    if (x && y)
        return System()
            .To([node, get] { return get(node); }, [node, set](Vector2 v) { set(node, v); }, end, duration)
            .SetTarget(node);
    const int axis = x ? 0 : 1;
    return System()
        .To([node, get, axis] { return get(node)[axis]; },
            [node, get, set, axis](float v) {
                // Reading the whole position again lets an x tween and a y tween run on the same
                // node together.
                Vector2 p = get(node);
                p[axis] = v;
                set(node, p);
            },
            end[axis], duration)
        .SetTarget(node);
}
}  // namespace

Tween AnchoredPosition(Node* node, Vector2 end, float duration) {
    return AnchoredAxes(node, end, duration, true, true);
}
Tween AnchoredPositionY(Node* node, float endY, float duration) {
    // The 0 is a filler; AnchoredAxes reads only the component of the chosen axis.
    return AnchoredAxes(node, {0, endY}, duration, false, true);
}
Tween AnchoredPositionX(Node* node, float endX, float duration) {
    return AnchoredAxes(node, {endX, 0}, duration, true, false);
}

// Reaches only the active scene's system; tweens held by another scene are not found.
int Kill(std::string_view id, bool complete) {
    return System().Kill(id, complete);
}
int KillTarget(const Object* target, bool complete) {
    return System().KillTarget(target, complete);
}

// Tweens copy the default when they are created, so those that already exist keep theirs.
void SetDefaultEase(Ease ease) {
    g_defaultEase = ease;
}
Ease DefaultEase() {
    return g_defaultEase;
}

}  // namespace tween
}  // namespace jd
