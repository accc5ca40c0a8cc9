#pragma once
// The thirsty creature: drinks every particle that sinks below its own height, swelling a step,
// flashing white and shaking the camera a little harder with each; the N-th particle bursts it
// in slow motion into its broken model, a splash and a grid of juicy balls that the liquid
// tracker follows down the plinko board. The view cuts to the plinko camera 1.5 s (real time)
// after the burst. In a level of several goals only the last burst goes to the board; an earlier
// one removes the juice that fed it and holds its balls in the air until then.
#include <cstdint>
#include <vector>

#include "engine/camera/virtual_camera.h"
#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/data_file.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/fluid_scene/fluid_emitter.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_effect.h"
#include "game/liquid/goal_extent.h"
#include "game/liquid/goals.h"

namespace game {

class FindMinimumYOfParticles;

class AnimalWithWater final : public jd::Behaviour {
  public:
    static constexpr int32_t kCloseUpPriority = 100;
    static constexpr int32_t kPlinkoPriority = 100;
    static constexpr int32_t kPassivePriority = 1;
    static constexpr float kGrowSeconds = 0.05f;
    static constexpr float kFlashSeconds = 0.05f;
    static constexpr float kBallSpacing = 0.5f;
    static constexpr float kBallMinDistance = 0.1f;
    static constexpr float kSlowTimeScale = 0.2f;
    static constexpr float kSlowIn = 0.5f;
    static constexpr float kSlowHold = 1.f;
    static constexpr float kSlowOut = 0.5f;
    static constexpr float kFixedStepPerTimeScale = 0.02f;
    // A burst that leaves other goals to fill shakes the level camera only briefly.
    static constexpr float kEarlyShakeSeconds = 0.35f;
    static constexpr float kEarlyShakeStrength = 0.4f;

    int32_t columns = 0;
    int32_t rows = 0;
    bool isFirstTime = true;
    jd::Ref<jd::VirtualCamera> vCam;
    jd::Ref<jd::VirtualCamera> plinkoCam;
    int32_t waterForExplosion = 0;
    int32_t currentWater = 0;
    bool isBreaked = false;
    std::vector<jd::Ref<jd::FluidEmitter>> emitters;
    jd::Ref<jd::FluidSolver> solver;
    jd::Ref<FindMinimumYOfParticles> minimumParticles;
    float explosionForce = 0;
    jd::Ref<jd::MeshRenderer> renderer;
    jd::Ref<jd::Node> destroyeableMesh;
    jd::Ref<jd::ParticleEffect> explosionParticle;
    std::vector<jd::AssetRef<jd::Template>> juicyBall;
    float maxScale = 0;
    std::vector<jd::Ref<jd::Node>> balls;
    float sizeDelta = 0;
    jd::Vector3 startScale{1, 1, 1};
    // Only particles within the creature's width count (off: any particle below its height).
    GoalExtent extent;
    // The level's sounds and vibrations: the first gulp and the burst.
    jd::PlainEvent onFirstWater;
    jd::PlainEvent onBurst;

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    void AbsorbParticles();
    void TakeWater();
    void Burst();
    void CreateCubeWall();
    void StartSlowMotion();
    // The balls this creature held since an early burst fall (the last goal burst).
    void DropHeldBalls();

    int32_t AbsorbedCount() const { return absorbed_; }

  private:
    void CreateBall(const jd::Vector3& at);

    int32_t absorbed_ = 0;
    GoalPeers peers_;
    std::vector<jd::Ref<jd::FluidEmitter>> fed_;  // the emitters whose juice this creature took
    bool viewOnLevel_ = false;  // it took its first water while another goal waited: no close-up
    bool holdBalls_ = false;    // balls made now wait in the air for the last burst
    struct Listed {
        int32_t particle;
        int32_t emitter;
    };
    std::vector<Listed> scanScratch_;
};

}  // namespace game
