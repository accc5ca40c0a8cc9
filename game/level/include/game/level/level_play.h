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

// A tap (down, then up a frame later) on the centre of an interface node, found by its path in the
// main scene ("Canvas/Level End/Win Screen/Panel/Continue Button"). The frame counts from 1, or
// from the end of the level (won or lost) when afterEnd is set.
struct ScriptedTap {
    std::string node;
    int frame = 1;
    bool afterEnd = false;
};

// "PATH@N" (frame N) or "PATH@+N" (N frames after the level ends); false if malformed.
bool ParseTap(const std::string& text, ScriptedTap& out);

struct PlayOptions {
    int level = 1;                // 1-based
    std::string replayPath;       // touches per frame; empty: the drags below
    std::vector<ScriptedDrag> drags;
    std::vector<ScriptedTap> taps;  // on top of the touches above
    std::string recordPath;       // writes the frames' input as a replay
    int maxFrames = 60 * 60;      // a minute of play
    int framesAfterComplete = 0;  // keeps running after the end and the last tap (to see what follows)
    bool render = false;          // offscreen rendering (needed for screenshots)
    int screenshotEvery = 0;
    std::vector<ScriptedTap> screenshots;  // pictures at given frames (the node is not used)
    std::string outDir;
    uint64_t seed = 12345;
    int width = 720;
    int height = 1280;
    // Called after every frame with its number and duration in seconds (the benchmark).
    void (*onFrame)(void* user, int frame, double seconds) = nullptr;
    void* user = nullptr;
};

struct PlayOutcome {
    bool loaded = false;
    bool completed = false;      // the level was won (the session's completion)
    bool lost = false;           // the level was lost
    int32_t stars = 0;           // earned by the win
    int32_t money = 0;           // the player's balance at the end of the run
    int level = 1;
    int frames = 0;              // frames run until completion (or the cap)
    int32_t plinkoTotal = 0;
    int32_t plinkoBalls = 0;     // balls that entered the board
    int64_t particlesEmitted = 0;
    int64_t particlesAbsorbed = 0;
    bool burst = false;
    std::string error;
};

PlayOutcome PlayLevel(const PlayOptions& options);
// One line of JSON with a fixed key order: the one place the outcome is written.
std::string OutcomeJson(const PlayOutcome& outcome);
// "B:E:x0,y0;x1,y1;..." ; false on a malformed script.
bool ParseDrag(const std::string& text, ScriptedDrag& out);

}  // namespace game
