/*
 * Converts between Euler angles in degrees and quaternions, composed as y * x * z, so a vector
 * turns about z first, then x, then y. Both directions must keep that order to undo each other.
 */
#include "engine/core/math.h"

#include <cmath>

namespace jd {

Quaternion QuaternionFromEuler(const Vector3& degrees) {
    const Vector3 r = degrees * kDeg2Rad;
    const Quaternion qx = glm::angleAxis(r.x, Vector3(1, 0, 0));
    const Quaternion qy = glm::angleAxis(r.y, Vector3(0, 1, 0));
    const Quaternion qz = glm::angleAxis(r.z, Vector3(0, 0, 1));
    return qy * qx * qz;
}

Vector3 EulerFromQuaternion(const Quaternion& qIn) {
    const Quaternion q = glm::normalize(qIn);
    // Rotation matrix of q = Ry * Rx * Rz; read x from m[2][1] (row 1, column 2).
    const glm::mat3 m = glm::mat3_cast(q);
    float sx = -m[2][1];
    // Rounding can push the value just past 1, where asin gives NaN.
    sx = std::fmax(-1.f, std::fmin(1.f, sx));
    float x = std::asin(sx);
    float y, z;
    if (std::fabs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // With x close to 90 or -90 degrees, y and z turn about the same axis, so z is set to 0
        // and y takes the whole turn.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    // Brings an angle into 0 to 360: -90 becomes 270, and a hair under 360 snaps to 0.
    auto wrap = [](float deg) {
        float d = std::fmod(deg, 360.f);
        if (d < 0) d += 360.f;
        if (d >= 359.9999f) d = 0;
        return d;
    };
    return {wrap(x * kRad2Deg), wrap(y * kRad2Deg), wrap(z * kRad2Deg)};
}

}  // namespace jd
