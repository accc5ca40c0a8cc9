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

namespace jd {

// ---- light ----
void Light::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("color", color);
    v.Field("intensity", intensity);
    v.Field("ambientColor", ambientColor);
}
void Light::OnEnable() {
    render::detail::List(this);
}
void Light::OnDisable() {
    render::detail::Unlist(this);
}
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

// One quad over the liquid's box: its corners from the vertex index, a strip of four.
const char* kCompositeVs = R"(#version 300 es
uniform float uDepth;
uniform vec4 uRect;    // the box in clip space: x0, y0, x1, y1
uniform vec4 uUvRect;  // the same box in the field's texture
out vec2 vUv;
void main() {
    vec2 t = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vUv = mix(uUvRect.xy, uUvRect.zw, t);
    gl_Position = vec4(mix(uRect.xy, uRect.zw, t), uDepth, 1.0);
}
)";

const char* kCompositeFs = R"(#version 300 es
precision highp float;
in vec2 vUv;
uniform sampler2D uField;
uniform float uThreshold, uRimWidth, uRimLighten, uOpacity;
uniform vec2 uPixel;     // one screen pixel in the field's texture
uniform vec4 uUvClamp;   // centres of the box's outer cells: beyond them the field is theirs
uniform vec3 uLightDir;
out vec4 fragColor;
// The surface's height: rising over the rim band and flat inside, so the blob bulges at its
// edges and the busy field of the interior does not show.
float H(float f) { return smoothstep(uThreshold - 0.05, uThreshold + uRimWidth * 1.2, f); }
float F(vec2 uv) { return H(texture(uField, clamp(uv, uUvClamp.xy, uUvClamp.zw)).a); }
void main() {
    vec4 s = texture(uField, vUv);
    float f = s.a;
    float aa = fwidth(f) * 0.8 + 1e-4;
    float cover = smoothstep(uThreshold - aa, uThreshold + aa, f);
    if (cover <= 0.0) discard;
    vec3 col = s.rgb / max(s.a, 1e-5);
    // Height-field normal from the field's slope, for a glossy surface.
    // Slope of the height at three widths: a rounded bulge along the edge, smooth steps.
    float dx = 0.0, dy = 0.0;
    for (int k = 1; k <= 3; ++k) {
        float r = float(k * k) * 5.0;  // pixels
        vec2 ox = vec2(uPixel.x * r, 0.0), oy = vec2(0.0, uPixel.y * r);
        dx += (F(vUv + ox) - F(vUv - ox)) / float(k);
        dy += (F(vUv + oy) - F(vUv - oy)) / float(k);
    }
    vec3 n = normalize(vec3(-dx, -dy, 0.8));
    float rim = 1.0 - smoothstep(uThreshold, uThreshold + uRimWidth, f);
    rim *= rim;
    col = mix(col, vec3(1.0), rim * uRimLighten);
    vec3 L = normalize(vec3(-uLightDir.x, -uLightDir.y, 0.8));
    float spec = pow(max(dot(reflect(-L, n), vec3(0.0, 0.0, 1.0)), 0.0), 24.0);
    col = col * (0.82 + 0.25 * max(dot(n, L), 0.0)) + vec3(spec * 0.45);
    fragColor = vec4(col, cover * uOpacity);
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

struct Instance {
    float m[16];
    float color[4];
    float emission[4];
    float uv[4];  // scale, offset
};

// A mesh on the GPU. Its vertex array binds the mesh's buffers and its own instance buffer once,
// so a batch is drawn with no layout calls; the instance buffer is rewritten only when the batch's
// instances change (static ground and props: never).
struct GpuMesh {
    std::weak_ptr<Mesh> source;  // tells a mesh apart from a later one at the same address
    GLuint vao = 0, vbo = 0, ibo = 0, instanceVbo = 0;
    GLsizei indexCount = 0;
    uint32_t version = 0;
    size_t vertexCount = 0;
    uint64_t upload = 0;      // which contents of the mesh this stands for, counted over every mesh
    uint64_t buffered = 0;    // which of them the buffers hold
    Vector3 centre{0, 0, 0};  // bounding sphere, in the mesh's coordinates
    float radius = 0;
    std::vector<Instance> instances;  // what the instance buffer holds
};

struct Item {
    GpuMesh* gpu;
    canvas2d::TextureId texture;
    Instance inst;
    float depth;
};

// What a merged batch was built from: each member's mesh, upload and place.
struct MergeMember {
    const GpuMesh* gpu;
    uint64_t upload;
    float m[16];
    bool operator==(const MergeMember& o) const {
        return gpu == o.gpu && upload == o.upload && std::memcmp(m, o.m, sizeof m) == 0;
    }
};

// A run of meshes drawn as one: their copy in world space, rebuilt only when a member, its
// contents or its place change. On a software rasteriser every draw costs tens of microseconds
// whatever its size, and a level's ground chunks, rims and pieces are each their own mesh.
struct MergedBatch {
    std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>();
    std::vector<MergeMember> members;
    int lastUsed = 0;
};

// Which run a merged batch is: its first member's mesh and how the run looks (a mesh may begin a
// run of each look it is drawn with).
struct MergeKey {
    const GpuMesh* first;
    canvas2d::TextureId texture;
    float look[12];  // colour, emission, tiling
    bool operator==(const MergeKey& o) const {
        return first == o.first && texture == o.texture && std::memcmp(look, o.look, sizeof look) == 0;
    }
};
struct MergeKeyHash {
    size_t operator()(const MergeKey& k) const {
        size_t h = std::hash<const void*>()(k.first) ^ (std::hash<uint64_t>()(k.texture) << 1);
        for (float f : k.look) h = h * 31 + std::hash<float>()(f);
        return h;
    }
};

// Merged are meshes of up to this many vertices (the ground's chunks have a few hundred).
constexpr size_t kMergeVertexLimit = 4096;

// Orders items by how they look apart from their place and texture: colour, emission and tiling.
int CompareLook(const Item& a, const Item& b) {
    return std::memcmp(a.inst.color, b.inst.color,
                       sizeof a.inst.color + sizeof a.inst.emission + sizeof a.inst.uv);
}

// Whether two items look the same apart from their place: texture, colour, emission and tiling.
bool SameLook(const Item& a, const Item& b) {
    return a.texture == b.texture && CompareLook(a, b) == 0;
}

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

// The six planes of a view-projection (a·x + b·y + c·z + d ≥ 0 inside), not normalised.
struct Frustum {
    Vector4 planes[6];
};

Frustum FrustumOf(const Matrix4& vp) {
    Frustum f;
    const Vector4 row0(vp[0][0], vp[1][0], vp[2][0], vp[3][0]), row1(vp[0][1], vp[1][1], vp[2][1], vp[3][1]);
    const Vector4 row2(vp[0][2], vp[1][2], vp[2][2], vp[3][2]), row3(vp[0][3], vp[1][3], vp[2][3], vp[3][3]);
    f.planes[0] = row3 + row0;
    f.planes[1] = row3 - row0;
    f.planes[2] = row3 + row1;
    f.planes[3] = row3 - row1;
    f.planes[4] = row3 + row2;
    f.planes[5] = row3 - row2;
    return f;
}

// Whether the bounding sphere (centre in model space, radius scaled by the model's largest axis)
// lies wholly outside one of the planes.
bool OutsideView(const Frustum& f, const Matrix4& model, const Vector3& centre, float radius) {
    const Vector3 c(model * Vector4(centre, 1));
    const float scale = std::max(
        {glm::length(Vector3(model[0])), glm::length(Vector3(model[1])), glm::length(Vector3(model[2]))});
    const float r = radius * scale;
    for (const Vector4& p : f.planes) {
        const float len = glm::length(Vector3(p));
        if (glm::dot(Vector3(p), c) + p.w < -r * len) return true;
    }
    return false;
}

// Uniform locations, looked up once per program.
struct MeshUniforms {
    GLint viewProj = -1, lightDir = -1, lightColor = -1, ambient = -1, camPos = -1, gloss = -1;
};
struct SpriteUniforms {
    GLint viewProj = -1, right = -1, up = -1;
};

void Set(GLint at, const Vector3& v) {
    glUniform3f(at, v.x, v.y, v.z);
}
void Set(GLint at, float v) {
    glUniform1f(at, v);
}
void Set(GLint at, const Matrix4& m) {
    glUniformMatrix4fv(at, 1, GL_FALSE, &m[0][0]);
}

void Set(GLint at, float x, float y, float z, float w) {
    glUniform4f(at, x, y, z, w);
}

struct CompositeUniforms {
    GLint depth = -1, rect = -1, uvRect = -1, uvClamp = -1, pixel = -1, threshold = -1, rimWidth = -1,
          rimLighten = -1, opacity = -1, lightDir = -1;
};

// The liquid's field has a cell every kFieldCell screen pixels: its splats are tens of pixels wide
// and the surface is where the smooth field passes a threshold, so a coarser field with linear
// filtering draws the same outline.
constexpr int kFieldCell = 4;
constexpr int kFieldTextures = 3;

// A particle's splat, in field cells.
struct FieldSplat {
    float x, y, radius;
    float r, g, b;
};

// Half-precision bits of a float, rounded to nearest; values too small for a normal half become
// zero, too large the largest half.
uint16_t ToHalf(float f) {
    uint32_t x;
    std::memcpy(&x, &f, sizeof x);
    const uint32_t sign = (x >> 16) & 0x8000u;
    const int32_t e = static_cast<int32_t>((x >> 23) & 0xffu) - 127 + 15;
    if (e <= 0) return static_cast<uint16_t>(sign);
    if (e >= 31) return static_cast<uint16_t>(sign | 0x7bffu);
    uint32_t h = (static_cast<uint32_t>(e) << 10 | ((x >> 13) & 0x3ffu)) + ((x >> 12) & 1u);
    if (h >= 0x7c00u) h = 0x7bffu;
    return static_cast<uint16_t>(sign | h);
}

}  // namespace

