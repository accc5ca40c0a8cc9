/*
 * Shows, fills and clears the row of stars. The row starts one routine per earned star, and each
 * routine waits out its own delay before popping its star in.
 */
#include "game/ui/stars.h"

#include <algorithm>

#include "engine/tween/tween.h"

namespace game {

void Star::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("_fill", _fill);
    v.Field("_outline", _outline);
}

void Star::SetOutline() {
    if (jd::Node* n = _outline.Get()) n->SetActive(true);
}

void Star::ResetStar() {
    if (jd::Node* n = _fill.Get()) n->SetActive(false);
    if (jd::Node* n = _outline.Get()) n->SetActive(false);
}

jd::Routine Star::FillStar(float duration, float delay) {
    const jd::Ref<Star> self(this);  // the routine belongs to the row, which may outlive a star
    co_await jd::WaitSeconds(delay);
    if (!self) co_return;
    if (jd::Node* n = _fill.Get()) n->SetActive(true);
    jd::Node* node = GetNode();
    // Set to zero in the same step that shows the fill, so the star grows from nothing instead of
    // flashing at full size.
    node->SetLocalScale(jd::Vector3(0));
    jd::tween::LocalScale(node, jd::Vector3(1), duration).SetEase(jd::Ease::OutBack);
}

void StarController::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("_stars", _stars);
    v.Field("_animationDuration", _animationDuration);
}

void StarController::SetStars(int32_t count) {
    for (const auto& s : _stars)
        if (Star* star = s.Get()) star->SetOutline();
    // A count of zero or less starts no routine and leaves just the outlines. With two stars at
    // 0.3 s, the pops begin at 0.3 s and 0.6 s, and the last ends at 0.9 s.
    const int32_t n = std::min<int32_t>(count, static_cast<int32_t>(_stars.size()));
    for (int32_t i = 0; i < n; ++i)
        if (Star* star = _stars[static_cast<size_t>(i)].Get())
            StartRoutine(star->FillStar(_animationDuration, _animationDuration * static_cast<float>(i + 1)));
}

void StarController::ResetStars() {
    for (const auto& s : _stars)
        if (Star* star = s.Get()) star->ResetStar();
}

}  // namespace game
