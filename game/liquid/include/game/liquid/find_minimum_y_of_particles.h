#pragma once
// The liquid tracker: follows how far down the poured fluid has run (or, once balls are released,
// the lowest ball less 7), publishes that height to the follow marker, and switches secondary
// emitters on as the fluid front comes within 10 units of them. It follows the juice of its own
// emitter; when none of that is left, the juice of the other emitters.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/fluid_scene/fluid_emitter.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "game/services/follow_lowest_liquid.h"

namespace game {

class FindMinimumYOfParticles : public jd::Behaviour {
  public:
    static constexpr float kNone = 3.4028235e38f;
    static constexpr float kBallLead = 7.f;
    static constexpr float kSwitchOnDistance = 10.f;

    jd::Ref<jd::FluidSolver> solver;
    std::vector<jd::Ref<jd::Node>> juicyBallLists;
    jd::Ref<jd::FluidEmitter> _emitter;
    jd::Ref<FollowLowestLiquid> _followLowestLiquid;
    std::vector<jd::Ref<jd::FluidEmitter>> emitterList;

    void Visit(jd::FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;

    float CheckLowestYOfAllParticles() const;
    // Nodes that no longer exist are passed over, so a collected ball does not hold the view.
    float checkJuicyBall() const;
    void CheckActiveEmiters();
};

// The current level's root node (the scene root of this node when no level controller runs).
jd::Node* LevelRootOf(const jd::Component& c);

}  // namespace game
