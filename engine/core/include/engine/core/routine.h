#pragma once
// Routines: C++20 coroutines started on a behaviour, resumed by the scene's frame loop.
//
//   Routine Blink() { while (true) { co_await WaitSeconds(0.5f); Toggle(); } }
//   StartRoutine(Blink());
//
// A routine runs at once up to its first co_await. It resumes in the routine phase of a later
// frame (after Update) for NextFrame, WaitSeconds (scaled time), WaitRealSeconds (unscaled time)
// and WaitUntil; at the end of the frame (after rendering) for EndOfFrame. Every wait resumes on a
// later frame than the one it started in, even a wait of 0 seconds. A routine stops for good when
// its behaviour is destroyed or its node is deactivated.
#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace jd {

enum class WaitKind { None, NextFrame, ScaledSeconds, RealSeconds, EndOfFrame, Until };

struct WaitState {
    WaitKind kind = WaitKind::None;
    double seconds = 0;   // requested duration
    double resumeAt = 0;  // clock value (scaled or real) at which it may resume
    int frame = 0;        // frame in which the wait began
    bool stampedAtEndOfFrame = false;
    std::function<bool()> until;
};

class Routine {
  public:
    struct promise_type {
        WaitState wait;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~Routine() {
        if (handle_) handle_.destroy();
    }
    Handle Release() { return std::exchange(handle_, {}); }

  private:
    Handle handle_;
};

namespace detail {
struct WaitAwaitable {
    WaitKind kind;
    double seconds = 0;
    std::function<bool()> until;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        WaitState& w = h.promise().wait;
        w.kind = kind;
        w.seconds = seconds;
        w.until = std::move(until);
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

inline detail::WaitAwaitable NextFrame() {
    return {WaitKind::NextFrame, 0, {}};
}
inline detail::WaitAwaitable WaitSeconds(double seconds) {
    return {WaitKind::ScaledSeconds, seconds, {}};
}
inline detail::WaitAwaitable WaitRealSeconds(double seconds) {
    return {WaitKind::RealSeconds, seconds, {}};
}
inline detail::WaitAwaitable EndOfFrame() {
    return {WaitKind::EndOfFrame, 0, {}};
}
inline detail::WaitAwaitable WaitUntil(std::function<bool()> condition) {
    return {WaitKind::Until, 0, std::move(condition)};
}

// Identifies a started routine, for StopRoutine. 0 is "none".
using RoutineId = uint64_t;

}  // namespace jd
