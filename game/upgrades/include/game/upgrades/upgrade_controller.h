#pragma once
// UpgradeController: the scene singleton behind the upgrade menu. It slides the menu panel in and
// out, and is the hub through which the upgrades announce themselves: after every level load
// (OnUpgradeInitialization) and after every purchase (OnUpgrade). During either event
// UpgradeObject and UpgradeType name the upgrade that raised it; they stay until the next one.
//
// The slide is a speed-based tween of the panel's anchored y ("MenuAnimation"); opening while it
// closes (or the reverse) turns it around from wherever it is. An optional backdrop (a full-screen
// image behind the panel, usually a button bound to CloseUpgradeMenu) dims the level and takes
// every touch while the menu is open, so a tap outside the panel closes it and the ground never
// digs under the menu.
#include <typeindex>

#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/ui/widgets.h"
#include "game/core/singleton.h"

namespace game {

class UpgradeController : public Singleton<UpgradeController> {
  public:
    jd::PlainEvent OnUpgrade;                // a tier was bought
    jd::PlainEvent OnUpgradeInitialization;  // an upgrade announced itself after a level load

    void Visit(jd::FieldVisitor& v) override;

    std::type_index UpgradeType() const { return _upgradeType; }
    jd::Node* UpgradeObject() const { return _upgradeObject.Get(); }
    // The upgrade of the event being handled, when it is a U; nullptr otherwise.
    template <class U>
    U* UpgradeAs() const {
        jd::Node* node = UpgradeObject();
        return node && _upgradeType == std::type_index(typeid(U)) ? node->GetComponent<U>() : nullptr;
    }

    void RaiseUpgradeInitializatonEvent(jd::Node* upgradeObject, std::type_index upgradeType);
    void RaiseUpgradeEvent(jd::Node* upgradeObject, std::type_index upgradeType);

    // Button actions.
    void OpenUpgradeMenu();
    void CloseUpgradeMenu();
    void AddMoney();  // a development aid: 3000 more

    // Slides the panel to targetPos (anchored y) at the authored speed.
    void Animate(float targetPos);
    // Opened and not closed since.
    bool IsMenuOpen() const { return open_; }
    float OpenPosition() const { return _openPosition; }
    float ClosePosition() const { return _closePosition; }

  private:
    void ShowBackdrop(bool show);

    jd::Ref<jd::RectNode> _upgradeMenu;
    float _openPosition = 0;
    float _closePosition = 0;
    float _animationSpeed = 2000;  // anchored-position units per second
    std::type_index _upgradeType = typeid(void);
    jd::Ref<jd::Node> _upgradeObject;
    jd::Ref<jd::Image> _backdrop;  // optional
    float _backdropAlpha = 0.55f;
    bool open_ = false;
};

}  // namespace game
