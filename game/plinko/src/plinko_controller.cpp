/*
 * Tracks balls from entering the board's trigger until they are destroyed, then completes the
 * game. Collectors report points separately, and the total label counts up to the new sum.
 */
#include "game/plinko/plinko_controller.h"

#include "engine/core/log.h"
#include "engine/tween/tween.h"
#include "game/core/game_controller.h"

namespace game {

void PlinkoController::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("count", count);
    v.Field("balls", balls);
    v.Field("canvas", canvas);
    v.Field("currentPoint", currentPoint);
    v.Field("pointText", pointText);
}

void PlinkoController::OnTriggerEnter2D(jd::Collider2D* other) {
    if (!other || !other->GetNode()->CompareTag(kBallTag)) return;
    ++count;
    startChecking = true;
    balls.emplace_back(other->GetNode());
}

// Also true for an empty list, which is why Update waits for startChecking.
bool PlinkoController::AllBallsDestroyed() const {
    for (const auto& b : balls)
        if (b.Get()) return false;
    return true;
}

void PlinkoController::Update() {
    if (!startChecking) return;
    jd::LogInfo(AllBallsDestroyed() ? "True" : "False");
    if (AllBallsDestroyed()) {
        // Cleared first so that completion is requested once and not every frame; another ball
        // entering sets it again.
        startChecking = false;
        if (GameController* gc = GameController::Instance()) gc->CompleteGame();
    }
}

void PlinkoController::LerpTextPointToCurrentPoint(int32_t pointToAdd) {
    // Starts at the old total: 10 plus 5 counts from 10 to 15. The counter is shared because the
    // tween's callbacks outlive this call.
    auto shown = std::make_shared<int>(currentPoint);
    currentPoint += pointToAdd;
    jd::Ref<jd::TextMesh> label = pointText;
    jd::tween::ToInt([shown] { return *shown; }, [shown](int v) { *shown = v; }, currentPoint,
                     kTotalTweenSeconds)
        .SetTarget(this)
        .OnUpdate([shown, label] {
            if (jd::TextMesh* t = label.Get()) t->text = "x" + std::to_string(*shown);
        });
}

}  // namespace game