struct Renderer::Impl {
    int generation = -1;
    int frame = 0;
    GLuint meshProgram = 0, compositeProgram = 0, spriteProgram = 0, textProgram = 0;
    GLuint quadVbo = 0, particleVbo = 0, textVao = 0, textVbo = 0, emptyVao = 0;
    GLuint spriteVao = 0;
    MeshUniforms meshU;
    SpriteUniforms spriteU;
    CompositeUniforms compositeU;
    GLint textViewProj = -1;
    // The liquid's field, splatted here into the box around the particles and uploaded to one of a
    // few textures in turn, so an upload never waits for a frame still reading the last one.
    GLuint fieldTex[kFieldTextures] = {};
    int fieldNext = 0, fieldTexW = 0, fieldTexH = 0;
    std::vector<FieldSplat> splats;
    std::vector<float> fieldSum;  // r, g, b (weighted) and weight per cell of the box
    std::vector<uint16_t> fieldHalf;
    int framesWithoutCamera = 0;
    bool warmedUp = false;
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    uint64_t uploadSerial = 0;  // every upload of every mesh, counted
    std::unordered_map<MergeKey, MergedBatch, MergeKeyHash> merged;
    std::vector<MergeMember> members;
    std::vector<Item> mergedItems;
    std::vector<Item> opaque, transparent;
    std::vector<float> particleData;
    std::vector<TextVertex> textVerts[2];
    TextLayout layout;

