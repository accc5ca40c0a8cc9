#pragma once
// Touch input as events. InputController (a scene singleton) polls the touch list every frame and,
// while exactly one finger is down, raises one of four events with the touch's screen position in
// pixels as (x, y, 0). The start of a touch that lands on an interface widget is not reported;
// its moves and its end are. A second finger silences every event until one finger remains.
//
// GetMouseInput raises the same events from the primary mouse button. The frame update polls the
// touches only: on a machine without a touch screen the platform already reports the left mouse
// button as touch 0, so polling the mouse too would raise every event twice.
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "game/core/singleton.h"

namespace game {

class GameController;

class InputController : public Singleton<InputController> {
public:
    jd::Vector3Event onTouchStarted;
    jd::Vector3Event onTouchMove;
    jd::Vector3Event onTouchStationary;
    jd::Vector3Event onTouchEnded;

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    // The two polls; internal, public for the tests.
    void GetTouchInput();
    void GetMouseInput();

private:
    jd::Ref<GameController> gameController;
    jd::Vector3 previousMousePosition{0, 0, 0};
};

}  // namespace game
