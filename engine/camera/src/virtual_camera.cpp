#include "engine/camera/virtual_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/camera/camera.h"
#include "engine/camera/camera_tweens.h"
#include "engine/core/fields.h"

namespace jd {

namespace {
// Residual left after one damping time: the gap shrinks to 1 % of itself.
constexpr float kDampingDecay = 4.60517f;  // -ln(0.01)

float Damp(float gap, float dampTime, float dt) {
    if (dampTime <= 0 || dt <= 0) return dt <= 0 ? 0.f : gap;
    return gap * (1.f - std::exp(-kDampingDecay * dt / dampTime));
}

CameraSystem* SystemOf(const Component* c) {
    Scene* s = c->GetScene();
    return s ? &s->Sys<CameraSystem>() : nullptr;
}
}  // namespace

void LensSettings::Visit(FieldVisitor& v) {
    v.Field("fieldOfView", fieldOfView);
    v.Field("nearClipPlane", nearClipPlane);
    v.Field("farClipPlane", farClipPlane);
}

void BlendDefinition::Visit(FieldVisitor& v) {
    v.Field("style", style);
    v.Field("time", time);
}

// ---------------------------------------------------------------------------------------------

void VirtualCamera::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("priority", priority);
    v.Field("follow", follow);
    v.Field("followOffset", followOffset);
    v.Field("damping", damping);
    v.Field("lens", lens);
    v.Field("hold", hold);
}

void VirtualCamera::OnEnable() {
    if (CameraSystem* s = SystemOf(this)) {
        enableOrder_ = s->NextEnableOrder();
        s->Add(this);
    }
    snap_ = true;
}

void VirtualCamera::OnDisable() {
    if (Scene* sc = GetScene())
        if (auto* s = sc->FindSys<CameraSystem>()) s->Remove(this);
}

CameraNoise* VirtualCamera::Noise() const { return GetComponent<CameraNoise>(); }

CameraView VirtualCamera::View() const {
    const Node* n = GetNode();
    CameraView v{n->Position(), n->Rotation(), lens.fieldOfView};
    if (const CameraNoise* noise = Noise(); noise && noise->Enabled()) {
        v.position += v.rotation * noise->PositionOffset();
        v.rotation = v.rotation * QuaternionFromEuler(noise->RotationOffset());
    }
    return v;
}

bool VirtualCamera::IsLive() const {
    Scene* s = GetScene();
    const CameraSystem* sys = s ? s->FindSys<CameraSystem>() : nullptr;
    if (!sys) return false;
    for (CameraBrain* b : sys->Brains())
        if (b->ActiveVirtualCamera() == this) return true;
    return false;
}

void VirtualCamera::UpdateCamera(float dt) {
    Node* target = follow.Get();
    if (target != followed_) {
        followed_ = target;
        snap_ = true;
    }
    if (target && !(hold && !snap_)) {
        Node* n = GetNode();
        const Vector3 want = target->Position() + followOffset;
        Vector3 p = n->Position();
        if (snap_) {
            p = want;
        } else {
            const Vector3 gap = want - p;
            p += Vector3(Damp(gap.x, damping.x, dt), Damp(gap.y, damping.y, dt), Damp(gap.z, damping.z, dt));
        }
        n->SetPosition(p);
        snap_ = false;
    }
    if (CameraNoise* noise = Noise(); noise && noise->Enabled()) noise->Advance(dt);
}

// ---------------------------------------------------------------------------------------------

void CameraNoise::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("amplitudeGain", amplitudeGain);
    v.Field("frequencyGain", frequencyGain);
    v.Field("positionAmplitude", positionAmplitude);
    v.Field("rotationAmplitude", rotationAmplitude);
    v.Field("frequency", frequency);
    v.Field("seed", seed);
}

void CameraNoise::Advance(float dt) { time_ += double(dt) * frequency * frequencyGain; }

// Three smooth signals in [-1, 1]: sums of sines at unrelated rates, phased by seed and channel.
Vector3 CameraNoise::Signal(int channel) const {
    Vector3 out;
    for (int axis = 0; axis < 3; ++axis) {
        const double k = seed * 7.13 + channel * 3.71 + axis * 1.93;
        const double t = time_ * 6.2831853;
        const double s = 0.6 * std::sin(t * 1.0 + k) + 0.3 * std::sin(t * 2.31 + k * 1.7) + 0.1 * std::sin(t * 5.73 + k * 2.9);
        out[axis] = static_cast<float>(s);
    }
    return out;
}

Vector3 CameraNoise::PositionOffset() const { return positionAmplitude * amplitudeGain * Signal(0); }
Vector3 CameraNoise::RotationOffset() const { return rotationAmplitude * amplitudeGain * Signal(1); }

// ---------------------------------------------------------------------------------------------

void CameraBrain::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("defaultBlend", defaultBlend);
    v.Field("ignoreTimeScale", ignoreTimeScale);
}

void CameraBrain::OnEnable() {
    if (CameraSystem* s = SystemOf(this)) s->Add(this);
}

