#pragma once
// Vibration: preset patterns, constant patterns and stop, played on one process-wide backend.
//
// A pattern is a list of pulses. Amplitude and frequency are 0..1 (frequency is how sharp the
// pulse feels: low is a soft rumble, high a crisp tick). The backend plays them in time;
// haptics::Tick advances it and is called every frame by the HapticsSystem.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene.h"

namespace jd {

enum class HapticPattern { Selection, Success, Warning, Failure, LightImpact, MediumImpact, HeavyImpact, SoftImpact };

struct HapticPulse {
    float delay = 0;  // seconds after the previous pulse ended
    float amplitude = 0;
    float frequency = 0;
    float duration = 0;  // seconds
};

const char* HapticPatternName(HapticPattern p);
const std::vector<HapticPulse>& PresetPulses(HapticPattern p);

class HapticsBackend {
public:
    virtual ~HapticsBackend() = default;
    virtual void PlayPreset(HapticPattern p) { PlayPulses(PresetPulses(p)); }
    virtual void PlayConstant(float amplitude, float frequency, float duration) {
        PlayPulses({{0, amplitude, frequency, duration}});
    }
    virtual void Stop() {}
    virtual void Tick(double /*now*/) {}

protected:
    virtual void PlayPulses(const std::vector<HapticPulse>&) {}
};

// Does nothing (machines without a vibration device).
class NullHaptics : public HapticsBackend {};

// Keeps a list of what was played, for tests.
class HapticsRecorder : public HapticsBackend {
public:
    struct Entry {
        enum Kind { Preset, Constant, Stop } kind;
        HapticPattern pattern = HapticPattern::Selection;
        float amplitude = 0, frequency = 0, duration = 0;
    };
    void PlayPreset(HapticPattern p) override { entries.push_back({Entry::Preset, p}); }
    void PlayConstant(float a, float f, float d) override {
        entries.push_back({Entry::Constant, HapticPattern::Selection, a, f, d});
    }
    void Stop() override { entries.push_back({Entry::Stop}); }
    int Count(Entry::Kind kind) const;
    std::vector<Entry> entries;
};

// Rumble on the first game controller (SDL). Pulses are queued and started as their time comes;
// amplitude drives both motors, frequency shifts the weight from the low to the high motor.
class GamepadRumbleHaptics : public HapticsBackend {
public:
    GamepadRumbleHaptics();
    ~GamepadRumbleHaptics() override;
    bool HasDevice() const { return controller_ != nullptr; }
    void Stop() override;
    void Tick(double now) override;

protected:
    void PlayPulses(const std::vector<HapticPulse>& pulses) override;
    // Starts the motors (0..65535 each) for a time; the device call.
    virtual void Rumble(uint16_t low, uint16_t high, uint32_t milliseconds);

private:
    void* controller_ = nullptr;
    std::vector<HapticPulse> queue_;
    double nextAt_ = -1;  // when the next queued pulse starts; -1: as soon as ticked
    double now_ = 0;
};

namespace haptics {
// The backend (NullHaptics until one is set).
HapticsBackend& Backend();
void SetBackend(std::shared_ptr<HapticsBackend> backend);
void PlayPreset(HapticPattern p);
void PlayConstant(float amplitude, float frequency, float duration);
void Stop();
void Tick(double realTime);
}  // namespace haptics

// Ticks the backend with real time every frame.
class HapticsSystem : public System {
public:
    void Run(Phase, Scene& scene, float) override;
    bool RunsIn(Phase p) const override { return p == Phase::Input; }
    int Order() const override { return system_order::kHaptics; }
};

void RegisterHapticsTypes();

}  // namespace jd
