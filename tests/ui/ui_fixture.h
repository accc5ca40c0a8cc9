#pragma once
// Small builders for interface tests: a canvas on a 1080 x 1920 screen (scale 1) and widgets.
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/ui/widgets.h"

namespace jd::test {

inline RectNode* AddRect(Node* n, Vector2 pos, Vector2 size, Vector2 amin = {0.5f, 0.5f},
                         Vector2 amax = {0.5f, 0.5f}, Vector2 pivot = {0.5f, 0.5f}) {
    auto* r = n->AddComponent<RectNode>();
    r->anchorMin = amin;
    r->anchorMax = amax;
    r->pivot = pivot;
    r->sizeDelta = size;
    r->SetAnchoredPosition(pos);
    return r;
}

// Feeds hand-made input frames to the scene's input system.
struct FrameFeed : InputSource {
    std::vector<InputFrame> frames;
    size_t next = 0;
    InputFrame NextFrame() override { return next < frames.size() ? frames[next++] : InputFrame{}; }
};

inline InputFrame TouchFrame(TouchPhase phase, Vector2 at, int id = 0) {
    InputFrame f;
    f.touches.push_back({id, phase, at, {0, 0}});
    f.mousePosition = at;
    return f;
}

}  // namespace jd::test
