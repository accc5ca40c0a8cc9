/*
 * Computes signed distances from a point to flat shapes: negative inside, zero on the edge,
 * positive outside. Offset, Grow and Outline wrap one distance function in another, each holding
 * its own copy, and Sprite::Paint turns such distances into pixel coverage.
 */
#include "engine/ui/shapes.h"

#include <algorithm>
#include <cmath>

namespace jd::shape {

namespace {
using V = Vector2;
constexpr float kPi = 3.14159265f;
}  // namespace

float Circle(V p, V c, float r) { return glm::length(p - c) - r; }
float Box(V p, V c, V half, float round) {
    // Adding round here and subtracting it below rounds the corners without growing the box: half
    // width 2, round 0.5 and a point 3 to the right give 1.5 - 0.5 = 1.
    const V d = glm::abs(p - c) - half + V(round);
    return glm::length(glm::max(d, V(0))) + std::min(std::max(d.x, d.y), 0.f) - round;
}
float Segment(V p, V a, V b, float r) {
    const V pa = p - a, ba = b - a;
    const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.f, 1.f);
    return glm::length(pa - ba * h) - r;
}
float Polygon(V p, const std::vector<V>& v) {
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        const V e = v[j] - v[i], w = p - v[i];
        const V b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.f, 1.f);
        d = std::min(d, glm::dot(b, b));
        const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        // Flips the sign at each edge that a sideways ray from p crosses, so an odd count means
        // inside. The points must not be empty, since v[0] is read first.
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}
std::vector<V> StarPoints(float outer, float inner, V c) {
    std::vector<V> pts;
    for (int i = 0; i < 10; ++i) {
        const float a = kPi / 2 + i * kPi / 5;
        const float r = i % 2 ? inner : outer;
        pts.push_back(c + V(std::cos(a), std::sin(a)) * r);
    }
    return pts;
}
float Arc(V p, V c, float radius, float width, float dirAngle, float halfAngle) {
    const V q = p - c;
    const float ring = std::abs(glm::length(q) - radius) - width;
    // Wrapped below to within half a turn of dirAngle: a point at -3 with dirAngle 3 gives -6,
    // which becomes about 0.28.
    float a = std::atan2(q.y, q.x) - dirAngle;
    while (a > kPi) a -= 2 * kPi;
    while (a < -kPi) a += 2 * kPi;
    const float beyond = std::abs(a) - halfAngle;  // > 0 outside the wedge
    if (beyond <= 0) return ring;
    // Outside the wedge: distance to the nearer end cap.
    const float endA = dirAngle + (a > 0 ? halfAngle : -halfAngle);
    const V end = c + V(std::cos(endA), std::sin(endA)) * radius;
    return glm::length(p - end) - width;
}

Sdf Offset(Sdf f, V by) {
    return [f, by](V p) { return f(p - by); };
}
Sdf Grow(Sdf f, float r) {
    return [f, r](V p) { return f(p) - r; };
}
Sdf Outline(Sdf f, float half) {
    return [f, half](V p) { return std::abs(f(p)) - half; };
}

}  // namespace jd::shape
