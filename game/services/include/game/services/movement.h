#pragma once
// Movement strategies driven by a finger, and the tutorial hand.
//
// InputTypes is the base of the strategies: a component that owns a rigid body and a finger state
// calls TouchDown when the finger goes down, TouchHold while it is held and TouchUp when it is
// lifted. JoystickController drives the body's ground-plane velocity from a floating joystick.
// JoystickTutorial moves its node along a figure-eight; MovementController is an empty
// placeholder kept for scenes that name it.
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/debris/debris.h"
#include "engine/ui/widgets.h"

namespace game {

class InputTypes : public jd::Behaviour {
public:
    virtual void TouchDown(jd::Vector3 /*pos*/, jd::DebrisBody* /*rb*/) {}
    virtual void TouchHold(jd::Vector3 /*pos*/, jd::DebrisBody* /*rb*/, float /*speed*/) {}
    virtual void TouchUp(jd::Vector3 /*pos*/, jd::DebrisBody* /*rb*/) {}
};

class JoystickController : public InputTypes {
public:
    jd::Ref<jd::Joystick> joystick;
    jd::Ref<jd::DebrisBody> manuelAimObject;  // authored; not used by the operations

    void Visit(jd::FieldVisitor& v) override;
    // Velocity (horizontal, 0, vertical) of the joystick, after its own snapping: the deflection
    // is the speed in world units per second on the ground plane.
    void TouchHold(jd::Vector3 pos, jd::DebrisBody* rb, float speed) override;
};

class JoystickTutorial : public jd::Behaviour {
public:
    float speed = 1;
    float xScale = 1;  // per cent of the screen width, either side
    float yScale = 1;  // per cent of the screen height, either side

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    // The offset from the start at scaled time t since the scene was loaded, on a w x h screen.
    jd::Vector3 OffsetAt(double t, float w, float h) const;

private:
    jd::Vector3 startPos{0, 0, 0};
};

class MovementController : public jd::Behaviour {
public:
    void Start() override {}
    void Update() override {}
};

}  // namespace game
