#pragma once
// Plays one level of the main scene from touches to its outcome: from a replay file, or from a
// scripted drag in world coordinates (which can be recorded as a replay). Headless and fixed-step,
// so the same inputs give the same outcome.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace game {

// A finger that goes down at the first point in frame `begin`, moves along the polyline at an
// even speed and lifts in frame `end` (frames count from 1).
struct ScriptedDrag {
    int begin = 1;
    int end = 1;
    std::vector<jd::Vector2> points;  // world x, y on the ground's plane
};

struct PlayOptions {
    int level = 1;                // 1-based
    std::string replayPath;       // touches per frame; empty: the drags below
    std::vector<ScriptedDrag> drags;
    std::string recordPath;       // writes the frames' input as a replay
    int maxFrames = 60 * 60;      // a minute of play
    int framesAfterComplete = 0;  // keeps running after completion (to see the next level come)
    bool render = false;          // offscreen rendering (needed for screenshots)
    int screenshotEvery = 0;
    std::string outDir;
    // The upgrade tiers a replay records are applied before the level starts, unless the save
    // file's own tiers are to stand (a data folder that holds a save). A recording writes the
    // tiers the level started with.
    bool keepSavedUpgrades = false;
    uint64_t seed = 12345;
    int width = 720;
    int height = 1280;
    // Called after every frame with its number and duration in seconds (the benchmark).
    void (*onFrame)(void* user, int frame, double seconds) = nullptr;
    void* user = nullptr;
};

struct PlayOutcome {
    bool loaded = false;
    bool completed = false;
    int level = 1;
    int frames = 0;              // frames run until completion (or the cap)
    int32_t plinkoTotal = 0;
    int32_t plinkoBalls = 0;     // balls that entered the board
    int64_t particlesEmitted = 0;
    int64_t particlesAbsorbed = 0;
    bool burst = false;
    float digDiameter = 0;  // the touch carver's width at the end
    double dugArea = 0;     // ground removed, in square world units
    std::string error;
};

PlayOutcome PlayLevel(const PlayOptions& options);
// One line of JSON with a fixed key order.
std::string OutcomeJson(const PlayOutcome& outcome);
// "B:E:x0,y0;x1,y1;..." ; false on a malformed script.
bool ParseDrag(const std::string& text, ScriptedDrag& out);

}  // namespace game
