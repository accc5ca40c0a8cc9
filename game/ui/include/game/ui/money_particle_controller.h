#pragma once
// MoneyParticleController: pays money with a burst of coins. Coins spring out where an object is
// seen, scatter a short way, then fly into the money counter, which bounces once per coin; the
// burst's money is credited once, when its first coin lands (and saved at once, so a reward shown
// is never lost). Positions are screen pixels: coins live under the interface canvas.
//
// The object may be a scene object (projected through the main camera) or an interface node (whose
// world position already is a screen point).
#include <cstdint>
#include <memory>

#include "engine/core/data_file.h"
#include "engine/core/fields.h"
#include "engine/ui/widgets.h"
#include "game/core/singleton.h"

namespace game {

class GameController;

class MoneyParticleController : public Singleton<MoneyParticleController> {
public:
    static constexpr float kFlySeconds = 1.f;
    static constexpr float kArrivalScale = 0.25f;
    static constexpr float kBounceScale = 1.1f;
    static constexpr float kBounceHalf = 0.025f;

    jd::AssetRef<jd::Template> moneyPrefab;
    jd::Ref<jd::Canvas> canvas;
    jd::Ref<jd::Node> moneyHolderTransform;
    jd::Ref<jd::Node> moneyHolderParent;
    int32_t burstCount = 5;
    float minDesiredLength = 0;
    float maxDesiredLength = 0;
    float speedMin = 4;
    float speedMax = 10;
    float scaleMin = 0.2f;
    float scaleMax = 0.5f;
    float moneyMoveHolderSpeed = 90;

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;

    void BurstMoneyOnObject(jd::Node* objectTransform, int32_t moneyToGetCount);
    void BurstTest();

    // Internal; public for the tests.
    jd::Vector3 GetRandomDirection();
    void BounceMoneyHolder();
    int CoinsInFlight() const { return inFlight_; }

private:
    struct Burst {
        int32_t amount = 0;
        bool credited = false;
    };
    jd::Vector3 ScreenPointOf(jd::Node* object) const;
    void FlyToHolder(jd::Node* coin, std::shared_ptr<Burst> burst);
    void Arrive(jd::Node* coin, const std::shared_ptr<Burst>& burst);

    jd::Ref<GameController> _gameController;
    int inFlight_ = 0;
};

}  // namespace game
