/*
 * Turns the polygons of one ground block into a mesh and edge colliders. BlockSimplification thins
 * each polygon and splits what is left into open chains. The thinned outlines, with holes bridged
 * in, are ear clipped into the front face, while the chains supply both the side walls and the
 * colliders. Simplification reads its tolerance and the block's bounds from static fields, so the
 * caller has to set these before a geometry update. A finished block can be copied out as a shape
 * and restored later without repeating this work.
 */
#include "game/terrain/destructible_block.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/scene.h"

namespace game {

// Tolerance in scaled integer units; below 1 no point is removed. Blocks share it, so a change
// made for one block has to be undone.
int64_t BlockSimplification::epsilon = 0;
// Two opposite corners of the current block, set by the caller before a geometry update. Stale
// values would match points against another block's sides and break the chains in the wrong
// places.
IntPoint BlockSimplification::currentLowerPoint;
IntPoint BlockSimplification::currentUpperPoint;

namespace {

// Work buffers shared by every block update (main thread only, updates never interleave).
struct Box {
    ClipperLib::cInt loX, loY, hiX, hiY;
    bool Misses(const Box& o) const { return o.hiX < loX || o.loX > hiX || o.hiY < loY || o.loY > hiY; }
};

Box BoxOf(const IntPoint& a, const IntPoint& b) {
    return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

Box BoxOf(const Polygon& p) {
    // Starts from the first point, so the polygon must not be empty.
    Box b{p[0].X, p[0].Y, p[0].X, p[0].Y};
    for (const IntPoint& q : p) {
        b.loX = std::min(b.loX, q.X);
        b.loY = std::min(b.loY, q.Y);
        b.hiX = std::max(b.hiX, q.X);
        b.hiY = std::max(b.hiY, q.Y);
    }
    return b;
}

// Only capacity is meant to carry over between calls. BridgeHole runs while BuildFrontOutlines
// still holds area, parent, holes, failed and boxes, so it may write only to distances.
struct Scratch {
    std::vector<int> cellStart, cellStop, cellItems, cellOf, place, next;
    std::vector<int32_t> mask;
    std::vector<int> edgeBits;
    std::vector<double> area;
    std::vector<int> parent;
    std::vector<size_t> holes;
    std::vector<size_t> failed;
    std::vector<int64_t> distances;
    std::vector<Box> boxes;  // of the polygons being laid out
};
Scratch& Work() {
    static Scratch s;
    return s;
}

int64_t Cross(const IntPoint& o, const IntPoint& a, const IntPoint& b) {
    return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X);
}
int64_t Cross(int64_t ux, int64_t uy, int64_t vx, int64_t vy) {
    return ux * vy - uy * vx;
}
int Sign(int64_t v) {
    return (v > 0) - (v < 0);
}

// Whether the direction from v towards p lies strictly inside the solid's corner at v, for an
// outline with the solid on its left (outer outlines counter-clockwise, holes clockwise).
bool LocallyInside(const IntPoint& prev, const IntPoint& v, const IntPoint& next, const IntPoint& p) {
    const int64_t ux = next.X - v.X, uy = next.Y - v.Y;
    const int64_t wx = prev.X - v.X, wy = prev.Y - v.Y;
    const int64_t dx = p.X - v.X, dy = p.Y - v.Y;
    // A corner of less than 180 degrees needs both tests, a wider or straight one either. With
    // next towards (1,0) and prev towards (0,1), direction (1,1) gives 1 and 1 and is inside,
    // while (-1,1) gives 1 and -1 and is not.
    if (Cross(ux, uy, wx, wy) > 0) return Cross(ux, uy, dx, dy) > 0 && Cross(dx, dy, wx, wy) > 0;
    return Cross(ux, uy, dx, dy) > 0 || Cross(dx, dy, wx, wy) > 0;
}

// Checks only the box around p-q, so the answer holds only for an r already known to be on the
// line through p and q.
bool OnSegment(const IntPoint& p, const IntPoint& q, const IntPoint& r) {
    return std::min(p.X, q.X) <= r.X && r.X <= std::max(p.X, q.X) && std::min(p.Y, q.Y) <= r.Y &&
           r.Y <= std::max(p.Y, q.Y);
}

// Whether segment p1-p2 meets q1-q2 anywhere other than at an end point they share.
bool SegmentsMeet(const IntPoint& p1, const IntPoint& p2, const IntPoint& q1, const IntPoint& q2) {
    // A bridge starts and ends on outline vertices, so the edges meeting there would otherwise
    // block it. In BridgeHole, LocallyInside has already ruled out a bridge that runs along the
    // edges at the vertices it tests.
    if (q1 == p1 || q1 == p2 || q2 == p1 || q2 == p2) return false;
    const int o1 = Sign(Cross(p1, p2, q1)), o2 = Sign(Cross(p1, p2, q2));
    const int o3 = Sign(Cross(q1, q2, p1)), o4 = Sign(Cross(q1, q2, p2));
    // A sign of 0 differs from both others, so an end point resting on the other segment counts as
    // well: (0,0)-(4,0) and (2,0)-(2,3) give 0 against 1 and 1 against -1.
    if (o1 != o2 && o3 != o4) return true;
    return (o1 == 0 && OnSegment(p1, p2, q1)) || (o2 == 0 && OnSegment(p1, p2, q2)) ||
           (o3 == 0 && OnSegment(q1, q2, p1)) || (o4 == 0 && OnSegment(q1, q2, p2));
}

bool OutlineBlocks(const IntPoint* pts, size_t n, const IntPoint& a, const IntPoint& b) {
    const Box box = BoxOf(a, b);
    for (size_t i = 0; i < n; ++i) {
        const IntPoint& q1 = pts[i];
        const IntPoint& q2 = pts[i + 1 == n ? 0 : i + 1];
        if (box.Misses(BoxOf(q1, q2))) continue;
        if (SegmentsMeet(a, b, q1, q2)) return true;
    }
    return false;
}

// Joins a hole into the outline seq[begin, end) by a pair of coincident edges to the nearest
// outline vertex that the hole sees, so that ear clipping leaves the hole open. The holes in
// pending (not joined yet) may not be crossed either.
bool BridgeHole(Polygon& seq, size_t begin, const Polygon& hole, const PolygonSet& polygons, const Box* boxes,
                const size_t* pending, size_t pendingCount) {
    const size_t hn = hole.size();
    size_t h = 0;
    for (size_t i = 1; i < hn; ++i)
        if (hole[i].X > hole[h].X) h = i;
    const IntPoint m = hole[h];
    const IntPoint& hPrev = hole[h == 0 ? hn - 1 : h - 1];
    const IntPoint& hNext = hole[h + 1 == hn ? 0 : h + 1];

    const size_t n = seq.size() - begin;
    auto& dist = Work().distances;
    dist.resize(n);
    for (size_t k = 0; k < n; ++k) {
        // Squared distances sort like real ones. The added 1 << 60 puts vertices to the left
        // behind those to the right as long as the squares themselves stay below it.
        const int64_t dx = seq[begin + k].X - m.X, dy = seq[begin + k].Y - m.Y;
        // Vertices to the right first: the hole and the holes still to join lie to the left.
        dist[k] = dx * dx + dy * dy + (dx < 0 ? int64_t{1} << 60 : 0);
    }
    // Nearest first (ties by position); usually the first one tried is clear.
    std::pair<int64_t, size_t> last{-1, 0};
    // Each try picks the smallest pair above the last one, which gives sorted order without a sort
    // when an early try succeeds. Distances 9, 4, 4 are tried as positions 1, 2, 0.
    for (size_t tried = 0; tried < n; ++tried) {
        std::pair<int64_t, size_t> best{INT64_MAX, 0};
        for (size_t k = 0; k < n; ++k) {
            const std::pair<int64_t, size_t> c{dist[k], k};
            if (last < c && c < best) best = c;
        }
        last = best;
        const size_t k = best.second;
        const int64_t d2 = best.first;
        // A copy, not a reference: the insert below moves the elements of seq, and p is written
        // once more afterwards.
        const IntPoint p = seq[begin + k];
        const IntPoint& sPrev = seq[begin + (k == 0 ? n - 1 : k - 1)];
        const IntPoint& sNext = seq[begin + (k + 1 == n ? 0 : k + 1)];
        const auto at = seq.begin() + static_cast<std::ptrdiff_t>(begin + k + 1);
        if (d2 == 0) {
            // The hole touches the outline at this vertex: join them there.
            if (!LocallyInside(sPrev, p, sNext, hNext)) continue;
            // The hole follows from the vertex after h round to h itself, so the shared point
            // stands before and after it. With four vertices and h = 1 the order is 2, 3, 0, 1.
            seq.insert(at, hn, IntPoint());
            for (size_t i = 0; i < hn; ++i) seq[begin + k + 1 + i] = hole[(h + 1 + i) % hn];
            return true;
        }
        // The bridge has to leave into the solid at both ends. The edge tests below pass over
        // edges that share an end point with it, so they cannot tell.
        if (!LocallyInside(sPrev, p, sNext, m) || !LocallyInside(hPrev, m, hNext, p)) continue;
        if (OutlineBlocks(seq.data() + begin, n, m, p) || OutlineBlocks(hole.data(), hn, m, p)) continue;
        bool blocked = false;
        const Box bridge = BoxOf(m, p);
        for (size_t j = 0; j < pendingCount && !blocked; ++j) {
            if (bridge.Misses(boxes[pending[j]])) continue;
            const Polygon& other = polygons[pending[j]];
            blocked = OutlineBlocks(other.data(), other.size(), m, p);
        }
        if (blocked) continue;
        // Two points more than the hole has, to close it and to return to the outline: with four
        // vertices and h = 1 the new points are 1, 2, 3, 0, 1 and p.
        seq.insert(at, hn + 2, IntPoint());
        for (size_t i = 0; i <= hn; ++i) seq[begin + k + 1 + i] = hole[(h + i) % hn];
        seq[begin + k + 2 + hn] = p;
        return true;
    }
    return false;
}

}  // namespace

// --- Simplification -------------------------------------------------------------------------

int BlockSimplification::GetMask(const IntPoint& p) {
    // One bit per side, set only on exact equality; a corner has two, such as 1 | 4 = 5 at the
    // lower point. Neighbouring points with a bit in common span a segment along that side.
    int mask = 0;
    if (p.X == currentLowerPoint.X) mask |= 1;
    if (p.X == currentUpperPoint.X) mask |= 2;
    if (p.Y == currentLowerPoint.Y) mask |= 4;
    if (p.Y == currentUpperPoint.Y) mask |= 8;
    return mask;
}

bool BlockSimplification::PointNotLieOnEdges(const IntPoint& p) {
    // With a tolerance of 0 or more, a point outside the bounds fails too. Both the point removal
    // and the speck test depend on this to leave seams alone.
    return p.X - currentLowerPoint.X > epsilon && p.Y - currentLowerPoint.Y > epsilon &&
           currentUpperPoint.X - p.X > epsilon && currentUpperPoint.Y - p.Y > epsilon;
}

// Judges the range from a to b, whose ends are never marked; a split point is an end of both
// halves and so stays. With a tolerance of 10 and point 2 of 0 to 4 farthest at 25, ranges 0 to 2
// and 2 to 4 are judged apart.
void BlockSimplification::RamerDouglasPeucker(const Polygon& inPolygon, std::vector<int32_t>& mask, int a,
                                              int b, int& removeCount) {
    if (b - a < 2) return;
    const VectorEx::Line line(inPolygon[a], inPolygon[b]);
    float maxDistance = 0;
    int maxIndex = 0;
    for (int i = a + 1; i < b; ++i) {
        const float d = line.GetDistance(inPolygon[i]);
        if (d > maxDistance) {
            maxDistance = d;
            maxIndex = i;
        }
    }
    if (maxDistance > static_cast<float>(epsilon)) {
        RamerDouglasPeucker(inPolygon, mask, a, maxIndex, removeCount);
        RamerDouglasPeucker(inPolygon, mask, maxIndex, b, removeCount);
        return;
    }
    // Points near a side stay, so that neighbouring blocks keep matching points along a seam.
    for (int i = a + 1; i < b; ++i) {
        if (PointNotLieOnEdges(inPolygon[i])) {
            mask[i] = 1;
            ++removeCount;
        }
    }
}

// Adds to outEdges without clearing it, so that all polygons of a block share one set of chains.
// Returns false with out empty for fewer than two points.
bool BlockSimplification::Execute(const Polygon& inPolygon, Polygon& out, ColliderChains& outEdges) {
    out.clear();
    const size_t n = inPolygon.size();
    if (n < 2) return false;
    auto& mask = Work().mask;
    mask.assign(n, 0);
    int removeCount = 0;
    if (epsilon >= 1) RamerDouglasPeucker(inPolygon, mask, 0, static_cast<int>(n) - 1, removeCount);

    out.reserve(n - static_cast<size_t>(removeCount));
    for (size_t i = 0; i < n; ++i)
        if (mask[i] != 1) out.push_back(inPolygon[i]);
    const size_t count = out.size();
    auto& e = Work().edgeBits;
    e.resize(count);
    for (size_t j = 0; j < count; ++j) e[j] = GetMask(out[j]);

    // A segment along a side of the bounds ends one chain; seams and the pushed-out border get no
    // colliders.
    for (size_t k = 0; k < count; ++k) {
        const size_t prev = (count + k - 1) % count;
        // For a whole block away from the ground's border the corners give 9, 5, 6, 10; each
        // neighbouring pair shares a bit, so no two corners end up joined in a chain.
        if (e[prev] & e[k]) outEdges.Break();
        outEdges.Add(VectorEx::ToVector2f(out[k]));
    }
    // The first point is added again to close the ring; if the closing segment runs along a side,
    // the break before it keeps that segment out.
    if (e[0] & e[count - 1]) outEdges.Break();
    outEdges.Add(VectorEx::ToVector2f(out[0]));
    outEdges.Finish();
    return true;
}

// --- Ear clipping ---------------------------------------------------------------------------

bool Triangulate::TriangleIsClockwise(jd::Vector2 a, jd::Vector2 b, jd::Vector2 c) {
    // Zero area counts as clockwise, so points on a straight line and the doubled points of a
    // bridge can still be clipped.
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) <= 0;
}

