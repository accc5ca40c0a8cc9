/*
 * Two carvers dig round holes by handing themselves to the terrain's ExecuteClip, which asks them
 * through IClip for bounds, polygon and a test per block. One follows a touch: a circle where it
 * lands, then a capsule for each stretch longer than a threshold. The other digs a single circle
 * at its node's position, while the level is prepared if the ground is complete by then, otherwise
 * in Start. The IClip answers are read from member state, so radius, points and phase must be set
 * before Cut.
 */
#include "game/terrain/carve_shapes.h"

#include <algorithm>
#include <cmath>

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "game/terrain/terrain.h"

namespace game {

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
}  // namespace

// The two points must differ: equal ones give len 0 and NaN coefficients. (a, b) is the unit
// normal to the left of travel, and angle is the direction of travel in degrees.
TouchLineOverlapCheck::TouchLineOverlapCheck(jd::Vector2 p1, jd::Vector2 p2) {
    const float dx = p2.x - p1.x;
    const float dy = p2.y - p1.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    a = -dy / len;
    b = dx / len;
    c = -(p1.x * a + p1.y * b);
    angle = std::atan2(-a, b) * kRadToDeg;
    // The sign of dx / dy; a zero dy counts as an infinity of the sign of dx.
    const bool negativeSlope = dy == 0 ? dx < 0 : dx / dy < 0;
    const float phi = negativeSlope ? angle : -angle;
    // Widens the block test by the line's slope: along an axis this is about 0.505, so size /
    // dividend is 1.98 × size; on a diagonal it is about 0.714, giving 1.4 × size. Both exceed the
    // block's half diagonal of 0.71 × size, so the test errs towards accepting a block.
    dividend = std::fabs(std::cos((phi + 45.f) * kDegToRad) * 0.71428573f);
}

float TouchLineOverlapCheck::GetDistance(jd::Vector2 p) const {
    return std::fabs(c + p.x * a + p.y * b);
}

void BuildCirclePolygon(jd::Vector2 center, float radius, int32_t n, Polygon& out) {
    out.clear();
    // The negative step makes the polygon clockwise (y up), starting at the bottom: n = 4 gives
    // bottom, left, top, right. The first point is not repeated, as Polygon closes itself.
    const float step = -360.f / static_cast<float>(n);
    for (int32_t i = 0; i < n; ++i) {
        const float theta = (step * static_cast<float>(i) + -90.f) * kDegToRad;
        out.push_back(
            VectorEx::ToVector2i({center.x + std::cos(theta) * radius, center.y + std::sin(theta) * radius}));
    }
}

// --- Touch carver ---------------------------------------------------------------------------

void RuntimeCircleClipper::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("terrain", terrain);
    v.Field("diameter", diameter);
    // Three is the fewest points that enclose an area.
    v.Field("segmentCount", segmentCount, 3, 1024);
    v.Field("touchMoveDistance", touchMoveDistance);
    v.Field("onCut", onCut);
    v.Field("onRelease", onRelease);
}

void RuntimeCircleClipper::Awake() {
    jd::Camera* camera = jd::Camera::Main();
    mainCamera_ = camera;
    cameraZPos_ = camera ? camera->GetNode()->Position().z : 0.f;
    // Cutting reads radius_, not diameter.
    radius_ = diameter * 0.5f;
}

void RuntimeCircleClipper::BuildVertices(jd::Vector2 center) {
    BuildCirclePolygon(center, radius_, segmentCount, vertices_);
}

void RuntimeCircleClipper::BuildVertices(jd::Vector2 begin, jd::Vector2 end) {
    vertices_.clear();
    const int32_t n = segmentCount;
    const int32_t half = n / 2;
    touchLine_ = TouchLineOverlapCheck(begin, end);
    const float step = -360.f / static_cast<float>(n);
    auto arcPoint = [&](jd::Vector2 centre, int32_t i) {
        const float theta = ((touchLine_.angle + 270.f) + step * static_cast<float>(i)) * kDegToRad;
        return VectorEx::ToVector2i(centre + radius_ * jd::Vector2(std::cos(theta), std::sin(theta)));
    };
    // Behind begin from the right of the travel direction round to its left, then ahead of end.
    for (int32_t i = 0; i <= half; ++i) vertices_.push_back(arcPoint(begin, i));
    // Index half is used again, now around end, so the step between the two arcs forms one
    // straight side and the implicit closing edge the other. With n = 8 each arc has 5 points, 10
    // in all.
    for (int32_t i = half; i <= n; ++i) vertices_.push_back(arcPoint(end, i));
}

void RuntimeCircleClipper::Cut() {
    DestructibleTerrain* t = terrain.Get();
    // A clip that reached no block neither sets cutting_ nor invokes onCut.
    if (!t || !t->ExecuteClip(*this)) return;
    cutting_ = true;
    onCut.Invoke();
}

void RuntimeCircleClipper::HandleTouch(CarvePhase phase, jd::Vector2 terrainPoint) {
    // Set before any cut, because GetBounds and CheckBlockOverlapping choose their shape by the
    // phase.
    touchPhase_ = phase;
    liftCut_ = false;
    if (phase == CarvePhase::Began) {
        currentTouchPoint_ = terrainPoint;
        BuildVertices(currentTouchPoint_);
        Cut();
        previousTouchPoint_ = currentTouchPoint_;
    } else if (phase == CarvePhase::Moved || phase == CarvePhase::Ended) {
        // The lift point is dug too: a quick flick ends where the finger left the screen.
        CutCapsuleTo(terrainPoint);
    }
}

