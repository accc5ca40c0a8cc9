#pragma once
// Signed-distance shapes in the unit square (negative inside), for drawing icons by code with
// Sprite::FromShape: the primitives and the few ways of combining them.
#include <functional>
#include <vector>

#include "engine/core/math.h"

namespace jd::shape {

using Sdf = std::function<float(Vector2)>;

float Circle(Vector2 p, Vector2 centre, float radius);
// A box of the given half size with corners rounded by `round`.
float Box(Vector2 p, Vector2 centre, Vector2 half, float round = 0);
// A capsule around the segment a-b.
float Segment(Vector2 p, Vector2 a, Vector2 b, float radius);
// A closed polygon.
float Polygon(Vector2 p, const std::vector<Vector2>& points);
// A ring between radius - width and radius + width, limited to the directions within halfAngle
// of dirAngle (radians), with round ends.
float Arc(Vector2 p, Vector2 centre, float radius, float width, float dirAngle, float halfAngle);
// The ten corners of a five-pointed star, pointing up.
std::vector<Vector2> StarPoints(float outer, float inner, Vector2 centre);

Sdf Offset(Sdf f, Vector2 by);
Sdf Grow(Sdf f, float r);
Sdf Outline(Sdf f, float halfWidth);

}  // namespace jd::shape