bool Triangulate::TriangleContainsPoint(jd::Vector2 a, jd::Vector2 b, jd::Vector2 c, jd::Vector2 p) {
    const float d1 = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    const float d2 = (c.x - b.x) * (p.y - b.y) - (c.y - b.y) * (p.x - b.x);
    const float d3 = (a.x - c.x) * (p.y - c.y) - (a.y - c.y) * (p.x - c.x);
    // All three tests are strict, so a point on an edge or at a corner is not inside. Bridges
    // double some vertices, and their twins would otherwise stop ears at those corners.
    return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

// Appends index triples for the clockwise outline in [begin, end), n - 2 triangles when the walk
// completes. It takes three vertices in a row and clips the middle one if no other vertex lies
// inside. A negative budget means three rounds; when it runs out, the triangles found so far
// remain.
void Triangulate::Execute(const std::vector<jd::Vector3>& vertices, int begin, int end,
                          std::vector<int32_t>& triangles, int budget) {
    const int n = end - begin;
    if (n == 3) {
        triangles.push_back(begin);
        triangles.push_back(begin + 1);
        triangles.push_back(begin + 2);
        return;
    }
    if (n < 3) return;
    auto xy = [&](int i) { return jd::Vector2(vertices[i].x, vertices[i].y); };

    // A uniform grid of the vertices, so that the containment scan of a corner only visits the
    // cells under the triangle's box. The scan's answer is the same as over every vertex.
    float loX = vertices[begin].x, hiX = loX, loY = vertices[begin].y, hiY = loY;
    for (int i = begin + 1; i < end; ++i) {
        loX = std::min(loX, vertices[i].x);
        hiX = std::max(hiX, vertices[i].x);
        loY = std::min(loY, vertices[i].y);
        hiY = std::max(hiY, vertices[i].y);
    }
    const int cells = std::max(1, static_cast<int>(std::sqrt(static_cast<float>(n) * 0.5f)));
    const float scaleX = hiX > loX ? static_cast<float>(cells) / (hiX - loX) : 0.f;
    const float scaleY = hiY > loY ? static_cast<float>(cells) / (hiY - loY) : 0.f;
    // The largest coordinate would land one past the last cell, hence the clamp. Cell numbers
    // never fall as the coordinate grows, so a vertex within a triangle's box is in one of the
    // cells visited for it.
    auto cellX = [&](float x) { return std::clamp(static_cast<int>((x - loX) * scaleX), 0, cells - 1); };
    auto cellY = [&](float y) { return std::clamp(static_cast<int>((y - loY) * scaleY), 0, cells - 1); };
    // Cell c holds items[start[c], stop[c]); a removed vertex leaves its cell.
    auto& start = Work().cellStart;
    auto& stop = Work().cellStop;
    auto& items = Work().cellItems;
    auto& cellOf = Work().cellOf;
    auto& place = Work().place;
    start.assign(static_cast<size_t>(cells * cells + 1), 0);
    items.resize(static_cast<size_t>(n));
    cellOf.resize(static_cast<size_t>(n));
    place.resize(static_cast<size_t>(n));
    for (int i = begin; i < end; ++i) {
        cellOf[i - begin] = cellX(vertices[i].x) + cells * cellY(vertices[i].y);
        // Counted one slot further on, so that the running sum turns counts into starts: 2, 0, 3
        // vertices give 0, 2, 2, 5.
        ++start[cellOf[i - begin] + 1];
    }
    for (int c = 0; c < cells * cells; ++c) start[c + 1] += start[c];
    stop.assign(start.begin(), start.end() - 1);
    for (int i = begin; i < end; ++i) {
        const int k = stop[cellOf[i - begin]]++;
        items[k] = i;
        place[i - begin] = k;
    }
    // The vertex after each one that is still there, so that the walk skips removed ones at once.
    auto& next = Work().next;
    next.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) next[k] = k + 1 == n ? 0 : k + 1;

    int remaining = n;
    if (budget < 0) budget = 3 * n;
    int sinceEar = 0;
    int i0 = begin, i1 = begin + 1, i2 = begin + 2;
    for (;;) {
        const jd::Vector2 a = xy(i0), b = xy(i1), c = xy(i2);
        bool ear = TriangleIsClockwise(a, b, c);
        if (ear) {
            const float minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
            const float minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
            const int cx0 = cellX(minX), cx1 = cellX(maxX), cy1 = cellY(maxY);
            for (int cy = cellY(minY); cy <= cy1 && ear; ++cy) {
                for (int cx = cx0; cx <= cx1 && ear; ++cx) {
                    const int cell = cx + cells * cy;
                    for (int k = start[cell]; k < stop[cell]; ++k) {
                        const int i = items[k];
                        if (i == i0 || i == i1 || i == i2) continue;
                        if (TriangleContainsPoint(a, b, c, xy(i))) {
                            ear = false;
                            break;
                        }
                    }
                }
            }
        }
        if (!ear) {
            // Without an ear the corner moves on by one vertex, from 0, 1, 2 to 1, 2, 3; after an
            // ear i0 stays and the next corner is 0, 2, 3.
            i0 = i1;
            // A whole round without an ear brings the walk back to the same corner with nothing
            // changed, so it would only spin until the budget ran out.
            if (++sinceEar >= remaining) return;
        } else {
            sinceEar = 0;
            triangles.push_back(i0);
            triangles.push_back(i1);
            triangles.push_back(i2);
            if (remaining == 3) return;
            // Takes the middle vertex out of the ring and its cell. The cell's last item fills the
            // gap and its place is updated, which also works if the removed vertex is that last
            // item.
            next[i0 - begin] = next[i1 - begin];
            const int cell = cellOf[i1 - begin];
            const int at = place[i1 - begin], last = --stop[cell];
            items[at] = items[last];
            place[items[at] - begin] = at;
            --remaining;
        }
        i1 = i2;
        i2 = begin + next[i2 - begin];
        if (budget <= 0) return;
        --budget;
    }
}

