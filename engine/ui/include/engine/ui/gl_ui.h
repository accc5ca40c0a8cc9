#pragma once
// Drawing the interface with OpenGL ES 3.0, and a small window for tools and tests: a window (or
// an offscreen surface with SDL_VIDEODRIVER=offscreen) with a GL ES context whose events feed the
// platform input. The game's own window and renderer take this role in the application.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ui/widgets.h"

namespace jd {

// Needs a current GL ES 3.0 context while it lives and draws.
class GlUiRenderer : public UiRenderer {
public:
    GlUiRenderer();
    ~GlUiRenderer() override;
    void Draw(const std::vector<UiQuad>& quads, int screenWidth, int screenHeight) override;

private:
    struct Tex {
        unsigned gl = 0;
        uint64_t version = 0;
        std::weak_ptr<const RgbaImage> image;
    };
    unsigned TextureFor(const std::shared_ptr<const RgbaImage>& img);
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, white_ = 0;
    int screenLoc_ = -1;
    std::unordered_map<uint64_t, Tex> textures_;
    std::vector<float> verts_;
};

class UiWindow {
public:
    // nullptr (and one error line) if no window or GL ES 3.0 context can be made.
    static std::unique_ptr<UiWindow> Open(int width, int height, const std::string& title, bool visible = true);
    ~UiWindow();

    // Feeds every pending window event to the platform input; false once the window was closed.
    bool PumpEvents();
    void Clear(Color c);
    void Present();
    // The pixels drawn so far (row 0 at the top).
    RgbaImage ReadPixels() const;
    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t WindowId() const;

private:
    UiWindow() = default;
    void* window_ = nullptr;
    void* context_ = nullptr;
    int width_ = 0, height_ = 0;
};

bool WritePng(const RgbaImage& image, const std::string& path);

}  // namespace jd
