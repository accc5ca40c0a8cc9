#pragma once
// World-space text: a label on its node's x-y plane, facing the camera along -z, in DejaVu Sans
// from the same signed-distance atlas as the screen text.
#include <string>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/render/canvas2d.h"

namespace jd {

class TextMesh : public Behaviour {
  public:
    std::string text;
    float fontSize = 0.5f;  // world units per em at scale 1
    Color color{1, 1, 1, 1};
    canvas2d::Align alignment = canvas2d::Align::Center;
    canvas2d::VAlign verticalAlignment = canvas2d::VAlign::Middle;
    bool bold = true;
    Color outlineColor{0, 0, 0, 0};
    float outlineWidth = 0;  // world units

    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
};

template <>
struct EnumNames<canvas2d::Align> {
    static constexpr const char* const values[] = {"Left", "Center", "Right"};
    static constexpr std::span<const char* const> names{values};
};
template <>
struct EnumNames<canvas2d::VAlign> {
    static constexpr const char* const values[] = {"Baseline", "Bottom", "Middle", "Top"};
    static constexpr std::span<const char* const> names{values};
};

}  // namespace jd
