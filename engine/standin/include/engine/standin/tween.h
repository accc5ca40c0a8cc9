#pragma once
// Tweens: a value driven from its start (read when the tween starts, after its delay) to an end
// over a duration, on scaled or real time, with an ease. A tween whose target object is gone is
// dropped without callbacks. Stepped in the scene's tween phase.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"

namespace jd {

enum class Ease { Linear, OutQuad, InOutSine, InOutQuad, OutBack };
float Evaluate(Ease ease, float t);

struct TweenState {
    Ref<Object> target;
    bool hasTarget = false;
    float duration = 0;
    float delay = 0;
    float elapsed = 0;
    bool realTime = false;
    bool started = false;
    bool done = false;
    Ease ease = Ease::OutQuad;
    std::function<void()> begin;          // reads the start value
    std::function<void(float)> apply;     // eased progress in [0, 1] (or beyond, for OutBack)
    std::function<void()> onStart, onUpdate, onComplete;
};

// A handle for setting a tween's options just after making it.
class Tween {
public:
    explicit Tween(std::shared_ptr<TweenState> s) : s_(std::move(s)) {}
    Tween& SetEase(Ease e) { s_->ease = e; return *this; }
    Tween& SetDelay(float d) { s_->delay = d; return *this; }
    Tween& SetUpdate(bool independentOfTimeScale) { s_->realTime = independentOfTimeScale; return *this; }
    Tween& OnStart(std::function<void()> f) { s_->onStart = std::move(f); return *this; }
    Tween& OnUpdate(std::function<void()> f) { s_->onUpdate = std::move(f); return *this; }
    Tween& OnComplete(std::function<void()> f) { s_->onComplete = std::move(f); return *this; }
    void Kill() { s_->done = true; }
    bool IsActive() const { return !s_->done; }

private:
    std::shared_ptr<TweenState> s_;
};

class TweenSystem : public System {
public:
    void Run(Phase phase, Scene& scene, float dt) override;
    bool RunsIn(Phase phase) const override { return phase == Phase::Tween; }
    void OnSceneCleared(Scene&) override { tweens_.clear(); }
    Tween Add(std::shared_ptr<TweenState> s);
    size_t Count() const { return tweens_.size(); }

private:
    std::vector<std::shared_ptr<TweenState>> tweens_;
    std::vector<std::shared_ptr<TweenState>> adding_;
};

namespace tween {
// A float through a getter and a setter; target may be null (then it lives until done).
Tween To(Object* target, std::function<float()> get, std::function<void(float)> set, float end, float duration);
// An integer, rounded at every step.
Tween ToInt(Object* target, std::function<int()> get, std::function<void(int)> set, int end, float duration);
Tween LocalScale(Node* node, const Vector3& end, float duration);
Tween WorldY(Node* node, float endY, float duration);
// Shakes the node's local rotation about its rest pose: vibrato shakes a second, strength in
// degrees, each shake's direction varied by randomness (0..1 of a half turn), fading out.
Tween ShakeRotation(Node* node, float duration, float strength, int vibrato, float randomness);
}  // namespace tween

}  // namespace jd
