/*
 * Plays one level without a player and reports what happened. PlayLevel builds the scene and an
 * input chain, scripted drags or a replay with taps laid over it, then hands control to the frame
 * driver, whose callbacks sample the goals, the ground and the plinko board and decide when to
 * stop. The frame the level ended on is one shared variable: the game's events write it, and the
 * tap source reads it to place taps counted from the end. The other functions turn drags, taps,
 * solution replays and outcomes from or into text.
 */
#include "game/level/level_play.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/camera/camera.h"
#include "engine/core/data_file.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "engine/input/input.h"
#include "engine/platform/events.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "engine/runner/frame_driver.h"
#include "engine/ui/widgets.h"
#include "game/core/game_controller.h"
#include "game/core/level_controller.h"
#include "game/core/level_data.h"
#include "game/core/scene_load.h"
#include "game/liquid/animal_with_water.h"
#include "game/liquid/bottle_controller.h"
#include "game/liquid/emitter_controller.h"
#include "game/liquid/particle_contacts.h"
#include "game/plinko/plinko_controller.h"
#include "game/terrain/carve_shapes.h"
#include "game/terrain/destructible_terrain.h"
#include "game/upgrades/upgrade_tiers.h"

namespace game {

namespace {

// Touches of scripted drags, converted to screen pixels through the main camera of the frame.
class ScriptedSource : public jd::InputSource {
  public:
    ScriptedSource(std::vector<ScriptedDrag> drags, GeneratedStroke generated)
        : drags_(std::move(drags)), generated_(generated) {}

    // The frame count goes up before anything can return, so it keeps running while there is no
    // camera. Drags are tried in list order and the first that covers the frame supplies the
    // touch; a later one that overlaps it is not played on that frame.
    jd::InputFrame NextFrame() override {
        ++frame_;
        jd::InputFrame f;
        jd::Camera* cam = jd::Camera::Main();
        if (!cam) return f;
        if (generated_ != GeneratedStroke::None && frame_ == kGeneratedBegin) Generate();
        for (const ScriptedDrag& d : drags_) {
            if (frame_ < d.begin || frame_ > d.end || d.points.empty()) continue;
            // Progress by time: a drag over frames 40 to 100 is at 0.5 on frame 70. Equal begin
            // and end would divide by zero, so that case takes 1, the last point.
            const float t = d.end > d.begin
                                ? static_cast<float>(frame_ - d.begin) / static_cast<float>(d.end - d.begin)
                                : 1.f;
            const jd::Vector2 w = Along(d.points, t);
            // Drag points lie in the level at z 0 and are projected anew for each touch, so a
            // moving camera does not shift the stroke in the world.
            const jd::Vector3 s = cam->WorldToScreenPoint({w.x, w.y, 0});
            jd::Touch touch;
            touch.fingerId = 0;
            touch.phase = frame_ == d.begin ? jd::TouchPhase::Began
                          : frame_ == d.end ? jd::TouchPhase::Ended
                                            : jd::TouchPhase::Moved;
            touch.position = {s.x, s.y};
            // A held finger is never quite still: a pixel of wobble.
            if (d.wobble && touch.phase == jd::TouchPhase::Moved)
                touch.position.x += static_cast<float>(frame_ % 2);
            // Taken after the wobble, so a held finger reports movement: begun on frame 40 under a
            // still camera, it moves by +1 pixel on 41 and by -1 on 42.
            touch.deltaPosition = frame_ == d.begin ? jd::Vector2(0, 0) : touch.position - last_;
            last_ = touch.position;
            f.touches.push_back(touch);
            break;
        }
        return f;
    }

    const std::vector<ScriptedDrag>& Drags() const { return drags_; }

  private:
    static constexpr int kGeneratedBegin = 40;

    // The level is built by now: find its nozzle and its first goal.
    void Generate() {
        // Without both a nozzle and a goal no stroke is added, and the run goes on with the drags
        // it was given.
        const LevelLandmarks marks = FindLandmarks();
        if (!marks.found) return;
        ScriptedDrag d;
        d.begin = kGeneratedBegin;
        if (generated_ == GeneratedStroke::Naive) {
            d.end = kGeneratedBegin + 60;
            d.points = {marks.nozzle - jd::Vector2(0, 0.5f), marks.goal};
        } else {
            // Holds a single point from frame 40 to 520. Along returns that point for any t, so
            // the movement comes from the wobble.
            d.end = kGeneratedBegin + 8 * 60;
            d.points = {marks.nozzle - jd::Vector2(0, 1.5f)};
            d.wobble = true;
        }
        drags_.push_back(d);
    }

