#pragma once
// The scene's clocks. Scaled time follows timeScale; unscaled ("real") time does not. All values
// in seconds. Read through Component::GetTime() or Scene::GetTime().
namespace jd {

struct Time {
    float deltaTime = 0;          // scaled delta of this frame (inside FixedUpdate: fixedDeltaTime)
    float unscaledDeltaTime = 0;  // real delta of this frame, clamped to maximumDeltaTime
    double time = 0;              // scaled clock
    double unscaledTime = 0;      // real clock
    double fixedTime = 0;         // scaled clock of the last fixed step
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.f / 3.f;
    double timeSinceLevelLoad = 0;  // scaled time since the scene was last loaded
    int frameCount = 0;             // frames begun since start-up
    bool inFixedTimeStep = false;
};

}  // namespace jd
