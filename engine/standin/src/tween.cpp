/*
 * Runs timed value changes as shared states that the scene's tween system steps until they are
 * done. The factory functions wrap a target in two closures, one that reads the start value and
 * one that applies eased progress, and Make queues them in the active scene. Handles share the
 * same state, so options set after creation still count until the next Run picks them up.
 */
#include "engine/standin/tween.h"

#include <cmath>

#include "engine/core/node.h"

namespace jd {

float Evaluate(Ease ease, float t) {
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::OutQuad: return -t * (t - 2.f);
        case Ease::InOutSine: return -0.5f * (std::cos(3.14159265f * t) - 1.f);
        case Ease::InOutQuad: return t < 0.5f ? 2.f * t * t : -1.f + (4.f - 2.f * t) * t;
        // Overshoots and then settles: t = 0 gives 0, t = 0.5 gives about 1.088 and t = 1 gives 1.
        case Ease::OutBack: {
            const float s = 1.70158f;
            const float u = t - 1.f;
            return u * u * ((s + 1.f) * u + s) + 1.f;
        }
    }
    return t;
}

// New tweens wait in adding_ until the next Run, so a callback can create one without growing the
// list being walked.
Tween TweenSystem::Add(std::shared_ptr<TweenState> s) {
    adding_.push_back(s);
    return Tween(std::move(s));
}

void TweenSystem::Run(Phase, Scene& scene, float dt) {
    for (auto& a : adding_) tweens_.push_back(std::move(a));
    adding_.clear();
    const float real = scene.GetTime().unscaledDeltaTime;
    for (size_t i = 0; i < tweens_.size(); ++i) {
        // This copy keeps the state alive even if a callback clears the list.
        std::shared_ptr<TweenState> s = tweens_[i];
        if (s->done) continue;
        if (s->hasTarget && !s->target.Get()) {
            s->done = true;
            continue;
        }
        float step = s->realTime ? real : dt;
        if (!s->started) {
            if (s->delay > 0) {
                s->delay -= step;
                if (s->delay > 0) continue;
                // Time left over after the delay counts towards the tween. With delay 0.05 and
                // steps of 0.03, the second step ends the delay and passes on 0.01.
                step = -s->delay;
            }
            s->started = true;
            if (s->begin) s->begin();
            if (s->onStart) s->onStart();
        }
        s->elapsed += step;
        // A duration of zero or less finishes on the first step.
        const float t = s->duration <= 0 ? 1.f : std::min(1.f, s->elapsed / s->duration);
        if (s->apply) s->apply(Evaluate(s->ease, t));
        if (s->onUpdate) s->onUpdate();
        if (t >= 1.f) {
            s->done = true;
            // The apply or update callback may have destroyed the target, so it is checked again.
            if (s->onComplete && (!s->hasTarget || s->target.Get())) s->onComplete();
        }
    }
    std::erase_if(tweens_, [](const std::shared_ptr<TweenState>& s) { return s->done; });
}

namespace tween {
namespace {
Tween Make(Object* target, float duration, std::function<void()> begin, std::function<void(float)> apply) {
    auto s = std::make_shared<TweenState>();
    if (target) {
        s->target = Ref<Object>(target);
        s->hasTarget = true;
    }
    s->duration = duration;
    s->begin = std::move(begin);
    s->apply = std::move(apply);
    Scene* scene = Scene::Active();
    // Without a scene the caller still gets a usable handle, already done, and its callbacks never
    // run.
    if (!scene) {
        s->done = true;
        return Tween(s);
    }
    return scene->Sys<TweenSystem>().Add(std::move(s));
}
}  // namespace

Tween To(Object* target, std::function<float()> get, std::function<void(float)> set, float end, float duration) {
    // Shared because the begin and apply closures are stored separately and both need the start
    // value.
    auto start = std::make_shared<float>(0.f);
    return Make(target, duration, [get, start] { *start = get(); },
                [set, start, end](float e) { set(*start + (end - *start) * e); });
}

Tween ToInt(Object* target, std::function<int()> get, std::function<void(int)> set, int end, float duration) {
    auto start = std::make_shared<int>(0);
    return Make(target, duration, [get, start] { *start = get(); }, [set, start, end](float e) {
        set(static_cast<int>(std::lround(static_cast<float>(*start) + static_cast<float>(end - *start) * e)));
    });
}

// The node must not be null: Run checks a target before calling begin or apply, so the closures
// use the Ref untested.
Tween LocalScale(Node* node, const Vector3& end, float duration) {
    auto start = std::make_shared<Vector3>();
    Ref<Node> ref(node);
    return Make(node, duration, [ref, start] { *start = ref.Get()->LocalScale(); },
                [ref, start, end](float e) { ref.Get()->SetLocalScale(*start + (end - *start) * e); });
}

Tween WorldY(Node* node, float endY, float duration) {
    auto start = std::make_shared<float>();
    Ref<Node> ref(node);
    return Make(node, duration, [ref, start] { *start = ref.Get()->Position().y; },
                [ref, start, endY](float e) {
                    // Reads the position afresh each step, leaving x and z free to be changed
                    // elsewhere.
                    Vector3 p = ref.Get()->Position();
                    p.y = *start + (endY - *start) * e;
                    ref.Get()->SetPosition(p);
                });
}

Tween ShakeRotation(Node* node, float duration, float strength, int vibrato, float randomness) {
    struct Shake {
        Quaternion rest;
        Vector3 from{0, 0, 0}, to{0, 0, 0};
        int segment = -1;
        float angle = 0;
    };
    auto sh = std::make_shared<Shake>();
    Ref<Node> ref(node);
    // Vibrato 10 over 0.5 s gives 5 segments, each moving from one random offset to the next. At e
    // = 0.5, pos is 2.5, so segment 2 is half done.
    const int count = std::max(1, static_cast<int>(static_cast<float>(vibrato) * duration));
    Scene* scene = Scene::Active();
    Random* rnd = scene ? &scene->GetRandom() : nullptr;
    auto t = Make(node, duration, [ref, sh] { sh->rest = ref.Get()->LocalRotation(); },
                  [ref, sh, count, strength, randomness, rnd](float e) {
                      const float pos = e * static_cast<float>(count);
                      const int seg = std::min(count - 1, static_cast<int>(pos));
                      // Segments skipped by a long frame are still walked, so each starts from its
                      // predecessor's target.
                      while (sh->segment < seg) {
                          ++sh->segment;
                          sh->from = sh->to;
                          // With 5 segments the first target has 0.8 of the strength and the last
                          // has none, which brings the node back to rest.
                          const float fade = 1.f - static_cast<float>(sh->segment + 1) / static_cast<float>(count);
                          sh->angle += 180.f + (rnd ? rnd->Range(-90.f, 90.f) : 0.f) * randomness;
                          const float a = sh->angle * kDeg2Rad;
                          sh->to = Vector3(std::cos(a), std::sin(a), std::cos(a * 0.7f)) * (strength * fade);
                      }
                      const float f = pos - static_cast<float>(seg);
                      const Vector3 off = e >= 1.f ? Vector3(0, 0, 0) : sh->from + (sh->to - sh->from) * f;
                      ref.Get()->SetLocalRotation(sh->rest * QuaternionFromEuler(off));
                  });
    // The default ease would rush the early shakes and stretch the later ones.
    t.SetEase(Ease::Linear);
    return t;
}
}  // namespace tween

}  // namespace jd
