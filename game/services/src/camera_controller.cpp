/*
 * Directs the level's virtual cameras. A status switch runs as a routine: it waits out its delay,
 * writes a priority to each listed camera, then follows the brain's blend and raises
 * onCameraBlendComplete at its end. The first entry of virtualCameras serves as the level camera:
 * each loaded level points it at that level's follow marker, and touches set its hold flag. The
 * shakes and the field of view pulse act on currentCamera, which the latest switch or level load
 * has chosen.
 */
#include "game/services/camera_controller.h"

#include <algorithm>

#include "engine/camera/camera.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/tween/tween.h"
#include "game/core/level_controller.h"
#include "game/services/follow_lowest_liquid.h"

namespace game {

void CameraController::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("virtualCameras", virtualCameras);
    v.Field("onCameraBlendComplete", onCameraBlendComplete);
    v.Field("isShaking", isShaking);
    v.Field("currentCamera", currentCamera);
    v.Field("currentShakeForce", currentShakeForce);
}

void CameraController::Awake() {
    Singleton<CameraController>::Awake();
    // Listeners come only from code, attached at run time.
    onCameraBlendComplete = jd::PlainEvent();
}

void CameraController::Start() {
    _levelController = jd::Ref<LevelController>(LevelController::Request());
    camStatus = CameraStatus::Camera1;
    if (!virtualCameras.empty()) currentCamera = virtualCameras[0].camera;
    StartRoutine(_SetCameraStatus(camStatus, 0));
    if (jd::Camera* main = jd::Camera::Main())
        brain = jd::Ref<jd::CameraBrain>(main->GetComponent<jd::CameraBrain>());
    jd::VirtualCamera* cam = currentCamera.Get();
    jd::LogInfo(cam ? cam->GetNode()->Name() : std::string("None"));
    if (LevelController* lc = _levelController.Get())
        lc->onLevelLoaded.AddListener(this, [this] { OnLevelLoaded(); });
}

// Points the level camera at the new level's marker. In a level without a marker the camera keeps
// the follow target and offset it had.
void CameraController::OnLevelLoaded() {
    if (virtualCameras.empty()) return;
    currentCamera = virtualCameras[0].camera;
    jd::VirtualCamera* cam = currentCamera.Get();
    LevelController* lc = _levelController.Get();
    jd::Node* root = lc ? lc->CurrentLevelObject() : nullptr;
    if (!cam || !root) return;
    if (auto* marker = root->GetComponentInChildren<FollowLowestLiquid>()) {
        cam->follow = jd::Ref<jd::Node>(marker->GetNode());
        // A framed level: straight at the marker, from as far as its view needs.
        if (!authoredOffsetKept_) authoredOffset_ = cam->followOffset, authoredOffsetKept_ = true;
        // The authored offset was saved before this line first overwrites it, so an unframed level
        // that comes after a framed one gets the authored offset back, not the framed distance.
        cam->followOffset = marker->framed ? jd::Vector3(0, 0, -marker->CameraDistance(cam->lens.fieldOfView))
                                           : authoredOffset_;
    }
}

void CameraController::Update() {
    // Written again every frame while isShaking is set, so a new currentShakeForce or a changed
    // currentCamera takes effect without a further call.
    if (isShaking) CameraShake(currentShakeForce);
}

void CameraController::LateUpdate() {
    if (virtualCameras.empty()) return;
    if (jd::VirtualCamera* level = virtualCameras[0].camera.Get()) level->hold = jd::input::TouchCount() > 0;
}

// Returns at once; the switch itself happens in the routine, after the delay.
void CameraController::SetCameraStatus(CameraStatus status, float delay) {
    StartRoutine(_SetCameraStatus(status, delay));
}