    // The point at fraction t of the path's length, not of its point count. For (0,0), (3,0),
    // (3,4) and t 0.5 the length is 7 and 3.5 is wanted: the first segment uses up 3, and 0.5 of
    // the second gives (3, 0.5).
    static jd::Vector2 Along(const std::vector<jd::Vector2>& pts, float t) {
        float total = 0;
        for (size_t i = 1; i < pts.size(); ++i) total += glm::length(pts[i] - pts[i - 1]);
        float want = total * t;
        for (size_t i = 1; i < pts.size(); ++i) {
            const float len = glm::length(pts[i] - pts[i - 1]);
            // A repeated point makes a segment of length zero; the second test passes over it, as
            // it cannot be divided by.
            if (want <= len && len > 0) return pts[i - 1] + (pts[i] - pts[i - 1]) * (want / len);
            want -= len;
        }
        // Reached with a single point, or when rounding leaves a little distance after the last
        // segment.
        return pts.back();
    }

    std::vector<ScriptedDrag> drags_;
    GeneratedStroke generated_;
    int frame_ = 0;
    jd::Vector2 last_{0, 0};
};

// Counts emissions: a particle slot that holds a particle now and did not in the previous frame.
class EmissionCounter {
  public:
    // Meant to be called once a frame. A slot seen empty, held, held, empty, held over five calls
    // counts two emissions.
    void Sample(jd::Scene& scene) {
        if (!solver_.Get()) solver_ = jd::Ref<jd::FluidSolver>(scene.FindObjectOfType<jd::FluidSolver>());
        jd::FluidSolver* s = solver_.Get();
        if (!s) return;
        auto owners = s->GetSolver().Owners();
        // New entries start as empty, so a particle already sitting in a newly added slot counts
        // as emitted.
        if (was_.size() < owners.size()) was_.resize(owners.size(), 0);
        for (size_t i = 0; i < owners.size(); ++i) {
            const char now = owners[i].emitter >= 0;
            if (now && !was_[i]) ++emitted;
            was_[i] = now;
        }
    }
    int64_t emitted = 0;

  private:
    jd::Ref<jd::FluidSolver> solver_;
    std::vector<char> was_;
};

// Ground left in a terrain, in square world units.
double GroundArea(const DestructibleTerrain& t) {
    // Clipper's area is signed by the winding of the contour. The signs are kept while summing, so
    // a hole wound against its outline is subtracted, and fabs comes last. Points are integers
    // scaled by float2int64, so the area carries the square of that scale.
    double area = 0;
    for (int32_t y = 0; y < t.resolutionY; ++y)
        for (int32_t x = 0; x < t.resolutionX; ++x)
            if (const DestructibleBlock* b = t.GetBlock(x, y))
                for (const Polygon& p : b->Polygons()) area += ClipperLib::Area(p);
    return std::fabs(area) /
           (static_cast<double>(VectorEx::float2int64) * static_cast<double>(VectorEx::float2int64));
}

// Taps on interface nodes over the input of another source.
class TapSource : public jd::InputSource {
  public:
    // endFrame is held by reference: PlayLevel's listeners store the end of the level there and
    // the next call here sees it. That variable and the scene must outlive the use of this source.
    TapSource(std::shared_ptr<jd::InputSource> base, std::vector<ScriptedTap> taps, jd::Scene& scene,
              const int& endFrame)
        : base_(std::move(base)), taps_(std::move(taps)), scene_(scene), endFrame_(endFrame) {}