void RuntimeCircleClipper::CutCapsuleTo(jd::Vector2 terrainPoint) {
    currentTouchPoint_ = terrainPoint;
    // With a touchMoveDistance of 0.5, a move of 0.3 returns and keeps the previous point; another
    // 0.3 the same way makes 0.6 and cuts the whole stretch. A lift within the threshold cuts
    // nothing. As equality returns too, a zero-length move never reaches the line's division by
    // len.
    const jd::Vector2 d = currentTouchPoint_ - previousTouchPoint_;
    // Small moves add up until they pass the threshold.
    if (d.x * d.x + d.y * d.y <= touchMoveDistance * touchMoveDistance) return;
    BuildVertices(previousTouchPoint_, currentTouchPoint_);
    liftCut_ = touchPhase_ == CarvePhase::Ended;
    Cut();
    // Moved on only after Cut, since GetBounds needs both ends of the capsule during the clip.
    previousTouchPoint_ = currentTouchPoint_;
}

ClipBounds RuntimeCircleClipper::GetBounds() {
    ClipBounds b;
    if (AnswersForCapsule()) {
        b.lowerPoint = {std::min(currentTouchPoint_.x, previousTouchPoint_.x) - radius_,
                        std::min(currentTouchPoint_.y, previousTouchPoint_.y) - radius_};
        b.upperPoint = {std::max(currentTouchPoint_.x, previousTouchPoint_.x) + radius_,
                        std::max(currentTouchPoint_.y, previousTouchPoint_.y) + radius_};
    } else if (touchPhase_ == CarvePhase::Began) {
        b.lowerPoint = currentTouchPoint_ - jd::Vector2(radius_, radius_);
        b.upperPoint = currentTouchPoint_ + jd::Vector2(radius_, radius_);
    }
    return b;
}

bool RuntimeCircleClipper::CheckBlockOverlapping(jd::Vector2 p, float size) {
    if (AnswersForCapsule())
        // Distance from the infinite line; only cells under the bounds are asked.
        return touchLine_.GetDistance(p) - radius_ - size / touchLine_.dividend < 0;
    if (touchPhase_ == CarvePhase::Began)
        return std::fabs(currentTouchPoint_.x - p.x) - radius_ - size * 0.5f < 0 &&
               std::fabs(currentTouchPoint_.y - p.y) - radius_ - size * 0.5f < 0;
    // With no shape to answer for, every block is refused.
    return false;
}

// --- One-shot carver ------------------------------------------------------------------------

void AwakeCircleClipper::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("terrain", terrain);
    v.Field("diameter", diameter);
    v.Field("segmentCount", segmentCount, 3, 1024);
}

void AwakeCircleClipper::Awake() {
    radius_ = diameter * 0.5f;
}

bool AwakeCircleClipper::PrepareAhead(jd::Scene&, std::chrono::steady_clock::time_point) {
    DestructibleTerrain* t = terrain.Get();
    // Ground that is not built by now (it comes later in the tree) is cut on the first frame.
    if (!t || !t->IsComplete() || cut_) return true;
    // Set here as well as in Awake, so that the cut does not depend on Awake having run.
    radius_ = diameter * 0.5f;
    Cut(*t, &laterColliders_);
    // The chunks too, so the first frame has nothing of the cut to redraw.
    t->UpdateChunks();
    // The cut is done in one go, whatever the deadline, so there is never a remainder to come back
    // for.
    return true;
}

void AwakeCircleClipper::Start() {
    if (!cut_) {
        if (DestructibleTerrain* t = terrain.Get()) Cut(*t, nullptr);
        return;
    }
    // The cut made ahead changed outlines and meshes only; its blocks get their matching colliders
    // here, skipping any block that no longer exists.
    for (auto& [block, chains] : laterColliders_)
        if (DestructibleBlock* b = block.Get()) b->UpdateColliders(chains);
    laterColliders_ = {};
}

void AwakeCircleClipper::Cut(DestructibleTerrain& t, DestructibleTerrain::LaterColliders* later) {
    // Set whatever ExecuteClip returns, so a circle that misses the ground is not tried again in
    // Start.
    cut_ = true;
    const jd::Vector3 p = GetNode()->Position();
    // From world to terrain coordinates, which the IClip answers must use.
    clipPosition_ = jd::Vector2(p.x, p.y) - t.GetPositionOffset();
    t.ExecuteClip(*this, later);
}

ClipBounds AwakeCircleClipper::GetBounds() {
    return {clipPosition_ - jd::Vector2(radius_, radius_), clipPosition_ + jd::Vector2(radius_, radius_)};
}

const Polygon& AwakeCircleClipper::GetVertices() {
    // Rebuilt on each call into the same member, so the returned reference shows the latest build.
    BuildCirclePolygon(clipPosition_, radius_, segmentCount, vertices_);
    return vertices_;
}

bool AwakeCircleClipper::CheckBlockOverlapping(jd::Vector2 p, float size) {
    // Tests the circle's bounding square, not the circle. With radius 1 and size 2, a block
    // centred 1.9 away on x passes that axis; at 2 it only touches and fails.
    return std::fabs(clipPosition_.x - p.x) - radius_ - size * 0.5f < 0 &&
           std::fabs(clipPosition_.y - p.y) - radius_ - size * 0.5f < 0;
}

void RegisterTerrainTypes() {
    // Data files refer to these strings, so a renamed class must keep its string for existing
    // files to load.
    auto& r = jd::TypeRegistry::Get();
    r.Register<DestructibleTerrain>("DestructibleTerrain");
    r.Register<DestructibleBlock>("DestructibleBlock");
    r.Register<RuntimeCircleClipper>("RuntimeCircleClipper");
    r.Register<AwakeCircleClipper>("AwakeCircleClipper");
    r.Register<RockOutline>("RockOutline");
}

}  // namespace game