    void Init() {
        generation = ContextGeneration();
        merged.clear();
        meshes.clear();
        std::fill(std::begin(fieldTex), std::end(fieldTex), 0u);
        fieldTexW = fieldTexH = 0;
        meshProgram = CompileProgram("mesh", kMeshVs, kMeshFs);
        compositeProgram = CompileProgram("liquid surface", kCompositeVs, kCompositeFs);
        spriteProgram = CompileProgram("sprite", kSpriteVs, kSpriteFs);
        textProgram = CompileProgram("world text", kTextVs, kTextFs);
        for (GLuint p : {meshProgram, compositeProgram, textProgram}) {
            glUseProgram(p);
            glUniform1i(glGetUniformLocation(p, p == compositeProgram ? "uField" : "uTex"), 0);
        }
        auto at = [](GLuint p, const char* name) { return glGetUniformLocation(p, name); };
        meshU = {at(meshProgram, "uViewProj"), at(meshProgram, "uLightDir"), at(meshProgram, "uLightColor"),
                 at(meshProgram, "uAmbient"),  at(meshProgram, "uCamPos"),   at(meshProgram, "uGloss")};
        spriteU = {at(spriteProgram, "uViewProj"), at(spriteProgram, "uRight"), at(spriteProgram, "uUp")};
        textViewProj = at(textProgram, "uViewProj");
        const GLuint c = compositeProgram;
        compositeU = {at(c, "uDepth"),   at(c, "uRect"),      at(c, "uUvRect"),   at(c, "uUvClamp"),
                      at(c, "uPixel"),   at(c, "uThreshold"), at(c, "uRimWidth"), at(c, "uRimLighten"),
                      at(c, "uOpacity"), at(c, "uLightDir")};
        glGenBuffers(1, &particleVbo);
        glGenBuffers(1, &quadVbo);
        const float quad[12] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
        glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glGenVertexArrays(1, &emptyVao);
        glGenVertexArrays(1, &spriteVao);
        // Sprites: corner + (pos3 size1, colour4) per particle.
        glBindVertexArray(spriteVao);
        glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
        glVertexAttribDivisor(1, 1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                              reinterpret_cast<const void*>(4 * sizeof(float)));
        glVertexAttribDivisor(2, 1);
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

    int uploads = 0;  // by Buffer, since the frame began

    // The mesh's record: its bounds and which upload it stands for, made again when the mesh
    // changed. Its buffers are filled only when it is drawn (Buffer): a mesh drawn merged with
    // others, or out of view, is never sent on its own.
    GpuMesh* Track(const std::shared_ptr<Mesh>& shared) {
        const Mesh* mesh = shared.get();
        GpuMesh& g = meshes[mesh];
        if (g.upload && g.source.lock() == shared && g.version == mesh->Version() &&
            g.vertexCount == mesh->vertices.size())
            return &g;
        g.source = shared;
        g.upload = ++uploadSerial;
        g.version = mesh->Version();
        g.vertexCount = mesh->vertices.size();
        Vector3 lo = g.vertexCount ? mesh->vertices[0] : Vector3(0), hi = lo;
        for (const Vector3& p : mesh->vertices) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        g.centre = (lo + hi) * 0.5f;
        g.radius = 0;
        for (const Vector3& p : mesh->vertices) g.radius = std::max(g.radius, glm::length(p - g.centre));
        return &g;
    }

    GpuMesh* Upload(const std::shared_ptr<Mesh>& shared) {
        GpuMesh* g = Track(shared);
        Buffer(*g);
        return g;
    }

    // Fills the mesh's buffers with what its record stands for, unless they hold it already.
    void Buffer(GpuMesh& g) {
        if (g.buffered == g.upload) return;
        const std::shared_ptr<Mesh> shared = g.source.lock();
        if (!shared) return;
        const Mesh* mesh = shared.get();
        ++uploads;
        g.buffered = g.upload;
        const bool fresh = !g.vao;
        if (fresh) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
            glGenBuffers(1, &g.instanceVbo);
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
        for (int32_t t : mesh->triangles)
            idx.push_back(t >= 0 && static_cast<size_t>(t) < n ? static_cast<uint32_t>(t) : 0);
        glBindVertexArray(g.vao);
        const GLenum usage = mesh->IsDynamic() ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                     usage);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)),
                     idx.data(), usage);
        for (GLuint a : {0u, 1u, 2u, 9u}) glEnableVertexAttribArray(a);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 48, nullptr);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 48, reinterpret_cast<const void*>(12));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 48, reinterpret_cast<const void*>(24));
        glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, 48, reinterpret_cast<const void*>(32));
        if (fresh) {
            glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
            for (GLuint a = 0; a < 7; ++a) {
                const GLuint loc = a == 6 ? 10 : 3 + a;
                glEnableVertexAttribArray(loc);
                glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                      reinterpret_cast<const void*>(a * 16));
                glVertexAttribDivisor(loc, 1);
            }
            g.instances.clear();
        }
        glBindVertexArray(0);
        g.indexCount = static_cast<GLsizei>(idx.size());
    }

    // Replaces every run of two or more consecutive items that look the same and are each the only
    // instance of their mesh by one item drawing their merged copy. Instanced groups stay as
    // they are: they are one draw already.
    void MergeRuns(std::vector<Item>& items) {
        auto single = [&](size_t k) {
            const GpuMesh* g = items[k].gpu;
            return g->vertexCount <= kMergeVertexLimit && (k == 0 || items[k - 1].gpu != g) &&
                   (k + 1 == items.size() || items[k + 1].gpu != g);
        };
        mergedItems.clear();
        size_t i = 0;
        while (i < items.size()) {
            size_t j = i + 1;
            if (single(i))
                while (j < items.size() && single(j) && SameLook(items[i], items[j])) ++j;
            if (j - i < 2) {
                mergedItems.push_back(items[i]);
                i = j;
                continue;
            }
            members.clear();
            for (size_t k = i; k < j; ++k) {
                MergeMember mm{items[k].gpu, items[k].gpu->upload, {}};
                std::memcpy(mm.m, items[k].inst.m, sizeof mm.m);
                members.push_back(mm);
            }
            MergeKey key{items[i].gpu, items[i].texture, {}};
            static_assert(sizeof key.look == sizeof items[i].inst.color * 3);
            std::memcpy(key.look, items[i].inst.color, sizeof key.look);
            MergedBatch& batch = merged[key];
            batch.lastUsed = frame;
            if (batch.members != members) {
                batch.members = members;
                BuildMerged(batch);
            }
            Item it = items[i];
            it.gpu = Track(batch.mesh);
            const Matrix4 identity(1.f);
            std::memcpy(it.inst.m, &identity[0][0], sizeof it.inst.m);
            mergedItems.push_back(it);
            i = j;
        }
        items.swap(mergedItems);
    }

    // The members' vertices in world space, normals turned as the mesh shader turns them.
    static void BuildMerged(MergedBatch& batch) {
        Mesh& dst = *batch.mesh;
        dst.vertices.clear();
        dst.normals.clear();
        dst.uv.clear();
        dst.colors.clear();
        dst.triangles.clear();
        for (const MergeMember& mm : batch.members) {
            const std::shared_ptr<Mesh> src = mm.gpu->source.lock();
            if (!src) continue;
            Matrix4 model;
            std::memcpy(&model[0][0], mm.m, sizeof mm.m);
            const glm::mat3 turn = glm::transpose(glm::inverse(glm::mat3(model)));
            const auto base = static_cast<int32_t>(dst.vertices.size());
            const size_t n = src->vertices.size();
            for (size_t v = 0; v < n; ++v) {
                dst.vertices.push_back(Vector3(model * Vector4(src->vertices[v], 1)));
                dst.normals.push_back(turn * (v < src->normals.size() ? src->normals[v] : Vector3(0, 0, -1)));
                dst.uv.push_back(v < src->uv.size() ? src->uv[v] : Vector2(0));
                dst.colors.push_back(v < src->colors.size() ? src->colors[v] : Color(1, 1, 1, 1));
            }
            for (int32_t t : src->triangles)
                dst.triangles.push_back(t >= 0 && static_cast<size_t>(t) < n ? base + t : base);
        }
        dst.MarkDynamic();
        dst.MarkChanged();
    }

    // Draws runs of items that share mesh and texture as instanced calls.
    void DrawItems(const std::vector<Item>& items, RenderStats& stats) {
        canvas2d::TextureId bound = ~canvas2d::TextureId{0};
        size_t i = 0;
        while (i < items.size()) {
            size_t j = i + 1;
            while (j < items.size() && items[j].gpu == items[i].gpu && items[j].texture == items[i].texture)
                ++j;
            GpuMesh* g = items[i].gpu;
            const size_t count = j - i;
            Buffer(*g);
            if (!g->vao) {
                i = j;
                continue;
            }
            glBindVertexArray(g->vao);
            if (!SameInstances(*g, items.data() + i, count)) {
                g->instances.resize(count);
                for (size_t k = 0; k < count; ++k) g->instances[k] = items[i + k].inst;
                // A new store each time (not a sub-update), so the driver never waits for the
                // previous frame's draws that read the old one.
                glBindBuffer(GL_ARRAY_BUFFER, g->instanceVbo);
                glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(Instance)),
                             g->instances.data(), GL_DYNAMIC_DRAW);
            }
            if (items[i].texture != bound) {
                BindTexture(items[i].texture, 0);
                bound = items[i].texture;
            }
            glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(count));
            ++stats.drawCalls;
            stats.triangles += g->indexCount / 3 * static_cast<int>(count);
            i = j;
        }
        glBindVertexArray(0);
    }

    static bool SameInstances(const GpuMesh& g, const Item* items, size_t count) {
        if (g.instances.size() != count) return false;
        for (size_t k = 0; k < count; ++k)
            if (std::memcmp(&g.instances[k], &items[k].inst, sizeof(Instance)) != 0) return false;
        return true;
    }

    // Draws a triangle with no area through every program, state and kind of texture that a
    // level's frame uses, so that the driver compiles its shader variants now, not on the first
    // frame of a level. Nothing shows: the triangle covers no pixel and the screen is cleared
    // afterwards.
    void WarmUp() {
        warmedUp = true;
        GLuint tex[2] = {0, 0};
        glGenTextures(2, tex);
        const uint8_t px[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                255, 255, 255, 255, 255, 255, 255, 255};
        for (int k = 0; k < 2; ++k) {  // like the ground's tiled texture, and like a font atlas
            glBindTexture(GL_TEXTURE_2D, tex[k]);
            UploadRgba(2, 2, px, k == 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                            k == 0 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, k == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, k == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        }
        auto nothing = std::make_shared<Mesh>();
        nothing->vertices.assign(3, Vector3(0));
        nothing->triangles = {0, 1, 2};
        GpuMesh* g = Upload(nothing);
        std::vector<Item> items(1);
        items[0].gpu = g;
        std::memset(&items[0].inst, 0, sizeof(Instance));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glUseProgram(meshProgram);
        for (int pass = 0; pass < 2; ++pass) {  // opaque, then transparent
            if (pass == 1) {
                glEnable(GL_BLEND);
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                glDepthMask(GL_FALSE);
            } else {
                glDisable(GL_BLEND);
            }
            for (GLuint t : {0u, tex[0], tex[1]}) {
                glActiveTexture(GL_TEXTURE0);
                if (t)
                    glBindTexture(GL_TEXTURE_2D, t);
                else
                    BindTexture(0, 0);
                g->instances.clear();  // the same instance again: draw it all the same
                glBindVertexArray(g->vao);
                glBindBuffer(GL_ARRAY_BUFFER, g->instanceVbo);
                glBufferData(GL_ARRAY_BUFFER, sizeof(Instance), &items[0].inst, GL_DYNAMIC_DRAW);
                glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr, 1);
            }
        }
        // Sprites and world text, blended without depth writes, as in a frame.
        glDisable(GL_CULL_FACE);
        const float zero[8] = {};
        glUseProgram(spriteProgram);
        glBindVertexArray(spriteVao);
        glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof zero, zero, GL_STREAM_DRAW);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 1);
        const TextVertex none[3] = {};
        glUseProgram(textProgram);
        glBindVertexArray(textVao);
        glBindBuffer(GL_ARRAY_BUFFER, textVbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof none, none, GL_STREAM_DRAW);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex[1]);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // The liquid's surface over a half-float field whose sides are not powers of two, like
        // the screen's; an empty rectangle covers nothing.
        GLuint field = 0;
        glGenTextures(1, &field);
        glBindTexture(GL_TEXTURE_2D, field);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, 3, 3, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glUseProgram(compositeProgram);
        Set(compositeU.rect, 0, 0, 0, 0);
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDeleteTextures(1, &field);
        glDeleteTextures(2, tex);
        // The stand-in mesh's buffers go with the next sweep of unused meshes.
    }

    // The field's textures: the screen's cells, allocated once per screen size.
    void EnsureFieldTextures(int sw, int sh) {
        const int w = (sw + kFieldCell - 1) / kFieldCell, h = (sh + kFieldCell - 1) / kFieldCell;
        if (fieldTex[0] && fieldTexW == w && fieldTexH == h) return;
        if (!fieldTex[0]) glGenTextures(kFieldTextures, fieldTex);
        fieldTexW = w;
        fieldTexH = h;
        for (GLuint t : fieldTex) {
            glBindTexture(GL_TEXTURE_2D, t);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
    }

    // The cells of the field that the liquid covers (in the lower-left corner of its texture).
    struct FieldBox {
        int x0 = 0, y0 = 0, w = 0, h = 0;
        float z = 0;
        GLuint texture = 0;
    };

    // Splats every source's particles into the field over the box they cover, clipped to the
    // screen, and uploads it. A few hundred splats over a box of cells cost the CPU less than a
    // second render target and its switch; false when no particle is on screen.
    bool SplatField(const std::vector<const LiquidSource*>& sources, const Matrix4& viewProj,
                    const Vector3& camPos, int sw, int sh, float splatScale, FieldBox& box, int& particles) {
        splats.clear();
        const float toCellX = 0.5f * static_cast<float>(sw) / kFieldCell;
        const float toCellY = 0.5f * static_cast<float>(sh) / kFieldCell;
        Vector2 lo(1e30f), hi(-1e30f);
        for (const LiquidSource* src : sources) {
            const LiquidParticles p = src->GetLiquidParticles();
            if (!p.count || !p.positions) continue;
            // The liquid's plane faces the camera, so a splat stays round: its radius is the
            // projected length of a world unit in that plane.
            const Vector4 c0 = viewProj * Vector4(camPos.x, camPos.y, p.z, 1);
            const Vector4 c1 = viewProj * Vector4(camPos.x + 1, camPos.y, p.z, 1);
            if (c0.w <= 0 || c1.w <= 0) continue;
            box.z = p.z;
            const float radius = p.radius * splatScale * std::abs(c1.x / c1.w - c0.x / c0.w) * toCellX;
            for (size_t i = 0; i < p.count; ++i) {
                const Vector4 clip = viewProj * Vector4(p.positions[i].x, p.positions[i].y, p.z, 1);
                if (clip.w <= 0) continue;
                const Vector2 at((clip.x / clip.w + 1) * toCellX, (clip.y / clip.w + 1) * toCellY);
                const Color& c = p.colors ? p.colors[i] : p.color;
                splats.push_back({at.x, at.y, radius, c.r, c.g, c.b});
                lo = glm::min(lo, at - radius);
                hi = glm::max(hi, at + radius);
            }
            particles += static_cast<int>(p.count);
        }
        if (splats.empty()) return false;
        // One empty cell around the splats, so the box's edge (which the surface's slope reads
        // beyond) is zero like the field outside it.
        box.x0 = std::max(0, static_cast<int>(std::floor(lo.x)) - 1);
        box.y0 = std::max(0, static_cast<int>(std::floor(lo.y)) - 1);
        const int x1 = std::min(fieldTexW, static_cast<int>(std::ceil(hi.x)) + 1);
        const int y1 = std::min(fieldTexH, static_cast<int>(std::ceil(hi.y)) + 1);
        box.w = x1 - box.x0;
        box.h = y1 - box.y0;
        if (box.w <= 0 || box.h <= 0) return false;
        fieldSum.assign(static_cast<size_t>(box.w) * static_cast<size_t>(box.h) * 4, 0.f);
        for (const FieldSplat& sp : splats) {
            // The splat's weight falls from 1 at its centre to 0 at its radius: (1 - r²)³.
            const float inv = 1.f / (sp.radius * sp.radius);
            const int i0 = std::max(box.x0, static_cast<int>(std::floor(sp.x - sp.radius)));
            const int i1 = std::min(x1 - 1, static_cast<int>(std::floor(sp.x + sp.radius)));
            const int j0 = std::max(box.y0, static_cast<int>(std::floor(sp.y - sp.radius)));
            const int j1 = std::min(y1 - 1, static_cast<int>(std::floor(sp.y + sp.radius)));
            for (int j = j0; j <= j1; ++j) {
                const float dy = static_cast<float>(j) + 0.5f - sp.y;
                const float dy2 = dy * dy * inv;
                if (dy2 >= 1) continue;
                float* cell = &fieldSum[(static_cast<size_t>(j - box.y0) * static_cast<size_t>(box.w) +
                                         static_cast<size_t>(i0 - box.x0)) *
                                        4];
                for (int i = i0; i <= i1; ++i, cell += 4) {
                    const float dx = static_cast<float>(i) + 0.5f - sp.x;
                    const float r2 = dx * dx * inv + dy2;
                    if (r2 >= 1) continue;
                    const float k = 1 - r2, w = k * k * k;
                    cell[0] += sp.r * w;
                    cell[1] += sp.g * w;
                    cell[2] += sp.b * w;
                    cell[3] += w;
                }
            }
        }
        fieldHalf.resize(fieldSum.size());
        for (size_t i = 0; i < fieldSum.size(); ++i) fieldHalf[i] = ToHalf(fieldSum[i]);
        box.texture = fieldTex[fieldNext];
        fieldNext = (fieldNext + 1) % kFieldTextures;
        glBindTexture(GL_TEXTURE_2D, box.texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, box.w, box.h, GL_RGBA, GL_HALF_FLOAT, fieldHalf.data());
        return true;
    }
};

