/*
 * Enters the interface components in the type registry, each under a string name, together with
 * the methods that can be reached by name.
 */
#include "engine/core/registry.h"
#include "game/ui/ui.h"

namespace game {
void RegisterUiGameTypes() {
    auto& r = jd::TypeRegistry::Get();
    // The strings are what data files refer to, so renaming a class or method in C++ should leave
    // its string alone.
    r.Register<UIController>("UIController")
        .Method("ActivateTutorials", &UIController::ActivateTutorials)
        .Method("IncreaseLevel", &UIController::IncreaseLevel)
        .Method("RestartLevel", &UIController::RestartLevel)
        .Method("SetMoneyText", &UIController::SetMoneyText)
        .Method("MuteHaptic", &UIController::MuteHaptic)
        .Method("SetStars", &UIController::SetStars);
    // RestartLevel here also disables the pressed button; the UIController method of the same name
    // only starts the transition.
    r.Register<UIButtonController>("UIButtonController")
        .Method("ContinueButton", &UIButtonController::ContinueButton)
        .Method("RestartLevel", &UIButtonController::RestartLevel);
    r.Register<DropdownController>("DropdownController")
        .Method("ToggleDropdown", &DropdownController::ToggleDropdown)
        .Method("CloseMenu", &DropdownController::CloseMenu);
    // Registered without methods: this toggle connects its own button in Start.
    r.Register<DropdownSound>("DropdownSound");
    r.Register<DropdownHaptic>("DropdownHaptic");
    r.Register<StarController>("StarController").Method("SetStars", &StarController::SetStars);
    r.Register<Star>("Star");
    r.Register<MoneyParticleController>("MoneyParticleController").Method("BurstTest", &MoneyParticleController::BurstTest);
    r.Register<LevelRewards>("LevelRewards");
    r.Register<DevelopmentOnly>("DevelopmentOnly");
}
}  // namespace game
