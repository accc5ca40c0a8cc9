#include "game/level/level_play.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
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
#include "engine/ui/icons.h"
#include "game/core/game_controller.h"
#include "game/core/level_controller.h"
#include "game/core/scene_load.h"
#include "game/liquid/bottle_controller.h"
#include "game/plinko/plinko_controller.h"
#include "game/terrain/carve_shapes.h"
#include "game/terrain/destructible_terrain.h"
#include "game/upgrades/upgrade_tiers.h"

namespace game {

namespace {

constexpr float kFrame = 1.f / 60.f;

// Touches of scripted drags, converted to screen pixels through the main camera of the frame.
class ScriptedSource : public jd::InputSource {
public:
    explicit ScriptedSource(std::vector<ScriptedDrag> drags) : drags_(std::move(drags)) {}

    jd::InputFrame NextFrame() override {
        ++frame_;
        jd::InputFrame f;
        jd::Camera* cam = jd::Camera::Main();
        if (!cam) return f;
        for (const ScriptedDrag& d : drags_) {
            if (frame_ < d.begin || frame_ > d.end || d.points.empty()) continue;
            const float t = d.end > d.begin ? static_cast<float>(frame_ - d.begin) / static_cast<float>(d.end - d.begin) : 1.f;
            const jd::Vector2 w = Along(d.points, t);
            const jd::Vector3 s = cam->WorldToScreenPoint({w.x, w.y, 0});
            jd::Touch touch;
            touch.fingerId = 0;
            touch.phase = frame_ == d.begin ? jd::TouchPhase::Began : frame_ == d.end ? jd::TouchPhase::Ended : jd::TouchPhase::Moved;
            touch.position = {s.x, s.y};
            touch.deltaPosition = frame_ == d.begin ? jd::Vector2(0, 0) : touch.position - last_;
            last_ = touch.position;
            f.touches.push_back(touch);
            break;
        }
        return f;
    }

private:
    static jd::Vector2 Along(const std::vector<jd::Vector2>& pts, float t) {
        float total = 0;
        for (size_t i = 1; i < pts.size(); ++i) total += glm::length(pts[i] - pts[i - 1]);
        float want = total * t;
        for (size_t i = 1; i < pts.size(); ++i) {
            const float len = glm::length(pts[i] - pts[i - 1]);
            if (want <= len && len > 0) return pts[i - 1] + (pts[i] - pts[i - 1]) * (want / len);
            want -= len;
        }
        return pts.back();
    }

