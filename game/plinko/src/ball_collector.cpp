/*
 * Turns a ball entering the collector's trigger into points. The ball is destroyed, a number
 * floats up, the board's total is raised, onCollect fires and the label pulses; the ball is then
 * remembered so that it counts once.
 */
#include "game/plinko/ball_collector.h"

#include "engine/core/scene.h"
#include "engine/tween/tween.h"

namespace game {

void BallCollector::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("plinkoController", plinkoController);
    v.Field("_balls", _balls);
    v.Field("textPrefab", textPrefab);
    v.Field("_text", _text);
    v.Field("point", point);
    v.Field("onCollect", onCollect);
}

void BallCollector::Start() {
    // Start looks up both references itself, replacing values loaded from data. The collector must
    // therefore sit below its board in the hierarchy.
    plinkoController = jd::Ref<PlinkoController>(GetNode()->GetComponentInParent<PlinkoController>());
    _text = jd::Ref<jd::TextMesh>(GetComponent<jd::TextMesh>());
    if (jd::TextMesh* t = _text.Get()) t->text = "x" + std::to_string(point);
}

void BallCollector::OnTriggerEnter2D(jd::Collider2D* other) {
    if (!other) return;
    jd::Node* ball = other->GetNode();
    // A repeated trigger entry of the same ball must not score again.
    for (const auto& b : _balls)
        if (b.Get() == ball) return;
    if (!ball->CompareTag(kBallTag)) return;
    // The pointer is used once more when the ball is recorded at the end, so this relies on the
    // node outliving the handler.
    jd::Destroy(ball);

    jd::Scene* scene = GetScene();
    if (const jd::Template* prefab = textPrefab.Get(); prefab && prefab->root && scene) {
        const jd::Vector3 at = GetNode()->Position() - jd::Vector3(0, 0, kFloatTowardsViewer);
        jd::Node* number = scene->Instantiate(*prefab->root, at, jd::Quaternion(1, 0, 0, 0));
        if (auto* label = number->GetComponentInChildren<jd::TextMesh>()) label->text = std::to_string(point);
        jd::Ref<jd::Node> ref(number);
        jd::tween::PositionY(number, number->Position().y + kFloatRise, kFloatSeconds).OnComplete([ref] {
            if (jd::Node* n = ref.Get()) jd::Destroy(n);
        });
    }

    if (PlinkoController* board = plinkoController.Get()) board->LerpTextPointToCurrentPoint(point);
    onCollect.Invoke();

    if (jd::TextMesh* label = _text.Get()) {
        jd::Node* ln = label->GetNode();
        jd::Ref<jd::Node> ref(ln);
        // Both targets are fixed scales, so a pulse that begins during another still ends at the
        // rest size.
        jd::tween::LocalScale(ln, kLabelPulse, kPulseHalf).OnComplete([ref] {
            if (jd::Node* n = ref.Get()) jd::tween::LocalScale(n, kLabelRest, kPulseHalf);
        });
    }
    _balls.emplace_back(ball);
}

}  // namespace game
