#pragma once
// OutOfJuice: loses the level when the juice is spent before every goal has burst. Spent means
// every emitter of the level has stopped (no speed, or switched off) or holds its full capacity,
// and the juice has been at rest (or gone, or fallen past every goal) for restSeconds with no
// finger on the screen. It only watches once the player has dug (a level is never lost before the
// first touch; after a goal bursts with others left, the juice may rest afterBurstSeconds longer
// until the next touch) and while play is on. A main-scene behaviour; it looks at the current
// level every frame.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"

namespace game {

class BottleController;
class AnimalWithWater;

class OutOfJuice : public jd::Behaviour {
  public:
    float restSeconds = 3.f;
    float restSpeed = 0.35f;        // mean particle speed, world units per second, below which juice rests
    float afterBurstSeconds = 6.f;  // time to watch an early burst before digging on
    // Juice this far below the lowest goal's centre has fallen past every goal: it is spent.
    static constexpr float kFallenBelowGoal = 3.f;

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    // Whether the level's juice is spent and at rest right now (the rule, without the timer).
    static bool Spent(jd::Node* level, float restSpeed);
    float RestTime() const { return rest_; }

  private:
    int32_t BurstGoals(jd::Node* level);

    float rest_ = 0;
    bool touched_ = false;
    bool afterBurst_ = false;  // a goal burst with others left, and no touch since
    int32_t burst_ = 0;        // goals burst so far in this level
    std::vector<BottleController*> bottles_;
    std::vector<AnimalWithWater*> creatures_;
};

}  // namespace game
