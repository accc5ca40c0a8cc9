// The UI queue: quads and glyphs gathered during the frame, drawn in order in the UI phase.
// Consecutive quads that share a clip and use at most kImageSlots images go out in one draw call;
// glyphs read the font atlases from units of their own, so text never breaks a batch.
#include "engine/render/canvas2d.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gl_internal.h"

namespace jd::canvas2d {
namespace {

// Turns draw calls into vertices and batches, then hands both to GL once per flush. DrawRect,
// DrawRoundedRect and DrawImage go through DrawQuad, which like DrawText ends in Push; Push
// appends four corners to gQueue and extends or opens a batch. FlushCanvas uploads the lot, draws
// the batches in submission order and empties the queue. The layout of this struct, the attribute
// table in FlushCanvas and the inputs of kUiVs describe the same 18 floats, so they must change
// together.
struct Vertex {
    float x, y, u, v;
    float r, g, b, a;
    float lx, ly;                // offset from the quad's centre, pixels
    float hw, hh, radius, mode;  // half size, corner radius (or outline width for text), mode
    float or_, og, ob, oa;       // outline colour (text)
};

// Images of one batch, each on its own texture unit (units 0 to kImageSlots - 1); the font atlases
// follow on the next two units.
constexpr int kImageSlots = 4;

// Only the first imageCount slots are filled. A batch covers one unbroken run of indices, so just
// the last batch can still grow.
struct Batch {
    TextureId images[kImageSlots];
    int imageCount;
    Rect clip;
    size_t first, count;  // indices, six a quad
};

// clip is the rectangle for quads still to come and is copied into each batch as it opens. layout
// is scratch that DrawText and MeasureText both overwrite; keeping it here reuses its storage from
// call to call.
struct Queue {
    std::vector<Vertex> vertices;
    std::vector<Batch> batches;
    Rect clip{0, 0, 0, 0};
    render::detail::TextLayout layout;
} gQueue;

// A vertex's mode: a shape (plain, rounded, circle) in white, a glyph of either face, or a shape
// with one of the batch's images (kModeImage + 3 × slot + the shape's mode).
constexpr float kModePlain = 0, kModeRounded = 1, kModeCircle = 2, kModeText = 3, kModeBoldText = 4,
                kModeImage = 5;

// Compares exactly: two different empty rectangles both mean no clipping, yet they still split a
// batch.
bool SameClip(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Corners run bottom-left, bottom-right, top-right, top-left, the order the uv and local offsets
// below follow. For glyphs, radius carries the outline width instead of a corner radius.
void Push(TextureId tex, const Vector2 corners[4], const Rect& uv, const Color& c, float hw, float hh,
          float radius, float mode, const Color& outline) {
    // Without a context nothing would ever draw the queue (the null path): keep nothing.
    if (!render::detail::ContextReady()) return;
    auto& q = gQueue;
    // Shapes without an image and glyphs read no image: they never need a new batch but for a clip.
    const bool image = mode < kModeText && tex != 0;
    // Gives the slot that already holds the texture, else the next free one (equal to imageCount),
    // else -1 when the batch is full.
    auto slotIn = [tex](const Batch& b) {
        for (int k = 0; k < b.imageCount; ++k)
            if (b.images[k] == tex) return k;
        return b.imageCount < kImageSlots ? b.imageCount : -1;
    };
    // The index start follows from the vertices queued so far: with 8 vertices, or two quads, the
    // new batch begins at index 12. This holds because every quad adds exactly four vertices and
    // six indices.
    if (q.batches.empty() || !SameClip(q.batches.back().clip, q.clip) ||
        (image && slotIn(q.batches.back()) < 0))
        q.batches.push_back({{}, 0, q.clip, q.vertices.size() / 4 * 6, 0});
    if (image) {
        Batch& b = q.batches.back();
        const int slot = slotIn(b);
        // A slot equal to imageCount is the free one, so the texture is new to this batch and is
        // recorded here.
        if (slot == b.imageCount) b.images[b.imageCount++] = tex;
        // A rounded shape (1) with the image in slot 2 becomes 1 + 5 + 6 = 12. The fragment shader
        // undoes it: floor((12 - 5) / 3 + 0.1) = 2, then 12 - 5 - 6 = 1.
        mode += kModeImage + 3.f * static_cast<float>(slot);
    }
    const float us[4] = {uv.x, uv.x + uv.width, uv.x + uv.width, uv.x};
    const float vs[4] = {uv.y, uv.y, uv.y + uv.height, uv.y + uv.height};
    // Offsets stay unrotated, so the shader's rounded corners and circles turn along with the
    // quad.
    const float lx[4] = {-hw, hw, hw, -hw}, ly[4] = {-hh, -hh, hh, hh};
    // Four corners a quad, the two triangles from a shared index buffer.
    for (int k = 0; k < 4; ++k)
        q.vertices.push_back({corners[k].x, corners[k].y, us[k], vs[k], c.r, c.g, c.b, c.a, lx[k], ly[k], hw,
                              hh, radius, mode, outline.r, outline.g, outline.b, outline.a});
    q.batches.back().count += 6;
}

}  // namespace

// Quads with no area or no opacity are dropped before they can open a batch.
void DrawQuad(const Quad& quad) {
    const Rect& r = quad.rect;
    if (r.width <= 0 || r.height <= 0 || quad.color.a <= 0) return;
    const float hw = r.width * 0.5f, hh = r.height * 0.5f;
    const Vector2 c(r.x + hw, r.y + hh);
    Vector2 corners[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    const float a = quad.rotation * kDeg2Rad, ca = std::cos(a), sa = std::sin(a);
    // Rotates about the rectangle's centre, counter-clockwise for positive degrees since y runs up
    // the screen.
    for (auto& p : corners) p = c + Vector2(p.x * ca - p.y * sa, p.x * sa + p.y * ca);
    const float mode = quad.mode == QuadMode::RoundedRect ? kModeRounded
                       : quad.mode == QuadMode::Circle    ? kModeCircle
                                                          : kModePlain;
    // The radius cannot exceed the smaller half side: a 100 x 40 rectangle asking for 30 gets 20,
    // which makes a pill.
    Push(quad.texture, corners, quad.uv, quad.color, hw, hh, std::min(quad.cornerRadius, std::min(hw, hh)),
         mode, {0, 0, 0, 0});
}

void DrawRect(const Rect& rect, const Color& color) {
    DrawQuad({.rect = rect, .color = color});
}

void DrawRoundedRect(const Rect& rect, const Color& color, float cornerRadius) {
    DrawQuad({.rect = rect, .color = color, .mode = QuadMode::RoundedRect, .cornerRadius = cornerRadius});
}

void DrawImage(const Rect& rect, TextureId texture, const Color& tint, const Rect& uv) {
    DrawQuad({.rect = rect, .color = tint, .texture = texture, .uv = uv});
}

// position is where the first baseline starts, before alignment; LayoutText shifts each line
// sideways and dy moves the whole block.
void DrawText(std::string_view text, Vector2 position, const TextStyle& style) {
    if (text.empty() || style.size <= 0) return;
    auto& layout = gQueue.layout;
    render::detail::LayoutText(text, style.size, style.bold, style.align, layout);
    const float dy = render::detail::VAlignOffset(layout, style.valign);
    const TextureId atlas = render::detail::FontAtlas(style.bold);
    // Outline width in distance-field units (0.5 is the glyph edge).
    const float pxPerUnit = style.size / render::detail::FontBakedSize();
    // At size 48 a 3-pixel outline gives 3 / (1 × 6) × 0.5 = 0.25. At size 24 it would give 0.5
    // and is capped at 0.45, which keeps the outer edge above zero, the value of the atlas
    // background.
    const float outline =
        style.outlineColor.a > 0
            ? std::min(0.45f, style.outlineWidth / (pxPerUnit * render::detail::FontSdfSpread()) * 0.5f)
            : 0.f;
    for (const auto& g : layout.quads) {
        const Vector2 corners[4] = {{position.x + g.x0, position.y + g.y0 + dy},
                                    {position.x + g.x1, position.y + g.y0 + dy},
                                    {position.x + g.x1, position.y + g.y1 + dy},
                                    {position.x + g.x0, position.y + g.y1 + dy}};
        // The half size is zero because the shader's text branch does not read it. Push takes no
        // image slot for the atlas, as the text modes select it themselves.
        Push(atlas, corners, {g.u0, g.v0, g.u1 - g.u0, g.v1 - g.v0}, style.color, 0, 0, outline,
             style.bold ? kModeBoldText : kModeText, style.outlineColor);
    }
}

// Alignment moves quads but not the size, so Left will do. Empty text still measures one line high
// when the font has loaded.
Vector2 MeasureText(std::string_view text, float size, bool bold) {
    auto& layout = gQueue.layout;
    render::detail::LayoutText(text, size, bold, Align::Left, layout);
    return layout.size;
}

// Affects later quads only; those already queued keep their clip. A width or height of zero or
// less turns clipping off.
void SetClipRect(const Rect& rect) {
    gQueue.clip = rect;
}

}  // namespace jd::canvas2d

namespace jd::render::detail {
namespace {

// Maps pixels from the bottom-left corner to clip space: on a screen 800 wide, x = 0, 400 and 800
// become -1, 0 and 1.
const char* kUiVs = R"(#version 300 es
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;
layout(location = 4) in vec4 aShape;
layout(location = 5) in vec4 aOutline;
uniform vec2 uScreen;
out vec2 vUv; out vec4 vColor; out vec2 vLocal; out vec4 vShape; out vec4 vOutline;
void main() {
    vUv = aUv; vColor = aColor; vLocal = aLocal; vShape = aShape; vOutline = aOutline;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Glyph modes threshold the stored distance at 0.5, softened over about a pixel by fwidth, with
// the outline reaching down to 0.5 minus its width. Other modes multiply in the slot's image
// first, then cut the shape by a signed distance in pixels. Circles divide by the half size, so a
// rectangle that is not square gives an ellipse.
const char* kUiFs = R"(#version 300 es
precision mediump float;
in vec2 vUv; in vec4 vColor; in vec2 vLocal; in vec4 vShape; in vec4 vOutline;
uniform sampler2D uImage0, uImage1, uImage2, uImage3, uFont, uFontBold;
out vec4 fragColor;
void main() {
    float mode = vShape.w;
    if (mode > 2.5 && mode < 4.5) {
        float d = mode > 3.5 ? texture(uFontBold, vUv).a : texture(uFont, vUv).a;
        float w = max(fwidth(d), 1e-4) * 0.75;
        float fill = smoothstep(0.5 - w, 0.5 + w, d);
        float edge = 0.5 - vShape.z;
        float outer = smoothstep(edge - w, edge + w, d);
        vec4 c = mix(vec4(vOutline.rgb, vOutline.a * outer), vColor, fill);
        if (vShape.z <= 0.0) c = vec4(vColor.rgb, vColor.a * fill);
        fragColor = c;
        return;
    }
    vec4 c = vColor;
    if (mode > 4.5) {
        float slot = floor((mode - 5.0) / 3.0 + 0.1);
        c *= slot < 0.5 ? texture(uImage0, vUv)
           : slot < 1.5 ? texture(uImage1, vUv)
           : slot < 2.5 ? texture(uImage2, vUv)
                        : texture(uImage3, vUv);
        mode -= 5.0 + 3.0 * slot;
    }
    if (mode > 0.5) {
        float dist;
        if (mode > 1.5) {
            vec2 p = vLocal / vShape.xy;
            float r = length(p);
            dist = (r - 1.0) * min(vShape.x, vShape.y);
        } else {
            vec2 q = abs(vLocal) - vShape.xy + vShape.z;
            dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vShape.z;
        }
        c.a *= clamp(0.5 - dist, 0.0, 1.0);
    }
    fragColor = c;
}
)";

GLuint gProgram = 0, gVao = 0, gVbo = 0, gIbo = 0;
size_t gIndexedQuads = 0;  // quads the index buffer holds
GLint gScreenLoc = -1;
// The context generation that the GL names above belong to.
int gGeneration = -1;

}  // namespace

// An empty queue still goes through ClearCanvas, so a clip set this frame does not leak into the
// next.
void FlushCanvas(int sw, int sh, int& drawCalls) {
    auto& q = canvas2d::gQueue;
    if (!ContextReady() || q.vertices.empty()) {
        ClearCanvas();
        return;
    }
    // Names from an earlier context mean nothing in the new one, so everything is made afresh and
    // the old names are overwritten, not deleted.
    if (gGeneration != ContextGeneration()) {
        gGeneration = ContextGeneration();
        gProgram = CompileProgram("ui", kUiVs, kUiFs);
        gScreenLoc = glGetUniformLocation(gProgram, "uScreen");
        // glUniform1i writes to the program in use, so this has to precede the sampler
        // assignments.
        glUseProgram(gProgram);
        const char* images[canvas2d::kImageSlots] = {"uImage0", "uImage1", "uImage2", "uImage3"};
        for (int k = 0; k < canvas2d::kImageSlots; ++k)
            glUniform1i(glGetUniformLocation(gProgram, images[k]), k);
        glUniform1i(glGetUniformLocation(gProgram, "uFont"), canvas2d::kImageSlots);
        glUniform1i(glGetUniformLocation(gProgram, "uFontBold"), canvas2d::kImageSlots + 1);
        glGenVertexArrays(1, &gVao);
        glGenBuffers(1, &gVbo);
        glGenBuffers(1, &gIbo);
        // The new index buffer is empty; zero makes the growth step below fill it.
        gIndexedQuads = 0;
        glBindVertexArray(gVao);
        // The vertex array remembers its element buffer, so later flushes need only bind gVao
        // before uploading indices or drawing.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gIbo);
        glBindBuffer(GL_ARRAY_BUFFER, gVbo);
        const GLsizei stride = sizeof(canvas2d::Vertex);
        // Float counts in the order of Vertex's members; the byte offsets come out as 0, 8, 16,
        // 32, 40 and 56, with a stride of 72.
        const int sizes[6] = {2, 2, 4, 2, 4, 4};
        size_t offset = 0;
        for (int i = 0; i < 6; ++i) {
            glEnableVertexAttribArray(static_cast<GLuint>(i));
            glVertexAttribPointer(static_cast<GLuint>(i), sizes[i], GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(offset));
            offset += static_cast<size_t>(sizes[i]) * sizeof(float);
        }
    }
    glUseProgram(gProgram);
    glUniform2f(gScreenLoc, static_cast<float>(sw), static_cast<float>(sh));
    glBindVertexArray(gVao);
    const size_t quads = q.vertices.size() / 4;
    if (quads > gIndexedQuads) {
        // At least doubles, so a slowly growing UI does not upload indices every frame: from 100
        // quads, needing 120 allocates 200 and needing 300 allocates 300.
        gIndexedQuads = std::max<size_t>(quads, 2 * gIndexedQuads);
        std::vector<uint32_t> indices(gIndexedQuads * 6);
        for (size_t k = 0; k < gIndexedQuads; ++k) {
            const auto v = static_cast<uint32_t>(4 * k);
            const uint32_t six[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
            std::copy(six, six + 6, &indices[6 * k]);
        }
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
    }
    // Unlike the element buffer, this binding is not part of the vertex array and must be restored
    // before the upload.
    glBindBuffer(GL_ARRAY_BUFFER, gVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(q.vertices.size() * sizeof(canvas2d::Vertex)),
                 q.vertices.data(), GL_STREAM_DRAW);
    // Submission order alone decides what covers what, so depth is neither tested nor written.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha uses a source factor of one so the target's own opacity survives: half-opaque over
    // opaque gives 0.5 + 0.5 = 1, where plain blending would leave 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    BindTexture(FontAtlas(false), canvas2d::kImageSlots);
    BindTexture(FontAtlas(true), canvas2d::kImageSlots + 1);
    // Mirrors what units 0 to 3 hold so repeated binds can be skipped; the loop below makes both
    // sides start at 0.
    canvas2d::TextureId bound[canvas2d::kImageSlots] = {};
    for (int k = 0; k < canvas2d::kImageSlots; ++k) BindTexture(0, k);
    for (const auto& b : q.batches) {
        if (b.clip.width > 0 && b.clip.height > 0) {
            glEnable(GL_SCISSOR_TEST);
            // Fractions are cut off: x = 10.7 becomes 10 and a width of 20.9 becomes 20.
            glScissor(static_cast<GLint>(b.clip.x), static_cast<GLint>(b.clip.y),
                      static_cast<GLsizei>(b.clip.width), static_cast<GLsizei>(b.clip.height));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        // Units past imageCount may keep an earlier batch's texture, since no quad in this batch
        // refers to them.
        for (int k = 0; k < b.imageCount; ++k)
            if (b.images[k] != bound[k]) {
                BindTexture(b.images[k], k);
                bound[k] = b.images[k];
            }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(b.first * sizeof(uint32_t)));
        ++drawCalls;
    }
    glDisable(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);
    // Depth writes must come back on, because glClear leaves the depth buffer alone while the mask
    // is off.
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    ClearCanvas();
}

// Clearing the vectors keeps their capacity, so later frames reuse the memory. The zero clip means
// unclipped.
void ClearCanvas() {
    canvas2d::gQueue.vertices.clear();
    canvas2d::gQueue.batches.clear();
    canvas2d::gQueue.clip = {};
}

}  // namespace jd::render::detail
