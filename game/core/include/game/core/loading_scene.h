#pragma once
// LoadingScene: the boot scene's one behaviour. It starts the publisher SDK and, once the SDK is
// ready, loads the main scene in the background while its bar follows the progress and its text
// cycles "Loading..", "Loading...", "Loading." every half second. There is no minimum display
// time: the main scene replaces the boot scene as soon as it is built.
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/ui/widgets.h"

namespace game {

class AsyncSceneLoad;

class LoadingScene : public jd::Behaviour {
  public:
    void Visit(jd::FieldVisitor& v) override;
    void Awake() override;

    // Index of the main scene in the application's scene list.
    static constexpr int kMainSceneIndex = 1;

  private:
    void OnPellixReady();
    jd::Routine LoadingText();
    jd::Routine LoadMainScene();
    static void CompleteLoading(AsyncSceneLoad& load);

    jd::Ref<jd::Image> fillBar;
    jd::Ref<jd::Text> loadingText;
};

}  // namespace game
