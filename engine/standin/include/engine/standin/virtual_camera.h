#pragma once
// Virtual cameras: poses that the main camera takes on. The active one with the highest priority
// is live; when the live one changes, the blend controller on the main camera blends position,
// rotation and field of view over defaultBlend seconds with an ease-in-out.
#include <vector>

#include "engine/camera/camera.h"
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"

namespace jd {

class VirtualCamera : public Behaviour {
public:
    int32_t priority = 10;
    Ref<Node> follow;
    Vector3 followOffset{0, 0, -20};
    float damping = 0.5f;        // seconds to close most of the gap; 0 snaps
    float fieldOfView = 40.f;    // lens, vertical degrees

    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void Start() override;
    void LateUpdate() override;
    int ExecutionOrder() const override { return 900; }
    void SnapToTarget();
};

// Noise on a virtual camera: a smooth wobble of the view, amplitude in world units.
class CameraNoise : public Behaviour {
public:
    float amplitudeGain = 0;
    float frequencyGain = 0;
    void Visit(FieldVisitor& v) override;
};

class CameraBrain : public Behaviour {
public:
    float defaultBlend = 2.f;

    void Visit(FieldVisitor& v) override;
    void LateUpdate() override;
    int ExecutionOrder() const override { return 950; }

    bool IsBlending() const { return blending_; }
    VirtualCamera* LiveCamera() const { return live_.Get(); }

private:
    Ref<VirtualCamera> live_;
    bool blending_ = false;
    float blendTime_ = 0;
    Vector3 fromPosition_{0, 0, 0};
    Quaternion fromRotation_{1, 0, 0, 0};
    float fromFov_ = 60;
    float noiseTime_ = 0;
};

void RegisterStandinCameraTypes();

}  // namespace jd
