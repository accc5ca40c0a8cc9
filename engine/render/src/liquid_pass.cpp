/*
 * Draws liquid particles as one smooth body in two steps. Splat gathers the particles, finds their
 * box on screen and adds a soft disc for each into an offscreen field of weighted colour and
 * summed weight. Surface stretches a quad over that box and turns the weights into outline,
 * shading and opacity. It relies on the box, depth, look and field size Splat left in members, so
 * call it only after Splat returned true. Splat also leaves the field's framebuffer and viewport
 * set, so the caller must set its own target in between.
 */
#include "liquid_pass.h"

#include <algorithm>
#include <cmath>

namespace jd::render::detail {
namespace {

// Grows the shared quad into a square of half-width uRadius around each particle. vLocal stays in
// -1..1, so the fragment shader measures distance in radii.
const char* kSplatVs = R"(#version 300 es
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec2 iPos;
layout(location = 2) in vec4 iColor;
uniform mat4 uMatrix;  // the camera's, then the liquid's screen box onto the field
uniform float uRadius;
uniform float uZ;
out vec2 vLocal; out vec4 vColor;
void main() {
    vLocal = aCorner; vColor = iColor;
    gl_Position = uMatrix * vec4(iPos + aCorner * uRadius, uZ, 1.0);
}
)";

// The weight is (1 - r²)³, which fades to 0 at the rim without a visible edge: 1 at the centre,
// 0.75³ or about 0.42 at half the radius. Colour is multiplied by the weight so that sums of discs
// can later be divided back into an average.
const char* kSplatFs = R"(#version 300 es
precision mediump float;
in vec2 vLocal; in vec4 vColor;
uniform float uWeight;
out vec4 fragColor;
void main() {
    float r2 = dot(vLocal, vLocal);
    if (r2 >= 1.0) discard;
    float k = 1.0 - r2;
    float w = k * k * k * uWeight;
    fragColor = vec4(vColor.rgb * w, w);
}
)";

// Needs no vertex buffer: ids 0 to 3 give the corners (0,0), (1,0), (0,1) and (1,1), in triangle
// strip order.
const char* kSurfaceVs = R"(#version 300 es
uniform vec4 uBox;      // the screen box, NDC
uniform vec2 uUvScale;  // the part of the field texture in use
uniform float uDepth;
out vec2 vUv;
void main() {
    vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vUv = c * uUvScale;
    gl_Position = vec4(mix(uBox.xy, uBox.zw, c), uDepth, 1.0);
}
)";

// Dividing by uWeight makes the centre of a lone disc read 1, so uThreshold and uEdge are in units
// of one disc. fwidth keeps the outline about a pixel soft at any zoom. The normal comes from
// differences of Inside, which is flat at 1 in the interior, so there it points straight at the
// viewer.
const char* kSurfaceFs = R"(#version 300 es
precision highp float;
in vec2 vUv;
uniform sampler2D uField;
uniform float uWeight, uThreshold, uEdge, uEdgeDarken, uBodyAlpha;
uniform vec2 uTexel;
uniform vec3 uLightDir;
out vec4 fragColor;
// How far into the body: 0 at the outline, 1 a little inside. Also the surface's height, so the
// body bulges at its edges and the busy field of the interior does not show.
float Inside(float f) { return smoothstep(uThreshold, uThreshold + uEdge, f); }
float F(vec2 uv) { return texture(uField, uv).a / uWeight; }
void main() {
    vec4 s = texture(uField, vUv);
    float f = s.a / uWeight;
    float aa = fwidth(f) * 0.8 + 1e-4;
    float cover = smoothstep(uThreshold - aa, uThreshold + aa, f);
    if (cover <= 0.0) discard;
    vec3 col = s.rgb / max(s.a, 1e-5);  // the particles' colours, blended by their weights
    float inside = Inside(f);
    vec2 o = uTexel * 2.0;
    float dx = Inside(F(vUv + vec2(o.x, 0.0))) - Inside(F(vUv - vec2(o.x, 0.0)));
    float dy = Inside(F(vUv + vec2(0.0, o.y))) - Inside(F(vUv - vec2(0.0, o.y)));
    vec3 n = normalize(vec3(-dx, -dy, 0.45));
    vec3 L = normalize(vec3(-uLightDir.x, -uLightDir.y, 0.8));
    float spec = pow(max(dot(reflect(-L, n), vec3(0.0, 0.0, 1.0)), 0.0), 18.0);
    col *= mix(1.0 - uEdgeDarken, 1.0, inside);             // darker edge
    col = col * (0.86 + 0.2 * max(dot(n, L), 0.0)) + vec3(spec * 0.55);
    // Translucent where deep, denser at the edge; a thin field (a lone particle, a film) stays faint.
    float thin = smoothstep(uThreshold, uThreshold + 1.1, f);
    float alpha = mix(0.95, uBodyAlpha, inside) * mix(0.5, 1.0, thin);
    fragColor = vec4(col, cover * clamp(alpha + spec * 0.3, 0.0, 1.0));
}
)";