    std::vector<ScriptedDrag> drags_;
    int frame_ = 0;
    jd::Vector2 last_{0, 0};
};

// Counts emissions: a particle slot that holds a particle now and did not in the previous frame.
class EmissionCounter {
public:
    void Sample(jd::Scene& scene) {
        if (!solver_.Get()) solver_ = jd::Ref<jd::FluidSolver>(scene.FindObjectOfType<jd::FluidSolver>());
        jd::FluidSolver* s = solver_.Get();
        if (!s) return;
        auto owners = s->GetSolver().Owners();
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
    double area = 0;
    for (int32_t y = 0; y < t.resolutionY; ++y)
        for (int32_t x = 0; x < t.resolutionX; ++x)
            if (const DestructibleBlock* b = t.GetBlock(x, y))
                for (const Polygon& p : b->Polygons()) area += ClipperLib::Area(p);
    return std::fabs(area) / (static_cast<double>(VectorEx::float2int64) * static_cast<double>(VectorEx::float2int64));
}

bool Screenshot(const std::string& dir, int frame) {
    std::vector<uint8_t> px;
    const int w = jd::screen::Width(), h = jd::screen::Height();
    if (!jd::render::ReadPixels(w, h, px)) return false;
    std::filesystem::create_directories(dir);
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.png", frame);
    return jd::render::WritePng((std::filesystem::path(dir) / name).string(), w, h, px);
}

}  // namespace

bool ParseDrag(const std::string& text, ScriptedDrag& out) {
    out = {};
    char c1 = 0, c2 = 0;
    std::istringstream in(text);
    if (!(in >> out.begin >> c1 >> out.end >> c2) || c1 != ':' || c2 != ':' || out.end < out.begin) return false;
    while (true) {
        float x = 0, y = 0;
        char comma = 0;
        if (!(in >> x >> comma >> y) || comma != ',') return false;
        out.points.push_back({x, y});
        char sep = 0;
        if (!(in >> sep)) break;
        if (sep != ';') return false;
    }
    return !out.points.empty();
}

std::string OutcomeJson(const PlayOutcome& o) {
    std::ostringstream s;
    s << "{\"level\": " << o.level << ", \"completed\": " << (o.completed ? "true" : "false") << ", \"frames\": " << o.frames
      << ", \"burst\": " << (o.burst ? "true" : "false") << ", \"plinkoBalls\": " << o.plinkoBalls
      << ", \"plinkoTotal\": " << o.plinkoTotal << ", \"particlesEmitted\": " << o.particlesEmitted
      << ", \"particlesAbsorbed\": " << o.particlesAbsorbed;
    char dig[96];
    std::snprintf(dig, sizeof dig, ", \"digDiameter\": %.3f, \"dugArea\": %.3f}", static_cast<double>(o.digDiameter), o.dugArea);
    s << dig;
    return s.str();
}

PlayOutcome PlayLevel(const PlayOptions& o) {
    PlayOutcome out;
    out.level = o.level;
    jd::screen::SetSize(o.width, o.height);
    std::unique_ptr<jd::platform::Window> window;
    if (o.render) {
        window = jd::platform::Window::Create({.headless = true, .width = o.width, .height = o.height}, &out.error);
        if (!window) return out;
    }
    {
        jd::Scene scene;
        jd::Scene::SetActive(&scene);
        scene.GetRandom().Seed(o.seed);
        if (o.render) jd::render::EnsureRenderer(scene);

        std::shared_ptr<jd::InputSource> source;
        if (!o.replayPath.empty()) {
            auto replay = jd::ReplaySource::Load(o.replayPath);
            if (!replay) {
                out.error = "cannot read the replay " + o.replayPath;
                return out;
            }
            source = std::shared_ptr<jd::InputSource>(std::move(replay));
        } else {
            source = std::make_shared<ScriptedSource>(o.drags);
        }
        jd::input::System(scene).SetSource(source);
        std::shared_ptr<jd::InputRecorder> recorder;
        if (!o.recordPath.empty()) {
            recorder = std::make_shared<jd::InputRecorder>(o.recordPath);
            jd::input::System(scene).SetRecorder(recorder);
        }

        jd::RegisterIconSprites();  // the main scene's widgets name them
        if (!jd::LoadSceneFile(scene, jd::AssetPath(SceneList().at(1)), &out.error)) return out;
        if (auto* lc = scene.FindObjectOfType<LevelController>()) lc->setCurrentLevelManual = o.level;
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
        const UpgradeTiers startTiers = SceneUpgradeTiers(scene);

        EmissionCounter emissions;
        jd::Ref<DestructibleTerrain> ground;
        jd::Ref<RuntimeCircleClipper> carver;
        double groundAtStart = -1;
        jd::Ref<BottleController> bottle;
        jd::Ref<PlinkoController> board;
        int completedAt = -1;
        int frame = 0;
        gc->onComplete.AddListener([&] {
            if (completedAt >= 0) return;
            completedAt = frame;
            out.completed = true;
            out.frames = frame;
            if (PlinkoController* b = board.Get()) out.plinkoTotal = b->currentPoint, out.plinkoBalls = b->count;
            if (BottleController* bc = bottle.Get()) out.particlesAbsorbed = bc->AbsorbedCount(), out.burst = bc->isBreaked;
            out.particlesEmitted = emissions.emitted;
        });

        const int cap = o.maxFrames;
        for (frame = 1; frame <= cap; ++frame) {
            if (window) jd::platform::PumpEvents();
            WaitForPendingLoads(scene);
            const auto t0 = std::chrono::steady_clock::now();
            scene.Frame(kFrame);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (o.onFrame) o.onFrame(o.user, frame, seconds);
            emissions.Sample(scene);
            if (!bottle.Get()) bottle = jd::Ref<BottleController>(scene.FindObjectOfType<BottleController>());
            if (!board.Get()) board = jd::Ref<PlinkoController>(scene.FindObjectOfType<PlinkoController>());
            if (!carver.Get()) carver = jd::Ref<RuntimeCircleClipper>(scene.FindObjectOfType<RuntimeCircleClipper>());
            if (!ground.Get()) {
                ground = jd::Ref<DestructibleTerrain>(scene.FindObjectOfType<DestructibleTerrain>());
                groundAtStart = -1;
            }
            if (DestructibleTerrain* t = ground.Get(); t && groundAtStart < 0 && t->IsBuilt()) groundAtStart = GroundArea(*t);
            if (completedAt < 0) {
                out.frames = frame;
                if (PlinkoController* b = board.Get()) out.plinkoTotal = b->currentPoint, out.plinkoBalls = b->count;
                if (BottleController* bc = bottle.Get()) out.particlesAbsorbed = bc->AbsorbedCount(), out.burst = bc->isBreaked;
                out.particlesEmitted = emissions.emitted;
            }
            if (window && o.screenshotEvery > 0 && frame % o.screenshotEvery == 0)
                Screenshot(o.outDir.empty() ? std::string("out") : o.outDir, frame);
            if (window) window->Present();
            if (completedAt >= 0 && frame >= completedAt + o.framesAfterComplete) break;
        }
        if (DestructibleTerrain* t = ground.Get(); t && groundAtStart >= 0) out.dugArea = groundAtStart - GroundArea(*t);
        if (RuntimeCircleClipper* c = carver.Get()) out.digDiameter = c->diameter;
        if (recorder && recorder->Save()) {
            std::string error;
            if (!WriteReplayUpgrades(o.recordPath, startTiers, &error)) jd::LogError("Replay: " + error);
        }
        scene.SendApplicationQuit();
    }
    return out;
}

}  // namespace game