    jd::InputFrame NextFrame() override {
        ++frame_;
        // The base is asked on every call, tap or no tap, or its own frame count would fall behind
        // this one.
        jd::InputFrame f = base_ ? base_->NextFrame() : jd::InputFrame{};
        for (const ScriptedTap& t : taps_) {
            const int at = FrameOf(t);
            // A tap takes two frames: for frame 100 the finger goes down on 100 and up on 101.
            if (at < 0 || (frame_ != at && frame_ != at + 1)) continue;
            jd::Vector2 p{0, 0};
            // Looked up for the press and again for the release, so a node that moves in between
            // is followed. A missing node is logged and its touch left out; Done goes by frames
            // alone, so the run can still end.
            if (!Centre(t.node, p)) continue;
            jd::Touch touch;
            touch.fingerId = 9;  // apart from the digging finger
            touch.phase = frame_ == at ? jd::TouchPhase::Began : jd::TouchPhase::Ended;
            touch.position = p;
            f.touches.push_back(touch);
        }
        return f;
    }
    // The frame of a tap (or a picture), -1 while it waits for the end of the level.
    int FrameOf(const ScriptedTap& t) const {
        if (!t.afterEnd) return t.frame;
        // With the level ended on frame 500, an offset of 30 falls on frame 530.
        return endFrame_ >= 0 ? endFrame_ + t.frame : -1;
    }
    bool Done() const {
        // The count must be past the press frame, so that the release has gone out too. A tap
        // still waiting for the end of the level keeps this false.
        for (const ScriptedTap& t : taps_)
            if (FrameOf(t) < 0 || frame_ <= FrameOf(t)) return false;
        return true;
    }
    int LastFrame() const {
        int last = 0;
        // The 1 is for the release. A waiting tap gives -1 + 1 = 0 and does not raise the maximum.
        for (const ScriptedTap& t : taps_) last = std::max(last, FrameOf(t) + 1);
        return last;
    }

