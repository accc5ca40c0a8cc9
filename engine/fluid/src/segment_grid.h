#pragma once
// Static grid of collider segments, rebuilt only when a collider changes, and the continuous
// collision of one particle's motion against it.
#include <engine/fluid/fluid_types.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace jd::fluid::detail {

struct Segment {
    float ax, ay, bx, by;
    int32_t collider;
};

class SegmentGrid {
  public:
    // Bins every segment into the cells its bounding box, grown by `reach`, overlaps. `reach` must be
    // at least the particle radius plus the contact margin; cells are at least `minCell` wide.
    void Build(const std::vector<Segment>& segments, float reach, float minCell, int64_t maxCells);
    bool Empty() const { return segments_.empty(); }

    // Moves a particle of radius r from `a` (a position that crossed no segment) towards `b`: pushes
    // the end out of segments closer than r, on the side `a` is on, then clips the motion at the first
    // segment it would still cross. The result never lies across a segment from `a`.
    Vec2 Move(Vec2 a, Vec2 b, float r) const;

    // True when nothing is binned in the cells of the box of the path a -> b: Move returns b as it
    // is. Inline, because most particles are nowhere near a segment.
    bool Clear(Vec2 a, Vec2 b) const {
        if (segments_.empty()) return true;
        const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
        const float x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
        if (x1 < ox_ || y1 < oy_ || x0 >= ox_ + gx_ * cell_ || y0 >= oy_ + gy_ * cell_) return true;
        const int cx0 = Clamp(static_cast<int>((x0 - ox_) * invCell_), gx_);
        const int cy0 = Clamp(static_cast<int>((y0 - oy_) * invCell_), gy_);
        const int cx1 = Clamp(static_cast<int>((x1 - ox_) * invCell_), gx_);
        const int cy1 = Clamp(static_cast<int>((y1 - oy_) * invCell_), gy_);
        int32_t items = 0;
        for (int cy = cy0; cy <= cy1; ++cy) {
            const int64_t row = static_cast<int64_t>(cy) * gx_;
            items += cellStart_[row + cx1 + 1] - cellStart_[row + cx0];
        }
        return items == 0;
    }

    // Calls f(segment) for every segment binned in the cell holding (x, y): all segments within
    // `reach` of the point (and some further ones).
    template <class F>
    void ForEachNear(float x, float y, F&& f) const {
        if (segments_.empty()) return;
        const int cx = static_cast<int>((x - ox_) * invCell_);
        const int cy = static_cast<int>((y - oy_) * invCell_);
        if (x < ox_ || y < oy_ || cx >= gx_ || cy >= gy_) return;
        const int64_t c = static_cast<int64_t>(cy) * gx_ + cx;
        for (int32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k) f(segments_[items_[k]]);
    }

    // Calls f(segment) for every segment binned in a cell overlapping the box (segments spanning
    // several cells come more than once): every segment passing through the box is among them.
    template <class F>
    void ForEachInBox(float x0, float y0, float x1, float y1, F&& f) const {
        if (segments_.empty()) return;
        if (x1 < ox_ || y1 < oy_ || x0 >= ox_ + gx_ * cell_ || y0 >= oy_ + gy_ * cell_) return;
        const int cx0 = Clamp(static_cast<int>((x0 - ox_) * invCell_), gx_);
        const int cy0 = Clamp(static_cast<int>((y0 - oy_) * invCell_), gy_);
        const int cx1 = Clamp(static_cast<int>((x1 - ox_) * invCell_), gx_);
        const int cy1 = Clamp(static_cast<int>((y1 - oy_) * invCell_), gy_);
        for (int cy = cy0; cy <= cy1; ++cy) {
            const int64_t row = static_cast<int64_t>(cy) * gx_;
            for (int32_t k = cellStart_[row + cx0]; k < cellStart_[row + cx1 + 1]; ++k)
                f(segments_[items_[k]]);
        }
    }

  private:
    static int Clamp(int c, int n) { return c < 0 ? 0 : (c >= n ? n - 1 : c); }

    std::vector<Segment> segments_;
    std::vector<int32_t> cellStart_;
    std::vector<int32_t> items_;
    float ox_ = 0, oy_ = 0, cell_ = 1, invCell_ = 1;
    int gx_ = 0, gy_ = 0;
};

// Distance from (px, py) to a segment.
float SegmentDistance(const Segment& s, float px, float py);

}  // namespace jd::fluid::detail
