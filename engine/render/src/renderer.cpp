#include "engine/render/renderer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <unordered_map>

#include "engine/camera/camera.h"
#include "engine/core/fields.h"
#include "engine/core/screen.h"
#include "engine/render/liquid.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_effect.h"
#include "engine/render/text_mesh.h"
#include "engine/render/texture.h"
#include "gl_internal.h"
#include "liquid_pass.h"

namespace jd {

// ---- light ----
void Light::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("color", color);
    v.Field("intensity", intensity);
    v.Field("ambientColor", ambientColor);
}
void Light::OnEnable() { render::detail::List(this); }
void Light::OnDisable() { render::detail::Unlist(this); }
Light* Light::Main() {
    for (auto& l : render::detail::Listed<Light>())
        if (Light* p = l.Get(); p && !p->IsDestroyed()) return p;
    return nullptr;
}

namespace {
using namespace render::detail;

const char* kMeshVs = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iEmission;
layout(location = 9) in vec4 aColor;
layout(location = 10) in vec4 iUv;
uniform mat4 uViewProj;
out vec3 vNormal; out vec2 vUv; out vec4 vColor; out vec3 vEmission; out vec3 vWorld;
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 w = m * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = transpose(inverse(mat3(m))) * aNormal;
    vUv = aUv * iUv.xy + iUv.zw; vEmission = iEmission.rgb;
    vColor = vec4(aColor.rgb * mix(vec3(1.0), iColor.rgb, aColor.a), iColor.a);
    gl_Position = uViewProj * w;
}
)";

const char* kMeshFs = R"(#version 300 es
precision highp float;
in vec3 vNormal; in vec2 vUv; in vec4 vColor; in vec3 vEmission; in vec3 vWorld;
uniform sampler2D uTex;
uniform vec3 uLightDir;   // direction the light travels
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform float uGloss;     // 1 for transparent (glassy) draws
out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 L = -uLightDir;
    vec3 V = normalize(uCamPos - vWorld);
    float wrap = max((dot(n, L) + 0.3) / 1.3, 0.0);
    vec3 H = normalize(L + V);
    float spec = pow(max(dot(n, H), 0.0), mix(40.0, 90.0, uGloss)) * mix(0.28, 0.9, uGloss);
    float fres = pow(1.0 - max(dot(n, V), 0.0), 3.0);
    vec4 base = vColor * texture(uTex, vUv);
    // Soft sky/ground ambient: lighter from above.
    vec3 amb = uAmbient * (0.8 + 0.35 * n.y);
    vec3 c = base.rgb * (amb + uLightColor * wrap) + uLightColor * spec + fres * 0.18 * (amb + 0.3) + vEmission;
    float a = clamp(base.a + (spec + fres * 0.5) * uGloss, 0.0, 1.0);
    fragColor = vec4(c, a);
}
)";

const char* kSpriteVs = R"(#version 300 es
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPosSize;
layout(location = 2) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uRight, uUp;
out vec2 vLocal; out vec4 vColor;
void main() {
    vLocal = aCorner; vColor = iColor;
    vec3 p = iPosSize.xyz + (uRight * aCorner.x + uUp * aCorner.y) * iPosSize.w * 0.5;
    gl_Position = uViewProj * vec4(p, 1.0);
}
)";

const char* kSpriteFs = R"(#version 300 es
precision mediump float;
in vec2 vLocal; in vec4 vColor;
out vec4 fragColor;
void main() {
    float r = length(vLocal);
    float a = 1.0 - smoothstep(0.55, 1.0, r);
    if (a <= 0.0) discard;
    vec3 c = mix(vColor.rgb, vec3(1.0), (1.0 - smoothstep(0.0, 0.4, r)) * 0.35);
    fragColor = vec4(c, vColor.a * a);
}
)";