  private:
    bool Centre(const std::string& path, jd::Vector2& out) const {
        jd::Node* n = scene_.Find(path);
        auto* r = n ? n->GetComponent<jd::RectNode>() : nullptr;
        if (!r) {
            jd::LogError("tap: no interface node \"" + path + "\"");
            return false;
        }
        const jd::Vector2 c = r->Rect().Center();
        // The transformed centre is the touch position as it stands, with no camera projection
        // such as the drags need.
        const jd::Vector3 w = n->TransformPoint({c.x, c.y, 0});
        out = {w.x, w.y};
        return true;
    }
    std::shared_ptr<jd::InputSource> base_;
    std::vector<ScriptedTap> taps_;
    jd::Scene& scene_;
    const int& endFrame_;
    int frame_ = 0;
};
// Processor time used by the calling thread: it stands still while the thread sleeps or is
// blocked, and work done on other threads is not in it.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

// Reads NODE@FRAME, or NODE@+FRAMES counted from the end of the level. The last @ divides the two,
// so a node path may contain one itself. After a failure out may be partly filled.
bool ParseTap(const std::string& text, ScriptedTap& out) {
    out = {};
    const size_t at = text.rfind('@');
    if (at == std::string::npos || at + 1 >= text.size()) return false;
    out.node = text.substr(0, at);
    std::string n = text.substr(at + 1);
    if (n[0] == '+') {
        out.afterEnd = true;
        n = n.substr(1);
    }
    // Digits alone are accepted, and at most eight of them, so stoi cannot overflow: the largest
    // value is 99999999.
    if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos || n.size() > 8) return false;
    out.frame = std::stoi(n);
    // The frame count is already 1 at the first comparison, so an absolute frame 0 would never
    // match.
    return out.afterEnd || out.frame >= 1;
}

// Reads BEGIN:END:X,Y;X,Y with one or more points: 10:70:0,5;2,-3 moves from (0, 5) to (2, -3)
// over frames 10 to 70. Spaces between the parts are skipped. After a failure out may hold the
// points read so far.
bool ParseDrag(const std::string& text, ScriptedDrag& out) {
    out = {};
    char c1 = 0, c2 = 0;
    std::istringstream in(text);
    if (!(in >> out.begin >> c1 >> out.end >> c2) || c1 != ':' || c2 != ':' || out.end < out.begin)
        return false;
    while (true) {
        float x = 0, y = 0;
        char comma = 0;
        if (!(in >> x >> comma >> y) || comma != ',') return false;
        out.points.push_back({x, y});
        char sep = 0;
        // Text that ends after a complete point is the good way out. A trailing semicolon leads to
        // another read of a point, which fails.
        if (!(in >> sep)) break;
        if (sep != ';') return false;
    }
    return !out.points.empty();
}

std::string OutcomeJson(const PlayOutcome& o) {
    std::ostringstream s;
    s << "{\"level\": " << o.level << ", \"completed\": " << (o.completed ? "true" : "false")
      << ", \"won\": " << (o.won ? "true" : "false") << ", \"lost\": " << (o.lost ? "true" : "false")
      << ", \"frames\": " << o.frames << ", \"burst\": " << (o.burst ? "true" : "false")
      << ", \"burstFrame\": " << o.burstFrame << ", \"plinkoBalls\": " << o.plinkoBalls
      << ", \"plinkoTotal\": " << o.plinkoTotal << ", \"stars\": " << o.stars << ", \"money\": " << o.money
      << ", \"particlesEmitted\": " << o.particlesEmitted
      << ", \"particlesAbsorbed\": " << o.particlesAbsorbed
      << ", \"particlesDrained\": " << o.particlesDrained << ", \"goals\": [";
    for (size_t i = 0; i < o.goals.size(); ++i) {
        const GoalOutcome& g = o.goals[i];
        // Node names may hold quotes or backslashes, so the JSON library escapes them; kind is one
        // of the fixed words set in PlayLevel and is written as it is.
        s << (i ? ", " : "") << "{\"name\": " << nlohmann::json(g.name).dump() << ", \"kind\": \"" << g.kind
          << "\", \"absorbed\": " << g.absorbed << ", \"burst\": " << (g.burst ? "true" : "false") << "}";
    }
    s << "]";
    char dig[96];
    // The brace that closes the whole object is in this format, so a new field has to go before
    // it.
    std::snprintf(dig, sizeof dig, ", \"digDiameter\": %.3f, \"dugArea\": %.3f}",
                  static_cast<double>(o.digDiameter), o.dugArea);
    s << dig;
    return s.str();
}

// Searches the current level's object, not the whole scene. The nozzle is the first emitter marked
// mainEmitter; the goal is the first bottle, or the first AnimalWithWater when there is no bottle.
// found needs both.
LevelLandmarks FindLandmarks() {
    LevelLandmarks m;
    jd::Scene* scene = jd::Scene::Active();
    LevelController* lc = scene ? scene->FindObjectOfType<LevelController>() : nullptr;
    jd::Node* root = lc ? lc->CurrentLevelObject() : nullptr;
    if (!root) return m;
    bool nozzle = false, goal = false;
    std::vector<EmitterController*> emitters;
    root->GetComponentsInChildren(emitters);
    for (EmitterController* e : emitters)
        if (e->mainEmitter && !nozzle) {
            const jd::Vector3 p = e->GetNode()->Position();
            m.nozzle = {p.x, p.y};
            nozzle = true;
        }
    jd::Node* first = nullptr;
    if (auto* b = root->GetComponentInChildren<BottleController>())
        first = b->GetNode();
    else if (auto* c = root->GetComponentInChildren<AnimalWithWater>())
        first = c->GetNode();
    if (first) {
        const jd::Vector3 p = first->Position();
        m.goal = {p.x, p.y};
        goal = true;
    }
    m.found = nozzle && goal;
    return m;
}

// Tells the two replay formats apart by content. A file that cannot be opened or parsed yields a
// discarded value instead of an exception, so the answer is false and PlayLevel goes on to try it
// as a screen recording.
bool IsSolutionReplay(const std::string& path) {
    std::ifstream in(path);
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    return doc.is_object() && doc.value("space", std::string()) == "level";
}

// The first bad field ends the read with a message that names the file and, within a stroke, its
// 0-based number. After a failure out may hold the strokes before it. error may be null.
bool LoadSolutionReplay(const std::string& path, SolutionReplay& out, std::string* error) {
    out = {};
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    std::ifstream in(path);
    if (!in) return fail("cannot open file");
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object()) return fail("not valid JSON");
    if (doc.value("space", std::string()) != "level")
        return fail("not a solution replay (\"space\": \"level\")");
    if (!doc.contains("strokes") || !doc["strokes"].is_array())
        return fail("field 'strokes': expected a list");
    for (size_t i = 0; i < doc["strokes"].size(); ++i) {
        const auto& js = doc["strokes"][i];
        const std::string where = "stroke " + std::to_string(i) + ": ";
        ScriptedDrag d;
        if (!js.is_object() || !js.contains("begin") || !js.contains("end") ||
            !js["begin"].is_number_integer() || !js["end"].is_number_integer())
            return fail(where + "needs whole-number 'begin' and 'end' frames");
        d.begin = js["begin"].get<int>();
        d.end = js["end"].get<int>();
        if (d.begin < 1 || d.end < d.begin) return fail(where + "frames must satisfy 1 <= begin <= end");
        if (!js.contains("points") || !js["points"].is_array() || js["points"].empty())
            return fail(where + "field 'points': expected a list of [x, y]");
        for (const auto& p : js["points"]) {
            if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
                return fail(where + "field 'points': expected a list of [x, y]");
            d.points.push_back({p[0].get<float>(), p[1].get<float>()});
        }
        out.strokes.push_back(std::move(d));
    }
    nlohmann::json extra = nlohmann::json::object();
    // Other top-level fields are kept as text, so a replay that is loaded and saved again does not
    // lose them. The three left out are written by SaveSolutionReplay itself and would otherwise
    // appear twice.
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "version" && it.key() != "space" && it.key() != "strokes")
            extra[it.key()] = it.value();
    out.extra = extra.dump();
    return true;
}

