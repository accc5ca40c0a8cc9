/*
 * Checks the renderer's last frame on each update and, once it has drawn meshes, logs the time
 * since start and destroys the component, so the line is logged once.
 */
#include "app/startup_log.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/render/renderer.h"

namespace app {

void FirstPictureLog::Update() {
    jd::Scene* scene = GetScene();
    const jd::Renderer* r = scene ? scene->FindSys<jd::Renderer>() : nullptr;
    if (!jd::render::HasContext() || !r || r->LastFrame().meshesDrawn == 0) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    jd::LogInfo("First level picture after " + std::to_string(ms.count()) + " ms");
    jd::Destroy(this);
}

}  // namespace app
