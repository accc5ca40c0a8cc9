#pragma once
// The development interface layer on the window: panels, buttons and fields for tools (the level
// editor), drawn over the frame. Between BeginFrame and EndFrame the interface library's calls
// (imgui.h) build this frame's panels.
#include <memory>
#include <string>

namespace jd::platform {
class Window;
}

namespace jd::devgui {

class Layer {
  public:
    // nullptr (and *error) when the interface cannot start on the window.
    static std::unique_ptr<Layer> Create(platform::Window& window, std::string* error = nullptr);
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // After the window's events were pumped: starts the panels of a frame.
    void BeginFrame();
    // Draws the frame's panels over what the scene drew.
    void EndFrame();
    // Whether the pointer or the keys are the interface's this frame (over a panel, typing).
    bool WantsMouse() const;
    bool WantsKeys() const;
    // A key pressed this frame: a letter ('a' to 'z'), or a function key (1 to 12). With ctrl:
    // only while a control key is held, without: only while none is.
    static bool LetterPressed(char letter, bool ctrl);
    static bool FunctionKeyPressed(int n);

  private:
    Layer() = default;
    void Draw();
    platform::Window* window_ = nullptr;
    int listener_ = 0;
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0, font_ = 0;
    int projection_ = -1, sampler_ = -1;
    bool held_[3] = {false, false, false};  // mouse buttons down, by their events
};

}  // namespace jd::devgui