void CameraBrain::OnDisable() {
    if (Scene* sc = GetScene())
        if (auto* s = sc->FindSys<CameraSystem>()) s->Remove(this);
}

float CameraBrain::BlendProgress() const {
    if (!blending_ || blendTime_ <= 0) return 1.f;
    return std::clamp(blendElapsed_ / blendTime_, 0.f, 1.f);
}

namespace {
float BlendWeight(BlendStyle style, float t) {
    switch (style) {
        case BlendStyle::Cut: return 1.f;
        case BlendStyle::EaseInOut: return t * t * (3.f - 2.f * t);
        case BlendStyle::EaseIn: return t * t;
        case BlendStyle::EaseOut: return t * (2.f - t);
        case BlendStyle::Linear: return t;
    }
    return t;
}
}  // namespace

void CameraBrain::ManualUpdate(float dt) {
    Scene* scene = GetScene();
    CameraSystem* sys = scene ? scene->FindSys<CameraSystem>() : nullptr;
    VirtualCamera* best = nullptr;
    if (sys)
        for (VirtualCamera* c : sys->Cameras()) {
            if (c->IsDestroyed() || !c->IsActiveAndEnabled()) continue;
            if (!best || c->priority > best->priority ||
                (c->priority == best->priority && c->EnableOrder() > best->EnableOrder()))
                best = c;
        }

    // Keep the outgoing view current while its camera still exists.
    if (blending_)
        if (VirtualCamera* f = from_.Get()) fromView_ = f->View();

    VirtualCamera* live = live_.Get();
    if (best != live) {
        if (best && hasOutput_ && live && defaultBlend.style != BlendStyle::Cut && defaultBlend.time > 0) {
            // From the view on screen now: the old camera, or the blend in progress frozen.
            if (blending_) {
                fromView_ = output_;
                from_.Reset();
            } else {
                fromView_ = live->View();
                from_ = Ref<VirtualCamera>(live);
            }
            blending_ = true;
            blendElapsed_ = 0;
            blendTime_ = defaultBlend.time;
            blendStyle_ = defaultBlend.style;
        } else {
            blending_ = false;
        }
        live_ = Ref<VirtualCamera>(best);
        live = best;
    } else if (blending_) {
        blendElapsed_ += dt;
        if (blendElapsed_ >= blendTime_) blending_ = false;
    }

    if (!live) return;  // no camera: the view stays where it was
    const CameraView to = live->View();
    if (blending_) {
        const float w = BlendWeight(blendStyle_, BlendProgress());
        output_.position = glm::mix(fromView_.position, to.position, w);
        output_.rotation = glm::slerp(fromView_.rotation, to.rotation, w);
        output_.fieldOfView = fromView_.fieldOfView + (to.fieldOfView - fromView_.fieldOfView) * w;
    } else {
        output_ = to;
    }
    hasOutput_ = true;
    Node* n = GetNode();
    n->SetPosition(output_.position);
    n->SetRotation(output_.rotation);
    if (Camera* cam = GetComponent<Camera>()) {
        cam->fieldOfView = output_.fieldOfView;
        cam->nearClipPlane = live->lens.nearClipPlane;
        cam->farClipPlane = live->lens.farClipPlane;
    }
}

// ---------------------------------------------------------------------------------------------

void CameraSystem::Run(Phase, Scene& scene, float dt) {
    const Time& t = scene.GetTime();
    for (size_t i = 0; i < cameras_.size(); ++i)
        if (!cameras_[i]->IsDestroyed()) cameras_[i]->UpdateCamera(dt);
    for (size_t i = 0; i < brains_.size(); ++i)
        if (!brains_[i]->IsDestroyed()) brains_[i]->ManualUpdate(brains_[i]->ignoreTimeScale ? t.unscaledDeltaTime : dt);
}

void CameraSystem::Add(VirtualCamera* c) {
    if (std::find(cameras_.begin(), cameras_.end(), c) == cameras_.end()) cameras_.push_back(c);
}
void CameraSystem::Remove(VirtualCamera* c) { std::erase(cameras_, c); }
void CameraSystem::Add(CameraBrain* b) {
    if (std::find(brains_.begin(), brains_.end(), b) == brains_.end()) brains_.push_back(b);
}
void CameraSystem::Remove(CameraBrain* b) { std::erase(brains_, b); }

// ---------------------------------------------------------------------------------------------

namespace tween {
Tween FieldOfView(VirtualCamera* camera, float end, float duration) {
    if (!camera) return {};
    return To([camera] { return camera->lens.fieldOfView; }, [camera](float v) { camera->lens.fieldOfView = v; }, end,
              duration)
        .SetTarget(camera);
}
Tween FieldOfView(Camera* camera, float end, float duration) {
    if (!camera) return {};
    return To([camera] { return camera->fieldOfView; }, [camera](float v) { camera->fieldOfView = v; }, end, duration)
        .SetTarget(camera);
}
}  // namespace tween

}  // namespace jd