// --- Block ----------------------------------------------------------------------------------

void DestructibleBlock::Awake() {
    MakeParts();
}

void DestructibleBlock::MakeParts() {
    if (mesh_) return;
    mesh_ = std::make_shared<jd::Mesh>();
    mesh_->MarkDynamic();
    auto* filter = GetNode()->AddComponent<jd::MeshFilter>();
    filter->mesh.asset = mesh_;
    meshRenderer_ = GetNode()->AddComponent<jd::MeshRenderer>();
}

void DestructibleBlock::SetMaterial(const jd::AssetRef<jd::Material>& material) {
    if (jd::MeshRenderer* r = meshRenderer_.Get()) r->sharedMaterial = material;
}

// Lays out the front-face outlines: each outer outline with the holes it contains joined in, so
// that the front face shows every hole the colliders have; other outlines as they are.
void DestructibleBlock::BuildFrontOutlines() {
    front_.clear();
    frontRanges_.clear();
    const size_t count = polygons_.size();
    auto& area = Work().area;
    auto& parent = Work().parent;
    area.resize(count);
    parent.assign(count, -1);
    bool anyHole = false;
    for (size_t i = 0; i < count; ++i) {
        area[i] = ClipperLib::Area(polygons_[i]);
        anyHole = anyHole || area[i] < 0;
    }
    auto& boxes = Work().boxes;
    if (anyHole) {
        boxes.resize(count);
        for (size_t i = 0; i < count; ++i) boxes[i] = BoxOf(polygons_[i]);
        for (size_t h = 0; h < count; ++h) {
            if (area[h] >= 0) continue;
            double best = 0;
            for (size_t o = 0; o < count; ++o) {
                // The smallest outer outline around the hole becomes its parent: of two with areas
                // 100 and 9, as for an island inside a larger opening, the 9 wins. Outlines of
                // zero area are left out.
                if (area[o] <= 0 || (parent[h] >= 0 && area[o] >= best)) continue;
                if (boxes[o].Misses(boxes[h])) continue;
                // 1 means inside, 0 outside and -1 on the outline, so the search goes on until a
                // vertex is decisive. A hole that stays at -1 throughout counts as contained.
                int inside = -1;
                for (const IntPoint& p : polygons_[h]) {
                    inside = ClipperLib::PointInPolygon(p, polygons_[o]);
                    if (inside != -1) break;
                }
                if (inside == 0) continue;
                parent[h] = static_cast<int>(o);
                best = area[o];
            }
        }
    }
    auto& holes = Work().holes;
    for (size_t i = 0; i < count; ++i) {
        if (parent[i] >= 0) continue;  // joined into its outer outline below
        const size_t begin = front_.size();
        front_.insert(front_.end(), polygons_[i].begin(), polygons_[i].end());
        holes.clear();
        if (anyHole)
            for (size_t h = 0; h < count; ++h)
                if (parent[h] == static_cast<int>(i)) holes.push_back(h);
        // Rightmost hole first: it always sees a vertex of the outline joined so far.
        std::sort(holes.begin(), holes.end(),
                  [&](size_t a, size_t b) { return boxes[a].hiX > boxes[b].hiX; });
        // Failed holes are only noted for now. Appended here, they would become part of the
        // outline, because BridgeHole takes all of front_ from begin on as one ring.
        auto& failed = Work().failed;
        failed.clear();
        for (size_t j = 0; j < holes.size(); ++j) {
            const Polygon& hole = polygons_[holes[j]];
            if (!BridgeHole(front_, begin, hole, polygons_, boxes.data(), holes.data() + j + 1,
                            holes.size() - j - 1))
                failed.push_back(holes[j]);
        }
        frontRanges_.push_back({begin, front_.size(), front_.size() - begin > polygons_[i].size()});
        // A hole without a clear bridge keeps an outline of its own.
        for (size_t h : failed) {
            const size_t at = front_.size();
            front_.insert(front_.end(), polygons_[h].begin(), polygons_[h].end());
            frontRanges_.push_back({at, front_.size(), false});
        }
    }
}