const char* kTextVs = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aOutline;
layout(location = 4) in float aOutlineWidth;
uniform mat4 uViewProj;
out vec2 vUv; out vec4 vColor; out vec4 vOutline; out float vWidth;
void main() {
    vUv = aUv; vColor = aColor; vOutline = aOutline; vWidth = aOutlineWidth;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* kTextFs = R"(#version 300 es
precision mediump float;
in vec2 vUv; in vec4 vColor; in vec4 vOutline; in float vWidth;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    float d = texture(uTex, vUv).a;
    float w = max(fwidth(d), 1e-4) * 0.75;
    float fill = smoothstep(0.5 - w, 0.5 + w, d);
    vec4 c = vec4(vColor.rgb, vColor.a * fill);
    if (vWidth > 0.0) {
        float e = 0.5 - vWidth;
        float outer = smoothstep(e - w, e + w, d);
        c = mix(vec4(vOutline.rgb, vOutline.a * outer), vColor, fill);
    }
    if (c.a <= 0.003) discard;
    fragColor = c;
}
)";

struct GpuMesh {
    std::weak_ptr<Mesh> source;  // tells a mesh apart from a later one at the same address
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    uint32_t version = 0;
    size_t vertexCount = 0;
    int lastUsed = 0;
};

struct Instance {
    float m[16];
    float color[4];
    float emission[4];
    float uv[4];  // scale, offset
};

struct Item {
    GpuMesh* gpu;
    canvas2d::TextureId texture;
    Instance inst;
    float depth;
};

struct TextVertex {
    float x, y, z, u, v;
    float r, g, b, a;
    float or_, og, ob, oa;
    float ow;
};

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

void Uniform(GLuint p, const char* name, const Vector3& v) { glUniform3f(glGetUniformLocation(p, name), v.x, v.y, v.z); }
void Uniform(GLuint p, const char* name, float v) { glUniform1f(glGetUniformLocation(p, name), v); }
void Uniform(GLuint p, const char* name, const Matrix4& m) {
    glUniformMatrix4fv(glGetUniformLocation(p, name), 1, GL_FALSE, &m[0][0]);
}

}  // namespace

struct Renderer::Impl {
    int generation = -1;
    int frame = 0;
    GLuint meshProgram = 0, spriteProgram = 0, textProgram = 0;
    GLuint instanceVbo = 0, quadVbo = 0, particleVbo = 0, textVao = 0, textVbo = 0, emptyVao = 0;
    GLuint spriteVao = 0;
    LiquidPass liquid;
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    std::vector<Item> opaque, transparent;
    std::vector<Instance> instances;
    std::vector<float> particleData;
    std::vector<TextVertex> textVerts[2];
    TextLayout layout;