// The field holds sums of weights in 8 bits: each disc adds at most kWeight, so up to 1 / kWeight
// discs can overlap before a texel saturates, and the threshold still spans a dozen steps.
constexpr float kWeight = 0.15f;

}  // namespace

// Forgets the old names without deleting them, which suits a lost context. While the old objects
// still exist, Release must come first.
void LiquidPass::Init() {
    *this = LiquidPass{};
    splatProgram_ = CompileProgram("liquid splat", kSplatVs, kSplatFs);
    surfaceProgram_ = CompileProgram("liquid surface", kSurfaceVs, kSurfaceFs);
    uSplatMatrix_ = glGetUniformLocation(splatProgram_, "uMatrix");
    uSplatRadius_ = glGetUniformLocation(splatProgram_, "uRadius");
    uSplatZ_ = glGetUniformLocation(splatProgram_, "uZ");
    uSplatWeight_ = glGetUniformLocation(splatProgram_, "uWeight");
    uBox_ = glGetUniformLocation(surfaceProgram_, "uBox");
    uUvScale_ = glGetUniformLocation(surfaceProgram_, "uUvScale");
    uDepth_ = glGetUniformLocation(surfaceProgram_, "uDepth");
    uWeight_ = glGetUniformLocation(surfaceProgram_, "uWeight");
    uThreshold_ = glGetUniformLocation(surfaceProgram_, "uThreshold");
    uEdge_ = glGetUniformLocation(surfaceProgram_, "uEdge");
    uEdgeDarken_ = glGetUniformLocation(surfaceProgram_, "uEdgeDarken");
    uBodyAlpha_ = glGetUniformLocation(surfaceProgram_, "uBodyAlpha");
    uTexel_ = glGetUniformLocation(surfaceProgram_, "uTexel");
    uLightDir_ = glGetUniformLocation(surfaceProgram_, "uLightDir");
    // glUniform1i writes to the program in use, so it must be bound first. The program keeps the
    // value, and Surface binds the field on unit 0 to match.
    glUseProgram(surfaceProgram_);
    glUniform1i(glGetUniformLocation(surfaceProgram_, "uField"), 0);
    glGenBuffers(1, &quadVbo_);
    glGenBuffers(1, &particleVbo_);
    const float quad[12] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glGenVertexArrays(1, &splatVao_);
    glGenVertexArrays(1, &emptyVao_);
    glBindVertexArray(splatVao_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glEnableVertexAttribArray(0);
    // The attribute remembers the buffer bound at this call, so each bind must come before the
    // pointers that read from it.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    constexpr GLsizei kStride = 6 * sizeof(float);  // x, y, r, g, b, a
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride, nullptr);
    // Position and colour advance once per instance, so all six corners of a quad share one
    // particle.
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(2 * sizeof(float)));
    glVertexAttribDivisor(2, 1);
    glBindVertexArray(0);
}

// The context that made the objects must be current. Names still at 0 are ignored by GL.
void LiquidPass::Release() {
    glDeleteProgram(splatProgram_);
    glDeleteProgram(surfaceProgram_);
    const GLuint buffers[] = {quadVbo_, particleVbo_};
    glDeleteBuffers(2, buffers);
    const GLuint arrays[] = {splatVao_, emptyVao_};
    glDeleteVertexArrays(2, arrays);
    // EnsureField makes the framebuffer and texture together, so one check covers both.
    if (fbo_) {
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &tex_);
    }
    *this = LiquidPass{};
}

// Each side grows on its own: a 400 × 300 field asked for 300 × 350 becomes 400 × 350. Growing
// loses the contents, which is harmless as Splat clears its part before drawing. The early return
// binds nothing, so Splat binds the framebuffer itself.
void LiquidPass::EnsureField(int w, int h) {
    // Grows only: a smaller box uses a corner of the texture.
    if (fbo_ && w <= texW_ && h <= texH_) return;
    if (!fbo_) {
        glGenFramebuffers(1, &fbo_);
        glGenTextures(1, &tex_);
    }
    texW_ = std::max(w, texW_);
    texH_ = std::max(h, texH_);
    glBindTexture(GL_TEXTURE_2D, tex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texW_, texH_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_, 0);
}

