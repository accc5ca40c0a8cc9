/*
 * Gives every test a scene of its own and a private, empty data directory, then lets it assemble
 * the game's interface and drive it frame by frame. SetUp registers the component types and makes
 * the scene active, so it has to come before any node is made. Build wires controllers and widgets
 * together and runs one frame; after that a test steps time with Run and presses widgets with Tap
 * at the point At returns. The scene owns all nodes and components, so the raw pointers kept here
 * go stale once TearDown destroys it.
 */
#pragma once
// A main scene in miniature, built in code: the session and level controllers, the feedback
// services and the interface controllers over a handful of widgets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "engine/audio/audio.h"
#include "engine/core/app.h"
#include "engine/core/data_file.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/haptics/haptics.h"
#include "engine/input/input.h"
#include "engine/publisher/publisher.h"
#include "engine/tween/tween.h"
#include "engine/ui/widgets.h"
#include "game/core/game_controller.h"
#include "game/core/level_controller.h"
#include "game/core/register_core.h"
#include "game/core/save_load_controller.h"
#include "game/services/services.h"
#include "game/ui/ui.h"

namespace game::testing {

inline constexpr float kFrame = 1.f / 60.f;

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel test processes apart, the counter keeps the tests of one
        // process apart: the third test of process 4711 gets jd_game_ui_4711_3.
        static int counter = 0;
        const char* tmp = std::getenv("TEST_TMPDIR");
        // An unset and an empty TEST_TMPDIR both fall back to the system's temporary directory.
        const auto root = tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
        dir_ = root / ("jd_game_ui_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        // A crashed run may have left a directory whose process id has come round again; removing
        // it first means no old save data is found.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        jd::app::SetPersistentDataPath(dir_.string());
        // The publisher interface is one object for the process, so what an earlier test did to it
        // would still be there.
        jd::publisher::Api::Get().Reset();
        jd::LogSetQuiet(true);
        jd::screen::SetSize(1080, 1920);
        // SetUp runs for each test, so these registrations are repeated within one process and
        // have to tolerate that.
        jd::RegisterInputTypes();
        jd::RegisterUiTypes();
        jd::RegisterAudioTypes();
        RegisterCoreTypes();
        RegisterServicesTypes();
        RegisterUiGameTypes();
        // Shared with the haptics backend, so a test can read from this pointer what the game code
        // played.
        haptics = std::make_shared<jd::HapticsRecorder>();
        jd::haptics::SetBackend(haptics);
        scene_ = std::make_unique<jd::Scene>();
        jd::Scene::SetActive(scene_.get());
    }
    void TearDown() override {
        // The scene goes first, while the recorder, the quiet log and the directory are still in
        // place for whatever its components do on their way out.
        scene_.reset();
        jd::haptics::SetBackend(nullptr);
        jd::LogSetQuiet(false);
        std::filesystem::remove_all(dir_);
    }

