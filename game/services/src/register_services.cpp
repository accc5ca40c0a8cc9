/*
 * Enters the service components in the type registry under the names data files use, along with
 * the methods that can be called by name.
 */
#include "engine/core/registry.h"
#include "game/services/services.h"

namespace game {
void RegisterServicesTypes() {
    auto& r = jd::TypeRegistry::Get();
    r.Register<CameraController>("CameraController");
    r.Register<FollowLowestLiquid>("FollowLowestLiquid");
    // The strings are what data refers to: a C++ member may be renamed freely, but changing its
    // string breaks the data that uses it.
    r.Register<SoundController>("SoundController").Method("MuteAudio", &SoundController::MuteAudio);
    // Only methods without parameters are listed here; VibrateContinuous, which takes three
    // values, and OrderContinuous are reached from code alone.
    r.Register<HapticFeedbackController>("HapticFeedbackController")
        .Method("VibrateSelection", &HapticFeedbackController::VibrateSelection)
        .Method("VibrateSuccess", &HapticFeedbackController::VibrateSuccess)
        .Method("VibrateWarning", &HapticFeedbackController::VibrateWarning)
        .Method("VibrateFailure", &HapticFeedbackController::VibrateFailure)
        .Method("VibrateLight", &HapticFeedbackController::VibrateLight)
        .Method("VibrateMedium", &HapticFeedbackController::VibrateMedium)
        .Method("VibrateHeavy", &HapticFeedbackController::VibrateHeavy)
        .Method("VibrateSoft", &HapticFeedbackController::VibrateSoft)
        .Method("StopContinuesHaptic", &HapticFeedbackController::StopContinuesHaptic)
        .Method("MuteHaptic", &HapticFeedbackController::MuteHaptic);
    r.Register<InputController>("InputController");
    r.Register<JoystickController>("JoystickController");
    r.Register<JoystickTutorial>("JoystickTutorial");
    r.Register<MovementController>("MovementController");
    // The cue types register themselves beside their own code, so this one call covers all the
    // services.
    RegisterFeedbackCueTypes();
}
}  // namespace game
