/*
 * Waits for the publisher SDK to report ready, then runs two routines side by side. One animates
 * the loading text; the other loads the main scene and feeds its progress to the bar. Loading
 * priority is raised for the load and goes back to normal on completion.
 */
#include "game/core/loading_scene.h"

#include <string>

#include "engine/publisher/publisher.h"
#include "game/core/scene_load.h"

namespace game {

void LoadingScene::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("fillBar", fillBar);
    v.Field("loadingText", loadingText);
}

void LoadingScene::Awake() {
    // The listener goes on before the SDK starts, so the ready signal cannot be missed.
    jd::publisher::Api::Get().AddReadyListener([self = jd::Ref<LoadingScene>(this)] {
        if (LoadingScene* s = self.Get()) s->OnPellixReady();
    });
    jd::publisher::Api::Get().Initialize(nullptr);
}

void LoadingScene::OnPellixReady() {
    StartRoutine(LoadingText());
    StartRoutine(LoadMainScene());
}

jd::Routine LoadingScene::LoadingText() {
    int x = 0;
    while (true) {
        co_await jd::WaitSeconds(0.5);
        // x runs 1, 2, 0, so the text shows two dots, then three, then one.
        x = x < 2 ? x + 1 : 0;
        if (jd::Text* t = loadingText.Get())
            t->SetText("Loading" + std::string(static_cast<size_t>(x + 1), '.'));
    }
}

jd::Routine LoadingScene::LoadMainScene() {
    SetBackgroundLoadingPriority(ThreadPriority::High);
    std::shared_ptr<AsyncSceneLoad> load = LoadSceneAsync(*GetScene(), kMainSceneIndex);
    if (!load) co_return;
    // A static function, bound to no object: Activate clears this scene before it calls the
    // completion listeners.
    load->AddCompletedListener(&LoadingScene::CompleteLoading);
    while (load->progress() < 1.f) {
        if (jd::Image* bar = fillBar.Get()) bar->SetFillAmount(load->progress());
        co_await jd::EndOfFrame();
    }
}

void LoadingScene::CompleteLoading(AsyncSceneLoad&) {
    SetBackgroundLoadingPriority(ThreadPriority::Normal);
}

}  // namespace game