// Refills polygons_ and chains_ from the input and returns the number of points kept. The input
// must not be polygons_ itself, whose slots are overwritten while it is read.
size_t DestructibleBlock::Simplify(const PolygonSet& inPolygons, double speckArea) {
    chains_.Clear();
    size_t kept = 0, points = 0;
    for (const Polygon& poly : inPolygons) {
        // A small polygon near a side stays, since it may continue in the neighbouring block.
        // Taking the absolute area makes the test cover small holes too.
        if (speckArea > 0 && std::abs(ClipperLib::Area(poly)) < speckArea &&
            std::all_of(poly.begin(), poly.end(), BlockSimplification::PointNotLieOnEdges))
            continue;
        if (kept == polygons_.size()) polygons_.emplace_back();
        if (BlockSimplification::Execute(poly, polygons_[kept], chains_)) points += polygons_[kept++].size();
    }
    polygons_.resize(kept);
    return points;
}

void DestructibleBlock::UpdateGeometryWithMoreVertices(const PolygonSet& inPolygons, float width,
                                                       float height, float depth, bool colliders) {
    if (&inPolygons == &polygons_) {
        // Simplify would overwrite its own input here, so the work runs on a copy.
        const PolygonSet copy = inPolygons;
        UpdateGeometryWithMoreVertices(copy, width, height, depth, colliders);
        return;
    }
    hasPolygons_ = true;
    // A tolerance of 0 asks for exact outlines: no budget then.
    if (Simplify(inPolygons, 0) > budgetPoints_ && budgetPoints_ > 0 && blockSide_ > 0 &&
        BlockSimplification::epsilon >= 1) {
        // Past the budget: coarser tolerances, up to one that is still below a pixel or two on
        // screen, and no specks. Points near the block's sides stay, so seams still match.
        const int64_t base = BlockSimplification::epsilon;
        // The cap is 3 percent of the side: with a side of 10000 and a base of 50, the tolerances
        // tried are 100, 200 and 300. The speck limit is the square of the same length, 300 * 300
        // = 90000.
        const int64_t most = std::max(base, blockSide_ * 3 / 100);
        const double speck = static_cast<double>(blockSide_) * 0.03;
        for (int64_t e = base;;) {
            e = std::min(most, e * 2);
            BlockSimplification::epsilon = e;
            // Starts from the original input each time, so the errors of the passes do not add up.
            const size_t points = Simplify(inPolygons, speck * speck);
            if (points <= budgetPoints_ || e >= most) break;
        }
        // Put back because the tolerance is shared; the next block would otherwise start from the
        // coarse one.
        BlockSimplification::epsilon = base;
    }

    BuildFrontOutlines();
    size_t vertexCount = front_.size();
    size_t sideCount = 0;
    for (size_t c = 0; c < chains_.Count(); ++c) {
        const size_t m = chains_[c].size();
        vertexCount += 4 * (m - 1);
        sideCount += 6 * (m - 1);
    }

    jd::Mesh& mesh = *mesh_;
    mesh.Clear();
    mesh.vertices.resize(vertexCount);
    mesh.uv.resize(vertexCount);
    auto& triangles = mesh.triangles;
    triangles.reserve(3 * front_.size() + sideCount);

    // Front face: each outline reversed (clockwise), texture coordinates across the whole ground.
    size_t v = 0;
    for (const auto& [begin, end, joined] : frontRanges_) {
        const size_t r = v;
        for (size_t j = end; j-- > begin;) {
            const jd::Vector3 p = VectorEx::ToVector3f(front_[j]);
            mesh.vertices[v] = p;
            mesh.uv[v] = {p.x / width, p.y / height};
            ++v;
        }
        // An outline with holes joined in is long and winding: three rounds are not enough for
        // the walk, and n rounds always are, since every round clips at least one ear.
        const int n = static_cast<int>(v - r);
        Triangulate::Execute(mesh.vertices, static_cast<int>(r), static_cast<int>(v), triangles,
                             joined ? n * n : -1);
    }

    // Side walls along the chains, depth deep.
    const size_t sideStart = triangles.size();
    triangles.resize(sideStart + sideCount);
    size_t t = sideStart;
    for (size_t c = 0; c < chains_.Count(); ++c) {
        const auto chain = chains_[c];
        for (size_t k = 1; k < chain.size(); ++k) {
            const jd::Vector2 p = chain[k - 1], q = chain[k];
            // No vertex is shared with the front face or the next segment, so no normal has to
            // serve two faces.
            mesh.vertices[v] = {p.x, p.y, 0};
            mesh.vertices[v + 1] = {p.x, p.y, depth};
            mesh.vertices[v + 2] = {q.x, q.y, 0};
            mesh.vertices[v + 3] = {q.x, q.y, depth};
            for (size_t i = 0; i < 4; ++i) mesh.uv[v + i] = {0, 0};
            const auto vi = static_cast<int32_t>(v);
            triangles[t] = vi;
            triangles[t + 1] = vi + 2;
            triangles[t + 2] = vi + 1;
            triangles[t + 3] = vi + 2;
            triangles[t + 4] = vi + 3;
            triangles[t + 5] = vi + 1;
            v += 4;
            t += 6;
        }
    }
    mesh.RecalculateNormals();
    mesh.MarkChanged();

    if (colliders) UpdateColliders(chains_);
}

