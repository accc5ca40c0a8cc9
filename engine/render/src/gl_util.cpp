/*
 * Compiles shader programs, fills texture levels and keeps the texture store that canvas ids point
 * into. Creating or updating a texture only copies its pixels and marks it dirty, so neither needs
 * a context; BindTexture makes the GL object and uploads when the texture is first used.
 * SyncContext compares the store's context generation with the platform's, and after a change
 * DropGlObjects marks the entries dirty so that later binds upload them again.
 */
#include <algorithm>
#include <map>

#include "engine/core/log.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "gl_internal.h"

namespace jd::render {
namespace {
// The context generation the texture store's GL names belong to.
int gStoreGeneration = 0;
// A new context since the names were made: they are gone with the old one, so forget them.
bool SyncContext() {
    const bool current = platform::GlContextCurrent();
    if (current && gStoreGeneration != platform::GlContextGeneration()) {
        // At 0 the store has not met a context yet, so there are no old names to forget and only
        // the number is recorded.
        if (gStoreGeneration != 0) detail::DropGlObjects();
        gStoreGeneration = platform::GlContextGeneration();
    }
    return current;
}
}  // namespace

bool HasContext() {
    return SyncContext();
}

namespace detail {

bool ContextReady() {
    return SyncContext();
}
int ContextGeneration() {
    return platform::GlContextGeneration();
}

namespace {
// A failed compile is logged and the shader name still returned; the link in CompileProgram then
// fails too and is logged in turn.
GLuint Compile(GLenum type, const char* src, const char* name) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        LogError(std::string("shader ") + name + ": " + log);
    }
    return s;
}
}  // namespace

GLuint CompileProgram(const char* name, const char* vs, const char* fs) {
    GLuint p = glCreateProgram();
    GLuint v = Compile(GL_VERTEX_SHADER, vs, name), f = Compile(GL_FRAGMENT_SHADER, fs, name);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        LogError(std::string("program ") + name + ": " + log);
    }
    // Attached shaders are only flagged here; GL frees them once the program itself is deleted.
    glDeleteShader(v);
    glDeleteShader(f);
    return p;
}