// Returns false when there is nothing to show: no particles, a box off the screen, or a corner at
// or behind the camera. Those returns all come before the first GL call, so the GL state is then
// unchanged.
bool LiquidPass::Splat(std::span<const LiquidSource* const> sources, const LiquidLook& look, const Matrix4& viewProj,
                       int screenW, int screenH, int& drawCalls, int& particles) {
    look_ = look;
    // Gather every source's particles into one buffer, and the box they cover on screen.
    data_.clear();
    float radius = 0.0f;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    struct Run {
        size_t first, count;
        float radius, z;
    };
    Run runs[8];
    int runCount = 0;
    for (const LiquidSource* s : sources) {
        const LiquidParticles p = s->GetLiquidParticles();
        // Empty sources are skipped, and once eight runs are filled further sources are left out.
        if (!p.count || !p.positions || runCount == 8) continue;
        // The start is counted in particles of six floats: with 600 floats stored, the next run
        // begins at 100.
        runs[runCount++] = {data_.size() / 6, p.count, p.radius * look.splatScale, p.z};
        radius = std::max(radius, p.radius * look.splatScale);
        // The last source taken sets the depth used for the screen box and by Surface, so the
        // sources are treated as lying in one plane. Each run is still splatted at its own z.
        z_ = p.z;
        for (size_t i = 0; i < p.count; ++i) {
            const Color& c = p.colors ? p.colors[i] : p.color;
            const Vector2 q = p.positions[i];
            data_.insert(data_.end(), {q.x, q.y, c.r, c.g, c.b, c.a});
            x0 = std::min(x0, q.x);
            y0 = std::min(y0, q.y);
            x1 = std::max(x1, q.x);
            y1 = std::max(y1, q.y);
        }
    }
    if (data_.empty()) return false;
    // The box on screen, in NDC: the particles' corners grown by a disc, projected.
    float b[4] = {1e30f, 1e30f, -1e30f, -1e30f};
    // The two bits of k pick the corner: k = 2 gives the left x and the upper y. The largest disc
    // radius pads every side so that no disc is cut off.
    for (int k = 0; k < 4; ++k) {
        const Vector4 c = viewProj * Vector4(k & 1 ? x1 + radius : x0 - radius, k & 2 ? y1 + radius : y0 - radius, z_, 1.0f);
        // Dividing by a w of zero or less would give a meaningless position.
        if (c.w <= 1e-6f) return false;
        b[0] = std::min(b[0], c.x / c.w);
        b[1] = std::min(b[1], c.y / c.w);
        b[2] = std::max(b[2], c.x / c.w);
        b[3] = std::max(b[3], c.y / c.w);
    }
    b[0] = std::max(b[0], -1.0f);
    b[1] = std::max(b[1], -1.0f);
    b[2] = std::min(b[2], 1.0f);
    b[3] = std::min(b[3], 1.0f);
    // Clamping turns an offscreen box inside out: x from 1.2 to 1.5 becomes 1.2 to 1.
    if (b[0] >= b[2] || b[1] >= b[3]) return false;
    // Resolution: about eight texels across a disc's radius is all the smooth field needs; never
    // finer than half the screen.
    const Vector4 c0 = viewProj * Vector4(x0, y0, z_, 1.0f), c1 = viewProj * Vector4(x0 + radius, y0, z_, 1.0f);
    // NDC is 2 wide, so half the difference times the screen width is the radius in pixels.
    const float discPixels = std::abs(c1.x / c1.w - c0.x / c0.w) * 0.5f * static_cast<float>(screenW);
    // Field texels per screen pixel: a radius of 32 pixels gives 8 / 32 = 0.25, so 8 texels. At 10
    // pixels the 0.8 is held to 0.5, and at 100 pixels the 0.08 is raised to 0.125.
    const float scale = std::clamp(8.0f / std::max(discPixels, 1e-3f), 0.125f, 0.5f);
    const float boxW = (b[2] - b[0]) * 0.5f * static_cast<float>(screenW);
    const float boxH = (b[3] - b[1]) * 0.5f * static_cast<float>(screenH);
    viewW_ = std::max(1, static_cast<int>(std::ceil(boxW * scale)));
    viewH_ = std::max(1, static_cast<int>(std::ceil(boxH * scale)));
    // With the scale at most 0.5, half the screen is room enough for nearly every box, so the
    // texture is seldom reallocated as the liquid moves. Taking the larger value covers rounding:
    // a screen 1081 wide may need 541 texels, while 1081 / 2 gives 540.
    EnsureField(std::max(viewW_, screenW / 2), std::max(viewH_, screenH / 2));
    std::copy(b, b + 4, box_);

    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    const size_t bytes = data_.size() * sizeof(float);
    if (bytes > particleCapacity_) {
        particleCapacity_ = std::max(bytes, 2 * particleCapacity_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particleCapacity_), nullptr, GL_STREAM_DRAW);
    } else {
        // A fresh store for this frame's data: the driver need not wait for last frame's draw.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particleCapacity_), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data_.data());

    // The camera's clip space, then the box stretched over the field's viewport.
    const float sx = 2.0f / (b[2] - b[0]), sy = 2.0f / (b[3] - b[1]);
    // Maps the box onto -1..1. For x from 0 to 0.5, sx is 4 and the shift -1, so 0 lands on -1 and
    // 0.5 on 1. The shift sits in the column multiplied by w, so it still holds after the
    // perspective divide.
    Matrix4 toBox(1.0f);
    toBox[0][0] = sx;
    toBox[1][1] = sy;
    toBox[3][0] = -1.0f - b[0] * sx;
    toBox[3][1] = -1.0f - b[1] * sy;
    const Matrix4 m = toBox * viewProj;

    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, viewW_, viewH_);
    // glClear obeys the scissor, so a rectangle left set would keep old weights in the rest of the
    // field.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Plain addition, since the shader has already applied the weight. The order of the particles
    // therefore does not matter until a texel saturates.
    glBlendFunc(GL_ONE, GL_ONE);
    glUseProgram(splatProgram_);
    glUniformMatrix4fv(uSplatMatrix_, 1, GL_FALSE, &m[0][0]);
    glUniform1f(uSplatWeight_, kWeight);
    glBindVertexArray(splatVao_);
    for (int r = 0; r < runCount; ++r) {
        // Each run reads its own part of the buffer.
        glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
        const size_t off = runs[r].first * 6 * sizeof(float);
        // GL ES 3.0 has no draw call with a first instance, so the pointers are moved instead: a
        // run starting at particle 100 begins at byte 100 × 24 = 2400.
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<const void*>(off));
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              reinterpret_cast<const void*>(off + 2 * sizeof(float)));
        glUniform1f(uSplatRadius_, runs[r].radius);
        glUniform1f(uSplatZ_, runs[r].z);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(runs[r].count));
        ++drawCalls;
        particles += static_cast<int>(runs[r].count);
    }
    glBindVertexArray(0);
    return true;
}

