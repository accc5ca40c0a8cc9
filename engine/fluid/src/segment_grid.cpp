#include "segment_grid.h"

#include <algorithm>
#include <cmath>

namespace jd::fluid::detail {
namespace {

// Twice the signed area of (a, b, p), in double so that the side tests of the crossing check are exact
// for float inputs of game-sized magnitudes: the same inputs always give the same sign.
double Orient(double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Does the path a -> b touch or cross segment s? A path that starts exactly on the segment's line may
// leave to either side (the particle picks its side). On a hit, *t is the fraction of the path at
// which it reaches the line.
bool Crosses(Vec2 a, Vec2 b, const Segment& s, double* t) {
    const double oa = Orient(s.ax, s.ay, s.bx, s.by, a.x, a.y);
    if (oa == 0.0) return false;
    const double ob = Orient(s.ax, s.ay, s.bx, s.by, b.x, b.y);
    if ((oa > 0.0 && ob > 0.0) || (oa < 0.0 && ob < 0.0)) return false;
    const double o1 = Orient(a.x, a.y, b.x, b.y, s.ax, s.ay);
    const double o2 = Orient(a.x, a.y, b.x, b.y, s.bx, s.by);
    // Touching an end point counts as crossing, so a path through the vertex shared by two segments of
    // a chain is caught by both of them.
    if ((o1 > 0.0 && o2 > 0.0) || (o1 < 0.0 && o2 < 0.0)) return false;
    *t = oa / (oa - ob);
    return true;
}

}  // namespace

float SegmentDistance(const Segment& s, float px, float py) {
    const float ex = s.bx - s.ax, ey = s.by - s.ay;
    const float len2 = ex * ex + ey * ey;
    float t = len2 > 0.0f ? ((px - s.ax) * ex + (py - s.ay) * ey) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = px - (s.ax + t * ex), dy = py - (s.ay + t * ey);
    return std::sqrt(dx * dx + dy * dy);
}

void SegmentGrid::Reset(float x0, float y0, float x1, float y1, float reach, float minCell,
                        int64_t maxCells) {
    segments_.clear();
    freeIds_.clear();
    live_ = 0;
    reach_ = reach;
    x0 -= reach;
    y0 -= reach;
    x1 += reach;
    y1 += reach;
    // Cells at least minCell wide; wider when the extent spans more than maxCells of them.
    cell_ = std::max(minCell, std::sqrt((x1 - x0) * (y1 - y0) / static_cast<float>(maxCells)));
    invCell_ = 1.0f / cell_;
    ox_ = x0;
    oy_ = y0;
    gx_ = static_cast<int>((x1 - x0) * invCell_) + 1;
    gy_ = static_cast<int>((y1 - y0) * invCell_) + 1;
    const size_t cells = static_cast<size_t>(gx_) * static_cast<size_t>(gy_);
    cells_.assign(cells, {});
    nearCount_.assign(cells, 0);
}

void SegmentGrid::Build(const std::vector<Segment>& segments, float reach, float minCell, int64_t maxCells) {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& g = segments[i];
        if (i == 0) x0 = x1 = g.ax, y0 = y1 = g.ay;
        x0 = std::min({x0, g.ax, g.bx});
        y0 = std::min({y0, g.ay, g.by});
        x1 = std::max({x1, g.ax, g.bx});
        y1 = std::max({y1, g.ay, g.by});
    }
    Reset(x0, y0, x1, y1, reach, minCell, maxCells);
    std::vector<int32_t> ids;
    for (const Segment& g : segments) {
        const Vec2 points[2] = {{g.ax, g.ay}, {g.bx, g.by}};
        Add(points, g.collider, ids);
    }
}

bool SegmentGrid::Covers(Vec2 a, Vec2 b) const {
    if (gx_ == 0) return false;
    const float x1 = ox_ + static_cast<float>(gx_) * cell_, y1 = oy_ + static_cast<float>(gy_) * cell_;
    return std::min(a.x, b.x) - reach_ >= ox_ && std::min(a.y, b.y) - reach_ >= oy_ &&
           std::max(a.x, b.x) + reach_ < x1 && std::max(a.y, b.y) + reach_ < y1;
}

void SegmentGrid::Bin(int32_t id, int delta) {
    const Segment& s = segments_[id];
    auto before = [&](int32_t other) {
        const Segment& o = segments_[other];
        return o.collider != s.collider ? o.collider < s.collider : o.ordinal < s.ordinal;
    };
    for (int cy = s.cy0; cy <= s.cy1; ++cy) {
        for (int cx = s.cx0; cx <= s.cx1; ++cx) {
            std::vector<int32_t>& list = cells_[static_cast<int64_t>(cy) * gx_ + cx];
            if (delta > 0) {
                list.insert(std::find_if_not(list.begin(), list.end(), before), id);
            } else {
                list.erase(std::find(list.begin(), list.end(), id));
            }
            for (int ny = std::max(cy - 1, 0); ny <= std::min(cy + 1, gy_ - 1); ++ny)
                for (int nx = std::max(cx - 1, 0); nx <= std::min(cx + 1, gx_ - 1); ++nx)
                    nearCount_[static_cast<int64_t>(ny) * gx_ + nx] += delta;
        }
    }
}

void SegmentGrid::Add(std::span<const Vec2> points, int32_t collider, std::vector<int32_t>& ids) {
    for (size_t i = 1; i < points.size(); ++i) {
        const Vec2 a = points[i - 1], b = points[i];
        if (a.x == b.x && a.y == b.y) continue;  // a point blocks nothing
        Segment s{a.x, a.y, b.x, b.y, collider, static_cast<int32_t>(i - 1), 0, 0, 0, 0};
        s.cx0 = Clamp(static_cast<int>((std::min(a.x, b.x) - reach_ - ox_) * invCell_), gx_);
        s.cy0 = Clamp(static_cast<int>((std::min(a.y, b.y) - reach_ - oy_) * invCell_), gy_);
        s.cx1 = Clamp(static_cast<int>((std::max(a.x, b.x) + reach_ - ox_) * invCell_), gx_);
        s.cy1 = Clamp(static_cast<int>((std::max(a.y, b.y) + reach_ - oy_) * invCell_), gy_);
        int32_t id;
        if (!freeIds_.empty()) {
            id = freeIds_.back();
            freeIds_.pop_back();
            segments_[id] = s;
        } else {
            id = static_cast<int32_t>(segments_.size());
            segments_.push_back(s);
        }
        Bin(id, +1);
        ids.push_back(id);
        ++live_;
    }
}

void SegmentGrid::Remove(std::span<const int32_t> ids) {
    for (const int32_t id : ids) {
        Bin(id, -1);
        freeIds_.push_back(id);
        --live_;
    }
}

std::vector<int32_t> SegmentGrid::Layout() const {
    std::vector<int32_t> out;
    for (const auto& list : cells_) {
        for (const int32_t id : list) out.push_back(segments_[id].collider * 65536 + segments_[id].ordinal);
        out.push_back(-1);
    }
    return out;
}

Vec2 SegmentGrid::Move(Vec2 a, Vec2 b, float r) const {
    if (Clear(a, b)) return b;

    // Soft part: keep the end at least r away from every segment, on a's side of it. Every segment
    // within r of the end is binned in the end's cell; the cell is looked up again after each push.
    const float r2 = r * r;
    for (int pass = 0; pass < 3; ++pass) {
        bool moved = false;
        ForEachNear(b.x, b.y, [&](const Segment& s) {
            const float ex = s.bx - s.ax, ey = s.by - s.ay;
            const float len2 = ex * ex + ey * ey;
            const float t = std::clamp(((b.x - s.ax) * ex + (b.y - s.ay) * ey) / len2, 0.0f, 1.0f);
            const float cx = s.ax + t * ex, cy = s.ay + t * ey;
            float dx = b.x - cx, dy = b.y - cy;
            const float d2 = dx * dx + dy * dy;
            if (d2 >= r2) return;
            if (t > 0.0f && t < 1.0f) {
                // Beside the segment: out along its normal, towards a's side.
                const double side = Orient(s.ax, s.ay, s.bx, s.by, a.x, a.y);
                if (side == 0.0) return;
                const float inv = 1.0f / std::sqrt(len2);
                float nx = -ey * inv, ny = ex * inv;
                if (side < 0.0) nx = -nx, ny = -ny;
                b = {cx + nx * r, cy + ny * r};
            } else {
                // Near an end point: out radially (from a if the end sits on the point).
                if (d2 < 1e-12f) dx = a.x - cx, dy = a.y - cy;
                const float len = std::sqrt(dx * dx + dy * dy);
                if (len < 1e-6f) return;
                b = {cx + dx / len * r, cy + dy / len * r};
            }
            moved = true;
        });
        if (!moved) break;
    }

    // Hard part: the path a -> b must cross no segment. Every segment the path crosses is binned in a
    // cell the path's box overlaps; clipping only shortens the path, so that box stays a cover.
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const float x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
    for (int iter = 0; iter < 4; ++iter) {
        double tmin = 2.0;
        ForEachInBox(x0, y0, x1, y1, [&](const Segment& s) {
            double t;
            if (Crosses(a, b, s, &t)) tmin = std::min(tmin, t);
        });
        if (tmin > 1.0) return b;
        const float f = static_cast<float>(std::max(0.0, tmin - 1e-3) * (iter == 0 ? 1.0 : 0.5));
        b = {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
    }
    return a;
}

}  // namespace jd::fluid::detail
