#pragma once
// The bottle goal: absorbs every particle that sinks below its fill line, grows its balls with the
// water, and bursts over the plinko board in slow motion once the first ball passes 0.37. If it has
// not burst timeBeforeNextStage seconds after the first water, the stage countdown completes the
// level (empty board) or hands the view to the plinko camera. In a level of several goals only the
// last burst goes to the board; an earlier one removes the juice that fed it and holds its balls.
#include <vector>

#include "engine/camera/virtual_camera.h"
#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/fluid_scene/fluid_emitter.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "engine/physics2d/rigidbody2d.h"
#include "engine/render/mesh.h"
#include "game/liquid/goal_extent.h"
#include "game/liquid/goals.h"
#include "game/plinko/plinko_controller.h"

namespace game {

class BottleController final : public jd::Behaviour {
  public:
    static constexpr float kBurstScale = 0.37f;
    static constexpr float kSeedScale = 0.04f;
    static constexpr int32_t kCloseUpPriority = 100;
    static constexpr int32_t kPlinkoPriority = 110;
    static constexpr float kSlowTimeScale = 0.2f;
    static constexpr float kSlowIn = 0.5f;
    static constexpr float kSlowHold = 1.f;
    static constexpr float kSlowOut = 0.5f;
    static constexpr float kFixedStepPerTimeScale = 0.02f;
    static constexpr float kShardShrinkSeconds = 1.f;
    // A burst that leaves other goals to fill shakes the level camera only briefly.
    static constexpr float kEarlyShakeSeconds = 0.35f;
    static constexpr float kEarlyShakeStrength = 0.4f;

    std::vector<jd::AssetRef<jd::Material>> _materials;
    jd::Ref<jd::Node> fracturedBottle;
    jd::Ref<jd::FluidSolver> solver;
    jd::Ref<jd::VirtualCamera> vCam;
    jd::Ref<jd::VirtualCamera> plincoCam;
    jd::Ref<jd::Node> blocker;
    jd::Ref<PlinkoController> plinkoController;
    bool waitForBlocker = false;
    float timeToWait = 1;
    float timeBeforeNextStage = 4;
    bool startTimer = false;
    jd::Ref<jd::Node> line;
    float scaleSpeed = 1;
    std::vector<jd::Ref<jd::Rigidbody2D>> _rigidbodies;
    std::vector<jd::Ref<jd::FluidEmitter>> emitters;
    bool isBreaked = false;
    float explosionRadius = 0;
    float explosionForce = 0;
    float explosionUpward = 0;
    float maxScale = 0;
    float waterToBrokeGlass = 100;
    bool isFirstTime = true;
    // Only particles over the bottle's body count (off: any particle below the line).
    GoalExtent extent;
    // The first water sinking below the fill line, and the burst (sound and vibration are bound to
    // them in level data).
    jd::PlainEvent onFirstWater;
    jd::PlainEvent onBurst;

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    // Per-frame steps, in the order Update runs them.
    void AbsorbParticles();
    // False when the level was completed and the rest of the frame's steps are skipped.
    bool StageCountdown(float dt);
    void BlockerCountdown(float dt);
    void GrowBalls(float dt);
    void Burst();
    void Explode(const jd::Vector3& centre);
    // The balls this bottle held since an early burst fall (the last goal burst).
    void DropHeldBalls();

    int32_t AbsorbedCount() const { return absorbed_; }

  private:
    void StartSlowMotion();
    int32_t absorbed_ = 0;
    std::vector<int32_t> scanScratch_;
    GoalPeers peers_;
    std::vector<jd::Ref<jd::FluidEmitter>> fed_;  // the emitters whose juice this bottle took
};

}  // namespace game
