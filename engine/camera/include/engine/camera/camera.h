#pragma once
// The rendering camera: a perspective view from its node, looking along the node's +z with +y up
// and +x to the right on screen. Screen points are pixels with the origin at the bottom-left; the
// z of a screen point is the distance along the view direction.
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace jd {

class Camera : public Behaviour {
public:
    float fieldOfView = 60.f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.f;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1.f};

    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    // The enabled camera tagged "MainCamera" of the active scene (or of the given one), else its
    // first enabled camera; nullptr if it has none.
    static Camera* Main();
    static Camera* Main(Scene& scene);

    float Aspect() const;  // screen width / height
    // World to view: a right-handed view space looking down -z (the GL convention); the mirror
    // from the world's left-handed convention is inside.
    Matrix4 ViewMatrix() const;
    Matrix4 ProjectionMatrix() const;
    Matrix4 ViewProjection() const { return ProjectionMatrix() * ViewMatrix(); }

    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;  // screen.z: distance from the camera
    Vector3 WorldToViewportPoint(const Vector3& world) const;  // x, y in [0, 1]
};

void RegisterCameraTypes();

}  // namespace jd
