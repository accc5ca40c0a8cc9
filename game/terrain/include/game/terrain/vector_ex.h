#pragma once
// Fixed-point ground coordinates: one world unit is 100000 integer units. Polygon work is done on
// the clipping library's 64-bit integer points; meshes and colliders get floats back.
#include <polyclipping/clipper.hpp>

#include "engine/core/math.h"

namespace game {

using IntPoint = ClipperLib::IntPoint;
using Polygon = ClipperLib::Path;  // closed implicitly: the first point is not repeated
using PolygonSet = ClipperLib::Paths;

struct VectorEx {
    static constexpr float float2int64 = 100000.f;

    // Multiplied in single precision, then truncated toward zero.
    static IntPoint ToVector2i(jd::Vector2 p) {
        return IntPoint(static_cast<ClipperLib::cInt>(p.x * float2int64),
                        static_cast<ClipperLib::cInt>(p.y * float2int64));
    }
    // Converted to single precision first, then divided.
    static jd::Vector2 ToVector2f(const IntPoint& p) {
        return {static_cast<float>(p.X) / float2int64, static_cast<float>(p.Y) / float2int64};
    }
    static jd::Vector3 ToVector3f(const IntPoint& p) {
        const jd::Vector2 f = ToVector2f(p);
        return {f.x, f.y, 0.f};
    }
    static jd::Vector3 ToVector3f(jd::Vector2 p) { return {p.x, p.y, 0.f}; }

    // The normalised line a·x + b·y + c = 0 through two fixed-point points.
    struct Line {
        float a = 0, b = 0, c = 0;
        float angle = 0;

        Line() = default;
        Line(const IntPoint& p1, const IntPoint& p2);
        // Distance of p from the line, in fixed-point units.
        float GetDistance(const IntPoint& p) const;
    };
};

}  // namespace game
