/*
 * Turns a list of UiQuad into triangles for one small shader program, and wraps an SDL window with
 * its GL ES context for use without the game's own renderer. Opening a UiWindow makes its context
 * current, so it comes before constructing a GlUiRenderer, which must be destroyed before the
 * window. A frame pumps events, clears, draws, optionally reads pixels back, then presents. Draw
 * gets its textures from a cache keyed by image id, which TextureFor fills and Draw prunes.
 */
#include "engine/ui/gl_ui.h"

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>

#include <cstring>

#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/input/platform_input.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace jd {

namespace {
// Maps screen pixels with the origin at the bottom left to clip space: on a screen 1080 wide, x =
// 0 gives -1, 540 gives 0 and 1080 gives 1.
const char* kVertex = R"(#version 300 es
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
})";
// The texel is multiplied by the vertex colour, so a white texture yields the plain colour and one
// program serves both kinds of quad.
const char* kFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 outColor;
void main() { outColor = texture(uTex, vUv) * vColor; })";

unsigned Compile(GLenum kind, const char* src) {
    const unsigned s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        LogError(std::string("UI shader: ") + log);
    }
    return s;
}
}  // namespace

GlUiRenderer::GlUiRenderer() {
    const unsigned vs = Compile(GL_VERTEX_SHADER, kVertex), fs = Compile(GL_FRAGMENT_SHADER, kFragment);
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    // Deleting only marks the shaders here: they stay attached, and GL frees them along with the
    // program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    screenLoc_ = glGetUniformLocation(program_, "uScreen");
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    // The buffer has to be bound before the attribute pointers are set, because each pointer
    // records the buffer bound at that moment.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // A vertex is 8 floats: position at 0, uv at 2, colour at 4. Draw must push them in this
    // order.
    const GLsizei stride = 8 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(4 * sizeof(float)));
    glBindVertexArray(0);
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter expects mipmaps; without this the one-level texture would be
    // incomplete and would not sample as white.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

GlUiRenderer::~GlUiRenderer() {
    for (auto& [id, t] : textures_) glDeleteTextures(1, &t.gl);
    glDeleteTextures(1, &white_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(program_);
}

// Returns white_ for a missing or empty image, otherwise the cached texture, uploading when the
// entry is new, the version has changed or the image it was made from has died. An upload leaves
// its texture bound, so callers must bind the one they want afterwards.
unsigned GlUiRenderer::TextureFor(const std::shared_ptr<const RgbaImage>& img) {
    if (!img || img->width <= 0 || img->height <= 0) return white_;
    Tex& t = textures_[img->id];
    if (!t.gl || t.version != img->version || t.image.expired()) {
        // A changed image reuses its texture name, so only the contents are replaced.
        if (!t.gl) glGenTextures(1, &t.gl);
        glBindTexture(GL_TEXTURE_2D, t.gl);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, img->width, img->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img->pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        t.version = img->version;
        // Held weakly, so the cache does not keep an image alive and Draw can tell when its
        // texture may go.
        t.image = img;
    }
    return t.gl;
}

void GlUiRenderer::Draw(const std::vector<UiQuad>& quads, int w, int h) {
    // Textures of images that are gone.
    std::erase_if(textures_, [](auto& kv) {
        if (!kv.second.image.expired()) return false;
        glDeleteTextures(1, &kv.second.gl);
        return true;
    });
    glViewport(0, 0, w, h);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Colour uses straight-alpha blending, while alpha has its own factors so that coverage adds
    // up: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75, where the colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_);
    glUniform2f(screenLoc_, float(w), float(h));
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    // The vertex array does not store the GL_ARRAY_BUFFER binding, and glBufferData below writes
    // to whatever is bound there.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // One draw call per run of quads with the same texture.
    size_t i = 0;
    while (i < quads.size()) {
        const unsigned tex = TextureFor(quads[i].texture);
        verts_.clear();
        size_t j = i;
        // Only neighbouring quads are merged, since reordering would change what lies on top:
        // textures A, A, B, A take three draw calls. The first pass always matches, so j moves
        // past i and the outer loop ends.
        for (; j < quads.size() && TextureFor(quads[j].texture) == tex; ++j) {
            const UiQuad& q = quads[j];
            // Corners start at the bottom left while v runs down the image, so the two bottom
            // corners take uvMax.y and the two top ones uvMin.y.
            const Vector2 uv[4] = {{q.uvMin.x, q.uvMax.y}, {q.uvMax.x, q.uvMax.y}, {q.uvMax.x, q.uvMin.y}, {q.uvMin.x, q.uvMin.y}};
            // Two triangles share the diagonal from corner 0 to corner 2, giving 6 vertices or 48
            // floats per quad.
            for (int k : {0, 1, 2, 0, 2, 3}) {
                verts_.insert(verts_.end(), {q.corners[k].x, q.corners[k].y, uv[k].x, uv[k].y, q.color.r, q.color.g,
                                             q.color.b, q.color.a});
            }
        }
        // Bound only now because looking up the quad that ended the run may have uploaded, and so
        // bound, a different texture.
        glBindTexture(GL_TEXTURE_2D, tex);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts_.size() * sizeof(float)), verts_.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(verts_.size() / 8));
        i = j;
    }
    glBindVertexArray(0);
}

