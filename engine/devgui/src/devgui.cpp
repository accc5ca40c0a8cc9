/*
 * Runs Dear ImGui on an SDL window and draws its output with a small OpenGL ES 3 renderer of its
 * own. Create sets up the ImGui context, the SDL backend, an event listener, the shader program,
 * the buffers and the font texture, and the destructor takes them down again. Each frame,
 * BeginFrame passes the input to ImGui and opens the frame, the caller builds its panels, and
 * EndFrame turns them into draw lists that Draw sends to the GPU. The ImGui context is global, so
 * one layer can exist at a time and the static key queries need it alive.
 */
#include "engine/devgui/devgui.h"

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>
#include <imgui.h>

#include <backends/imgui_impl_sdl.h>
#include <cstdint>

#include "engine/core/log.h"
#include "engine/platform/events.h"
#include "engine/platform/window.h"

namespace jd::devgui {

namespace {

// The attribute locations 0, 1 and 2 must match the glVertexAttribPointer calls in Create.
const char* kVertex = R"(#version 300 es
uniform mat4 projection;
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = uv;
    vColor = color;
    gl_Position = projection * vec4(position, 0.0, 1.0);
})";

const char* kFragment = R"(#version 300 es
precision mediump float;
uniform sampler2D image;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = vColor * texture(image, vUv);
})";

// Returns 0 on failure, which is never a valid shader name, with the driver's log in *error cut to
// fit the buffer.
GLuint Compile(GLenum kind, const char* source, std::string* error) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string("interface shader: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

std::unique_ptr<Layer> Layer::Create(platform::Window& window, std::string* error) {
    // A second context would share the global state of the first, so an existing one makes Create
    // fail before anything is built.
    if (ImGui::GetCurrentContext()) {
        if (error) *error = "the interface layer is already running";
        return nullptr;
    }
    std::unique_ptr<Layer> layer(new Layer());
    layer->window_ = &window;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // panels start where the tool puts them, every time
    ImGui::StyleColorsDark();
    if (!ImGui_ImplSDL2_InitForOpenGL(static_cast<SDL_Window*>(window.NativeWindow()),
                                      window.NativeContext())) {
        // Destroying the context here matters: the destructor runs on return and shuts the backend
        // down only if a context still exists, and this backend never started.
        ImGui::DestroyContext();
        if (error) *error = "the interface's window backend did not start";
        return nullptr;
    }
    // The listener keeps a raw pointer to the layer. The layer sits on the heap, so the pointer
    // holds while the unique_ptr moves, and the destructor removes the listener.
    layer->listener_ = platform::AddNativeEventListener([l = layer.get()](const void* native) {
        const auto* e = static_cast<const SDL_Event*>(native);
        ImGui_ImplSDL2_ProcessEvent(e);
        // The buttons as the events say: a made-up press (a test's) leaves the window system's own
        // button state untouched.
        if ((e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) &&
            e->button.which != SDL_TOUCH_MOUSEID) {
            // ImGui's order is left, right, middle, unlike SDL's left, middle, right, so the
            // numbers are mapped by hand.
            const int i = e->button.button == SDL_BUTTON_LEFT    ? 0
                          : e->button.button == SDL_BUTTON_RIGHT ? 1
                                                                 : 2;
            l->held_[i] = e->type == SDL_MOUSEBUTTONDOWN;
        }
    });

    const GLuint vs = Compile(GL_VERTEX_SHADER, kVertex, error);
    const GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, kFragment, error) : 0;
    // Dropping the layer runs the destructor, which undoes the listener, the backend and the
    // context. The GL names not yet made are still 0 and are skipped.
    if (!vs || !fs) return nullptr;
    layer->program_ = glCreateProgram();
    glAttachShader(layer->program_, vs);
    glAttachShader(layer->program_, fs);
    glLinkProgram(layer->program_);
    // The linked program keeps the attached shaders alive; they go when the program is deleted.
    glDeleteShader(vs);
    glDeleteShader(fs);
    layer->projection_ = glGetUniformLocation(layer->program_, "projection");
    layer->sampler_ = glGetUniformLocation(layer->program_, "image");
    glGenVertexArrays(1, &layer->vao_);
    glGenBuffers(1, &layer->vbo_);
    glGenBuffers(1, &layer->ebo_);
    glBindVertexArray(layer->vao_);
    glBindBuffer(GL_ARRAY_BUFFER, layer->vbo_);
    // Bound while the vertex array is, because the vertex array remembers its element buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, layer->ebo_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
    // Normalised, so a colour byte of 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
    glBindVertexArray(0);

    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    glGenTextures(1, &layer->font_);
    glBindTexture(GL_TEXTURE_2D, layer->font_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    // ImGui hands this id back in the draw commands, where Draw casts it to a texture name again.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(layer->font_)));
    return layer;
}

// The listener goes first so that no event can reach a dying layer. GL objects are deleted only
// with a context current, since GL calls need one, and the backend shuts down before the ImGui
// context it works on is destroyed.
Layer::~Layer() {
    if (listener_) platform::RemoveNativeEventListener(listener_);
    if (platform::GlContextCurrent()) {
        if (font_) glDeleteTextures(1, &font_);
        if (vbo_) glDeleteBuffers(1, &vbo_);
        if (ebo_) glDeleteBuffers(1, &ebo_);
        if (vao_) glDeleteVertexArrays(1, &vao_);
        if (program_) glDeleteProgram(program_);
    }
    if (ImGui::GetCurrentContext()) {
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
    }
}

void Layer::BeginFrame() {
    ImGui_ImplSDL2_NewFrame();
    // Without the keyboard focus (a virtual display with no window manager) the backend leaves the
    // pointer unknown; the window's own mouse state still says where it is.
    ImGuiIO& io = ImGui::GetIO();
    // The backend marks an unknown pointer position with -FLT_MAX, far below any real coordinate.
    if (io.MousePos.x <= -FLT_MAX / 2) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    }
    // Merged after the backend's NewFrame, which writes MouseDown itself, and before
    // ImGui::NewFrame, which reads it. A button counts as down if either source says so.
    for (int i = 0; i < 3; ++i) io.MouseDown[i] = io.MouseDown[i] || held_[i];
    ImGui::NewFrame();
}

