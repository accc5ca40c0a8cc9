/*
 * Stores a line through two points as a*x + b*y + c = 0 with (a, b) of unit length, so a distance
 * is one evaluation: from (0,0)-(4,0), point (2,3) gives 3.
 */
#include "game/terrain/vector_ex.h"

#include <cmath>

namespace game {

VectorEx::Line::Line(const IntPoint& p1, const IntPoint& p2) {
    const int64_t dx = p2.X - p1.X;
    const int64_t dy = p2.Y - p1.Y;
    const float len = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    a = static_cast<float>(-dy) / len;
    b = static_cast<float>(dx) / len;
    c = -(a * static_cast<float>(p1.X) + b * static_cast<float>(p1.Y));
    angle = 0;
}

float VectorEx::Line::GetDistance(const IntPoint& p) const {
    return std::fabs(c + a * static_cast<float>(p.X) + b * static_cast<float>(p.Y));
}

}  // namespace game