bool SaveSolutionReplay(const std::string& path, const SolutionReplay& r) {
    // One line per stroke, points to a ten-thousandth of a unit: a file to read and to edit.
    std::ostringstream s;
    s << "{\n  \"version\": 2,\n  \"space\": \"level\",\n  \"strokes\": [";
    for (size_t i = 0; i < r.strokes.size(); ++i) {
        const ScriptedDrag& d = r.strokes[i];
        s << (i ? ",\n" : "\n") << "    {\"begin\": " << d.begin << ", \"end\": " << d.end
          << ", \"points\": [";
        for (size_t k = 0; k < d.points.size(); ++k) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "[%.4g, %.4g]", d.points[k].x, d.points[k].y);
            s << (k ? ", " : "") << buf;
        }
        s << "]}";
    }
    s << "\n  ]";
    // Empty text stands for an empty object. Text that does not parse to an object is dropped and
    // the strokes are still written. The fields go beside the strokes at the top level, where
    // LoadSolutionReplay collects them again.
    const nlohmann::json extra =
        nlohmann::json::parse(r.extra.empty() ? std::string("{}") : r.extra, nullptr, false);
    if (extra.is_object())
        for (auto it = extra.begin(); it != extra.end(); ++it)
            s << ",\n  " << nlohmann::json(it.key()).dump() << ": " << it.value().dump();
    s << "\n}\n";
    std::ofstream out(path);
    if (!out) {
        jd::LogError("Replay: cannot write " + path);
        return false;
    }
    out << s.str();
    return bool(out);
}