    jd::Scene& scene() { return *scene_; }
    // Time moves in fixed steps, so Run(60) is one second of scene time whatever the machine's
    // speed.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) scene_->Frame(kFrame);
    }
    jd::Node* Make(const std::string& name, jd::Node* parent = nullptr) { return scene_->CreateNode(name, parent); }
    template <class T>
    T* Service(const std::string& name) {
        return Make(name)->AddComponent<T>();
    }
    jd::Button* MakeButton(const std::string& name, jd::Node* parent, jd::Vector2 at = {0, 0}) {
        jd::Node* n = Make(name, parent);
        auto* r = n->AddComponent<jd::RectNode>();
        r->sizeDelta = {120, 120};
        r->SetAnchoredPosition(at);
        n->AddComponent<jd::Image>();
        return n->AddComponent<jd::Button>();
    }

    // A finger down and up on a screen point over two frames (the canvas is the screen here).
    void Tap(jd::Vector2 at) {
        // Both touches carry finger id 0, which makes them one finger, and they lie in separate
        // frames so that the press is seen before the release.
        std::vector<jd::InputFrame> frames(2);
        frames[0].touches.push_back({0, jd::TouchPhase::Began, at, {0, 0}});
        frames[1].touches.push_back({0, jd::TouchPhase::Ended, at, {0, 0}});
        // A new source for each tap: its playback starts at the press, and it replaces whatever
        // source was set before.
        jd::input::System(*scene_).SetSource(std::make_shared<jd::ReplaySource>(std::move(frames)));
        Run(2);
    }
    // Where a widget is on the screen.
    static jd::Vector2 At(jd::Component* widget) {
        // Read at the moment of the call, so take the point after any movement or layout change,
        // not before.
        const jd::Vector3 p = widget->GetNode()->Position();
        return {p.x, p.y};
    }

    // The whole miniature; configure runs before the first frame.
    void Build(bool fade = true) {
        jd::Node* gcNode = Make("GameController");
        // Kept inactive until autoStart is cleared; activated first, the controller could act on
        // the default value.
        gcNode->SetActive(false);
        gc = gcNode->AddComponent<GameController>();
        gc->autoStart = false;
        gcNode->SetActive(true);
        jd::Node* lcNode = Make("LevelController");
        lcNode->SetActive(false);
        lc = lcNode->AddComponent<LevelController>();
        lc->autoLoad = false;
        lcNode->SetActive(true);
        input = Service<InputController>("InputController");
        haptic = Service<HapticFeedbackController>("HapticFeedbackController");
        sound = Service<SoundController>("SoundController");

        // Play and level-end widgets hang under separate parents, and win and lose are separate
        // again, so switching one node shows or hides its whole group.
        canvas = Make("Canvas");
        canvas->AddComponent<jd::Canvas>();
        inGame = Make("In Game", canvas);
        levelEnd = Make("Level End", canvas);
        win = Make("Win", levelEnd);
        lose = Make("Lose", levelEnd);
        tap = Make("Tap To Play", inGame);
        tutorial = Make("Tutorial", inGame);
        hintTap = Make("Hand", tutorial);
        hintSwirl = Make("Swirl", tutorial);
        jd::Node* fadeNode = Make("Fade", canvas);
        fadeNode->AddComponent<jd::RectNode>();
        fadeImage = fadeNode->AddComponent<jd::Image>();
        // Alpha zero: the cover starts fully transparent over the canvas.
        fadeImage->color = {0, 0, 0, 0};
        jd::Node* label = Make("Level Text", inGame);
        label->AddComponent<jd::RectNode>();
        levelText = label->AddComponent<jd::Text>();
        jd::Node* money = Make("Money Text", inGame);
        money->AddComponent<jd::RectNode>();
        moneyText = money->AddComponent<jd::Text>();
        // Two nodes are named Restart, so tell them apart by field, not by a name lookup. The
        // continue and lose-screen buttons sit 600 units apart at a width of 120, so a tap on one
        // cannot land on the other.
        inGameRestart = MakeButton("Restart", inGame, {0, 600});
        continueButton = MakeButton("Continue", win, {-300, 0});
        restartButton = MakeButton("Restart", lose, {300, 0});

        jd::Node* row = Make("Stars", win);
        stars = row->AddComponent<StarController>();
        // Half a second, or 30 frames of Run.
        stars->_animationDuration = 0.5f;
        for (int i = 0; i < 3; ++i) {
            jd::Node* s = Make("Star", row);
            auto* star = s->AddComponent<Star>();
            star->_outline = jd::Ref<jd::Node>(Make("Outline", s));
            star->_fill = jd::Ref<jd::Node>(Make("Fill", s));
            star->ResetStar();  // authored hidden
            stars->_stars.push_back(jd::Ref<Star>(star));
        }

        // This component is added to a node that is already active, so its references are filled
        // in afterwards; they must all be set before the frame at the end of Build.
        ui = Service<UIController>("UIController");
        ui->fadeOnComplete = fade;
        ui->tutorials = {{UIController::TutorialType::TapToPlay, jd::Ref<jd::Node>(hintTap)},
                         {UIController::TutorialType::Swirl, jd::Ref<jd::Node>(hintSwirl)}};
        ui->inGameUIObjects = jd::Ref<jd::Node>(inGame);
        ui->levelEndUIObjects = jd::Ref<jd::Node>(levelEnd);
        ui->winScreen = jd::Ref<jd::Node>(win);
        ui->loseScreen = jd::Ref<jd::Node>(lose);
        ui->tapToPlay = jd::Ref<jd::Node>(tap);
        ui->tutorialParent = jd::Ref<jd::Node>(tutorial);
        ui->levelEndFadeImage = jd::Ref<jd::Image>(fadeImage);
        ui->levelText = jd::Ref<jd::Text>(levelText);
        ui->moneyText = jd::Ref<jd::Text>(moneyText);
        ui->restartButton = jd::Ref<jd::Button>(inGameRestart);
        buttons = Service<UIButtonController>("UIButtonController");
        buttons->continueButton = jd::Ref<jd::Button>(continueButton);
        buttons->restartButton = jd::Ref<jd::Button>(restartButton);
        // Subscribed before the first frame, so a change raised in that frame is counted too. The
        // lambda holds this fixture, which outlives the scene.
        gc->onLevelChanged.AddListener([this](int32_t) { ++levelChanges; });
        Run(1);
    }

    std::filesystem::path dir_;
    std::unique_ptr<jd::Scene> scene_;
    std::shared_ptr<jd::HapticsRecorder> haptics;
    // These pointers are null until Build has run.
    GameController* gc = nullptr;
    LevelController* lc = nullptr;
    InputController* input = nullptr;
    HapticFeedbackController* haptic = nullptr;
    SoundController* sound = nullptr;
    UIController* ui = nullptr;
    UIButtonController* buttons = nullptr;
    StarController* stars = nullptr;
    jd::Node *canvas = nullptr, *inGame = nullptr, *levelEnd = nullptr, *win = nullptr, *lose = nullptr, *tap = nullptr,
             *tutorial = nullptr, *hintTap = nullptr, *hintSwirl = nullptr;
    jd::Image* fadeImage = nullptr;
    jd::Text *levelText = nullptr, *moneyText = nullptr;
    jd::Button *inGameRestart = nullptr, *continueButton = nullptr, *restartButton = nullptr;
    int levelChanges = 0;
};

}  // namespace game::testing
