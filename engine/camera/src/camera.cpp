#include "engine/camera/camera.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/screen.h"
#include "engine/camera/virtual_camera.h"

namespace jd {
namespace {
// The scene's enabled cameras, in the order they were enabled.
class CameraList final : public System {
public:
    void Run(Phase, Scene&, float) override {}
    bool RunsIn(Phase) const override { return false; }
    void OnSceneCleared(Scene&) override { cameras.clear(); }
    std::vector<Ref<Camera>> cameras;
};
}  // namespace

void Camera::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("fieldOfView", fieldOfView);
    v.Field("nearClipPlane", nearClipPlane);
    v.Field("farClipPlane", farClipPlane);
    v.Field("backgroundColor", backgroundColor);
}

void Camera::OnEnable() {
    if (Scene* s = GetScene()) s->Sys<CameraList>().cameras.push_back(Ref<Camera>(this));
}

void Camera::OnDisable() {
    Scene* s = GetScene();
    if (CameraList* list = s ? s->FindSys<CameraList>() : nullptr)
        std::erase_if(list->cameras, [this](const Ref<Camera>& c) { return !c || c.Get() == this; });
}

Camera* Camera::Main() {
    Scene* s = Scene::Active();
    return s ? Main(*s) : nullptr;
}

Camera* Camera::Main(Scene& scene) {
    CameraList* list = scene.FindSys<CameraList>();
    if (!list) return nullptr;
    Camera* first = nullptr;
    for (auto& c : list->cameras) {
        Camera* cam = c.Get();
        if (!cam || cam->IsDestroyed()) continue;
        if (cam->GetNode()->CompareTag("MainCamera")) return cam;
        if (!first) first = cam;
    }
    return first;
}

float Camera::Aspect() const { return static_cast<float>(screen::Width()) / static_cast<float>(screen::Height()); }

Matrix4 Camera::ViewMatrix() const {
    const Node* n = GetNode();
    const Matrix4 world = glm::translate(Matrix4(1), n->Position()) * glm::mat4_cast(n->Rotation());
    return glm::scale(Matrix4(1), Vector3(1, 1, -1)) * glm::inverse(world);
}

Matrix4 Camera::ProjectionMatrix() const {
    return glm::perspective(fieldOfView * kDeg2Rad, Aspect(), nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    const Vector4 view = ViewMatrix() * Vector4(world, 1);
    const Vector4 clip = ProjectionMatrix() * view;
    const float w = clip.w != 0 ? clip.w : 1e-6f;
    return {(clip.x / w) * 0.5f + 0.5f, (clip.y / w) * 0.5f + 0.5f, -view.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    const Vector3 vp = WorldToViewportPoint(world);
    return {vp.x * static_cast<float>(screen::Width()), vp.y * static_cast<float>(screen::Height()), vp.z};
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& s) const {
    const float ndcX = s.x / static_cast<float>(screen::Width()) * 2.f - 1.f;
    const float ndcY = s.y / static_cast<float>(screen::Height()) * 2.f - 1.f;
    const float tanHalf = std::tan(fieldOfView * kDeg2Rad * 0.5f);
    // Point in the camera's own (left-handed, +z forward) space at distance s.z.
    const Vector3 local(ndcX * tanHalf * Aspect() * s.z, ndcY * tanHalf * s.z, s.z);
    const Node* n = GetNode();
    return n->Position() + n->Rotation() * local;
}

void RegisterCameraTypes() {
    auto& r = TypeRegistry::Get();
    r.Register<Camera>("Camera");
    r.Register<VirtualCamera>("VirtualCamera");
    r.Register<CameraNoise>("CameraNoise");
    r.Register<CameraBrain>("CameraBrain");
}

}  // namespace jd
