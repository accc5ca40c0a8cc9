#pragma once
// The settings menu: a dropdown button that slides a column of option buttons out of itself and
// back, and the sound and vibration toggles among them. Every press ticks a selection vibration
// (requested before the toggle, so switching vibration back on does not tick).
//
// DropdownHaptic reads the vibration setting on its first frame without waiting; its execution
// order puts that first frame after the haptics service has applied the saved setting.
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/routine.h"
#include "engine/ui/widgets.h"
#include "game/core/singleton.h"

namespace game {

class SoundController;
class HapticFeedbackController;

class DropdownController : public Singleton<DropdownController> {
public:
    void Visit(jd::FieldVisitor& v) override;
    void Start() override;

    void ToggleDropdown();
    void CloseMenu();
    void ToggleMenu();
    void SetPositions(bool enabled);
    void GetInitialPositions();
    void ResetPositions();

    bool IsOpened() const { return _isOpened; }
    const std::vector<jd::Ref<jd::Button>>& Buttons() const { return _buttons; }
    // Authoring (tests, editors).
    jd::Ref<jd::Button> _dropdownButton;
    std::vector<jd::Ref<jd::Button>> _buttons;
    float _animationDuration = 0.25f;

private:
    std::vector<jd::Vector3> _initialPositions;
    bool _isOpened = false;
};

class DropdownSound : public jd::Behaviour {
public:
    void Visit(jd::FieldVisitor& v) override;
    void Start() override;
    void ToggleSound();
    void SetSoundSprite();

    jd::Ref<jd::Button> _soundButton;
    jd::AssetRef<jd::Sprite> _soundOn;
    jd::AssetRef<jd::Sprite> _soundOff;

private:
    jd::Routine SetSpriteNextFrame();
    jd::Ref<SoundController> _soundController;
};

class DropdownHaptic : public jd::Behaviour {
public:
    void Visit(jd::FieldVisitor& v) override;
    int ExecutionOrder() const override { return 10; }
    void Start() override;
    void ToggleHaptic();
    void SetHapticSprite();

    jd::Ref<jd::Button> _hapticButton;
    jd::Ref<jd::Node> hapticImage;  // shown while vibration is on

private:
    jd::Ref<HapticFeedbackController> _hapticController;
};

}  // namespace game
