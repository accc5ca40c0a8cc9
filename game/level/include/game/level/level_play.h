#pragma once
// Plays one level of the main scene from touches to its outcome: from a replay file, or from a
// scripted drag in level coordinates (which can be recorded as a replay). Headless and fixed-step,
// so the same inputs give the same outcome.
//
// Two kinds of replay file:
// - solution replays, in level coordinates: { "version": 2, "space": "level", "strokes": [
//   { "begin": B, "end": E, "points": [[x, y], ...] } ] } (a finger down at the first point in
//   frame B, along the points at an even speed, up in frame E; world units of the level, which sit
//   at the origin). Each frame's touch becomes a screen point through the camera of that frame,
//   so a change to the fluid or the camera does not move the cuts. Other members (such as
//   "upgrades") are kept as they are.
// - screen recordings (engine/input/input.h), for reproducing a bug exactly as it was played.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace jd {
class Scene;
}

namespace game {

// A finger that goes down at the first point in frame `begin`, moves along the polyline at an
// even speed and lifts in frame `end` (frames count from 1).
struct ScriptedDrag {
    int begin = 1;
    int end = 1;
    std::vector<jd::Vector2> points;  // world x, y on the ground's plane
    bool wobble = false;              // a pixel of wobble while it moves (a resting finger)
};

// Where the level's main nozzle and its first goal are (world x, y), once it is built.
struct LevelLandmarks {
    bool found = false;
    jd::Vector2 nozzle{0, 0};
    jd::Vector2 goal{0, 0};
};
LevelLandmarks FindLandmarks();

// Strokes that the level itself suggests: the naive one, straight from the nozzle to the goal, and
// a press held at the nozzle. From level 4 on neither may win.
enum class GeneratedStroke { None, Naive, Hold };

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

struct LevelData;

struct PlayOptions {
    int level = 1;  // 1-based
    // Played in the place of the catalogue's level (the editor's level as it stands); the level
    // number still says which record's place it takes.
    std::shared_ptr<LevelData> levelData;
    std::string replayPath;  // a solution replay or a screen recording; empty: the drags below
    std::vector<ScriptedDrag> drags;
    std::vector<ScriptedTap> taps;  // on top of the touches of the replay or the drags
    GeneratedStroke generated = GeneratedStroke::None;
    std::string recordPath;       // writes the drags as a solution replay (the input as a screen
                                  // recording when playing a screen recording)
    int maxFrames = 60 * 60;      // a minute of play
    int framesAfterComplete = 0;  // keeps running after the end and the last tap (to see what follows)
    bool render = false;          // offscreen rendering (needed for screenshots)
    int screenshotEvery = 0;
    std::vector<ScriptedTap> screenshots;  // pictures at given frames (the node is not used)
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
    // Called after every frame with the scene and the main thread's CPU time of the frame.
    void (*onFrameStats)(void* user, jd::Scene& scene, int frame, double cpuSeconds) = nullptr;
};

struct GoalOutcome {
    std::string name;
    std::string kind;  // "bottle" or "creature"
    int64_t absorbed = 0;
    bool burst = false;
};

struct PlayOutcome {
    bool loaded = false;
    bool completed = false;
    bool won = false;   // completed with every goal burst
    bool lost = false;  // the level was lost (the lose screen)
    int level = 1;
    int frames = 0;  // frames run until completion (or the cap)
    int32_t plinkoTotal = 0;
    int32_t plinkoBalls = 0;  // balls that entered the board
    int64_t particlesEmitted = 0;
    int64_t particlesAbsorbed = 0;
    int64_t particlesDrained = 0;  // swallowed by the level's drains
    bool burst = false;            // every goal burst
    int burstFrame = 0;            // the frame in which the last goal burst (0: none did)
    std::vector<GoalOutcome> goals;
    int32_t stars = 0;      // by the level's thresholds on the plinko total (0 when not won)
    int32_t money = 0;      // the level's reward when won
    float digDiameter = 0;  // the touch carver's width at the end
    double dugArea = 0;     // ground removed, in square world units
    std::string error;
};

PlayOutcome PlayLevel(const PlayOptions& options);
// One line of JSON with a fixed key order: the one place the outcome is written.
std::string OutcomeJson(const PlayOutcome& outcome);
// "B:E:x0,y0;x1,y1;..." ; false on a malformed script.
bool ParseDrag(const std::string& text, ScriptedDrag& out);

// Solution replays (see the top of this file). Reading says why it failed in *error.
struct SolutionReplay {
    std::vector<ScriptedDrag> strokes;
    std::string extra;  // the other members, as JSON text ("{}" when none)
};
bool IsSolutionReplay(const std::string& path);
bool LoadSolutionReplay(const std::string& path, SolutionReplay& out, std::string* error);
bool SaveSolutionReplay(const std::string& path, const SolutionReplay& replay);

}  // namespace game
