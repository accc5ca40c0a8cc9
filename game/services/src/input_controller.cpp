/*
 * Turns polled touches, or the mouse, into four events that carry a screen position. Update runs
 * the touch poll alone; each poll raises at most one event.
 */
#include "game/services/input_controller.h"

#include <glm/geometric.hpp>

#include "engine/input/input.h"
#include "engine/ui/widgets.h"
#include "game/core/game_controller.h"

namespace game {

void InputController::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("onTouchStarted", onTouchStarted);
    v.Field("onTouchMove", onTouchMove);
    v.Field("onTouchStationary", onTouchStationary);
    v.Field("onTouchEnded", onTouchEnded);
}

void InputController::Start() { gameController = jd::Ref<GameController>(GameController::Request()); }

void InputController::Update() { GetTouchInput(); }

void InputController::GetTouchInput() {
    const int count = jd::input::TouchCount();
    if (count == 0) return;
    const jd::Touch& first = jd::input::GetTouch(0);
    if (first.phase == jd::TouchPhase::Began && jd::ui::IsPointerOverWidget(first.fingerId)) return;
    // A finger that goes down beside another gets no start event, yet its moves are reported once
    // it is the only one left. Listeners must cope with a move that had no start.
    if (count != 1) return;
    const jd::Vector3 at{first.position.x, first.position.y, 0};
    switch (first.phase) {
        case jd::TouchPhase::Began: onTouchStarted.Invoke(at); break;
        case jd::TouchPhase::Moved: onTouchMove.Invoke(at); break;
        case jd::TouchPhase::Stationary: onTouchStationary.Invoke(at); break;
        case jd::TouchPhase::Ended: onTouchEnded.Invoke(at); break;
        // A cancelled touch raises nothing, so a start is not always followed by onTouchEnded.
        case jd::TouchPhase::Canceled: break;
    }
}

void InputController::GetMouseInput() {
    const jd::Vector3 mouse = jd::input::MousePosition();
    const bool down = jd::input::GetMouseButtonDown(jd::kMouseLeft);
    if (down && jd::ui::IsPointerOverWidget(-1)) return;
    if (down) {
        onTouchStarted.Invoke(mouse);
    } else if (jd::input::GetMouseButton(jd::kMouseLeft)) {
        // Compares with the previous poll, not with the press: a drag that pauses reports
        // stationary until it moves on.
        if (glm::distance(mouse, previousMousePosition) < 0.001f)
            onTouchStationary.Invoke(mouse);
        else
            onTouchMove.Invoke(mouse);
    } else if (jd::input::GetMouseButtonUp(jd::kMouseLeft)) {
        onTouchEnded.Invoke(mouse);
    }
    // Stored with the button up as well, so the first held frame has a recent position to compare
    // with.
    previousMousePosition = mouse;
}

}  // namespace game
