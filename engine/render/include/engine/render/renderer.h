#pragma once
// The renderer: a system of the Render and UI phases. It draws every enabled MeshRenderer with a
// MeshFilter through Camera::Main(): opaque meshes grouped by mesh and texture into instanced
// draws, then transparent ones back to front, the liquid, particle effects and world-space text;
// in the UI phase the canvas queue. Without a GL context (tests, the null path) it does nothing
// but keep the frame's queues empty.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/scene.h"
#include "engine/render/liquid.h"

namespace jd {

// A directional light: shines along its node's +z (forward). The first enabled one lights the
// scene; ambient comes from the renderer's settings.
class Light : public Behaviour {
  public:
    Color color{1, 0.97f, 0.92f, 1};
    float intensity = 1.f;
    Color ambientColor{0.45f, 0.47f, 0.55f, 1};
    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    static Light* Main();
};

struct RenderStats {
    int drawCalls = 0;
    int uiDrawCalls = 0;   // of which the screen's UI
    int meshesDrawn = 0;   // MeshRenderers drawn
    int meshesCulled = 0;  // MeshRenderers left out, wholly outside the view
    int liquidParticles = 0;
    int sprites = 0;              // particle-effect sprites
    int meshUploads = 0;          // meshes whose vertices went to the GPU (new or changed)
    int triangles = 0;            // mesh triangles drawn, every instance counted
    double cpuMilliseconds = 0;   // CPU time of the calling thread inside the renderer (both phases)
    double wallMilliseconds = 0;  // elapsed time inside the renderer, waits on the driver included
};

class Renderer : public System {
  public:
    Renderer();
    ~Renderer() override;
    void Run(Phase phase, Scene& scene, float dt) override;
    bool RunsIn(Phase phase) const override { return phase == Phase::Render || phase == Phase::Ui; }
    int Order() const override { return system_order::kRenderer; }
    void OnSceneCleared(Scene&) override;

    const RenderStats& LastFrame() const { return last_; }

    struct Impl;

  private:
    friend void render::AddLiquidSource(Scene&, const LiquidSource*);
    friend void render::RemoveLiquidSource(Scene&, const LiquidSource*);
    friend render::LiquidLook& render::GetLiquidLook(Scene&);

    Impl* impl_;
    RenderStats current_, last_;
    // The scene's liquid sources (joined while enabled) and how liquid is drawn.
    std::vector<const LiquidSource*> liquidSources_;
    render::LiquidLook liquidLook_;
};

namespace render {
// Whether the platform's GL ES 3.0 context is current.
bool HasContext();
// Makes sure the scene has a renderer; components that draw call it when enabled.
Renderer& EnsureRenderer(Scene& scene);
// Reads the current framebuffer (bottom row first → returned top row first, RGBA).
bool ReadPixels(int width, int height, std::vector<uint8_t>& rgba);
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
}  // namespace render

}  // namespace jd
