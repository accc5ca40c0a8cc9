#pragma once
// Small pieces for levels: the turner (a node that spins about z), the feedback ring (a hidden
// mesh that pops into view, swells and fades once when something happens at its place) and the
// nearest-node look-up.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"

namespace game {

class Turner : public jd::Behaviour {
public:
    float turnSpeed = 10;  // degrees per second about z; negative turns the other way

    void Visit(jd::FieldVisitor& v) override;
    void Update() override;
};

// Its node carries a mesh renderer; the renderer's own material fades.
class Feedback : public jd::Behaviour {
public:
    static constexpr float kGrowth = 1.5f;
    static constexpr float kSeconds = 0.5f;

    void Start() override;
    void Update() override;  // the B key plays it (a development aid)
    // Nothing is reset afterwards: a second call grows the node again while it stays transparent.
    void Bounce();
};

struct Tarvo {
    // The node of the list nearest to origin in all three axes; the earlier one on a tie; nullptr
    // for an empty list.
    static jd::Node* GetClosestTransform(const std::vector<jd::Node*>& transforms, const jd::Node& origin);
};

}  // namespace game