// ---- window ----

std::unique_ptr<UiWindow> UiWindow::Open(int width, int height, const std::string& title, bool visible) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        LogError(std::string("Window: ") + SDL_GetError());
        return nullptr;
    }
    // These attributes apply to windows and contexts created afterwards, so they must be set
    // before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* w = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                     SDL_WINDOW_OPENGL | (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN));
    if (!w) {
        LogError(std::string("Window: ") + SDL_GetError());
        return nullptr;
    }
    SDL_GLContext c = SDL_GL_CreateContext(w);
    if (!c) {
        LogError(std::string("Window: no GL ES 3.0 context: ") + SDL_GetError());
        // No UiWindow owns the window yet, so it has to be destroyed by hand on this path.
        SDL_DestroyWindow(w);
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<UiWindow> win(new UiWindow());
    win->window_ = w;
    win->context_ = c;
    // The drawable size in pixels can differ from the requested size on high-density displays; the
    // viewport, the read-back and the screen module all use this one.
    SDL_GL_GetDrawableSize(w, &win->width_, &win->height_);
    screen::SetSize(win->width_, win->height_);
    return win;
}

// The context goes before the window it was created for.
UiWindow::~UiWindow() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
}

uint32_t UiWindow::WindowId() const { return SDL_GetWindowID(static_cast<SDL_Window*>(window_)); }

bool UiWindow::PumpEvents() {
    bool open = true;
    SDL_Event e;
    // The queue is drained even after a quit event, so the platform input still receives the
    // events behind it, and the quit event itself.
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) open = false;
        PlatformInput::Get().HandleEvent(e);
    }
    return open;
}

void UiWindow::Clear(Color c) {
    glViewport(0, 0, width_, height_);
    glClearColor(c.r, c.g, c.b, c.a);
    glClear(GL_COLOR_BUFFER_BIT);
}

void UiWindow::Present() { SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_)); }

// Call it before Present, as a swap may leave the back buffer's contents undefined.
RgbaImage UiWindow::ReadPixels() const {
    RgbaImage img(width_, height_);
    std::vector<uint8_t> rows(img.pixels.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL returns the bottom row first, so rows are copied in reverse: with a height of 4, output
    // row 0 comes from row 3 and output row 3 from row 0.
    const size_t stride = size_t(width_) * 4;
    for (int y = 0; y < height_; ++y)
        std::memcpy(&img.pixels[size_t(y) * stride], &rows[size_t(height_ - 1 - y) * stride], stride);
    return img;
}

bool WritePng(const RgbaImage& image, const std::string& path) {
    // Rows are tightly packed at 4 bytes per pixel, hence the stride of width * 4; stb returns 0
    // on failure, which becomes false.
    return stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4) != 0;
}

}  // namespace jd
