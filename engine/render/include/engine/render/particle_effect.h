#pragma once
// CPU particle effects: a burst of camera-facing sprites with a starting velocity, gravity, colour
// over life and a fade. Simulated in Update on the scene's scaled clock; drawn by the renderer in
// one instanced call per effect.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace jd {

class ParticleEffect : public Behaviour {
  public:
    int burstCount = 30;
    float lifetime = 1.0f;  // seconds; each particle lives lifetime × [1 - lifetimeJitter, 1]
    float lifetimeJitter = 0.3f;
    float speed = 4.f;          // starting speed, world units/s
    float speedJitter = 0.5f;   // fraction of speed
    float spreadAngle = 360.f;  // degrees around `direction`, in the x-y plane
    Vector3 direction{0, 1, 0};
    Vector3 gravity{0, -9.81f, 0};
    float drag = 0.5f;  // per second
    float startSize = 0.25f;
    float endSize = 0.05f;
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 0};  // colour over life ends here; alpha 0 fades out
    bool playOnEnable = false;
    bool loop = false;       // bursts again when the last particle dies
    bool worldSpace = true;  // particles stay where they were emitted if the node moves

    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void Play();  // emits a burst now (adding to live particles)
    void Stop();  // removes every particle and stops looping until the next Play
    bool IsPlaying() const { return !particles_.empty(); }
    size_t AliveCount() const { return particles_.size(); }

    struct Particle {
        Vector3 position, velocity;
        float age, life;
    };
    const std::vector<Particle>& Particles() const { return particles_; }
    // Size and colour of a particle at its age.
    float SizeAt(const Particle& p) const;
    Color ColorAt(const Particle& p) const;
    Vector3 WorldPosition(const Particle& p) const;
    void Step(float dt);  // advances the simulation (Update calls it with the frame's delta)

  private:
    std::vector<Particle> particles_;
    bool looping_ = false;
};

}  // namespace jd
