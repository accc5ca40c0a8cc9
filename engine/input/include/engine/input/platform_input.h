#pragma once
// The platform's input source: window events in, one InputFrame per frame out.
//
// Fingers get small ids (the lowest free one, so the first finger is 0). Without a touch screen the
// left mouse button is touch 0; the first real finger switches that off. A touch that goes down and
// up between two frames still reports began, and ended on the next frame, so quick taps are kept.
#include <cstdint>
#include <map>
#include <vector>

#include "engine/input/input.h"
#include "engine/platform/events.h"

namespace jd {

class PlatformInput : public InputSource {
public:
    // The process-wide instance fed by the window's events.
    static PlatformInput& Get();

    // The platform's window events (positions already in pixels, origin bottom-left).
    void HandleEvent(const platform::Event& event);

    // Platform-neutral feed (also used by tests). Positions in pixels, origin bottom-left.
    void FingerDown(int64_t finger, Vector2 position);
    void FingerMove(int64_t finger, Vector2 position);
    void FingerUp(int64_t finger, Vector2 position);
    void CancelAll();  // focus lost: every touch is cancelled
    void MouseMove(Vector2 position);
    void MouseButton(int button, bool down, Vector2 position);
    void KeyDown(int keyCode);
    void KeyUp(int keyCode);

    void SetMouseAsTouch(bool on) { mouseAsTouch_ = on; }
    bool MouseAsTouch() const { return mouseAsTouch_; }

    InputFrame NextFrame() override;
    void Reset();

private:
    static constexpr int64_t kMouseFinger = -1;
    struct Contact {
        int id = 0;
        Vector2 position{0, 0};
        Vector2 lastReported{0, 0};
        bool began = false;      // not yet reported
        bool up = false;         // lifted; report ended once began has been reported
        bool cancelled = false;
    };
    int FreeId() const;
    void Down(int64_t finger, Vector2 p);
    void Move(int64_t finger, Vector2 p);
    void Up(int64_t finger, Vector2 p);

    std::map<int64_t, Contact> contacts_;
    Vector2 mouse_{0, 0};
    unsigned held_ = 0, down_ = 0, up_ = 0;
    std::vector<int> keys_;
    std::vector<int> held_keys_;
    bool mouseAsTouch_ = true;
};

}  // namespace jd
