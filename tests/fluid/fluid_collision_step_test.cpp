// The collision step of one particle's move against the collider segments, on its own: however a
// path meets the segments, the particle ends on the side it came from.
#include <gtest/gtest.h>

#include <vector>

#include "segment_grid.h"

namespace jd::fluid::detail {
namespace {

// Which side of the segment's line p is on: +1, -1, or 0 on it.
int Side(const Segment& s, Vec2 p) {
    const double o = (double(s.bx) - s.ax) * (double(p.y) - s.ay) - (double(s.by) - s.ay) * (double(p.x) - s.ax);
    return (o > 0) - (o < 0);
}

TEST(FluidCollisionStep, EveryPathEndsOnTheSideItCameFrom) {
    constexpr float r = 0.05f;  // particle radius
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        Vec2 a, b;
    };
    const Segment floor{-1, 0, 1, 0, 0};
    // Two chains (two colliders) meeting at the origin, opening upwards.
    const std::vector<Segment> vee = {{-1, 1, 0, 0, 0}, {0, 0, 1, 1, 1}};
    const Case cases[] = {
        {"through the middle of a segment", {floor}, {0.2f, 0.5f}, {0.2f, -0.5f}},
        {"exactly through the vertex two chains share", vee, {0, 0.5f}, {0, -0.5f}},
        {"along a segment, sinking through it", {floor}, {-0.9f, 0.02f}, {0.9f, -0.02f}},
        {"fast enough to cross in one substep", {floor}, {0.3f, 5}, {-0.3f, -5}},
        {"fast, through the shared vertex", vee, {0, 4}, {0, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentGrid grid;
        grid.Build(c.segments, 2 * r, 2 * r, 1 << 16);
        const Vec2 end = grid.Move(c.a, c.b, r);
        for (const Segment& s : c.segments) {
            // Beside the segment's span the line's side is what counts; past its ends nothing blocks.
            const bool within = (end.x - s.ax) * (s.bx - s.ax) + (end.y - s.ay) * (s.by - s.ay) >= 0 &&
                                (end.x - s.bx) * (s.ax - s.bx) + (end.y - s.by) * (s.ay - s.by) >= 0;
            if (within) {
                EXPECT_EQ(Side(s, end), Side(s, c.a)) << "ended at " << end.x << ", " << end.y;
            }
        }
        EXPECT_GT(end.y, 0.f) << "ended at " << end.x << ", " << end.y;
    }
}

}  // namespace
}  // namespace jd::fluid::detail
