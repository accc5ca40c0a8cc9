#pragma once
// The camera director: switches the live virtual camera by status, points the level camera at the
// follow marker after every level load, writes a noise shake while a goal fills, and plays a
// rotation shake and a field-of-view pulse on the current camera.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/camera/virtual_camera.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "game/core/singleton.h"

namespace game {

class LevelController;

enum class CameraStatus : int32_t { Camera1 = 0, Camera2 = 1, Camera3 = 2, None = 3 };

struct VirtualCameras {
    CameraStatus status = CameraStatus::Camera1;
    jd::Ref<jd::VirtualCamera> camera;
    void Visit(jd::FieldVisitor& v) {
        v.Field("status", status);
        v.Field("camera", camera);
    }
};

class CameraController : public Singleton<CameraController> {
  public:
    static constexpr int32_t activeValue = 10;
    static constexpr int32_t passiveValue = 1;
    static constexpr float kNoiseFrequency = 10.f;
    static constexpr float kPulseWiden = 0.5f;  // degrees the pulse opens the field of view by
    static constexpr const char* kPulseId = "camera-fov-pulse";
    static constexpr float kPulseHalf = 0.15f;

    std::vector<VirtualCameras> virtualCameras;
    jd::PlainEvent onCameraBlendComplete;
    bool isShaking = false;
    jd::Ref<jd::VirtualCamera> currentCamera;
    float currentShakeForce = 0;

    void Visit(jd::FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    // The level camera holds still while a finger is on the screen, so the ground does not slide
    // under it (a resting finger would dig on its own); it follows again when the finger lifts.
    void LateUpdate() override;

    void SetCameraStatus(CameraStatus status, float delay);
    jd::Routine _SetCameraStatus(CameraStatus status, float delay);
    void CameraShake(float strength);
    void ShakeCamera(float duration, float strength, int32_t vibrato, float randomness);
    void FieldOfViewShake();

    CameraStatus CamStatus() const { return camStatus; }

  private:
    void OnLevelLoaded();

    jd::Ref<jd::CameraBrain> brain;
    CameraStatus camStatus = CameraStatus::Camera1;
    jd::Ref<LevelController> _levelController;
    jd::Vector3 authoredOffset_{0, 0, 0};  // the level camera's own offset, for unframed levels
    bool authoredOffsetKept_ = false;
    bool pulsing_ = false;  // a field-of-view pulse runs; it returns to pulseRest_
    float pulseRest_ = 0;
};

}  // namespace game

template <>
struct jd::EnumNames<game::CameraStatus> {
    static constexpr const char* const values[] = {"Camera1", "Camera2", "Camera3", "None"};
    static constexpr std::span<const char* const> names{values};
};