PlayOutcome PlayLevel(const PlayOptions& o) {
    PlayOutcome out;
    out.level = o.level;
    jd::screen::SetSize(o.width, o.height);
    std::unique_ptr<jd::platform::Window> window;
    if (o.render) {
        window = jd::platform::Window::Create({.headless = true, .width = o.width, .height = o.height},
                                              &out.error);
        if (!window) return out;
    }
    {
        // This inner scope destroys the scene while the window declared above still exists, on the
        // early returns as well.
        jd::Scene scene;
        jd::Scene::SetActive(&scene);
        // Seeded before the scene file is loaded, so random numbers drawn from the scene during
        // loading follow the seed too.
        scene.GetRandom().Seed(o.seed);
        if (o.render) jd::render::EnsureRenderer(scene);

        std::shared_ptr<jd::InputSource> source;
        std::vector<ScriptedDrag> drags = o.drags;
        std::string extra = "{}";
        bool screenRecording = false;
        // A solution replay adds its strokes to the drags of the options. A screen recording
        // becomes the source itself, and then the drags and the generated stroke of the options
        // are not used.
        if (!o.replayPath.empty() && IsSolutionReplay(o.replayPath)) {
            SolutionReplay replay;
            if (!LoadSolutionReplay(o.replayPath, replay, &out.error)) return out;
            drags.insert(drags.end(), replay.strokes.begin(), replay.strokes.end());
            extra = replay.extra;
        } else if (!o.replayPath.empty()) {
            auto replay = jd::ReplaySource::Load(o.replayPath);
            if (!replay) {
                out.error = "cannot read the replay " + o.replayPath;
                return out;
            }
            source = std::shared_ptr<jd::InputSource>(std::move(replay));
            screenRecording = true;
        }
        std::shared_ptr<ScriptedSource> scripted;
        if (!source) {
            scripted = std::make_shared<ScriptedSource>(drags, o.generated);
            source = scripted;
        }
        int completedAt = -1;  // the frame the level was won or lost
        auto taps = std::make_shared<TapSource>(source, o.taps, scene, completedAt);
        std::shared_ptr<jd::InputRecorder> recorder;
        // Touches are recorded just when they come from a screen recording; strokes are saved in
        // level space after the run instead.
        if (!o.recordPath.empty() && screenRecording) {
            recorder = std::make_shared<jd::InputRecorder>(o.recordPath);
            jd::input::System(scene).SetRecorder(recorder);
        }

        if (!jd::LoadSceneFile(scene, jd::AssetPath(SceneList().at(1)), &out.error)) return out;
        if (auto* lc = scene.FindObjectOfType<LevelController>()) {
            // Set after the scene is loaded, since the controller comes from it, and before the
            // first frame is driven.
            lc->setCurrentLevelManual = o.level;
            if (o.levelData) lc->testLevel = {o.levelData->levelName, o.levelData};
        }
        GameController* gc = scene.FindObjectOfType<GameController>();
        if (!gc) {
            out.error = "the main scene has no GameController";
            return out;
        }
        out.loaded = true;

        // The tiers this level is played with: the replay's, unless the save's are to stand.
        if (!o.replayPath.empty() && !o.keepSavedUpgrades) {
            UpgradeTiers tiers;
            bool present = false;
            if (!ReadReplayUpgrades(o.replayPath, tiers, &present, &out.error)) {
                out.loaded = false;
                return out;
            }
            if (present && gc->GetGameData()) ApplyUpgradeTiers(scene, *gc->GetGameData(), tiers);
        }
        // Read after the replay's tiers are applied and before any frame, so a recording keeps
        // these even if play changes them.
        const UpgradeTiers startTiers = SceneUpgradeTiers(scene);

        EmissionCounter emissions;
        jd::Ref<DestructibleTerrain> ground;
        jd::Ref<RuntimeCircleClipper> carver;
        double groundAtStart = -1;
        jd::Ref<PlinkoController> board;
        std::vector<jd::Ref<BottleController>> bottles;
        std::vector<jd::Ref<AnimalWithWater>> creatures;
        std::vector<jd::Ref<TryDestroy>> drains;
        int frame = 0;
        // Rebuilds the goal list and the particle totals from zero, so it can run after frame upon
        // frame. burst starts true when there are goals, and one unbroken goal turns it false; a
        // goal object that is gone is skipped and does not hold it back.
        auto sample = [&] {
            out.frames = frame;
            if (PlinkoController* b = board.Get())
                out.plinkoTotal = b->currentPoint, out.plinkoBalls = b->count;
            out.goals.clear();
            out.particlesAbsorbed = 0;
            out.burst = !bottles.empty() || !creatures.empty();
            for (auto& ref : bottles) {
                BottleController* bc = ref.Get();
                if (!bc) continue;
                out.goals.push_back({bc->GetNode()->Name(), "bottle", bc->AbsorbedCount(), bc->isBreaked});
                out.particlesAbsorbed += bc->AbsorbedCount();
                out.burst = out.burst && bc->isBreaked;
            }
            for (auto& ref : creatures) {
                AnimalWithWater* c = ref.Get();
                if (!c) continue;
                out.goals.push_back({c->GetNode()->Name(), "creature", c->AbsorbedCount(), c->isBreaked});
                out.particlesAbsorbed += c->AbsorbedCount();
                out.burst = out.burst && c->isBreaked;
            }
            out.particlesDrained = 0;
            for (auto& ref : drains)
                if (const TryDestroy* d = ref.Get()) out.particlesDrained += d->DrainedCount();
            out.particlesEmitted = emissions.emitted;
        };
        // The first result stands: a fail after completion, or the reverse, is ignored. frame is
        // updated in afterFrame, so an event raised inside frame 200 records 199.
        gc->onFail.AddListener([&] {
            if (completedAt >= 0) return;
            completedAt = frame;
            out.lost = true;
            sample();
        });
        gc->onComplete.AddListener([&] {
            if (completedAt >= 0) return;
            completedAt = frame;
            out.completed = true;
            // Comes first because won is read from the burst it sets. A level that completes with
            // an unbroken goal is completed but not won, and gets no stars or money here.
            sample();
            out.won = out.burst;
            if (out.won) {
                LevelController* lc = scene.FindObjectOfType<LevelController>();
                const auto& data = lc ? lc->CurrentLevelData() : nullptr;
                out.stars = StarsFor(out.plinkoTotal, data ? data->starThresholds : std::vector<int32_t>{});
                out.money = gc->GetLevelMoney();
            }
        });

        jd::runner::FrameDriverOptions d;
        d.frames = o.maxFrames;
        d.window = window.get();
        d.input = taps;
        d.screenshotEvery = window ? o.screenshotEvery : 0;
        d.screenshotDir = o.outDir.empty() ? std::string("out") : o.outDir;
        double cpuAtStart = 0;
        d.beforeFrame = [&](jd::Scene& s) {
            // The wait comes before the clock is read, so it is not charged to the frame's
            // processor time.
            WaitForPendingLoads(s);
            cpuAtStart = ThreadCpuSeconds();
        };
        d.afterFrame = [&](jd::Scene& s, int n, double seconds) {
            frame = n;
            const double cpu = ThreadCpuSeconds() - cpuAtStart;
            if (o.onFrame) o.onFrame(o.user, frame, seconds);
            if (o.onFrameStats) o.onFrameStats(o.user, s, frame, cpu);
            // Goes before sample below, which copies the count. Counting continues after the end
            // of the level, but out keeps the figure of the last sample.
            emissions.Sample(s);
            if (!board.Get()) board = jd::Ref<PlinkoController>(s.FindObjectOfType<PlinkoController>());
            if (!carver.Get())
                carver = jd::Ref<RuntimeCircleClipper>(s.FindObjectOfType<RuntimeCircleClipper>());
            if (!ground.Get()) {
                // A terrain found anew needs its own starting area; -1 marks it as not yet
                // measured.
                ground = jd::Ref<DestructibleTerrain>(s.FindObjectOfType<DestructibleTerrain>());
                groundAtStart = -1;
            }
            if (DestructibleTerrain* t = ground.Get(); t && groundAtStart < 0 && t->IsBuilt())
                groundAtStart = GroundArea(*t);
            // The search for goals repeats until a frame has one. From then on the lists are fixed
            // and goals created later are not followed.
            if (bottles.empty() && creatures.empty()) {
                for (BottleController* bc : s.FindObjectsOfType<BottleController>()) bottles.emplace_back(bc);
                for (AnimalWithWater* c : s.FindObjectsOfType<AnimalWithWater>()) creatures.emplace_back(c);
                for (TryDestroy* d : s.FindObjectsOfType<TryDestroy>()) drains.emplace_back(d);
            }
            // Once the level has ended, the goals and totals stay as the listener sampled them.
            if (completedAt < 0) sample();
            // 0 doubles as not burst yet, so the first frame is kept. This also runs after the
            // end, when the burst may have been seen first by a listener's sample.
            if (out.burst && out.burstFrame == 0) out.burstFrame = frame;
            if (completedAt >= 0) {
                // Ended on 500, with a tap at +30 (released on 531), a picture at +60 and
                // framesAfterComplete 10, the run stops after frame 570, unless maxFrames comes
                // first.
                int last = std::max(completedAt, taps->LastFrame());
                for (const ScriptedTap& shot : o.screenshots) last = std::max(last, taps->FrameOf(shot));
                if (taps->Done() && frame >= last + o.framesAfterComplete) return false;
            }
            return true;
        };
        d.extraPicture = [&](int n) {
            // Before the end, a picture counted from it has frame -1 and matches nothing.
            for (const ScriptedTap& shot : o.screenshots)
                if (taps->FrameOf(shot) == n) return true;
            return false;
        };
        jd::runner::DriveFrames(scene, d);
        // Both areas belong to the same terrain, because groundAtStart is reset when another one
        // is taken up.
        if (DestructibleTerrain* t = ground.Get(); t && groundAtStart >= 0)
            out.dugArea = groundAtStart - GroundArea(*t);
        if (RuntimeCircleClipper* c = carver.Get()) out.digDiameter = c->diameter;
        // Either kind of replay records the tiers the level started with.
        if (recorder && recorder->Save()) {
            // The tiers go to the recording's own path, and just when the recording has been
            // saved.
            std::string error;
            if (!WriteReplayUpgrades(o.recordPath, startTiers, &error)) jd::LogError("Replay: " + error);
        }
        if (!o.recordPath.empty() && !screenRecording && scripted) {
            SolutionReplay replay;
            replay.strokes = scripted->Drags();
            // Generated strokes are made again on every run; they are not part of a solution.
            if (o.generated != GeneratedStroke::None && !replay.strokes.empty()) replay.strokes.pop_back();
            // extra carries over the other fields of the replay that was played, or an empty
            // object when there was none.
            replay.extra = WithUpgradeTiers(extra, startTiers);
            SaveSolutionReplay(o.recordPath, replay);
        }
    }
    return out;
}

}  // namespace game