    void Init() {
        generation = ContextGeneration();
        meshes.clear();
        meshProgram = CompileProgram("mesh", kMeshVs, kMeshFs);
        liquid.Init();
        spriteProgram = CompileProgram("sprite", kSpriteVs, kSpriteFs);
        textProgram = CompileProgram("world text", kTextVs, kTextFs);
        for (GLuint p : {meshProgram, textProgram}) {
            glUseProgram(p);
            glUniform1i(glGetUniformLocation(p, "uTex"), 0);
        }
        glGenBuffers(1, &instanceVbo);
        glGenBuffers(1, &particleVbo);
        glGenBuffers(1, &quadVbo);
        const float quad[12] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
        glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glGenVertexArrays(1, &emptyVao);
        glGenVertexArrays(1, &spriteVao);
        // Sprites: corner + (pos3 size1, colour4).
        {
            glBindVertexArray(spriteVao);
            glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
            glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
            const int posN = 4;
            const GLsizei stride = static_cast<GLsizei>((posN + 4) * sizeof(float));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, posN, GL_FLOAT, GL_FALSE, stride, nullptr);
            glVertexAttribDivisor(1, 1);
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(posN * sizeof(float)));
            glVertexAttribDivisor(2, 1);
        }
        glGenVertexArrays(1, &textVao);
        glGenBuffers(1, &textVbo);
        glBindVertexArray(textVao);
        glBindBuffer(GL_ARRAY_BUFFER, textVbo);
        const int sizes[5] = {3, 2, 4, 4, 1};
        size_t off = 0;
        for (int i = 0; i < 5; ++i) {
            glEnableVertexAttribArray(static_cast<GLuint>(i));
            glVertexAttribPointer(static_cast<GLuint>(i), sizes[i], GL_FLOAT, GL_FALSE, sizeof(TextVertex),
                                  reinterpret_cast<const void*>(off));
            off += static_cast<size_t>(sizes[i]) * sizeof(float);
        }
        glBindVertexArray(0);
    }

    GpuMesh* Upload(const std::shared_ptr<Mesh>& shared) {
        const Mesh* mesh = shared.get();
        GpuMesh& g = meshes[mesh];
        g.lastUsed = frame;
        const bool same = g.source.lock() == shared;
        if (g.vao && same && g.version == mesh->Version() && g.vertexCount == mesh->vertices.size()) return &g;
        g.source = shared;
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
        }
        const size_t n = mesh->vertices.size();
        std::vector<float> data(n * 12, 0.f);
        for (size_t i = 0; i < n; ++i) {
            float* d = &data[i * 12];
            d[0] = mesh->vertices[i].x;
            d[1] = mesh->vertices[i].y;
            d[2] = mesh->vertices[i].z;
            const Vector3 nn = i < mesh->normals.size() ? mesh->normals[i] : Vector3(0, 0, -1);
            d[3] = nn.x;
            d[4] = nn.y;
            d[5] = nn.z;
            if (i < mesh->uv.size()) {
                d[6] = mesh->uv[i].x;
                d[7] = mesh->uv[i].y;
            }
            const Color c = i < mesh->colors.size() ? mesh->colors[i] : Color(1, 1, 1, 1);
            d[8] = c.r;
            d[9] = c.g;
            d[10] = c.b;
            d[11] = c.a;
        }
        std::vector<uint32_t> idx;
        idx.reserve(mesh->triangles.size());
        for (int32_t t : mesh->triangles) idx.push_back(t >= 0 && static_cast<size_t>(t) < n ? static_cast<uint32_t>(t) : 0);
        glBindVertexArray(g.vao);
        const GLenum usage = mesh->IsDynamic() ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), usage);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(), usage);
        for (GLuint a : {0u, 1u, 2u, 9u}) glEnableVertexAttribArray(a);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 48, nullptr);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 48, reinterpret_cast<const void*>(12));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 48, reinterpret_cast<const void*>(24));
        glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, 48, reinterpret_cast<const void*>(32));
        for (GLuint a : {3u, 4u, 5u, 6u, 7u, 8u, 10u}) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        glBindVertexArray(0);
        g.indexCount = static_cast<GLsizei>(idx.size());
        g.version = mesh->Version();
        g.vertexCount = n;
        return &g;
    }

    // Draws runs of items that share mesh and texture as instanced calls.
    void DrawItems(const std::vector<Item>& items, int& drawCalls) {
        if (items.empty()) return;
        instances.clear();
        for (const auto& it : items) instances.push_back(it.inst);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(Instance)), instances.data(),
                     GL_STREAM_DRAW);
        size_t i = 0;
        while (i < items.size()) {
            size_t j = i + 1;
            while (j < items.size() && items[j].gpu == items[i].gpu && items[j].texture == items[i].texture) ++j;
            const GpuMesh* g = items[i].gpu;
            glBindVertexArray(g->vao);
            glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
            const size_t base = i * sizeof(Instance);
            for (GLuint a = 0; a < 7; ++a)
                glVertexAttribPointer(a == 6 ? 10 : 3 + a, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                      reinterpret_cast<const void*>(base + a * 16));
            BindTexture(items[i].texture, 0);
            glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(j - i));
            ++drawCalls;
            i = j;
        }
        glBindVertexArray(0);
    }
};

