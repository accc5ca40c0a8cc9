/*
 * Drives a real camera from the virtual camera that currently ranks highest. Each virtual camera
 * trails its followed node in LateUpdate. The brain, also in LateUpdate, picks one of them, blends
 * its own node and Camera from the old pose to the new one, then adds the sway that a CameraNoise
 * beside the pick asks for.
 */
#include "engine/standin/virtual_camera.h"

#include <cmath>

#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

namespace jd {

void VirtualCamera::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("priority", priority);
    v.Field("follow", follow);
    v.Field("followOffset", followOffset);
    v.Field("damping", damping);
    v.Field("fieldOfView", fieldOfView);
}

void VirtualCamera::OnEnable() { SnapToTarget(); }
void VirtualCamera::Start() { SnapToTarget(); }

// Skips the damping, so an enabled camera doesn't glide in from wherever it was left.
void VirtualCamera::SnapToTarget() {
    if (Node* f = follow.Get()) GetNode()->SetPosition(f->Position() + followOffset);
}

void VirtualCamera::LateUpdate() {
    Node* f = follow.Get();
    if (!f) return;
    const Vector3 want = f->Position() + followOffset;
    const float dt = GetTime().deltaTime;
    // Exponential decay, so the pace doesn't depend on frame rate: with damping 1, about 95% of
    // the gap (1 - e^-3) closes in one second. Damping of 0 or less jumps and avoids the division.
    const float k = damping <= 0 ? 1.f : 1.f - std::exp(-dt * 3.f / damping);
    GetNode()->SetPosition(GetNode()->Position() + (want - GetNode()->Position()) * k);
}

void CameraNoise::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("amplitudeGain", amplitudeGain);
    v.Field("frequencyGain", frequencyGain);
}

void CameraBrain::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("defaultBlend", defaultBlend);
}

void CameraBrain::LateUpdate() {
    Scene* scene = GetScene();
    Camera* cam = GetComponent<Camera>();
    if (!scene || !cam) return;
    VirtualCamera* best = nullptr;
    // On equal priority the first one found wins.
    for (VirtualCamera* vc : scene->FindObjectsOfType<VirtualCamera>())
        if (vc->IsActiveAndEnabled() && (!best || vc->priority > best->priority)) best = vc;
    Node* me = GetNode();
    if (best != live_.Get()) {
        // The very first pick cuts instead of blending. noiseTime_ gathers time even without a
        // live camera, so a later pick counts as a switch.
        const bool first = !live_.Get() && !blending_ && blendTime_ == 0 && noiseTime_ == 0;
        live_ = Ref<VirtualCamera>(best);
        // Starting from the current pose lets a switch in mid-blend carry on without a jump.
        fromPosition_ = me->Position();
        fromRotation_ = me->Rotation();
        fromFov_ = cam->fieldOfView;
        blending_ = best && !first && defaultBlend > 0;
        blendTime_ = 0;
    }
    VirtualCamera* live = live_.Get();
    noiseTime_ += GetTime().deltaTime;
    if (!live) return;
    Node* ln = live->GetNode();
    Vector3 pos = ln->Position();
    Quaternion rot = ln->Rotation();
    float fov = live->fieldOfView;
    if (blending_) {
        blendTime_ += GetTime().deltaTime;
        const float t = std::min(1.f, blendTime_ / defaultBlend);
        // Cosine ease in and out: t 0.25 gives about 0.15, 0.5 gives 0.5.
        const float e = -0.5f * (std::cos(3.14159265f * t) - 1.f);
        pos = fromPosition_ + (pos - fromPosition_) * e;
        rot = glm::slerp(fromRotation_, rot, e);
        fov = fromFov_ + (fov - fromFov_) * e;
        if (t >= 1.f) blending_ = false;
    }
    // Added after the blend, so a blend doesn't weaken it. Each axis stays within 0.15 units per
    // unit of gain.
    if (auto* noise = live->GetComponent<CameraNoise>(); noise && noise->amplitudeGain != 0) {
        const float t = noiseTime_ * noise->frequencyGain;
        pos += Vector3(std::sin(t * 1.7f) + 0.5f * std::sin(t * 3.1f), std::sin(t * 2.3f + 1.f) + 0.5f * std::sin(t * 4.3f), 0) *
               (0.1f * noise->amplitudeGain);
    }
    me->SetPosition(pos);
    me->SetRotation(rot);
    cam->fieldOfView = fov;
}

void RegisterStandinCameraTypes() {
    auto& r = TypeRegistry::Get();
    r.Register<VirtualCamera>("VirtualCamera");
    r.Register<CameraNoise>("CameraNoise");
    r.Register<CameraBrain>("CameraBrain");
}

}  // namespace jd
