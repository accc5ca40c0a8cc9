#pragma once
// The two carve shapes: the touch carver (a circle where the finger goes down, a capsule from the
// last cut to the finger while it moves) and the one-shot carver (one circle on its first frame).
#include <cstdint>

#include "engine/camera/camera.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/input/input.h"
#include "game/terrain/clip.h"
#include "game/terrain/destructible_terrain.h"

namespace game {

// Same values and order as the engine's touch phases.
enum class CarvePhase { Began, Moved, Stationary, Ended, Canceled };

// The line through two points, with the block-size divisor of the capsule's overlap test.
struct TouchLineOverlapCheck {
    float a = 0;         // unit normal, x
    float b = 0;         // unit normal, y
    float c = 0;         // a·x + b·y + c is the signed distance
    float angle = 0;     // direction from the first point to the second, degrees
    float dividend = 0;  // between 0.50507629 (along an axis) and 0.71428573 (diagonal)

    TouchLineOverlapCheck() = default;
    TouchLineOverlapCheck(jd::Vector2 p1, jd::Vector2 p2);
    float GetDistance(jd::Vector2 p) const;
};

// Fills out with the circle of n points around center, clockwise from the bottom.
void BuildCirclePolygon(jd::Vector2 center, float radius, int32_t n, Polygon& out);

class RuntimeCircleClipper : public jd::Behaviour, public IClip {
  public:
    jd::Ref<DestructibleTerrain> terrain;
    float diameter = 1.2f;
    int32_t segmentCount = 10;
    float touchMoveDistance = 0.1f;
    // Raised in every frame that cuts the ground, and once when the finger that cut lifts (sound
    // and vibration of digging are bound to them in level data).
    jd::PlainEvent onCut;
    jd::PlainEvent onRelease;

    void Visit(jd::FieldVisitor& v) override;
    void Awake() override;
    // Touches come from the scene's input system, which it makes sure exists.
    void OnEnable() override;
    // Follows the wider-dig upgrade from the first frame on (touch_carving.cpp).
    void Start() override;
    void OnDestroy() override;
    // Reads the first touch every frame (touch_carving.cpp).
    void Update() override;
    void UpdateTouch();
    void CarveTouch(const jd::Touch& touch);
    // The cut's width from now on.
    void SetDiameter(float value);

    void BuildVertices(jd::Vector2 center);
    void BuildVertices(jd::Vector2 begin, jd::Vector2 end);

    // One frame's first touch, already in terrain coordinates: a circle when it goes down, a
    // capsule once it has moved farther than touchMoveDistance from the last cut, and a last
    // capsule to the lift point when it lifts farther than that from the last cut.
    void HandleTouch(CarvePhase phase, jd::Vector2 terrainPoint);

    ClipBounds GetBounds() override;
    const Polygon& GetVertices() override { return vertices_; }
    bool CheckBlockOverlapping(jd::Vector2 p, float size) override;

    float Radius() const { return radius_; }
    CarvePhase TouchPhase() const { return touchPhase_; }
    const TouchLineOverlapCheck& TouchLine() const { return touchLine_; }
    jd::Vector2 CurrentTouchPoint() const { return currentTouchPoint_; }
    jd::Vector2 PreviousTouchPoint() const { return previousTouchPoint_; }
    float CameraZPos() const { return cameraZPos_; }

  private:
    void CutCapsuleTo(jd::Vector2 terrainPoint);
    bool AnswersForCapsule() const {
        return touchPhase_ == CarvePhase::Moved || (touchPhase_ == CarvePhase::Ended && liftCut_);
    }

    float radius_ = 1.2f;
    bool liftCut_ = false;  // the lift of this frame cut a last capsule
    jd::Vector2 currentTouchPoint_{0, 0};
    jd::Vector2 previousTouchPoint_{0, 0};
    CarvePhase touchPhase_ = CarvePhase::Began;
    TouchLineOverlapCheck touchLine_;
    Polygon vertices_;
    jd::Ref<jd::Camera> mainCamera_;
    void Cut();  // clips the current shape; onCut when it reached the ground
    float cameraZPos_ = 0;
    bool cutting_ = false;           // this touch has cut; onRelease is owed
    float authoredDiameter_ = 1.2f;  // the level's own width, which the upgrade scales
    bool ignoringTouch_ = false;     // the first touch went down on a widget
    jd::ListenerId onUpgradeInitialization_ = 0, onUpgrade_ = 0;
};

class AwakeCircleClipper : public jd::Behaviour, public IClip {
  public:
    jd::Ref<DestructibleTerrain> terrain;
    float diameter = 1.2f;
    int32_t segmentCount = 10;

    void Visit(jd::FieldVisitor& v) override;
    // Cuts the hole into a ground built ahead with it, so the level's first frame has no cut to make.
    bool PrepareAhead(jd::Scene& scene, std::chrono::steady_clock::time_point until) override;
    void Awake() override;
    void Start() override;

    ClipBounds GetBounds() override;
    const Polygon& GetVertices() override;
    bool CheckBlockOverlapping(jd::Vector2 p, float size) override;

    float Radius() const { return radius_; }
    jd::Vector2 ClipPosition() const { return clipPosition_; }

  private:
    void Cut(DestructibleTerrain& t, DestructibleTerrain::LaterColliders* later);

    float radius_ = 1.2f;
    jd::Vector2 clipPosition_{0, 0};
    Polygon vertices_;
    bool cut_ = false;
    // Of a cut made ahead: the colliders it changes, changed at Start as a cut then would, so
    // that physics and the liquid see the same changes in the same order.
    DestructibleTerrain::LaterColliders laterColliders_;
};

}  // namespace game
