/*
 * Spawns coins under the canvas and moves each through two chained tweens: a scatter at a random
 * speed, then a flight of fixed length to the money counter. The coins of one burst share a Burst
 * record, through which the first arrival credits the full amount while the others only bounce the
 * counter.
 */
#include "game/ui/money_particle_controller.h"

#include <glm/geometric.hpp>

#include "engine/camera/camera.h"
#include "engine/core/scene.h"
#include "engine/tween/tween.h"
#include "game/core/game_controller.h"
#include "game/ui/ui_controller.h"

namespace game {

void MoneyParticleController::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("moneyPrefab", moneyPrefab);
    v.Field("canvas", canvas);
    v.Field("moneyHolderTransform", moneyHolderTransform);
    v.Field("moneyHolderParent", moneyHolderParent);
    v.Field("burstCount", burstCount);
    v.Field("minDesiredLength", minDesiredLength);
    v.Field("maxDesiredLength", maxDesiredLength);
    v.Field("speedMin", speedMin);
    v.Field("speedMax", speedMax);
    v.Field("scaleMin", scaleMin);
    v.Field("scaleMax", scaleMax);
    v.Field("moneyMoveHolderSpeed", moneyMoveHolderSpeed);
}

void MoneyParticleController::Start() { _gameController = jd::Ref<GameController>(GameController::Request()); }

jd::Vector3 MoneyParticleController::GetRandomDirection() {
    jd::Random& r = GetScene()->GetRandom();
    const float x = r.Range(-1.f, 1.f);
    const float y = r.Range(-1.f, 1.f);
    jd::Vector3 d{x, y, 0};
    const float len = glm::length(d);
    // Dividing by the length leaves only the direction: (0.3, -0.4) has length 0.5 and becomes
    // (0.6, -0.8), which a drawn length of 100 turns into (60, -80). A draw too close to zero
    // gives no offset instead of a division by almost nothing.
    d = len > 0.00001f ? d / len : jd::Vector3(0);
    return d * r.Range(minDesiredLength, maxDesiredLength);
}

jd::Vector3 MoneyParticleController::ScreenPointOf(jd::Node* object) const {
    const jd::Vector3 world = object->Position();
    // The search starts at the object itself, so a canvas node counts as interface too. With no
    // canvas above it and no main camera, the world position is used unprojected.
    for (jd::Node* n = object; n; n = n->Parent())
        if (n->GetComponent<jd::Canvas>()) return {world.x, world.y, 0};
    jd::Camera* cam = jd::Camera::Main();
    const jd::Vector3 s = cam ? cam->WorldToScreenPoint(world) : world;
    return {s.x, s.y, 0};
}

void MoneyParticleController::BurstMoneyOnObject(jd::Node* objectTransform, int32_t moneyToGetCount) {
    jd::Canvas* c = canvas.Get();
    const jd::Template* prefab = moneyPrefab.Get();
    jd::Scene* scene = GetScene();
    if (!objectTransform || !c || !prefab || !prefab->root || !scene) return;
    // Shared ownership, because each coin's callbacks carry the record on after this method has
    // returned.
    auto burst = std::make_shared<Burst>();
    burst->amount = moneyToGetCount;
    jd::Random& r = scene->GetRandom();
    for (int32_t i = 0; i < burstCount; ++i) {
        const jd::Vector3 offset = GetRandomDirection();
        const jd::Vector3 at = ScreenPointOf(objectTransform);
        jd::Node* coin = scene->Instantiate(*prefab->root, c->GetNode());
        coin->SetLocalScale(jd::Vector3(1) * r.Range(scaleMin, scaleMax));
        coin->SetPosition(at);
        // Counted per coin, and taken back in Arrive.
        ++inFlight_;
        const float speed = r.Range(speedMin, speedMax);
        jd::tween::Position(coin, at + offset, speed).SetSpeedBased().OnComplete([this, coin, burst] { FlyToHolder(coin, burst); });
    }
}

void MoneyParticleController::FlyToHolder(jd::Node* coin, std::shared_ptr<Burst> burst) {
    jd::Node* holder = moneyHolderTransform.Get();
    // Read once as the flight begins, so a counter that moves later is not followed. Without a
    // holder the coin stays where it is for the flight time and still arrives, so the money is
    // still credited.
    const jd::Vector3 target = holder ? holder->Position() : coin->Position();
    jd::tween::LocalScale(coin, kArrivalScale, kFlySeconds);
    jd::tween::Position(coin, target, kFlySeconds).OnComplete([this, coin, burst] { Arrive(coin, burst); });
}

void MoneyParticleController::Arrive(jd::Node* coin, const std::shared_ptr<Burst>& burst) {
    BounceMoneyHolder();
    // With five coins worth 50, the first to land adds 50 and the other four add nothing.
    if (!burst->credited) {
        burst->credited = true;
        if (GameController* gc = _gameController.Get()) {
            gc->AddMoney(burst->amount);
            gc->SaveGame();
        }
    }
    --inFlight_;
    jd::Destroy(coin);
}

void MoneyParticleController::BounceMoneyHolder() {
    jd::Node* holder = moneyHolderParent.Get();
    if (!holder) return;
    // The callbacks look the node up again through the reference, since it may be gone when they
    // run. Growing and shrinking take 0.025 s each, so the text is refreshed about 0.05 s after
    // the landing, by which time Arrive has credited the money.
    jd::Ref<jd::Node> ref(holder);
    jd::tween::LocalScale(holder, kBounceScale, kBounceHalf).SetEase(jd::Ease::Linear).OnComplete([ref] {
        if (jd::Node* h = ref.Get())
            jd::tween::LocalScale(h, 1.f, kBounceHalf).SetEase(jd::Ease::Linear).OnComplete([ref] {
                if (jd::Node* n = ref.Get()) n->SetLocalScale(jd::Vector3(1));
                if (UIController* ui = UIController::Instance()) ui->SetMoneyText();
            });
    });
}

void MoneyParticleController::BurstTest() { BurstMoneyOnObject(GetNode(), 52); }

}  // namespace game
