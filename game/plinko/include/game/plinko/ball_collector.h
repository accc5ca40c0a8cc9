#pragma once
// A collector at the bottom of the plinko board: takes each ball once, shows a floating number,
// pulses its "x" label and adds its points to the board.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/data_file.h"
#include "engine/core/fields.h"
#include "engine/physics2d/collider2d.h"
#include "engine/render/text_mesh.h"
#include "game/plinko/plinko_controller.h"

namespace game {

class BallCollector : public jd::Behaviour {
public:
    static constexpr float kLabelRest = 0.66412f;
    static constexpr float kLabelPulse = 0.863356f;  // the rest scale × 1.3
    static constexpr float kPulseHalf = 0.1f;
    static constexpr float kFloatRise = 10.f;
    static constexpr float kFloatSeconds = 0.6f;
    static constexpr float kFloatTowardsViewer = 2.f;

    jd::Ref<PlinkoController> plinkoController;
    std::vector<jd::Ref<jd::Node>> _balls;
    jd::AssetRef<jd::Template> textPrefab;
    jd::Ref<jd::TextMesh> _text;
    int32_t point = 0;
    jd::PlainEvent onCollect;  // a ball was taken (its pop, bound in level data)

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;
    void OnTriggerEnter2D(jd::Collider2D* other) override;
};

}  // namespace game
