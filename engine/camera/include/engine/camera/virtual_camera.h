#pragma once
// Virtual cameras: views that the main camera's brain chooses between and blends.
//
// Each frame, in the camera phase (after LateUpdate, before rendering):
// 1. every enabled virtual camera moves its node towards its follow target plus its offset (per
//    axis, damped; a new target or a newly enabled camera snaps) and advances its noise;
// 2. each brain makes the enabled virtual camera of highest priority live (on a tie, the one
//    enabled last). When the live camera changes from one camera to another, the brain blends
//    position, rotation and field of view from the old view to the new one over its default
//    blend (2 s, ease in and out); IsBlending() answers true until the blend ends. The brain
//    writes the result to its node and to the Camera on it.
// A virtual camera's view is its node's pose and its lens, plus the noise of a CameraNoise on the
// same node. Rotation shakes act on the virtual camera's node and so reach the view.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/scene.h"

namespace jd {

class CameraNoise;

struct LensSettings {
    float fieldOfView = 60.f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.f;
    void Visit(FieldVisitor& v);
};

struct CameraView {
    Vector3 position{0, 0, 0};
    Quaternion rotation{1, 0, 0, 0};
    float fieldOfView = 60.f;
};

class VirtualCamera : public Behaviour {
public:
    int32_t priority = 10;
    Ref<Node> follow;
    Vector3 followOffset{0, 0, -10};  // world-space offset from the target
    Vector3 damping{1, 1, 1};         // per axis: seconds to close most of the gap; 0 follows at once
    LensSettings lens;
    // While set the camera keeps its place (its noise still runs); when cleared it closes the gap
    // to its target with its damping, from where it stands.
    bool hold = false;

    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    CameraNoise* Noise() const;  // the noise on this camera's node, if any
    CameraView View() const;     // node pose and lens, with noise added
    bool IsLive() const;         // live on some brain

    // Follow and noise for dt seconds (the camera system calls it every frame).
    void UpdateCamera(float dt);

    uint64_t EnableOrder() const { return enableOrder_; }

private:
    uint64_t enableOrder_ = 0;
    bool snap_ = true;
    Node* followed_ = nullptr;
};

// Smooth shaking noise added to a virtual camera's view. The offsets are the amplitudes times
// amplitudeGain times a smooth signal in [-1, 1] whose speed is frequency times frequencyGain.
class CameraNoise : public Behaviour {
public:
    float amplitudeGain = 1.f;
    float frequencyGain = 1.f;
    Vector3 positionAmplitude{0, 0, 0};  // world units, in the camera's own axes
    Vector3 rotationAmplitude{1, 1, 1};  // degrees about the camera's own axes
    float frequency = 1.f;               // signal cycles per second at gain 1
    int32_t seed = 0;

    void Visit(FieldVisitor& v) override;
    void Advance(float dt);
    Vector3 PositionOffset() const;
    Vector3 RotationOffset() const;  // Euler degrees

private:
    double time_ = 0;
    Vector3 Signal(int channel) const;
};

enum class BlendStyle { Cut, EaseInOut, EaseIn, EaseOut, Linear };
template <>
struct EnumNames<BlendStyle> {
    static constexpr const char* list[] = {"Cut", "EaseInOut", "EaseIn", "EaseOut", "Linear"};
    static constexpr std::span<const char* const> names{list};
};

struct BlendDefinition {
    BlendStyle style = BlendStyle::EaseInOut;
    float time = 2.f;
    void Visit(FieldVisitor& v);
};

// The blend controller on the main camera's node.
class CameraBrain : public Behaviour {
public:
    BlendDefinition defaultBlend;
    bool ignoreTimeScale = false;  // blend on real time

    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    VirtualCamera* ActiveVirtualCamera() const { return live_.Get(); }
    bool IsBlending() const { return blending_; }
    float BlendProgress() const;  // 0 to 1 while blending, 1 otherwise
    const CameraView& Output() const { return output_; }

    // Picks the live camera, advances the blend by dt and writes the view (the system calls it).
    void ManualUpdate(float dt);

private:
    Ref<VirtualCamera> live_;
    Ref<VirtualCamera> from_;
    CameraView fromView_;
    CameraView output_;
    bool hasOutput_ = false;
    bool blending_ = false;
    float blendElapsed_ = 0, blendTime_ = 0;
    BlendStyle blendStyle_ = BlendStyle::EaseInOut;
};

// Runs the virtual cameras and brains of a scene in the camera phase.
class CameraSystem final : public System {
public:
    void Run(Phase phase, Scene& scene, float dt) override;
    bool RunsIn(Phase phase) const override { return phase == Phase::Camera; }
    int Order() const override { return system_order::kCameras; }

    void Add(VirtualCamera* c);
    void Remove(VirtualCamera* c);
    void Add(CameraBrain* b);
    void Remove(CameraBrain* b);
    const std::vector<VirtualCamera*>& Cameras() const { return cameras_; }
    const std::vector<CameraBrain*>& Brains() const { return brains_; }
    uint64_t NextEnableOrder() { return ++enableCounter_; }

private:
    std::vector<VirtualCamera*> cameras_;
    std::vector<CameraBrain*> brains_;
    uint64_t enableCounter_ = 0;
};

}  // namespace jd
