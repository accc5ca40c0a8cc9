#pragma once
// Tweens: values animated over time by the scene's tween system, in the tween phase of the frame
// (after Update and the routines, before LateUpdate).
//
//   tween::LocalScale(node, Vector3(0.8f), 0.2f)
//       .OnComplete([=] { tween::LocalScale(node, rest, 0.2f); });
//   tween::To([&] { return t.timeScale; }, [&](float v) { t.timeScale = v; }, 0.2f, 0.5f).SetRealTime();
//
// - A tween starts when its delay has passed: then it reads its start value from the getter, calls
//   OnStart, and from then on writes the setter and calls OnUpdate every frame; OnComplete follows
//   the last loop. Time left over at the end of the delay counts towards the tween.
// - A tween created before the tween phase advances in that frame; one created inside it (from a
//   callback) first advances in the next frame.
// - Scaled time by default (stops at time scale 0); SetRealTime() runs it on unscaled time.
// - Speed-based: the duration given is a speed in units per second, and the tween lasts the
//   distance from its start value to its end value divided by that speed.
// - Ease: the default ease (OutQuad unless changed with tween::SetDefaultEase) unless set.
// - A tween with a target object (the node helpers set it) is killed without any callback once
//   that object is destroyed.
// - Kill() stops a tween where it is, without completing it; Kill(true) jumps to the end value and
//   calls OnComplete.
// Tweens are pooled: running them does not allocate.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/tween/ease.h"

namespace jd {

class Node;
class TweenSystem;

enum class LoopType { Restart, Yoyo, Incremental };

// A handle to a pooled tween. It becomes inert (every call does nothing) once its tween has
// completed or been killed.
class Tween {
public:
    Tween() = default;

    bool IsActive() const;   // waiting for its delay or running
    bool IsPlaying() const;  // started (past its delay) and not paused
    float Duration() const;  // of one loop; for a speed-based tween known once it has started
    float Elapsed() const;   // of the current loop, after the delay

    Tween& SetEase(Ease ease, float overshoot = kDefaultOvershoot);
    Tween& SetDelay(float seconds);
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);  // -1: forever
    Tween& SetRealTime(bool independentOfTimeScale = true);
    Tween& SetSpeedBased(bool speedBased = true);
    Tween& SetRelative(bool relative = true);  // the end value is added to the start value
    Tween& SetId(std::string id);
    Tween& SetTarget(Object* target);
    Tween& OnStart(std::function<void()> call);
    Tween& OnUpdate(std::function<void()> call);
    Tween& OnComplete(std::function<void()> call);

    void Pause();
    void Play();
    void Kill(bool complete = false);
    void Complete() { Kill(true); }

private:
    friend class TweenSystem;
    Tween(TweenSystem* system, uint32_t index, uint32_t generation)
        : system_(system), index_(index), generation_(generation) {}
    struct Data;
    Data* Get() const;
    TweenSystem* system_ = nullptr;
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

// The scene's tweens. Created on first use through Scene::Sys<TweenSystem>().
class TweenSystem final : public System {
public:
    TweenSystem();
    ~TweenSystem() override;

    void Run(Phase phase, Scene& scene, float dt) override;
    bool RunsIn(Phase phase) const override { return phase == Phase::Tween; }
    int Order() const override { return system_order::kTween; }
    void OnSceneCleared(Scene& scene) override;

    // Advances every tween by the given scaled and unscaled deltas (Run uses the scene's clock).
    void Update(float scaledDelta, float unscaledDelta);

    // Tweens of up to four components through a getter and a setter.
    Tween To(std::function<float()> get, std::function<void(float)> set, float end, float duration);
    Tween To(std::function<Vector2()> get, std::function<void(Vector2)> set, Vector2 end, float duration);
    Tween To(std::function<Vector3()> get, std::function<void(Vector3)> set, Vector3 end, float duration);
    Tween To(std::function<Vector4()> get, std::function<void(Vector4)> set, Vector4 end, float duration);

    // A tween of progress alone: begin runs when it starts, advance gets the eased progress.
    Tween Progress(std::function<void()> begin, std::function<void(float)> advance, float duration);

    int Kill(std::string_view id, bool complete = false);
    int KillTarget(const Object* target, bool complete = false);
    void KillAll();
    size_t ActiveCount() const;
    size_t PoolSize() const;

    struct Impl;

private:
    friend class Tween;
    std::unique_ptr<Impl> impl_;
};

namespace tween {

// The active scene's tween system.
TweenSystem& System();

Tween To(std::function<float()> get, std::function<void(float)> set, float end, float duration);
Tween To(std::function<Vector2()> get, std::function<void(Vector2)> set, Vector2 end, float duration);
Tween To(std::function<Vector3()> get, std::function<void(Vector3)> set, Vector3 end, float duration);
Tween To(std::function<Vector4()> get, std::function<void(Vector4)> set, Vector4 end, float duration);
// An integer value, rounded to the nearest whole number on every step.
Tween ToInt(std::function<int()> get, std::function<void(int)> set, int end, float duration);
Tween ColorTo(std::function<Color()> get, std::function<void(Color)> set, Color end, float duration);
// Only the alpha moves; the setter receives the whole colour as the getter gives it now.
Tween AlphaTo(std::function<Color()> get, std::function<void(Color)> set, float endAlpha, float duration);

// Node helpers; the node is the tween's target.
Tween Position(Node* node, Vector3 end, float duration);
Tween LocalPosition(Node* node, Vector3 end, float duration);
Tween PositionY(Node* node, float endY, float duration);  // world y only
Tween LocalScale(Node* node, Vector3 end, float duration);
Tween LocalScale(Node* node, float end, float duration);  // the same on every axis
Tween LocalEulerAngles(Node* node, Vector3 end, float duration);
// Shakes the node's local rotation by up to strength degrees per axis: vibrato shakes per second,
// each turning up to randomness degrees away from the opposite of the last one, weakening to
// nothing when fadeOut; ends back at the rotation it started from.
Tween ShakeRotation(Node* node, float duration, Vector3 strength, int vibrato = 10, float randomness = 90.f,
                    bool fadeOut = true);

// Anchored positions belong to interface nodes; the interface module supplies the accessors.
struct AnchoredPositionAccess {
    std::function<Vector2(Node*)> get;
    std::function<void(Node*, Vector2)> set;
};
void SetAnchoredPositionAccess(AnchoredPositionAccess access);
Tween AnchoredPosition(Node* node, Vector2 end, float duration);
Tween AnchoredPositionY(Node* node, float endY, float duration);
Tween AnchoredPositionX(Node* node, float endX, float duration);

int Kill(std::string_view id, bool complete = false);
int KillTarget(const Object* target, bool complete = false);

void SetDefaultEase(Ease ease);
Ease DefaultEase();

}  // namespace tween
}  // namespace jd
