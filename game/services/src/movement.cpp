/*
 * Turns joystick deflection into body velocity, and elapsed time into the tutorial node's path.
 */
#include "game/services/movement.h"

#include <cmath>

#include "engine/core/scene.h"
#include "engine/core/screen.h"

namespace game {

void JoystickController::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("joystick", joystick);
    v.Field("manuelAimObject", manuelAimObject);
}

void JoystickController::TouchHold(jd::Vector3, jd::DebrisBody* rb, float) {
    jd::Joystick* j = joystick.Get();
    if (!rb || !j) return;
    // Replaces the whole velocity, so any vertical speed is set to zero on each call.
    rb->velocity = {j->Horizontal(), 0, j->Vertical()};
}

void JoystickTutorial::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("speed", speed);
    v.Field("xScale", xScale);
    v.Field("yScale", yScale);
}

void JoystickTutorial::Start() { startPos = GetNode()->Position(); }

// x swings at half the rate of y, which draws the eight. At speed 1, t = pi, xScale 1 and width
// 1000, x is 10 and y about 0.
jd::Vector3 JoystickTutorial::OffsetAt(double t, float w, float h) const {
    const float x = static_cast<float>(std::sin(0.5 * speed * t)) * xScale * w / 100.f;
    const float y = static_cast<float>(std::sin(speed * t)) * yScale * h / -100.f;
    return {x, y, 0};
}

void JoystickTutorial::Update() {
    const double t = GetScene()->GetTime().timeSinceLevelLoad;
    // Added to the start position, not the current one, so the path does not drift.
    GetNode()->SetPosition(startPos + OffsetAt(t, float(jd::screen::Width()), float(jd::screen::Height())));
}

}  // namespace game
