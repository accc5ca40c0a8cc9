/*
 * Once the level's completion event fires, waits delay and then raises the level; the controller
 * is looked up again at that moment, as it may be gone.
 */
#include "game/level/next_level_on_complete.h"

#include "engine/core/registry.h"
#include "game/core/game_controller.h"

namespace game {

void NextLevelOnComplete::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("delay", delay);
}

void NextLevelOnComplete::Start() {
    GameController* gc = GameController::Request();
    if (!gc) return;
    gc->onComplete.AddListener(this, [this] {
        Invoke([] {
            if (GameController* g = GameController::Instance()) g->IncreaseLevel();
        }, delay);
    });
}

}  // namespace game