namespace render {
void AddLiquidSource(Scene& scene, const LiquidSource* s) {
    EnsureRenderer(scene).liquidSources_.push_back(s);
}
void RemoveLiquidSource(Scene& scene, const LiquidSource* s) {
    if (Renderer* r = scene.FindSys<Renderer>()) std::erase(r->liquidSources_, s);
}
LiquidLook& GetLiquidLook(Scene& scene) {
    return EnsureRenderer(scene).liquidLook_;
}
Renderer& EnsureRenderer(Scene& scene) {
    return scene.Sys<Renderer>();
}
}  // namespace render

Renderer::Renderer() : impl_(new Impl) {}

Renderer::~Renderer() {
    Impl& m = *impl_;
    if (render::HasContext() && m.generation == ContextGeneration()) {
        for (auto& [mesh, g] : m.meshes) {
            glDeleteVertexArrays(1, &g.vao);
            glDeleteBuffers(1, &g.vbo);
            glDeleteBuffers(1, &g.ibo);
            glDeleteBuffers(1, &g.instanceVbo);
        }
        for (GLuint p : {m.meshProgram, m.compositeProgram, m.spriteProgram, m.textProgram})
            glDeleteProgram(p);
        const GLuint buffers[] = {m.quadVbo, m.particleVbo, m.textVbo};
        glDeleteBuffers(3, buffers);
        const GLuint arrays[] = {m.textVao, m.emptyVao, m.spriteVao};
        glDeleteVertexArrays(3, arrays);
        if (m.fieldTex[0]) glDeleteTextures(kFieldTextures, m.fieldTex);
    }
    delete impl_;
}