// Works on the active unit's bound texture and keeps the row order it is given. A 5 × 3 image gets
// levels of 2 × 1 and 1 × 1.
void UploadRgba(int width, int height, const uint8_t* rgba, bool mips) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    if (!mips) return;
    std::vector<uint8_t> above(rgba, rgba + static_cast<size_t>(width) * height * 4), level;
    for (int lv = 1, w = width, h = height; w > 1 || h > 1; ++lv) {
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        level.resize(static_cast<size_t>(nw) * nh * 4);
        for (int y = 0; y < nh; ++y) {
            // The clamp matters once a side has shrunk to 1: with h = 1 both rows are row 0, which
            // is averaged with itself.
            const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
            for (int x = 0; x < nw; ++x) {
                const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                for (int c = 0; c < 4; ++c) {
                    auto at = [&](int px, int py) {
                        return above[(static_cast<size_t>(py) * w + px) * 4 + c];
                    };
                    // Adding 2 rounds to nearest: 10, 10, 11 and 11 sum to 42, and 44 / 4 gives 11
                    // where 42 / 4 would give 10.
                    level[(static_cast<size_t>(y) * nw + x) * 4 + c] =
                        static_cast<uint8_t>((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
                }
            }
        }
        glTexImage2D(GL_TEXTURE_2D, lv, GL_RGBA, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
        // This level becomes the source of the next, and the old source's memory is reused.
        above.swap(level);
        w = nw;
        h = nh;
    }
}

// ---- textures ----
namespace {
// Adding a texture can move the entries, so a pointer from FindTexture must not be kept across
// CreateTextureEx.
std::vector<TextureEntry>& Store() {
    static std::vector<TextureEntry> store(1);  // id 0 is "none"
    return store;
}
GLuint gWhite = 0;
}  // namespace

TextureEntry* FindTexture(canvas2d::TextureId id) {
    auto& s = Store();
    if (id == 0 || id >= s.size() || !s[id].alive) return nullptr;
    return &s[id];
}

canvas2d::TextureId CreateTextureEx(int width, int height, const uint8_t* rgba, bool smooth, bool repeat) {
    auto& s = Store();
    TextureEntry e;
    e.width = width;
    e.height = height;
    e.smooth = smooth;
    e.repeat = repeat;
    e.alive = true;
    e.rgba.assign(rgba, rgba + static_cast<size_t>(width) * height * 4);
    // Every fourth byte is alpha. Values from 250 up count as opaque, so 249 sets the flag and 252
    // does not.
    for (size_t i = 3; i < e.rgba.size(); i += 4)
        if (e.rgba[i] < 250) {
            e.hasAlpha = true;
            break;
        }
    // Freed slots are reused, so an id kept after DestroyTexture may later name another texture.
    for (size_t i = 1; i < s.size(); ++i)
        if (!s[i].alive && s[i].gl == 0) {
            s[i] = std::move(e);
            return static_cast<canvas2d::TextureId>(i);
        }
    s.push_back(std::move(e));
    return static_cast<canvas2d::TextureId>(s.size() - 1);
}

// Needs a current context, and leaves the given unit active for the caller.
void BindTexture(canvas2d::TextureId id, int unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    TextureEntry* e = FindTexture(id);
    if (!e) {
        if (!gWhite) {
            const uint8_t white[4] = {255, 255, 255, 255};
            glGenTextures(1, &gWhite);
            glBindTexture(GL_TEXTURE_2D, gWhite);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        glBindTexture(GL_TEXTURE_2D, gWhite);
        return;
    }
    if (!e->gl) glGenTextures(1, &e->gl);
    glBindTexture(GL_TEXTURE_2D, e->gl);
    if (e->dirty) {
        // Rows are stored top first; GL's first row is the bottom one.
        std::vector<uint8_t> flipped(e->rgba.size());
        const size_t row = static_cast<size_t>(e->width) * 4;
        for (int y = 0; y < e->height; ++y)
            std::copy_n(&e->rgba[static_cast<size_t>(y) * row], row,
                        &flipped[static_cast<size_t>(e->height - 1 - y) * row]);
        // A mipmap filter needs the complete chain that UploadRgba builds, so the upload and the
        // filter below must use the same flag.
        const bool mips = e->smooth && e->repeat;
        UploadRgba(e->width, e->height, flipped.data(), mips);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        mips ? GL_LINEAR_MIPMAP_LINEAR : (e->smooth ? GL_LINEAR : GL_NEAREST));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, e->smooth ? GL_LINEAR : GL_NEAREST);
        const GLint wrap = e->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        e->dirty = false;
    }
}

// Deleting the old names would be wrong: the new context may have given the same numbers to other
// objects.
void DropGlObjects() {
    for (auto& e : Store()) {
        e.gl = 0;
        e.dirty = true;
    }
    gWhite = 0;
}

}  // namespace detail
}  // namespace jd::render

namespace jd::canvas2d {

TextureId CreateTexture(int width, int height, const uint8_t* rgba, bool smooth) {
    return render::detail::CreateTextureEx(width, height, rgba, smooth, false);
}

// The id, filter, wrap mode and GL object stay; the size may change, since the next bind specifies
// the image anew.
void UpdateTexture(TextureId id, int width, int height, const uint8_t* rgba) {
    auto* e = render::detail::FindTexture(id);
    if (!e) return;
    e->width = width;
    e->height = height;
    e->rgba.assign(rgba, rgba + static_cast<size_t>(width) * height * 4);
    e->dirty = true;
}

void DestroyTexture(TextureId id) {
    auto* e = render::detail::FindTexture(id);
    if (!e) return;
    // ContextReady may itself find a new context and zero e->gl; the delete then gets name 0,
    // which GL ignores.
    if (e->gl && render::detail::ContextReady()) glDeleteTextures(1, &e->gl);
    *e = render::detail::TextureEntry{};
}

Vector2 TextureSize(TextureId id) {
    auto* e = render::detail::FindTexture(id);
    return e ? Vector2(e->width, e->height) : Vector2(0);
}

}  // namespace jd::canvas2d
