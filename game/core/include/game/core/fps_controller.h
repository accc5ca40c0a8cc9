#pragma once
// FPSController: asks the engine for targetFPS frames per second with vertical sync off, and
// shows the measured rate ("FPS: 50") every frame. A scene singleton. The measure uses unscaled
// time, so slow motion does not change it.
#include <cstdint>
#include <string>

#include "engine/core/fields.h"
#include "engine/ui/widgets.h"
#include "game/core/singleton.h"

namespace game {

class FPSController : public Singleton<FPSController> {
  public:
    int32_t targetFPS = 60;
    jd::Ref<jd::Text> fpsText;

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    // "FPS: " and the truncated rate for a frame of unscaledDelta seconds; "FPS: 0" for a frame
    // of no time (a first frame, or a paused clock).
    static std::string FpsLabel(float unscaledDelta);
};

}  // namespace game
