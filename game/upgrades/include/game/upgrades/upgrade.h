#pragma once
// Tiered upgrades: something the player buys with money in steps, each dearer and stronger than
// the one before. One upgrade is one entry of the upgrade menu, on a node with its UpgradeUI.
//
// The player's tier lives only in the saved record: UpgradeData[name], where name is the concrete
// class's simple name ("ExampleUpgrade"); reading it creates the entry at 0. Two upgrades of one
// class therefore share one tier.
//
// First frame: the upgrade refreshes its widgets on every money change and every purchase, buys
// on its button, and re-announces itself to the menu controller after every level load
// (OnUpgradeInitialization), so gameplay can apply the owned tier to the new level. A purchase
// spends the price, then announces itself through OnUpgrade.
//
// The tier-independent work lives in UpgradeBase; Upgrade<T> holds the table of tiers.
#include <cstdint>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "game/upgrades/upgrade_tier.h"

namespace game {

class GameController;
struct GameData;
class LevelController;
class UpgradeController;
class UpgradeUI;

class UpgradeBase : public jd::Behaviour {
  public:
    void Start() override;

    int32_t CurrentTierIndex() { return GetTierIndex(); }
    int32_t MaxTierIndex() const { return TierCount() - 1; }
    // The saved tier index, creating the saved entry at 0 when there is none.
    int32_t GetTierIndex();
    bool IsMaxTierIndex() { return GetTierIndex() >= MaxTierIndex(); }
    // Not maxed, and the player has at least the next tier's price.
    bool IsUpgradeAvailable();
    // Buys the next tier if it is available.
    void IncreaseTierIndex();
    void InitializeUpgrade();

    void SetUI();
    void SetMoneyText();
    void SetBuyText();
    void SetFillBar();
    void SetBuyButton();
    void SetBraces();
    void SetValueText();

    const std::string& UpgradeName() const { return _upgradeName; }
    std::type_index UpgradeType() const { return _upgradeType; }

    // The price of tier i (0 outside the table).
    virtual int32_t TierPrice(int32_t i) const = 0;
    virtual int32_t TierCount() const = 0;
    // What tier i gives, as the player reads it ("×1.25"); empty: the entry shows no value.
    virtual std::string ValueLabel(int32_t /*i*/) const { return {}; }

  protected:
    explicit UpgradeBase(const std::type_info& upgradeType);
    // The table index that CurrentTier reads: the saved index held inside the table.
    int32_t TableIndex();

  private:
    GameData* Data();  // the live record; nullptr without one

    jd::Ref<GameController> _gameController;
    jd::Ref<LevelController> _levelController;
    jd::Ref<UpgradeController> _upgradeController;
    jd::Ref<UpgradeUI> _upgradeUI;
    std::string _upgradeName;
    std::type_index _upgradeType;
};

template <class T>
class Upgrade : public UpgradeBase {
  public:
    void Visit(jd::FieldVisitor& v) override {
        UpgradeBase::Visit(v);
        v.Field("Tiers", Tiers);
    }

    // The owned tier. A saved index past the table (after the table was shortened) gives the last
    // tier, and a negative one the first.
    // An empty table (an authoring error) gives a default tier.
    const UpgradeTier<T>& CurrentTier() {
        static const UpgradeTier<T> none{};
        return Tiers.empty() ? none : Tiers[static_cast<size_t>(TableIndex())];
    }
    const std::vector<UpgradeTier<T>>& GetTiers() const { return Tiers; }

    int32_t TierPrice(int32_t i) const override {
        return i >= 0 && i < TierCount() ? Tiers[static_cast<size_t>(i)].Price : 0;
    }
    int32_t TierCount() const override { return static_cast<int32_t>(Tiers.size()); }

  protected:
    explicit Upgrade(const std::type_info& upgradeType) : UpgradeBase(upgradeType) {}

    std::vector<UpgradeTier<T>> Tiers;  // authored; index 0 is the starting tier, at least two
};

}  // namespace game