void Layer::EndFrame() {
    // Closes the frame and builds the draw data that Draw then fetches.
    ImGui::Render();
    Draw();
}

bool Layer::WantsMouse() const {
    return ImGui::GetIO().WantCaptureMouse;
}

bool Layer::WantsKeys() const {
    return ImGui::GetIO().WantCaptureKeyboard;
}

bool Layer::LetterPressed(char letter, bool ctrl) {
    if (letter < 'a' || letter > 'z' || ImGui::GetIO().KeyCtrl != ctrl) return false;
    // SDL's letter scancodes run in order from A, so 'c' is SDL_SCANCODE_A + 2. Scancodes name key
    // positions, so on other layouts the letter is the one a US keyboard has there. The false
    // leaves out repeats from a held key.
    return ImGui::IsKeyPressed(SDL_SCANCODE_A + (letter - 'a'), false);
}

bool Layer::FunctionKeyPressed(int n) {
    if (n < 1 || n > 12) return false;
    // F1 to F12 are consecutive scancodes, so n = 5 gives F1 + 4. F13 and up are numbered
    // elsewhere, hence the upper limit.
    return ImGui::IsKeyPressed(SDL_SCANCODE_F1 + (n - 1), false);
}

void Layer::Draw() {
    ImDrawData* d = ImGui::GetDrawData();
    if (!d || !platform::GlContextCurrent()) return;
    const int fbw = static_cast<int>(d->DisplaySize.x * d->FramebufferScale.x);
    const int fbh = static_cast<int>(d->DisplaySize.y * d->FramebufferScale.y);
    // A minimised window can have no area, and there is nothing to draw then.
    if (fbw <= 0 || fbh <= 0) return;
    glViewport(0, 0, fbw, fbh);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Panels are flat and drawn in list order, so neither winding nor depth may hide a triangle.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(program_);
    const float l = d->DisplayPos.x, r = d->DisplayPos.x + d->DisplaySize.x;
    const float t = d->DisplayPos.y, b = d->DisplayPos.y + d->DisplaySize.y;
    // Maps ImGui's coordinates, with y pointing down, to clip space, stored column by column. For
    // an 800 x 600 display at the origin, (0, 0) becomes (-1, 1) and (800, 600) becomes (1, -1).
    const float ortho[16] = {2 / (r - l),       0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -1, 0, (r + l) / (l - r),
                             (t + b) / (b - t), 0, 1};
    glUniformMatrix4fv(projection_, 1, GL_FALSE, ortho);
    glUniform1i(sampler_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    const ImVec2 clipOff = d->DisplayPos, scale = d->FramebufferScale;
    for (int n = 0; n < d->CmdListsCount; ++n) {
        const ImDrawList* list = d->CmdLists[n];
        // Each list replaces the buffers' contents, as its indices count from its own first
        // vertex.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->VtxBuffer.Size) * sizeof(ImDrawVert),
                     list->VtxBuffer.Data, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(list->IdxBuffer.Size) * sizeof(ImDrawIdx), list->IdxBuffer.Data,
                     GL_STREAM_DRAW);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // Commands that carry a callback are skipped, and the callback is not run.
            if (cmd.UserCallback) continue;
            const float x0 = (cmd.ClipRect.x - clipOff.x) * scale.x,
                        y0 = (cmd.ClipRect.y - clipOff.y) * scale.y;
            const float x1 = (cmd.ClipRect.z - clipOff.x) * scale.x,
                        y1 = (cmd.ClipRect.w - clipOff.y) * scale.y;
            // An empty clip rectangle shows nothing, and glScissor raises an error on a negative
            // size.
            if (x1 <= x0 || y1 <= y0) continue;
            // GL measures the scissor box from the bottom edge while ImGui measures from the top.
            // With fbh 600 and a clip from y 100 to 150, the box starts at 450 and is 50 high.
            glScissor(static_cast<GLint>(x0), static_cast<GLint>(static_cast<float>(fbh) - y1),
                      static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID())));
            // IdxOffset counts indices but GL wants bytes: with 2-byte indices, offset 300 becomes
            // 600.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                           sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<intptr_t>(cmd.IdxOffset * sizeof(ImDrawIdx))));
        }
    }
    // Left on, the last panel's clip rectangle would also limit later clears and draws.
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

}  // namespace jd::devgui
