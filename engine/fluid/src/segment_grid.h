#pragma once
// Static grid of collider segments and the continuous collision of one particle's motion against it.
// A changed collider replaces only its own segments (Remove, then Add); the whole grid is built
// again only when a segment falls outside it or the reach changes. Within a cell, segments are kept
// in (collider, index along the collider) order, so a grid updated piece by piece holds exactly
// what a fresh build of the same colliders holds.
#include <engine/fluid/fluid_types.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jd::fluid::detail {

struct Segment {
    float ax, ay, bx, by;
    int32_t collider;
    int32_t ordinal = 0;                         // index along its collider
    int32_t cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;  // the cells it is binned in
};

class SegmentGrid {
  public:
    // Empties the grid and fixes its extent: the box, grown by `reach` (at least the particle radius
    // plus the contact margin), in cells at least `minCell` wide and no more than `maxCells`.
    void Reset(float x0, float y0, float x1, float y1, float reach, float minCell, int64_t maxCells);
    // Does the segment a -> b lie inside the extent (reach included)?
    bool Covers(Vec2 a, Vec2 b) const;
    // Bins the segments of a polyline; their ids are appended to `ids`. Points that make no length
    // block nothing and are left out. All points must be covered.
    void Add(std::span<const Vec2> points, int32_t collider, std::vector<int32_t>& ids);
    void Remove(std::span<const int32_t> ids);
    // A grid of exactly these segments, its extent their box (for tests of the collision step).
    void Build(const std::vector<Segment>& segments, float reach, float minCell, int64_t maxCells);
    bool Empty() const { return live_ == 0; }
    int32_t SegmentCount() const { return live_; }
    int64_t CellCount() const { return static_cast<int64_t>(gx_) * gy_; }

    // Moves a particle of radius r from `a` (a position that crossed no segment) towards `b`: pushes
    // the end out of segments closer than r, on the side `a` is on, then clips the motion at the first
    // segment it would still cross. The result never lies across a segment from `a`.
    Vec2 Move(Vec2 a, Vec2 b, float r) const;

    // True when nothing is binned in the cells of the box of the path a -> b: Move returns b as it
    // is. Inline, because most particles are nowhere near a segment: a path shorter than a cell
    // lies in the 3 x 3 block around its start, and a cell whose block holds nothing answers at once.
    bool Clear(Vec2 a, Vec2 b) const {
        if (live_ == 0) return true;
        const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
        const float x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
        if (x1 < ox_ || y1 < oy_ || x0 >= ox_ + gx_ * cell_ || y0 >= oy_ + gy_ * cell_) return true;
        const int cx0 = Clamp(static_cast<int>((x0 - ox_) * invCell_), gx_);
        const int cy0 = Clamp(static_cast<int>((y0 - oy_) * invCell_), gy_);
        const int cx1 = Clamp(static_cast<int>((x1 - ox_) * invCell_), gx_);
        const int cy1 = Clamp(static_cast<int>((y1 - oy_) * invCell_), gy_);
        if (cx1 - cx0 <= 1 && cy1 - cy0 <= 1) {
            // Inside the 3 x 3 block of either corner cell.
            if (nearCount_[static_cast<int64_t>(cy0) * gx_ + cx0] == 0) return true;
        }
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx)
                if (!cells_[static_cast<int64_t>(cy) * gx_ + cx].empty()) return false;
        return true;
    }

#if defined(__SSE2__)
    // Clear for four paths at once, as far as its first tests go: bit k is set when Clear is true
    // for path k there (off the grid, or a short path from a cell whose 3 x 3 block is empty). A
    // path whose bit is not set needs Clear itself.
    unsigned ClearLanes(__m128 ax, __m128 ay, __m128 bx, __m128 by) const {
        if (live_ == 0) return 0xF;
        const __m128 x0 = _mm_min_ps(ax, bx), y0 = _mm_min_ps(ay, by);
        const __m128 x1 = _mm_max_ps(ax, bx), y1 = _mm_max_ps(ay, by);
        const __m128 ox = _mm_set1_ps(ox_), oy = _mm_set1_ps(oy_);
        const __m128 off = _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(x1, ox), _mm_cmplt_ps(y1, oy)),
                                     _mm_or_ps(_mm_cmpge_ps(x0, _mm_set1_ps(ox_ + gx_ * cell_)),
                                               _mm_cmpge_ps(y0, _mm_set1_ps(oy_ + gy_ * cell_))));
        const __m128 inv = _mm_set1_ps(invCell_);
        const __m128i cx0 = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(x0, ox), inv));
        const __m128i cy0 = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(y0, oy), inv));
        const __m128i cx1 = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(x1, ox), inv));
        const __m128i cy1 = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(y1, oy), inv));
        // Only cells inside the grid (Clamp would move the others) and paths within one cell step.
        const __m128i two = _mm_set1_epi32(2);
        const __m128i gx = _mm_set1_epi32(gx_), gy = _mm_set1_epi32(gy_);
        const __m128i inside = _mm_and_si128(
            _mm_and_si128(_mm_cmpgt_epi32(cx0, _mm_set1_epi32(-1)), _mm_cmpgt_epi32(cy0, _mm_set1_epi32(-1))),
            _mm_and_si128(_mm_cmplt_epi32(cx1, gx), _mm_cmplt_epi32(cy1, gy)));
        const __m128i shortPath = _mm_and_si128(_mm_cmplt_epi32(_mm_sub_epi32(cx1, cx0), two),
                                                _mm_cmplt_epi32(_mm_sub_epi32(cy1, cy0), two));
        const unsigned offMask = static_cast<unsigned>(_mm_movemask_ps(off));
        unsigned near =
            static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(inside, shortPath))));
        near &= ~offMask;
        alignas(16) int32_t ix[4], iy[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ix), cx0);
        _mm_store_si128(reinterpret_cast<__m128i*>(iy), cy0);
        unsigned clear = offMask;
        for (int k = 0; k < 4; ++k)
            if ((near >> k) & 1u)
                clear |= static_cast<unsigned>(nearCount_[static_cast<int64_t>(iy[k]) * gx_ + ix[k]] == 0)
                         << k;
        return clear;
    }