jd::Routine CameraController::_SetCameraStatus(CameraStatus status, float delay) {
    co_await jd::WaitSeconds(delay);
    // The last entry of a camera decides its priority.
    std::vector<std::pair<jd::VirtualCamera*, int32_t>> priorities;
    // Priorities are gathered first and written afterwards because one camera may stand in several
    // entries. A camera listed first for the wanted status and again for another ends at
    // passiveValue.
    for (auto& entry : virtualCameras) {
        jd::VirtualCamera* cam = entry.camera.Get();
        const bool wanted = entry.status == status;
        // With several matching entries the last one becomes currentCamera; with none it stays as
        // it was.
        if (wanted) currentCamera = entry.camera;
        auto it =
            std::find_if(priorities.begin(), priorities.end(), [cam](auto& p) { return p.first == cam; });
        if (it == priorities.end()) priorities.emplace_back(cam, 0), it = priorities.end() - 1;
        it->second = wanted ? activeValue : passiveValue;
    }
    for (auto& [cam, priority] : priorities)
        if (cam) cam->priority = priority;
    camStatus = status;
    while (!(brain.Get() && brain.Get()->IsBlending())) co_await jd::NextFrame();
    while (brain.Get() && brain.Get()->IsBlending()) co_await jd::NextFrame();
    // The two waits above belong together: first for a blend to begin, then for it to end. Waiting
    // for the end alone would raise the event at once whenever the brain had not started blending
    // yet. Listeners serve for one raise only and must be added again for a later switch.
    onCameraBlendComplete.Invoke();
    onCameraBlendComplete.RemoveAllListeners();
}

void CameraController::CameraShake(float strength) {
    jd::VirtualCamera* cam = currentCamera.Get();
    if (!cam) return;
    auto* noise = cam->GetComponent<jd::CameraNoise>();
    if (!noise) return;
    noise->amplitudeGain = strength;
    noise->frequencyGain = kNoiseFrequency;
}

// Unlike CameraShake, which sets the gain of a noise component, this is a single tween on the
// rotation of the camera's node, with the same strength on all three axes.
void CameraController::ShakeCamera(float duration, float strength, int32_t vibrato, float randomness) {
    jd::VirtualCamera* cam = currentCamera.Get();
    if (!cam) return;
    jd::tween::ShakeRotation(cam->GetNode(), duration, jd::Vector3(strength), vibrato, randomness, true)
        .SetRealTime();
}

void CameraController::FieldOfViewShake() {
    jd::VirtualCamera* cam = currentCamera.Get();
    if (!cam) return;
    // A pulse about the camera's own field of view: a level camera wider than the rest value is
    // not left zoomed in (and the goal out of sight) after a gate opens.
    if (!pulsing_) pulseRest_ = cam->lens.fieldOfView;
    // While a pulse runs the rest value is not sampled again. If a camera at 60 degrees is pulsed
    // a second time while it stands at 63, pulseRest_ is still 60, and the camera returns there
    // instead of creeping wider.
    pulsing_ = true;
    // The tweens hold a Ref, not the raw pointer, because the camera may be gone before they
    // finish; the setter then does nothing.
    jd::Ref<jd::VirtualCamera> ref(cam);
    auto get = [ref]() -> float { return ref ? ref->lens.fieldOfView : 0.f; };
    auto set = [ref](float fov) {
        if (jd::VirtualCamera* c = ref.Get()) c->lens.fieldOfView = fov;
    };
    const float rest = pulseRest_;
    jd::tween::Kill(kPulseId);  // a new pulse starts over from where the last one stands
    // Both halves carry kPulseId, so a new call can stop the pulse on its way out or back.
    // pulsing_ is cleared only when the way back completes.
    jd::tween::To(get, set, rest + kPulseWiden, kPulseHalf)
        .SetTarget(this)
        .SetId(kPulseId)
        .OnComplete([this, get, set, rest] {
            jd::tween::To(get, set, rest, kPulseHalf).SetTarget(this).SetId(kPulseId).OnComplete([this] {
                pulsing_ = false;
            });
        });
}

}  // namespace game
