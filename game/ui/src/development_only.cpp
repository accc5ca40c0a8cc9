/*
 * Switches the component's node off on Awake outside development builds.
 */
#include "game/ui/development_only.h"

#include "engine/core/app.h"

namespace game {

void DevelopmentOnly::Awake() {
    if (!jd::app::IsDevelopmentBuild()) GetNode()->SetActive(false);
}

}  // namespace game