namespace {
std::vector<const LiquidSource*>& LiquidSources() {
    static std::vector<const LiquidSource*> s;
    return s;
}
}  // namespace

namespace render {
void AddLiquidSource(const LiquidSource* s) { LiquidSources().push_back(s); }
void RemoveLiquidSource(const LiquidSource* s) { std::erase(LiquidSources(), s); }
LiquidLook& GetLiquidLook() {
    static LiquidLook look;
    return look;
}
Renderer& EnsureRenderer(Scene& scene) { return scene.Sys<Renderer>(); }
}  // namespace render

Renderer::Renderer() : impl_(new Impl) {}

Renderer::~Renderer() {
    Impl& m = *impl_;
    if (render::HasContext() && m.generation == ContextGeneration()) {
        for (auto& [mesh, g] : m.meshes) {
            glDeleteVertexArrays(1, &g.vao);
            glDeleteBuffers(1, &g.vbo);
            glDeleteBuffers(1, &g.ibo);
        }
        for (GLuint p : {m.meshProgram, m.spriteProgram, m.textProgram}) glDeleteProgram(p);
        m.liquid.Release();
        const GLuint buffers[] = {m.instanceVbo, m.quadVbo, m.particleVbo, m.textVbo};
        glDeleteBuffers(4, buffers);
        const GLuint arrays[] = {m.textVao, m.emptyVao, m.spriteVao};
        glDeleteVertexArrays(3, arrays);
    }
    delete impl_;
}

void Renderer::OnSceneCleared(Scene&) { ClearCanvas(); }

