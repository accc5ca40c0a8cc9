#pragma once
// Player input for one frame: the touch list, the mouse and the keys that went down.
//
// The InputSystem takes one InputFrame from its source at the start of every frame (Phase::Input)
// and everybody reads that frame through the functions of jd::input. The platform source turns
// window events into frames; a ReplaySource stands in for it with recorded frames; a recorder, if
// attached, writes every frame taken so it can be played back later.
//
// Positions are pixels with the origin at the bottom-left of the screen.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/scene.h"

namespace jd {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    Vector2 position{0, 0};
    Vector2 deltaPosition{0, 0};  // since the previous frame
    bool operator==(const Touch&) const = default;
};

// Key codes: printable keys are their lower-case character ('r', '1', ' '); the others below.
namespace key {
constexpr int Escape = 27;
constexpr int Return = 13;
constexpr int Backspace = 8;
constexpr int Tab = 9;
constexpr int Space = ' ';
constexpr int Right = 0x4000004F;
constexpr int Left = 0x40000050;
constexpr int Down = 0x40000051;
constexpr int Up = 0x40000052;
}  // namespace key

enum MouseButtonIndex { kMouseLeft = 0, kMouseRight = 1, kMouseMiddle = 2 };

struct InputFrame {
    std::vector<Touch> touches;  // ordered by finger id
    Vector2 mousePosition{0, 0};
    unsigned mouseHeld = 0;  // bit i: button i is down
    unsigned mouseDown = 0;  // went down this frame
    unsigned mouseUp = 0;    // was released this frame
    std::vector<int> keysDown;
    std::vector<int> keysHeld;  // down during this frame (including the ones that went down in it)
    bool operator==(const InputFrame&) const = default;
};

const char* TouchPhaseName(TouchPhase phase);
bool TouchPhaseFromName(const std::string& name, TouchPhase* out);

class InputSource {
public:
    virtual ~InputSource() = default;
    // The input of the frame that is starting.
    virtual InputFrame NextFrame() = 0;
};

// Writes every frame it is given to a replay file (JSON) when saved or destroyed.
class InputRecorder {
public:
    explicit InputRecorder(std::string path);
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    void Record(const InputFrame& frame) { frames_.push_back(frame); }
    const std::vector<InputFrame>& Frames() const { return frames_; }
    // Writes the file now; false (and one error line) if it cannot be written.
    bool Save();

private:
    std::string path_;
    std::vector<InputFrame> frames_;
    bool saved_ = false;
};

// Plays recorded frames back, one per frame; after the last one the input is empty.
class ReplaySource : public InputSource {
public:
    explicit ReplaySource(std::vector<InputFrame> frames) : frames_(std::move(frames)) {}
    // nullptr (and one error line) if the file is missing or malformed.
    static std::unique_ptr<ReplaySource> Load(const std::string& path);

    InputFrame NextFrame() override;
    bool Finished() const { return next_ >= frames_.size(); }
    size_t FrameCount() const { return frames_.size(); }

private:
    std::vector<InputFrame> frames_;
    size_t next_ = 0;
};

// Replay files: { "version": 1, "frames": [ { "touches": [ { "id", "phase", "x", "y" } ],
// "mouse": [x, y, held, down, up], "keys": [codes], "held": [codes] } ] }; empty members may be
// left out.
std::string ReplayToJson(const std::vector<InputFrame>& frames);
bool ReplayFromJson(const std::string& text, std::vector<InputFrame>& out, std::string* error = nullptr);

class InputSystem : public System {
public:
    InputSystem();
    void Run(Phase phase, Scene& scene, float dt) override;
    bool RunsIn(Phase phase) const override { return phase == Phase::Input; }
    int Order() const override { return system_order::kInput; }

    // The source frames come from (the platform's unless replaced); nullptr restores it.
    void SetSource(std::shared_ptr<InputSource> source);
    InputSource* Source() const { return source_.get(); }
    void SetRecorder(std::shared_ptr<InputRecorder> recorder) { recorder_ = std::move(recorder); }

    const InputFrame& Current() const { return current_; }
    // Replaces this frame's input (tests).
    void SetCurrent(InputFrame frame) { current_ = std::move(frame); }

private:
    std::shared_ptr<InputSource> source_;
    std::shared_ptr<InputRecorder> recorder_;
    InputFrame current_;
};

// This frame's input in the active scene (empty when it has no input system).
namespace input {
const InputFrame& Frame();
int TouchCount();
const Touch& GetTouch(int index);
Vector3 MousePosition();  // (x, y, 0)
bool GetMouseButton(int button);
bool GetMouseButtonDown(int button);
bool GetMouseButtonUp(int button);
bool GetKeyDown(int keyCode);
bool GetKey(int keyCode);  // held this frame
// Creates the scene's input system if it has none.
InputSystem& System(Scene& scene);
// For the command line: write every frame's input to a replay file (when the scene's input
// system goes, or on Save), or play a replay file instead of the platform's input. false (and one
// error line) if the replay cannot be read.
void RecordTo(Scene& scene, const std::string& path);
bool ReplayFrom(Scene& scene, const std::string& path);
}  // namespace input

void RegisterInputTypes();

}  // namespace jd
