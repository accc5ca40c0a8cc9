#pragma once
// What the player sees of a bottle's progress: juice rising inside the glass as the bottle takes
// in water, and a splash of juice when it bursts.
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "game/liquid/bottle_controller.h"

namespace game {

// On a node inside the bottle holding a unit-high mesh centred on its origin: grows from the
// bottom up to maxHeight as the bottle's ceiling rises towards the burst.
class BottleJuice : public jd::Behaviour {
  public:
    jd::Ref<BottleController> bottle;
    float bottom = -2.f;    // local y of the juice's floor
    float maxHeight = 2.f;  // at the burst
    float ease = 8.f;       // how fast the shown level catches up, per second

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

  private:
    float shown_ = 0;
};

// Plays the ParticleEffect on its node once, in the frame the bottle bursts, at the bottle.
class BurstSplash : public jd::Behaviour {
  public:
    jd::Ref<BottleController> bottle;
    void Visit(jd::FieldVisitor& v) override;
    void Update() override;

  private:
    bool played_ = false;
};

}  // namespace game