#endif

    // True when no segment passes within `reach` of (x, y). One lookup when the reach is at most a
    // cell: every segment that near is binned in the 3 x 3 block around the point's cell.
    bool NothingWithin(float x, float y, float reach) const {
        if (live_ == 0) return true;
        if (reach <= cell_ && x >= ox_ && y >= oy_) {
            const int cx = static_cast<int>((x - ox_) * invCell_);
            const int cy = static_cast<int>((y - oy_) * invCell_);
            if (cx < gx_ && cy < gy_) return nearCount_[static_cast<int64_t>(cy) * gx_ + cx] == 0;
        }
        return Clear({x - reach, y - reach}, {x + reach, y + reach});
    }

    // Calls f(segment) for every segment binned in the cell holding (x, y): all segments within
    // `reach` of the point (and some further ones), each once.
    template <class F>
    void ForEachNear(float x, float y, F&& f) const {
        if (live_ == 0) return;
        if (x < ox_ || y < oy_) return;
        const int cx = static_cast<int>((x - ox_) * invCell_);
        const int cy = static_cast<int>((y - oy_) * invCell_);
        if (cx >= gx_ || cy >= gy_) return;
        for (const int32_t id : cells_[static_cast<int64_t>(cy) * gx_ + cx]) f(segments_[id]);
    }

    // Calls f(segment) once for every segment binned in a cell overlapping the box: every segment
    // passing through the box is among them. A segment binned in several of the cells is visited in
    // the first of them only.
    template <class F>
    void ForEachInBox(float x0, float y0, float x1, float y1, F&& f) const {
        if (live_ == 0) return;
        if (x1 < ox_ || y1 < oy_ || x0 >= ox_ + gx_ * cell_ || y0 >= oy_ + gy_ * cell_) return;
        const int cx0 = Clamp(static_cast<int>((x0 - ox_) * invCell_), gx_);
        const int cy0 = Clamp(static_cast<int>((y0 - oy_) * invCell_), gy_);
        const int cx1 = Clamp(static_cast<int>((x1 - ox_) * invCell_), gx_);
        const int cy1 = Clamp(static_cast<int>((y1 - oy_) * invCell_), gy_);
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx)
                for (const int32_t id : cells_[static_cast<int64_t>(cy) * gx_ + cx]) {
                    const Segment& s = segments_[id];
                    if (cx == std::max(cx0, s.cx0) && cy == std::max(cy0, s.cy0)) f(s);
                }
    }

    // Every segment id in every cell, cell by cell: for tests comparing two grids.
    std::vector<int32_t> Layout() const;
    const Segment& Get(int32_t id) const {
        return segments_[id];
    }

  private:
    static int Clamp(int c, int n) {
        return c < 0 ? 0 : (c >= n ? n - 1 : c);
    }
    void Bin(int32_t id, int delta);

    std::vector<Segment> segments_;
    std::vector<int32_t> freeIds_;
    std::vector<std::vector<int32_t>> cells_;  // segment ids, in (collider, ordinal) order
    std::vector<int32_t> nearCount_;           // segments binned in the 3 x 3 block around each cell
    int32_t live_ = 0;
    float ox_ = 0, oy_ = 0, cell_ = 1, invCell_ = 1, reach_ = 0;
    int gx_ = 0, gy_ = 0;
};

// Distance from (px, py) to a segment.
float SegmentDistance(const Segment& s, float px, float py);

}  // namespace jd::fluid::detail
