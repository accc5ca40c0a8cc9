#pragma once
// The game's upgrades, and the registration of the module's component types.
//
// Gameplay applies an upgrade on the menu controller's two events: it checks which upgrade the
// event is about (UpgradeController::UpgradeAs<WiderDigUpgrade>()) and reads its CurrentTier().
#include <string>

#include "game/upgrades/upgrade.h"

namespace game {

// Changes nothing in play; kept as the smallest example of an upgrade.
class ExampleUpgrade : public Upgrade<float> {
  public:
    ExampleUpgrade() : Upgrade<float>(typeid(ExampleUpgrade)) {}
};

// The touch carver's diameter, in world units.
class WiderDigUpgrade : public Upgrade<float> {
  public:
    WiderDigUpgrade() : Upgrade<float>(typeid(WiderDigUpgrade)) {}
    // Relative to the first tier: "100%", "113%".
    std::string ValueLabel(int32_t i) const override;
};

// A multiplier on the level reward.
class CoinBonusUpgrade : public Upgrade<float> {
  public:
    CoinBonusUpgrade() : Upgrade<float>(typeid(CoinBonusUpgrade)) {}
    // "×1.25".
    std::string ValueLabel(int32_t i) const override;
};

// Applies the coin bonus to the session controller's level reward, on the node of its choice in the
// main scene; it needs nothing authored.
class CoinBonusReward : public jd::Behaviour {
  public:
    void Start() override;
    void Apply();
};

void RegisterUpgradesTypes();

}  // namespace game
