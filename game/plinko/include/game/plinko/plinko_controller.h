#pragma once
// The plinko board: counts the balls that enter its trigger, adds up the collectors' points on its
// total label, and completes the level once every ball that entered has been collected.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/physics2d/collider2d.h"
#include "engine/render/text_mesh.h"

namespace game {

inline constexpr const char* kBallTag = "Jelly";
inline constexpr float kTotalTweenSeconds = 0.3f;

class PlinkoController : public jd::Behaviour {
  public:
    int32_t count = 0;
    std::vector<jd::Ref<jd::Node>> balls;
    jd::Ref<jd::Node> canvas;
    int32_t currentPoint = 0;
    jd::Ref<jd::TextMesh> pointText;

    void Visit(jd::FieldVisitor& v) override;
    void Update() override;
    void OnTriggerEnter2D(jd::Collider2D* other) override;

    void LerpTextPointToCurrentPoint(int32_t pointToAdd);
    bool StartChecking() const { return startChecking; }
    bool AllBallsDestroyed() const;

  private:
    bool startChecking = false;
};

}  // namespace game
