#pragma once
// Vector, quaternion and colour types shared by every module. World convention: x right, y up,
// the camera looks along +z; angles at interfaces are degrees.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace jd {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Matrix4 = glm::mat4;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const Color&) const = default;
    Vector4 ToVector() const { return {r, g, b, a}; }
    static Color FromVector(const Vector4& v) { return {v.x, v.y, v.z, v.w}; }
    static Color Lerp(const Color& a, const Color& b, float t) {
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
};

// Rotation from Euler angles in degrees, applied z, then x, then y (as seen from the parent).
Quaternion QuaternionFromEuler(const Vector3& degrees);
// Euler angles in degrees (each in [0, 360)) for a rotation, the inverse of QuaternionFromEuler.
Vector3 EulerFromQuaternion(const Quaternion& q);

constexpr float kDeg2Rad = 0.017453292f;
constexpr float kRad2Deg = 57.29578f;

}  // namespace jd