// Copies what Restore needs to skip simplification and triangulation. Colliders are left out,
// since Restore sets them up again from the chains.
DestructibleBlock::Shape DestructibleBlock::TakeShape() const {
    Shape s;
    s.polygons = polygons_;
    s.chains = chains_;
    s.front = front_;
    for (const FrontRange& r : frontRanges_) {
        s.frontRanges.emplace_back(r.begin, r.end);
        s.frontJoined.push_back(r.joined);
    }
    s.mesh.vertices = mesh_->vertices;
    s.mesh.uv = mesh_->uv;
    s.mesh.normals = mesh_->normals;
    s.mesh.triangles = mesh_->triangles;
    s.mesh.colors = mesh_->colors;
    return s;
}

// Does not read the shared bounds or tolerance, so these need not be set first. The mesh must
// already exist, as it is refilled in place.
void DestructibleBlock::Restore(const Shape& s) {
    hasPolygons_ = true;
    polygons_ = s.polygons;
    chains_ = s.chains;
    front_ = s.front;
    frontRanges_.clear();
    for (size_t i = 0; i < s.frontRanges.size(); ++i)
        frontRanges_.push_back({s.frontRanges[i].first, s.frontRanges[i].second, s.frontJoined[i] != 0});
    jd::Mesh& mesh = *mesh_;
    mesh.vertices = s.mesh.vertices;
    mesh.uv = s.mesh.uv;
    mesh.normals = s.mesh.normals;
    mesh.triangles = s.mesh.triangles;
    mesh.colors = s.mesh.colors;
    mesh.MarkChanged();
    UpdateColliders(chains_);
}

