/*
 * Collects touch, mouse and keyboard events as they arrive and turns them into one InputFrame per
 * NextFrame call. HandleEvent passes an event to its handler, which updates the contacts or the
 * button and key state; NextFrame then derives touch phases from that state and clears what was
 * momentary. Until a real finger arrives, the left mouse button acts as a finger under
 * kMouseFinger. A contact that has ended stays in contacts_ until NextFrame has dealt with it, so
 * quick taps are not lost.
 */
#include "engine/input/platform_input.h"

#include <algorithm>


namespace jd {

PlatformInput& PlatformInput::Get() {
    static PlatformInput instance;
    return instance;
}

void PlatformInput::Reset() {
    contacts_.clear();
    held_ = down_ = up_ = 0;
    keys_.clear();
    held_keys_.clear();
    mouseAsTouch_ = true;
}

// Gives the lowest id that no contact holds: with 0 and 2 taken the answer is 1. Contacts that are
// up but not yet reported still hold theirs.
int PlatformInput::FreeId() const {
    for (int id = 0;; ++id) {
        bool used = false;
        for (auto& [f, c] : contacts_) used |= c.id == id;
        if (!used) return id;
    }
}

void PlatformInput::Down(int64_t finger, Vector2 p) {
    if (auto it = contacts_.find(finger); it != contacts_.end()) {
        // The same finger down again before its end was reported: finish the old one first.
        Contact old = it->second;
        contacts_.erase(it);
        old.up = true;
        // Parked at the far negative end of the key range, with its id making the key unique. It
        // keeps that id until its end is reported, so FreeId gives the new contact another one.
        contacts_[INT64_MIN + old.id] = old;
    }
    Contact c;
    c.id = FreeId();
    c.position = c.lastReported = p;
    c.began = true;
    contacts_[finger] = c;
}

void PlatformInput::Move(int64_t finger, Vector2 p) {
    if (auto it = contacts_.find(finger); it != contacts_.end() && !it->second.up) it->second.position = p;
}

// Marks the contact instead of erasing it, since NextFrame still has to report the end. Unknown
// fingers and repeated ups are ignored.
void PlatformInput::Up(int64_t finger, Vector2 p) {
    if (auto it = contacts_.find(finger); it != contacts_.end() && !it->second.up) {
        it->second.position = p;
        it->second.up = true;
    }
}

void PlatformInput::FingerDown(int64_t finger, Vector2 position) {
    if (mouseAsTouch_) {
        // A real touch screen: the mouse stops standing in for a finger.
        mouseAsTouch_ = false;
        // Cancelled rather than erased, so that a touch already reported as begun also gets its
        // Canceled phase.
        if (auto it = contacts_.find(kMouseFinger); it != contacts_.end()) it->second.cancelled = true;
    }
    Down(finger, position);
}
void PlatformInput::FingerMove(int64_t finger, Vector2 position) { Move(finger, position); }
void PlatformInput::FingerUp(int64_t finger, Vector2 position) { Up(finger, position); }

void PlatformInput::CancelAll() {
    for (auto& [f, c] : contacts_) c.cancelled = true;
    held_ = 0;
    held_keys_.clear();  // their key-up goes to another window
}

void PlatformInput::MouseMove(Vector2 position) {
    mouse_ = position;
    if (mouseAsTouch_ && (held_ & 1u)) Move(kMouseFinger, position);
}

void PlatformInput::MouseButton(int button, bool down, Vector2 position) {
    // Each button is one bit of an unsigned value, and a shift count outside 0 to 31 would be
    // undefined.
    if (button < 0 || button > 31) return;
    mouse_ = position;
    const unsigned bit = 1u << button;
    if (down) {
        held_ |= bit;
        down_ |= bit;
        if (mouseAsTouch_ && button == kMouseLeft) Down(kMouseFinger, position);
    } else {
        held_ &= ~bit;
        up_ |= bit;
        // Needs no mouseAsTouch_ check, because Up does nothing when there is no mouse contact.
        if (button == kMouseLeft) Up(kMouseFinger, position);
    }
}

// keys_ takes repeated key-downs as they come, while held_keys_ lists a key once.
void PlatformInput::KeyDown(int keyCode) {
    keys_.push_back(keyCode);
    if (std::find(held_keys_.begin(), held_keys_.end(), keyCode) == held_keys_.end()) held_keys_.push_back(keyCode);
}

void PlatformInput::KeyUp(int keyCode) { std::erase(held_keys_, keyCode); }

// A contact gets at most one phase per frame. Pressed and released between two frames, it is Began
// in the first and Ended in the next, because the up flag waits while began is handled. Cancelling
// outranks a normal end.
InputFrame PlatformInput::NextFrame() {
    InputFrame f;
    std::vector<std::pair<int64_t, Contact*>> order;
    for (auto& [finger, c] : contacts_) order.push_back({finger, &c});
    std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.second->id < b.second->id; });
    // Erased only after the loop, as order holds pointers into contacts_.
    std::vector<int64_t> finished;
    for (auto& [finger, c] : order) {
        Touch t;
        t.fingerId = c->id;
        t.position = c->position;
        if (c->began) {
            if (c->cancelled) {  // never reported: drop it
                finished.push_back(finger);
                continue;
            }
            t.phase = TouchPhase::Began;
            c->began = false;
            // Moves made before the first report are folded into the start position, so they never
            // show up as a delta.
            c->lastReported = c->position;
        } else {
            t.deltaPosition = c->position - c->lastReported;
            c->lastReported = c->position;
            if (c->cancelled) {
                t.phase = TouchPhase::Canceled;
                finished.push_back(finger);
            } else if (c->up) {
                t.phase = TouchPhase::Ended;
                finished.push_back(finger);
            } else {
                t.phase = t.deltaPosition == Vector2(0, 0) ? TouchPhase::Stationary : TouchPhase::Moved;
            }
        }
        f.touches.push_back(t);
    }
    for (int64_t finger : finished) contacts_.erase(finger);
    f.mousePosition = mouse_;
    f.mouseHeld = held_;
    f.mouseDown = down_;
    f.mouseUp = up_;
    f.keysDown = std::move(keys_);
    keys_.clear();
    f.keysHeld = held_keys_;
    // A key pressed and released between two frames is held for the frame that reports it.
    for (int k : f.keysDown)
        if (std::find(f.keysHeld.begin(), f.keysHeld.end(), k) == f.keysHeld.end()) f.keysHeld.push_back(k);
    down_ = up_ = 0;
    return f;
}

void PlatformInput::HandleEvent(const platform::Event& e) {
    using T = platform::Event::Type;
    switch (e.type) {
        case T::FingerDown: FingerDown(e.finger, e.position); break;
        case T::FingerMove: FingerMove(e.finger, e.position); break;
        case T::FingerUp: FingerUp(e.finger, e.position); break;
        case T::MouseMove: MouseMove(e.position); break;
        case T::MouseDown:
        case T::MouseUp: MouseButton(e.button, e.type == T::MouseDown, e.position); break;
        case T::KeyDown: KeyDown(e.key); break;
        case T::KeyUp: KeyUp(e.key); break;
        case T::FocusLost: CancelAll(); break;
        default: break;
    }
}

}  // namespace jd