void Renderer::Run(Phase phase, Scene& scene, float) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ThreadCpuMs();
    auto account = [&] {
        current_.wallMilliseconds += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        current_.cpuMilliseconds += ThreadCpuMs() - c0;
    };
    Impl& m = *impl_;
    const int sw = std::max(1, screen::Width()), sh = std::max(1, screen::Height());
    if (phase == Phase::Render) current_ = {};
    if (!render::HasContext()) {
        if (phase == Phase::Ui) {
            ClearCanvas();
            last_ = current_;
        }
        return;
    }
    if (m.generation != ContextGeneration()) m.Init();

    if (phase == Phase::Ui) {
        glViewport(0, 0, sw, sh);
        FlushCanvas(sw, sh, current_.drawCalls);
        account();
        last_ = current_;
        return;
    }

    ++m.frame;
    Camera* cam = Camera::Main();
    const Color bg = cam ? cam->backgroundColor : Color(0.1f, 0.1f, 0.12f, 1);
    auto clearScreen = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, sw, sh);
        glDepthMask(GL_TRUE);
        glClearColor(bg.r, bg.g, bg.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    };
    if (!cam) {
        clearScreen();
        account();
        return;
    }
    const Matrix4 viewProj = cam->ViewProjection();
    const Vector3 camPos = cam->GetNode()->Position();
    const Quaternion camRot = cam->GetNode()->Rotation();
    const Vector3 camFwd = camRot * Vector3(0, 0, 1);

    // Gather.
    m.opaque.clear();
    m.transparent.clear();
    auto& list = Listed<MeshRenderer>();
    std::erase_if(list, [](const Ref<MeshRenderer>& r) { return !r || r->IsDestroyed(); });
    for (auto& ref : list) {
        MeshRenderer* r = ref.Get();
        if (!r->IsActiveAndEnabled() || r->GetScene() != &scene) continue;
        const MeshFilter* f = r->GetComponent<MeshFilter>();
        if (!f || !f->mesh || f->mesh->triangles.empty()) continue;
        static const Material kDefault{};
        const Material* mat = r->EffectiveMaterial();
        if (!mat) mat = &kDefault;
        canvas2d::TextureId tex = 0;
        bool texAlpha = false;
        if (!mat->texture.empty())
            if (auto t = Assets<Texture>::Find(mat->texture)) {
                tex = t->id;
                texAlpha = t->hasAlpha;
            }
        Item it;
        it.gpu = m.Upload(f->mesh.asset);
        it.texture = tex;
        const Matrix4 model = r->GetNode()->LocalToWorld();
        std::memcpy(it.inst.m, &model[0][0], sizeof it.inst.m);
        const Color& c = mat->color;
        const Color& e = mat->emissionColor;
        const float col[4] = {c.r, c.g, c.b, c.a}, em[4] = {e.r, e.g, e.b, 1};
        std::memcpy(it.inst.color, col, sizeof col);
        std::memcpy(it.inst.emission, em, sizeof em);
        const float uv[4] = {mat->textureScale.x, mat->textureScale.y, 0, 0};
        std::memcpy(it.inst.uv, uv, sizeof uv);
        it.depth = glm::dot(Vector3(model[3]) - camPos, camFwd);
        (c.a < 0.999f || texAlpha ? m.transparent : m.opaque).push_back(it);
        ++current_.meshesDrawn;
    }
    std::sort(m.opaque.begin(), m.opaque.end(), [](const Item& a, const Item& b) {
        return a.gpu != b.gpu ? a.gpu < b.gpu : a.texture < b.texture;
    });
    std::stable_sort(m.transparent.begin(), m.transparent.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });

    // Lighting.
    Light* light = Light::Main();
    Vector3 lightDir = glm::normalize(Vector3(0.45f, -0.75f, 0.5f));
    Vector3 lightColor(1, 0.97f, 0.92f), ambient(0.45f, 0.47f, 0.55f);
    if (light) {
        lightDir = glm::normalize(light->GetNode()->Rotation() * Vector3(0, 0, 1));
        lightColor = Vector3(light->color.r, light->color.g, light->color.b) * light->intensity;
        ambient = Vector3(light->ambientColor.r, light->ambientColor.g, light->ambientColor.b);
    }

    // The liquid's field is splatted before the screen's pass begins: switching targets in the
    // middle of it would make the GPU finish (on tilers: store) everything drawn so far.
    const bool anyLiquid =
        m.liquid.Splat(LiquidSources(), viewProj, sw, sh, current_.drawCalls, current_.liquidParticles);
    clearScreen();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // the world's front faces are clockwise as seen from the camera
    glDisable(GL_BLEND);
    glUseProgram(m.meshProgram);
    Uniform(m.meshProgram, "uViewProj", viewProj);
    Uniform(m.meshProgram, "uLightDir", lightDir);
    Uniform(m.meshProgram, "uLightColor", lightColor);
    Uniform(m.meshProgram, "uAmbient", ambient);
    Uniform(m.meshProgram, "uCamPos", camPos);
    Uniform(m.meshProgram, "uGloss", 0.f);
    m.DrawItems(m.opaque, current_.drawCalls);

    if (anyLiquid) m.liquid.Surface(viewProj, camPos, lightDir, current_.drawCalls);

    // Transparent meshes, back to front.
    if (!m.transparent.empty()) {
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        glUseProgram(m.meshProgram);
        Uniform(m.meshProgram, "uGloss", 1.f);
        m.DrawItems(m.transparent, current_.drawCalls);
        glDepthMask(GL_TRUE);
    }

    // Particle effects.
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    auto& effects = Listed<ParticleEffect>();
    std::erase_if(effects, [](const Ref<ParticleEffect>& r) { return !r || r->IsDestroyed(); });
    bool spriteSetUp = false;
    for (auto& ref : effects) {
        ParticleEffect* e = ref.Get();
        if (!e->IsActiveAndEnabled() || e->GetScene() != &scene || e->Particles().empty()) continue;
        if (!spriteSetUp) {
            glUseProgram(m.spriteProgram);
            Uniform(m.spriteProgram, "uViewProj", viewProj);
            Uniform(m.spriteProgram, "uRight", camRot * Vector3(1, 0, 0));
            Uniform(m.spriteProgram, "uUp", camRot * Vector3(0, 1, 0));
            glBindVertexArray(m.spriteVao);
            spriteSetUp = true;
        }
        const auto& ps = e->Particles();
        m.particleData.resize(ps.size() * 8);
        for (size_t i = 0; i < ps.size(); ++i) {
            const Vector3 p = e->WorldPosition(ps[i]);
            const Color c = e->ColorAt(ps[i]);
            const float d[8] = {p.x, p.y, p.z, e->SizeAt(ps[i]), c.r, c.g, c.b, c.a};
            std::memcpy(&m.particleData[i * 8], d, sizeof d);
        }
        glBindBuffer(GL_ARRAY_BUFFER, m.particleVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.particleData.size() * sizeof(float)),
                     m.particleData.data(), GL_STREAM_DRAW);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(ps.size()));
        ++current_.drawCalls;
        current_.sprites += static_cast<int>(ps.size());
    }

    // World-space text, one call per face.
    auto& labels = Listed<TextMesh>();
    std::erase_if(labels, [](const Ref<TextMesh>& r) { return !r || r->IsDestroyed(); });
    m.textVerts[0].clear();
    m.textVerts[1].clear();
    for (auto& ref : labels) {
        TextMesh* t = ref.Get();
        if (!t->IsActiveAndEnabled() || t->GetScene() != &scene || t->text.empty() || t->fontSize <= 0) continue;
        LayoutText(t->text, t->fontSize, t->bold, t->alignment, m.layout);
        const float dy = VAlignOffset(m.layout, t->verticalAlignment);
        const Matrix4 model = t->GetNode()->LocalToWorld();
        const float outline = t->outlineColor.a > 0 && t->outlineWidth > 0
                                  ? std::min(0.45f, t->outlineWidth / (t->fontSize / FontBakedSize() * FontSdfSpread()) * 0.5f)
                                  : 0.f;
        auto& out = m.textVerts[t->bold ? 1 : 0];
        for (const auto& g : m.layout.quads) {
            const float xs[4] = {g.x0, g.x1, g.x1, g.x0}, ys[4] = {g.y0, g.y0, g.y1, g.y1};
            const float us[4] = {g.u0, g.u1, g.u1, g.u0}, vs[4] = {g.v0, g.v0, g.v1, g.v1};
            for (int k : {0, 1, 2, 0, 2, 3}) {
                const Vector4 w = model * Vector4(xs[k], ys[k] + dy, 0, 1);
                out.push_back({w.x, w.y, w.z, us[k], vs[k], t->color.r, t->color.g, t->color.b, t->color.a,
                               t->outlineColor.r, t->outlineColor.g, t->outlineColor.b, t->outlineColor.a, outline});
            }
        }
    }
    for (int face = 0; face < 2; ++face) {
        auto& verts = m.textVerts[face];
        if (verts.empty()) continue;
        glUseProgram(m.textProgram);
        Uniform(m.textProgram, "uViewProj", viewProj);
        glBindVertexArray(m.textVao);
        glBindBuffer(GL_ARRAY_BUFFER, m.textVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(TextVertex)), verts.data(), GL_STREAM_DRAW);
        BindTexture(FontAtlas(face == 1), 0);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size()));
        ++current_.drawCalls;
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);

    // Forget buffers of meshes not drawn for a while (freed or replaced meshes).
    if (m.frame % 120 == 0)
        for (auto it = m.meshes.begin(); it != m.meshes.end();) {
            if (m.frame - it->second.lastUsed > 240) {
                glDeleteVertexArrays(1, &it->second.vao);
                glDeleteBuffers(1, &it->second.vbo);
                glDeleteBuffers(1, &it->second.ibo);
                it = m.meshes.erase(it);
            } else {
                ++it;
            }
        }
    account();
}

}  // namespace jd
