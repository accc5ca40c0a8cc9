#pragma once
// What the ground needs of a carve shape.
#include "engine/core/math.h"
#include "game/terrain/vector_ex.h"

namespace game {

// Terrain coordinates, world units.
struct ClipBounds {
    jd::Vector2 lowerPoint{0, 0};
    jd::Vector2 upperPoint{0, 0};
};

class IClip {
  public:
    virtual ~IClip() = default;
    // A rectangle that contains the shape.
    virtual ClipBounds GetBounds() = 0;
    // The shape's polygon in fixed-point terrain coordinates.
    virtual const Polygon& GetVertices() = 0;
    // Whether the square block of side size centred at p may be touched. A false answer leaves
    // the block uncut even if the polygon reaches it.
    virtual bool CheckBlockOverlapping(jd::Vector2 p, float size) = 0;
};

}  // namespace game