void Renderer::OnSceneCleared(Scene&) {
    ClearCanvas();
}

void Renderer::Run(Phase phase, Scene& scene, float) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ThreadCpuMs();
    auto account = [&] {
        current_.wallMilliseconds +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        current_.cpuMilliseconds += ThreadCpuMs() - c0;
    };
    Impl& m = *impl_;
    const int sw = std::max(1, screen::Width()), sh = std::max(1, screen::Height());
    if (phase == Phase::Render) {
        current_ = {};
        m.uploads = 0;
    }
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
        const int before = current_.drawCalls;
        FlushCanvas(sw, sh, current_.drawCalls);
        current_.uiDrawCalls += current_.drawCalls - before;
        current_.meshUploads = m.uploads;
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
        // A scene without a camera (the boot scene) leaves the driver idle: its second such frame
        // builds the shader variants the level's first frame will need.
        if (!m.warmedUp && ++m.framesWithoutCamera == 2) m.WarmUp();
        clearScreen();
        account();
        return;
    }
    const Matrix4 viewProj = cam->ViewProjection();
    const Vector3 camPos = cam->GetNode()->Position();
    const Quaternion camRot = cam->GetNode()->Rotation();
    const Vector3 camFwd = camRot * Vector3(0, 0, 1);

    // Gather.
    const Frustum frustum = FrustumOf(viewProj);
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
        it.gpu = m.Track(f->mesh.asset);
        it.texture = tex;
        const Matrix4 model = r->GetNode()->LocalToWorld();
        // Whatever lies wholly outside the view costs the driver its vertices all the same.
        if (OutsideView(frustum, model, it.gpu->centre, it.gpu->radius)) {
            ++current_.meshesCulled;
            continue;
        }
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
    // Fewest state changes: by texture, then by look, then by mesh (one instanced call per mesh
    // and texture; runs of single meshes that look the same merged into one).
    std::sort(m.opaque.begin(), m.opaque.end(), [](const Item& a, const Item& b) {
        if (a.texture != b.texture) return a.texture < b.texture;
        const int look = CompareLook(a, b);
        return look != 0 ? look < 0 : a.gpu < b.gpu;
    });
    std::stable_sort(m.transparent.begin(), m.transparent.end(),
                     [](const Item& a, const Item& b) { return a.depth > b.depth; });
    m.MergeRuns(m.opaque);
    m.MergeRuns(m.transparent);

    // Lighting.
    Light* light = Light::Main();
    Vector3 lightDir = glm::normalize(Vector3(0.45f, -0.75f, 0.5f));
    Vector3 lightColor(1, 0.97f, 0.92f), ambient(0.45f, 0.47f, 0.55f);
    if (light) {
        lightDir = glm::normalize(light->GetNode()->Rotation() * Vector3(0, 0, 1));
        lightColor = Vector3(light->color.r, light->color.g, light->color.b) * light->intensity;
        ambient = Vector3(light->ambientColor.r, light->ambientColor.g, light->ambientColor.b);
    }

    // The liquid's field is made and uploaded before the screen's pass begins.
    const auto& look = liquidLook_;
    Impl::FieldBox field;
    bool anyLiquid = false;
    if (!liquidSources_.empty()) {
        m.EnsureFieldTextures(sw, sh);
        anyLiquid = m.SplatField(liquidSources_, viewProj, camPos, sw, sh, look.splatScale, field,
                                 current_.liquidParticles);
    }
    clearScreen();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // the world's front faces are clockwise as seen from the camera
    glDisable(GL_BLEND);
    glUseProgram(m.meshProgram);
    Set(m.meshU.viewProj, viewProj);
    Set(m.meshU.lightDir, lightDir);
    Set(m.meshU.lightColor, lightColor);
    Set(m.meshU.ambient, ambient);
    Set(m.meshU.camPos, camPos);
    Set(m.meshU.gloss, 0.f);
    m.DrawItems(m.opaque, current_);

    if (anyLiquid) {
        // The liquid lies in one plane facing the camera, so one depth value places it.
        const Vector4 clip = viewProj * Vector4(camPos.x, camPos.y, field.z, 1);
        const float depth = clip.w > 0 ? std::clamp(clip.z / clip.w, -1.f, 1.f) : 0.f;
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(m.compositeProgram);
        const CompositeUniforms& u = m.compositeU;
        const float tw = static_cast<float>(m.fieldTexW), th = static_cast<float>(m.fieldTexH);
        const float toClipX = 2.f * kFieldCell / static_cast<float>(sw),
                    toClipY = 2.f * kFieldCell / static_cast<float>(sh);
        Set(u.rect, static_cast<float>(field.x0) * toClipX - 1, static_cast<float>(field.y0) * toClipY - 1,
            static_cast<float>(field.x0 + field.w) * toClipX - 1,
            static_cast<float>(field.y0 + field.h) * toClipY - 1);
        Set(u.uvRect, 0, 0, static_cast<float>(field.w) / tw, static_cast<float>(field.h) / th);
        Set(u.uvClamp, 0.5f / tw, 0.5f / th, (static_cast<float>(field.w) - 0.5f) / tw,
            (static_cast<float>(field.h) - 0.5f) / th);
        glUniform2f(u.pixel, 1.f / (kFieldCell * tw), 1.f / (kFieldCell * th));
        Set(u.depth, depth);
        Set(u.threshold, look.threshold);
        Set(u.rimWidth, look.rimWidth);
        Set(u.rimLighten, look.rimLighten);
        Set(u.opacity, look.opacity);
        Set(u.lightDir, lightDir);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, field.texture);
        glBindVertexArray(m.emptyVao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ++current_.drawCalls;
        glDepthMask(GL_TRUE);
    }

    // Transparent meshes, back to front.
    if (!m.transparent.empty()) {
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        glUseProgram(m.meshProgram);
        Set(m.meshU.gloss, 1.f);
        m.DrawItems(m.transparent, current_);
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
            Set(m.spriteU.viewProj, viewProj);
            Set(m.spriteU.right, camRot * Vector3(1, 0, 0));
            Set(m.spriteU.up, camRot * Vector3(0, 1, 0));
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
        if (!t->IsActiveAndEnabled() || t->GetScene() != &scene || t->text.empty() || t->fontSize <= 0)
            continue;
        LayoutText(t->text, t->fontSize, t->bold, t->alignment, m.layout);
        const float dy = VAlignOffset(m.layout, t->verticalAlignment);
        const Matrix4 model = t->GetNode()->LocalToWorld();
        const float outline =
            t->outlineColor.a > 0 && t->outlineWidth > 0
                ? std::min(0.45f, t->outlineWidth / (t->fontSize / FontBakedSize() * FontSdfSpread()) * 0.5f)
                : 0.f;
        auto& out = m.textVerts[t->bold ? 1 : 0];
        for (const auto& g : m.layout.quads) {
            const float xs[4] = {g.x0, g.x1, g.x1, g.x0}, ys[4] = {g.y0, g.y0, g.y1, g.y1};
            const float us[4] = {g.u0, g.u1, g.u1, g.u0}, vs[4] = {g.v0, g.v0, g.v1, g.v1};
            for (int k : {0, 1, 2, 0, 2, 3}) {
                const Vector4 w = model * Vector4(xs[k], ys[k] + dy, 0, 1);
                out.push_back({w.x, w.y, w.z, us[k], vs[k], t->color.r, t->color.g, t->color.b, t->color.a,
                               t->outlineColor.r, t->outlineColor.g, t->outlineColor.b, t->outlineColor.a,
                               outline});
            }
        }
    }
    for (int face = 0; face < 2; ++face) {
        auto& verts = m.textVerts[face];
        if (verts.empty()) continue;
        glUseProgram(m.textProgram);
        Set(m.textViewProj, viewProj);
        glBindVertexArray(m.textVao);
        glBindBuffer(GL_ARRAY_BUFFER, m.textVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(TextVertex)),
                     verts.data(), GL_STREAM_DRAW);
        BindTexture(FontAtlas(face == 1), 0);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size()));
        ++current_.drawCalls;
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);

    // A mesh's buffers live as long as the mesh: a level built again (a restart) draws with what
    // is already on the GPU. A merged copy lives as long as its members, or until it has been
    // neither drawn for a while nor still what its members are (a run that changed).
    if (m.frame % 120 == 0) {
        std::erase_if(m.merged, [&](const auto& e) {
            bool stale = false;
            for (const MergeMember& mm : e.second.members) {
                if (mm.gpu->source.expired()) return true;
                stale = stale || mm.gpu->upload != mm.upload;
            }
            return stale && m.frame - e.second.lastUsed > 240;
        });
        for (auto it = m.meshes.begin(); it != m.meshes.end();) {
            if (it->second.source.expired()) {
                glDeleteVertexArrays(1, &it->second.vao);
                glDeleteBuffers(1, &it->second.vbo);
                glDeleteBuffers(1, &it->second.ibo);
                glDeleteBuffers(1, &it->second.instanceVbo);
                it = m.meshes.erase(it);
            } else {
                ++it;
            }
        }
    }
    account();
}

}  // namespace jd
