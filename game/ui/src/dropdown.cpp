/*
 * Runs the settings menu and its two toggles. The authored button positions are recorded at start,
 * after which the buttons are collapsed to the origin and hidden. Opening shows them and slides
 * each to its recorded height; closing slides them back and hides them afterwards. The toggles
 * pass each press to the sound or haptics controller, then redraw the icon from that controller's
 * mute flag.
 */
#include "game/ui/dropdown.h"

#include "engine/tween/tween.h"
#include "game/services/haptic_feedback_controller.h"
#include "game/services/sound_controller.h"

namespace game {

namespace {
void TickSelection() {
    if (HapticFeedbackController* h = HapticFeedbackController::Instance()) h->VibrateSelection();
}
}  // namespace

void DropdownController::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("_dropdownButton", _dropdownButton);
    v.Field("_buttons", _buttons);
    v.Field("_animationDuration", _animationDuration);
}

void DropdownController::Start() {
    if (jd::Button* b = _dropdownButton.Get()) b->onClick.AddListener(this, [this] { ToggleDropdown(); });
    // Kept parallel to _buttons by index; a missing button leaves a zero entry, so later indexing
    // stays valid. The positions must be recorded before ResetPositions overwrites them with zero.
    _initialPositions.assign(_buttons.size(), jd::Vector3(0));
    GetInitialPositions();
    ResetPositions();
    ToggleMenu();
}

void DropdownController::GetInitialPositions() {
    for (size_t i = 0; i < _buttons.size(); ++i)
        if (jd::Button* b = _buttons[i].Get())
            if (auto* r = b->GetComponent<jd::RectNode>()) {
                const jd::Vector2 p = r->AnchoredPosition();
                _initialPositions[i] = {p.x, p.y, 0};
            }
}

void DropdownController::ResetPositions() {
    for (const auto& ref : _buttons)
        if (jd::Button* b = ref.Get())
            if (auto* r = b->GetComponent<jd::RectNode>()) r->SetAnchoredPosition({0, 0});
}

// Flips nothing itself: it applies _isOpened to the button nodes, so the flag has to be set before
// the call.
void DropdownController::ToggleMenu() {
    for (const auto& ref : _buttons)
        if (jd::Button* b = ref.Get()) b->GetNode()->SetActive(_isOpened);
}

void DropdownController::ToggleDropdown() {
    _isOpened = !_isOpened;
    TickSelection();
    if (_isOpened) {
        // The buttons are shown before the slide so that it is seen; on closing they stay active
        // until SetPositions hides them.
        ToggleMenu();
        SetPositions(true);
    } else {
        SetPositions(false);
    }
}

// Only the height is animated. ResetPositions has put x at 0 and nothing restores it, so a button
// authored at (30, -120) opens to (0, -120).
void DropdownController::SetPositions(bool enabled) {
    for (size_t i = 0; i < _buttons.size(); ++i)
        if (jd::Button* b = _buttons[i].Get())
            jd::tween::AnchoredPositionY(b->GetNode(), enabled ? _initialPositions[i].y : 0.f, _animationDuration);
    // Hidden once they have slid back, unless the menu was opened again meanwhile.
    if (!enabled) Invoke([this] { ToggleMenu(); }, _animationDuration);
}

// Does nothing when already closed. Otherwise it takes the same path as a press, selection
// vibration included.
void DropdownController::CloseMenu() {
    if (_isOpened) ToggleDropdown();
}

void DropdownSound::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("_soundButton", _soundButton);
    v.Field("_soundOn", _soundOn);
    v.Field("_soundOff", _soundOff);
}

void DropdownSound::Start() {
    if (jd::Button* b = _soundButton.Get()) b->onClick.AddListener(this, [this] { ToggleSound(); });
    _soundController = jd::Ref<SoundController>(SoundController::Request());
    StartRoutine(SetSpriteNextFrame());
}

jd::Routine DropdownSound::SetSpriteNextFrame() {
    co_await jd::NextFrame();  // the sound service has applied the saved setting by then
    SetSoundSprite();
}

void DropdownSound::SetSoundSprite() {
    SoundController* s = _soundController.Get();
    jd::Button* b = _soundButton.Get();
    // The button's target graphic is the icon (its own image may be the background).
    jd::Image* img = b ? dynamic_cast<jd::Image*>(b->Target()) : nullptr;
    if (!s || !img) return;
    img->SetSprite(s->mute ? _soundOff.asset : _soundOn.asset);
}

void DropdownSound::ToggleSound() {
    TickSelection();
    if (SoundController* s = _soundController.Get()) s->MuteAudio();
    // Redrawn after MuteAudio, because the sprite is chosen from the controller's mute flag as
    // that call left it.
    SetSoundSprite();
}

void DropdownHaptic::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("_hapticButton", _hapticButton);
    v.Field("hapticImage", hapticImage);
}

void DropdownHaptic::Start() {
    if (jd::Button* b = _hapticButton.Get()) b->onClick.AddListener(this, [this] { ToggleHaptic(); });
    _hapticController = jd::Ref<HapticFeedbackController>(HapticFeedbackController::Request());
    SetHapticSprite();
}

void DropdownHaptic::SetHapticSprite() {
    HapticFeedbackController* h = _hapticController.Get();
    if (jd::Node* n = hapticImage.Get(); n && h) n->SetActive(!h->mute);
}

void DropdownHaptic::ToggleHaptic() {
    TickSelection();
    if (HapticFeedbackController* h = _hapticController.Get()) h->MuteHaptic();
    SetHapticSprite();
}

}  // namespace game
