/*
 * Routes haptic requests to one process-wide backend and implements the preset table, the test
 * recorder's count and the gamepad rumble. A play call first makes sure the active scene has a
 * HapticsSystem, then hands the pattern to the backend. That system passes the time on every
 * frame, which lets the gamepad backend start queued pulses when they are due.
 */
#include "engine/haptics/haptics.h"

#ifndef __EMSCRIPTEN__
#include <SDL2/SDL.h>
#endif

#include <algorithm>

namespace jd {

// The names are indexed by enum value, so their order must follow HapticPattern.
const char* HapticPatternName(HapticPattern p) {
    static const char* names[] = {"Selection",   "Success",      "Warning",     "Failure",
                                  "LightImpact", "MediumImpact", "HeavyImpact", "SoftImpact"};
    return names[static_cast<int>(p)];
}

// Rows are in HapticPattern order, and each pulse reads delay, amplitude, frequency, duration. A
// new pattern needs a row here and a name above.
const std::vector<HapticPulse>& PresetPulses(HapticPattern p) {
    // A tick, two rising taps, a strong tap then a weaker one, three falling knocks, and impacts
    // that get longer and rounder with weight.
    static const std::vector<HapticPulse> table[] = {
        {{0, 0.35f, 0.9f, 0.012f}},
        {{0, 0.5f, 0.6f, 0.03f}, {0.06f, 1.0f, 0.7f, 0.04f}},
        {{0, 0.8f, 0.5f, 0.04f}, {0.1f, 0.5f, 0.5f, 0.03f}},
        {{0, 0.7f, 0.4f, 0.04f}, {0.06f, 0.7f, 0.4f, 0.04f}, {0.06f, 1.0f, 0.3f, 0.06f}},
        {{0, 0.4f, 0.7f, 0.02f}},
        {{0, 0.65f, 0.6f, 0.03f}},
        {{0, 1.0f, 0.4f, 0.045f}},
        {{0, 0.55f, 0.15f, 0.045f}},
    };
    return table[static_cast<int>(p)];
}

int HapticsRecorder::Count(Entry::Kind kind) const {
    return int(std::count_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.kind == kind; }));
}

// The browser build has no game controllers: the rumble backend there never finds a device.
GamepadRumbleHaptics::GamepadRumbleHaptics() {
#ifndef __EMSCRIPTEN__
    // If the subsystem cannot be started, controller_ stays null and Rumble does nothing.
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i)) {
            // A controller that fails to open is passed over and the next one is tried.
            controller_ = SDL_GameControllerOpen(i);
            if (controller_) break;
        }
#endif
}

GamepadRumbleHaptics::~GamepadRumbleHaptics() {
#ifndef __EMSCRIPTEN__
    if (controller_) {
        // The motors are stopped before the handle is closed, as it cannot be used afterwards.
        SDL_GameControllerRumble(static_cast<SDL_GameController*>(controller_), 0, 0, 0);
        SDL_GameControllerClose(static_cast<SDL_GameController*>(controller_));
    }
#endif
}

void GamepadRumbleHaptics::PlayPulses(const std::vector<HapticPulse>& pulses) {
    // A new pattern replaces whatever is still queued.
    queue_ = pulses;
    // Clears the start time left by the previous pattern, then ticks with the last known time, so
    // a first pulse without delay starts at once instead of a frame later.
    nextAt_ = -1;
    Tick(now_);
}

// Emptying the queue keeps later ticks from starting the remaining pulses; the zero rumble ends
// the current one.
void GamepadRumbleHaptics::Stop() {
    queue_.clear();
    Rumble(0, 0, 0);
}

void GamepadRumbleHaptics::Rumble(uint16_t low, uint16_t high, uint32_t ms) {
#ifndef __EMSCRIPTEN__
    if (controller_) SDL_GameControllerRumble(static_cast<SDL_GameController*>(controller_), low, high, ms);
#else
    (void)low, (void)high, (void)ms;
#endif
}

// Starts at most one pulse per call. The front pulse's delay is counted from the first tick that
// sees the new pattern.
void GamepadRumbleHaptics::Tick(double now) {
    now_ = now;
    if (queue_.empty()) return;
    if (nextAt_ < 0) nextAt_ = now + queue_.front().delay;
    if (now < nextAt_) return;
    const HapticPulse p = queue_.front();
    queue_.erase(queue_.begin());
    const float a = std::clamp(p.amplitude, 0.f, 1.f), f = std::clamp(p.frequency, 0.f, 1.f);
    // The two motor shares add up to 1.3 at full amplitude, whatever the frequency. HeavyImpact
    // (amplitude 1, frequency 0.4) gives 0.72 low and 0.58 high, about 47185 and 38010.
    const auto low = uint16_t(0xFFFF * a * (1 - 0.7f * f));
    const auto high = uint16_t(0xFFFF * a * (0.3f + 0.7f * f));
    const auto ms = uint32_t(std::max(1.f, p.duration * 1000));
    Rumble(low, high, ms);
    // Counted from the actual start, so a late tick shifts the rest of the pattern instead of
    // squeezing it. Success started at 10.00 s plays its second pulse at 10.09 s.
    if (!queue_.empty()) nextAt_ = now + p.duration + queue_.front().delay;
}

namespace haptics {
namespace {
// Built on first use and never left null by SetBackend, so Backend can dereference it without a
// check.
std::shared_ptr<HapticsBackend>& Slot() {
    static std::shared_ptr<HapticsBackend> backend = std::make_shared<NullHaptics>();
    return backend;
}
}  // namespace
HapticsBackend& Backend() { return *Slot(); }
void SetBackend(std::shared_ptr<HapticsBackend> backend) {
    Slot() = backend ? std::move(backend) : std::make_shared<NullHaptics>();
}
namespace {
// Patterns of several pulses need ticking in time: the active scene gets the ticking system.
void EnsureTicking() {
    if (Scene* s = Scene::Active()) s->Sys<HapticsSystem>();
}
}  // namespace
void PlayPreset(HapticPattern p) {
    EnsureTicking();
    Backend().PlayPreset(p);
}
void PlayConstant(float a, float f, float d) {
    EnsureTicking();
    Backend().PlayConstant(a, f, d);
}
void Stop() { Backend().Stop(); }
void Tick(double t) { Backend().Tick(t); }
}  // namespace haptics

// Uses unscaled time, so patterns keep their pace when game time is slowed or paused.
void HapticsSystem::Run(Phase, Scene& scene, float) { haptics::Tick(scene.GetTime().unscaledTime); }

void RegisterHapticsTypes() {}

}  // namespace jd
