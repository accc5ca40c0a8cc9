#pragma once
// The goals of a level: its bottles and creatures. The level is won once every goal has burst and
// the board has collected the balls. A burst before the last one takes away only the juice that
// fed that goal and leaves the view on the level, so the player can dig on; its balls hang where
// the goal stood until the last burst, which lets every ball fall onto the board at once.
#include <vector>

#include "engine/core/component.h"
#include "engine/fluid_scene/fluid_emitter.h"
#include "engine/physics2d/rigidbody2d.h"

namespace game {

class BottleController;
class AnimalWithWater;

// The other goals of a goal's level, found once on its first frame.
class GoalPeers {
  public:
    void Find(const jd::Component& self);
    // Whether another goal has not burst yet (so this goal's burst is not the last).
    bool AnyLeft() const;
    // The last burst: the balls the earlier goals are holding fall too.
    void DropHeldBalls() const;

  private:
    std::vector<jd::Ref<BottleController>> bottles_;
    std::vector<jd::Ref<AnimalWithWater>> creatures_;
};

// Remembers each emitter whose juice a goal took in (an early burst removes their juice).
void NoteFeedingEmitter(std::vector<jd::Ref<jd::FluidEmitter>>& fed, jd::FluidEmitter* e);

// A ball of a goal that burst early hangs still in the air until it is dropped.
void HoldBall(jd::Rigidbody2D& ball);
void DropBall(jd::Rigidbody2D& ball);

}  // namespace game
