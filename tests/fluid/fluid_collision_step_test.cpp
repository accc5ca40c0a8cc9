// The collision step of one particle's move against the collider segments, on its own: however a
// path meets the segments, the particle ends on the side it came from.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "segment_grid.h"

namespace jd::fluid::detail {
namespace {

// Which side of the segment's line p is on: +1, -1, or 0 on it.
int Side(const Segment& s, Vec2 p) {
    const double o =
        (double(s.bx) - s.ax) * (double(p.y) - s.ay) - (double(s.by) - s.ay) * (double(p.x) - s.ax);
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

#if defined(__SSE2__)
// The four-at-a-time test the step runs first may only call a path clear where the one-path test
// does: paths near and far from a box of segments, off the grid, across it, and of every length.
TEST(FluidCollisionStep, TheFourPathTestCallsClearOnlyWhatThePlainTestDoes) {
    SegmentGrid grid;
    grid.Build({{0, 0, 4, 0, 0}, {4, 0, 4, 3, 0}, {1, 1.5f, 2, 1.5f, 1}}, 0.1f, 0.2f, 1 << 16);
    uint32_t h = 12345;
    auto next = [&] {
        h = h * 1664525u + 1013904223u;
        return static_cast<float>(h >> 8) / 16777216.0f;
    };
    int cleared = 0, checked = 0;
    for (int round = 0; round < 5000; ++round) {
        alignas(16) float ax[4], ay[4], bx[4], by[4];
        for (int k = 0; k < 4; ++k) {
            ax[k] = next() * 7.0f - 1.5f;
            ay[k] = next() * 6.0f - 1.5f;
            const float reach = round % 3 == 0 ? 2.0f : 0.1f;  // mostly short, some long
            bx[k] = ax[k] + (next() - 0.5f) * reach;
            by[k] = ay[k] + (next() - 0.5f) * reach;
        }
        const unsigned clear =
            grid.ClearLanes(_mm_load_ps(ax), _mm_load_ps(ay), _mm_load_ps(bx), _mm_load_ps(by));
        for (int k = 0; k < 4; ++k) {
            ++checked;
            if (!((clear >> k) & 1u)) continue;
            ++cleared;
            ASSERT_TRUE(grid.Clear({ax[k], ay[k]}, {bx[k], by[k]}))
                << ax[k] << ", " << ay[k] << " -> " << bx[k] << ", " << by[k];
        }
    }
    // Most of these paths are clear, and the quick test finds most of them.
    EXPECT_GT(cleared, checked / 2);
}
#endif

}  // namespace
}  // namespace jd::fluid::detail
