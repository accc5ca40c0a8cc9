#pragma once
// Small components the showcase scene uses; handy in test scenes too.
#include <string>

#include "engine/core/component.h"
#include "engine/render/canvas2d.h"
#include "engine/render/text_mesh.h"

namespace jd {

// Turns its node at a steady rate (degrees per second about x, y, z).
class Spinner : public Behaviour {
  public:
    Vector3 degreesPerSecond{0, 45, 0};
    void Visit(FieldVisitor& v) override;
    void Update() override;
};

// Text drawn on the screen each frame, optionally on a rounded panel. The position is in pixels
// from the point `anchor` (0..1 of the screen, from the bottom-left).
class ScreenText : public Behaviour {
  public:
    std::string text;
    Vector2 anchor{0.5f, 0.5f};
    Vector2 position{0, 0};
    float fontSize = 32;
    Color color{1, 1, 1, 1};
    canvas2d::Align alignment = canvas2d::Align::Center;
    bool bold = true;
    Color outlineColor{0, 0, 0, 0};
    float outlineWidth = 0;
    Color panelColor{0, 0, 0, 0};  // drawn behind the text when alpha > 0
    float panelPadding = 16;
    float panelRadius = 18;
    void Visit(FieldVisitor& v) override;
    void LateUpdate() override;
};

}  // namespace jd