// Draws into whichever framebuffer and viewport are bound, and sets the depth, cull and blend
// state again because Splat changed it.
void LiquidPass::Surface(const Matrix4& viewProj, const Vector3& camPos, const Vector3& lightDir, int& drawCalls) {
    const LiquidLook& look = look_;
    // The liquid lies in one plane facing the camera, so one depth value places it.
    const Vector4 clip = viewProj * Vector4(camPos.x, camPos.y, z_, 1);
    // Clamping keeps the quad from being clipped away by the near or far plane; with the liquid's
    // plane at or behind the camera, 0 stands in.
    const float depth = clip.w > 0 ? std::clamp(clip.z / clip.w, -1.f, 1.f) : 0.f;
    glEnable(GL_DEPTH_TEST);
    // Nearer things already in the depth buffer still hide the liquid, but the translucent quad
    // does not block what is drawn behind it later.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha takes a source factor of one so that the target's own alpha stays right: 0.5 over an
    // opaque pixel gives 0.5 + 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(surfaceProgram_);
    glUniform4f(uBox_, box_[0], box_[1], box_[2], box_[3]);
    // Splat filled only the lower left corner: 300 texels used of 400 gives a scale of 0.75.
    glUniform2f(uUvScale_, static_cast<float>(viewW_) / static_cast<float>(texW_),
                static_cast<float>(viewH_) / static_cast<float>(texH_));
    glUniform1f(uDepth_, depth);
    glUniform1f(uWeight_, kWeight);
    glUniform1f(uThreshold_, look.threshold);
    glUniform1f(uEdge_, look.edgeWidth);
    glUniform1f(uEdgeDarken_, look.edgeDarken);
    glUniform1f(uBodyAlpha_, look.opacity);
    // Steps are sized by the whole texture, not the part in use, because texture coordinates span
    // all of it.
    glUniform2f(uTexel_, 1.f / static_cast<float>(texW_), 1.f / static_cast<float>(texH_));
    glUniform3f(uLightDir_, lightDir.x, lightDir.y, lightDir.z);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex_);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++drawCalls;
    // The mask also governs depth clears, so leaving it off would make the next one do nothing.
    glDepthMask(GL_TRUE);
}

}  // namespace jd::render::detail
