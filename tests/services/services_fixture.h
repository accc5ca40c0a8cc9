/*
 * Gives each test a scratch data folder, a quiet log, recording backends and an empty active
 * scene, all in place before the test body starts. A test can then write saved settings or add its
 * own nodes, and calls MakeServices once it needs the session controller and the services. Run
 * advances the scene in fixed steps, so results follow from frame counts and not from the real
 * clock.
 */
#pragma once
// A scene with a session controller (its record in a scratch folder) and the feedback services,
// with recording sound and vibration backends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "engine/audio/audio.h"
#include "engine/camera/camera.h"
#include "engine/core/app.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/haptics/haptics.h"
#include "engine/input/input.h"
#include "engine/publisher/publisher.h"
#include "engine/ui/widgets.h"
#include "game/core/game_controller.h"
#include "game/core/register_core.h"
#include "game/core/save_load_controller.h"
#include "game/services/services.h"

namespace game::testing {

inline constexpr float kFrame = 1.f / 60.f;

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        const char* tmp = std::getenv("TEST_TMPDIR");
        const std::filesystem::path root = tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
        // The process id keeps parallel test processes apart, and the counter keeps apart the
        // tests within one process.
        dir_ = root / ("jd_services_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        jd::app::SetPersistentDataPath(dir_.string());
        jd::publisher::Api::Get().Reset();
        jd::LogSetQuiet(true);
        jd::RegisterInputTypes();
        jd::RegisterUiTypes();
        jd::RegisterAudioTypes();
        RegisterCoreTypes();
        RegisterServicesTypes();
        audio_ = std::make_shared<jd::AudioRecorder>();
        jd::audio::SetBackend(audio_);
        haptics_ = std::make_shared<jd::HapticsRecorder>();
        jd::haptics::SetBackend(haptics_);
        scene_ = std::make_unique<jd::Scene>();
        jd::Scene::SetActive(scene_.get());
        clip_ = std::make_shared<jd::AudioClip>();
        clip_->name = "beep";
        // That is 30 frames of kFrame: a clip still plays after Run(1) and is over after Run(60).
        clip_->samples.assign(44100 / 2, 0);  // half a second
    }
    void TearDown() override {
        // The scene goes first: the session controller saves when it is destroyed, so the data
        // folder must still be there.
        scene_.reset();
        jd::audio::SetBackend(nullptr);
        jd::haptics::SetBackend(nullptr);
        jd::LogSetQuiet(false);
        std::filesystem::remove_all(dir_);
    }

    jd::Scene& scene() { return *scene_; }
    void Run(int frames, float dt = kFrame) {
        for (int i = 0; i < frames; ++i) scene_->Frame(dt);
    }
    // Builds the session controller (no autostart) and the services, and runs their first frame.
    void MakeServices(bool autoStart = false) {
        jd::Node* n = scene_->CreateNode("GameController");
        // The node stays inactive until autoStart is set, so the controller wakes with the chosen
        // value and not with its default.
        n->SetActive(false);
        gc = n->AddComponent<GameController>();
        gc->autoStart = autoStart;
        n->SetActive(true);
        sound = scene_->CreateNode("SoundController")->AddComponent<SoundController>();
        haptic = scene_->CreateNode("HapticFeedbackController")->AddComponent<HapticFeedbackController>();
        input = scene_->CreateNode("InputController")->AddComponent<InputController>();
        Run(1);
    }

    std::filesystem::path dir_;
    std::unique_ptr<jd::Scene> scene_;
    std::shared_ptr<jd::AudioRecorder> audio_;
    std::shared_ptr<jd::HapticsRecorder> haptics_;
    std::shared_ptr<jd::AudioClip> clip_;
    // The scene owns these four. They are null until MakeServices runs and dangle once TearDown
    // has dropped the scene.
    GameController* gc = nullptr;
    SoundController* sound = nullptr;
    HapticFeedbackController* haptic = nullptr;
    InputController* input = nullptr;
};

}  // namespace game::testing