// Brings the components to one edge and one fluid collider per chain, paired by index. Those
// already there are reused, so a collider may receive a different piece of the outline than
// before.
void DestructibleBlock::UpdateColliders(const ColliderChains& edgesList) {
    const size_t have = colliders_.size();
    const size_t need = edgesList.Count();
    jd::Node* node = GetNode();
    for (size_t i = have; i < need; ++i) {
        auto* edge = node->AddComponent<jd::EdgeCollider2D>();
        colliders_.emplace_back(edge);
        auto* fluid = node->AddComponent<jd::FluidCollider2D>();
        fluidColliders_.emplace_back(fluid);
        fluid->SetSourceCollider(edge);
    }
    // Runs from the back, so each erase takes the last entry: with 5 present and 3 needed, 4 goes
    // first, then 3. Without a scene the entries are still dropped.
    for (size_t i = have; i-- > need;) {
        jd::Scene* scene = GetScene();
        jd::Object* fluid = fluidColliders_[i].Get();
        jd::Object* edge = colliders_[i].Get();
        if (scene) {
            if (fluid) scene->Destroy(fluid);
            if (edge) scene->Destroy(edge);
        }
        fluidColliders_.erase(fluidColliders_.begin() + static_cast<std::ptrdiff_t>(i));
        colliders_.erase(colliders_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (size_t i = 0; i < colliders_.size(); ++i) {
        jd::EdgeCollider2D* edge = colliders_[i].Get();
        if (!edge) continue;
        const auto chain = edgesList[i];
        edge->SetPoints(chain.data(), chain.size());
        if (jd::FluidCollider2D* fluid = fluidColliders_[i].Get())
            fluid->SetPoints(chain.data(), chain.size());
    }
}

}  // namespace game
