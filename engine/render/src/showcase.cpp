/*
 * Turns a node a little each update and draws screen-anchored text with an optional rounded panel
 * behind it. Both behaviours expose their settings through Visit, after the base class has visited
 * its own, and read those fields afresh each frame, so a changed value shows on the next one.
 */
#include "engine/render/showcase.h"

#include "engine/core/fields.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"

namespace jd {

void Spinner::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("degreesPerSecond", degreesPerSecond);
}

void Spinner::Update() {
    // Scaling by deltaTime keeps the speed independent of frame rate: 90 degrees per second over a
    // 1/60 s frame is 1.5 degrees, then converted to radians for angleAxis.
    const Vector3 d = degreesPerSecond * GetTime().deltaTime * kDeg2Rad;
    Node* n = GetNode();
    // Multiplying on the right turns the node about its own axes, not its parent's.
    n->SetLocalRotation(n->LocalRotation() * glm::angleAxis(d.y, Vector3(0, 1, 0)) *
                        glm::angleAxis(d.x, Vector3(1, 0, 0)) * glm::angleAxis(d.z, Vector3(0, 0, 1)));
}

void ScreenText::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("text", text);
    v.Field("anchor", anchor);
    v.Field("position", position);
    v.Field("fontSize", fontSize);
    v.Field("color", color);
    v.Field("alignment", alignment);
    v.Field("bold", bold);
    v.Field("outlineColor", outlineColor);
    v.Field("outlineWidth", outlineWidth);
    v.Field("panelColor", panelColor);
    v.Field("panelPadding", panelPadding);
    v.Field("panelRadius", panelRadius);
}

void ScreenText::LateUpdate() {
    // The anchor is a fraction of the screen: 0.5, 0.5 on 720x1280 gives 360, 640, before the
    // offset.
    const Vector2 at = anchor * Vector2(screen::Width(), screen::Height()) + position;
    if (panelColor.a > 0) {
        const Vector2 size = canvas2d::MeasureText(text, fontSize, bold);
        const float left = alignment == canvas2d::Align::Left     ? at.x
                           : alignment == canvas2d::Align::Center ? at.x - size.x * 0.5f
                                                                  : at.x - size.x;
        // Drawn before the text so that it lies behind it.
        canvas2d::DrawRoundedRect({left - panelPadding, at.y - size.y * 0.5f - panelPadding,
                                   size.x + 2 * panelPadding, size.y + 2 * panelPadding},
                                  panelColor, panelRadius);
    }
    canvas2d::DrawText(text, at,
                       {.size = fontSize,
                        .color = color,
                        .align = alignment,
                        .valign = canvas2d::VAlign::Middle,
                        .bold = bold,
                        .outlineColor = outlineColor,
                        .outlineWidth = outlineWidth});
}

}  // namespace jd
