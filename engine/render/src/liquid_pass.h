#pragma once
// The liquid's two draws (not a public header). Splat, before the screen's pass begins: every
// particle adds a soft disc of its colour into a field texture that covers only the liquid's box on
// screen, at the resolution the discs need (a few texels across a disc, at most half the screen's).
// Surface, after the opaque meshes: one quad over that box reads the field and draws the body where
// it passes the threshold. The field is plain 8-bit RGBA, which every GL ES 3.0 device renders to;
// the particle buffer keeps its storage from frame to frame (no reallocation, no wait on the GPU).
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/liquid.h"
#include "gl_internal.h"

namespace jd::render::detail {

class LiquidPass {
public:
    void Init();     // in a new context
    void Release();  // while the context is current

    // Splats the sources' particles; false when nothing is to be drawn. Leaves the framebuffer bound
    // to the field: the caller binds the screen next.
    bool Splat(std::span<const LiquidSource* const> sources, const LiquidLook& look, const Matrix4& viewProj,
               int screenW, int screenH, int& drawCalls, int& particles);
    // The surface over what is drawn so far, at the liquid's plane; only after a Splat that drew.
    void Surface(const Matrix4& viewProj, const Vector3& camPos, const Vector3& lightDir, int& drawCalls);

    // The field's size and the part of the screen it covers (for tests and benchmarks).
    int FieldWidth() const { return viewW_; }
    int FieldHeight() const { return viewH_; }

private:
    void EnsureField(int w, int h);

    GLuint splatProgram_ = 0, surfaceProgram_ = 0;
    GLuint quadVbo_ = 0, particleVbo_ = 0, splatVao_ = 0, emptyVao_ = 0;
    GLuint fbo_ = 0, tex_ = 0;
    GLint uSplatMatrix_ = -1, uSplatRadius_ = -1, uSplatZ_ = -1, uSplatWeight_ = -1;
    GLint uBox_ = -1, uUvScale_ = -1, uDepth_ = -1, uWeight_ = -1, uThreshold_ = -1, uEdge_ = -1, uEdgeDarken_ = -1,
          uBodyAlpha_ = -1, uTexel_ = -1, uLightDir_ = -1;
    size_t particleCapacity_ = 0;
    int texW_ = 0, texH_ = 0;    // the field texture's size
    int viewW_ = 0, viewH_ = 0;  // the part of it this frame uses
    float box_[4] = {0, 0, 0, 0};  // the screen box the field covers, in NDC: x0, y0, x1, y1
    float z_ = 0;
    LiquidLook look_;
    std::vector<float> data_;
};

}  // namespace jd::render::detail
