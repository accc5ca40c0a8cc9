// The render module without a GPU: procedural meshes, the winding the renderer culls with,
// materials, particle effects, text layout, the canvas texture store, the showcase scene on the
// null path, and the runner's command line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/camera/camera.h"
#include "engine/core/data_file.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/runner/app_runner.h"
#include "engine/render/canvas2d.h"
#include "engine/render/liquid.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_effect.h"
#include "engine/render/procedural.h"
#include "engine/render/render_types.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "game/content/meshes.h"
#include "../../engine/render/src/gl_internal.h"

namespace jd {
namespace {

// Each triangle adds the signed volume of the tetrahedron it forms with the origin, a · (b × c) /
// 6. On a closed mesh the parts outside the surface cancel, so the result does not depend on where
// the mesh sits; on an open mesh it does. The sum is kept in double because many small terms of
// both signs are added.
float Volume(const Mesh& m) {  // positive when every face winds outward
    double v = 0;
    // Testing t + 2 rather than subtracting from the unsigned size keeps an empty mesh at zero and
    // skips an incomplete last triangle.
    for (size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
        const Vector3 a = m.vertices[m.triangles[t]], b = m.vertices[m.triangles[t + 1]], c = m.vertices[m.triangles[t + 2]];
        v += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    return static_cast<float>(v);
}

// Half the length of the cross product of two edges is a triangle's area. The length has no sign,
// so winding does not matter here, and a surface modelled with both an inner and an outer side
// counts twice.
float Area(const Mesh& m) {
    double s = 0;
    for (size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
        const Vector3 a = m.vertices[m.triangles[t]], b = m.vertices[m.triangles[t + 1]], c = m.vertices[m.triangles[t + 2]];
        s += glm::length(glm::cross(b - a, c - a)) * 0.5;
    }
    return static_cast<float>(s);
}

class RenderTypes : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests look meshes, materials and
    // components up by name or type, so the registrations have to come first.
    static void SetUpTestSuite() {
        RegisterCameraTypes();
        RegisterRenderTypes();
        game::RegisterGameMeshes();
    }
    // Set again before each test, so the camera and canvas tests do not inherit a screen size from
    // an earlier one.
    void SetUp() override { screen::SetSize(720, 1280); }
};

TEST_F(RenderTypes, NamedMeshesAreWellFormedAndFaceOutward) {
    const float pi = 3.14159265f;
    struct Case {
        const char* name;
        // The expected values are those of shapes with radius 0.5: the sphere is 4/3 · pi · 0.125,
        // about 0.524, the cylinder of height 1 is about 0.785, and the capsule is the two added,
        // about 1.309. A negative value skips only this comparison; the mesh must still pass the
        // other checks, including a positive volume.
        float volume;  // < 0: open or not checked
    } cases[] = {
        {"Sphere", 4.f / 3 * pi * 0.125f}, {"Box", 1.f}, {"Cylinder", pi * 0.25f}, {"Capsule", pi * 0.25f + 4.f / 3 * pi * 0.125f},
        {"Bottle", -1}, {"Creature", -1}, {"PlinkoBar", -1}, {"Cup", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = Assets<Mesh>::Find(c.name);
        ASSERT_TRUE(m);
        ASSERT_FALSE(m->triangles.empty());
        ASSERT_EQ(m->triangles.size() % 3, 0u);
        ASSERT_EQ(m->normals.size(), m->vertices.size());
        ASSERT_EQ(m->uv.size(), m->vertices.size());
        int against = 0;
        for (size_t t = 0; t < m->triangles.size(); t += 3) {
            const int a = m->triangles[t], b = m->triangles[t + 1], d = m->triangles[t + 2];
            // Indices are checked before they are used below; a bad one ends the test instead of
            // reading outside the vertex array.
            for (int i : {a, b, d}) ASSERT_TRUE(i >= 0 && static_cast<size_t>(i) < m->vertices.size());
            const Vector3 face = glm::cross(m->vertices[b] - m->vertices[a], m->vertices[d] - m->vertices[a]);
            // The summed vertex normals stand for the face's intended direction. With <= a
            // triangle of zero area counts as a failure too, since its cross product is zero.
            if (glm::dot(face, m->normals[a] + m->normals[b] + m->normals[d]) <= 0) ++against;
        }
        EXPECT_EQ(against, 0) << "faces wound against their normals";
        if (c.volume > 0) {
            // Flat facets only approximate a curved surface, so 3 percent is allowed: about 0.016
            // either way for the sphere.
            EXPECT_NEAR(Volume(*m), c.volume, c.volume * 0.03f);
        }
        // Every closed-or-not mesh of ours encloses its inside on the positive side.
        EXPECT_GT(Volume(*m), 0.f);
    }
}

// The bottle is compared by area and the creature by volume. Where a solid is cut, the new inner
// faces add area, but the volumes of the pieces still sum to that of the whole.
TEST_F(RenderTypes, BrokenPiecesRebuildTheWhole) {
    auto bottle = Assets<Mesh>::Find("Bottle");
    float shardArea = 0;
    for (int i = 0; i < 8; ++i) {
        auto s = Assets<Mesh>::Find("BottleShard" + std::to_string(i));
        ASSERT_TRUE(s) << i;
        shardArea += Area(*s);
        for (const auto& v : s->vertices) {
            // Shards must stay within the bottle's own bounds, radius 0.5 and height -1 to 1, with
            // a little room for rounding.
            EXPECT_LE(std::hypot(v.x, v.z), 0.5f + 1e-4f);
            EXPECT_TRUE(v.y >= -1.f - 1e-4f && v.y <= 1.f + 1e-4f);
        }
    }
    // Missing or overlapping shards would move the sum away from the whole bottle's area.
    EXPECT_NEAR(shardArea, Area(*bottle), Area(*bottle) * 0.02f);

    float pieceVolume = 0;
    for (int i = 0; i < 6; ++i) {
        auto p = Assets<Mesh>::Find("CreaturePiece" + std::to_string(i));
        ASSERT_TRUE(p) << i;
        const float v = Volume(*p);
        EXPECT_GT(v, 0.f) << "piece " << i << " is closed and faces outward";
        pieceVolume += v;
    }
    EXPECT_NEAR(pieceVolume, Volume(*Assets<Mesh>::Find("Creature")), 0.03f);
}

// The renderer culls with clockwise front faces; a face turned to the camera must land clockwise
// in clip space, and one turned away counter-clockwise.
TEST_F(RenderTypes, FacesTowardTheCameraAreClockwiseOnScreen) {
    Scene scene;
    Node* camNode = scene.CreateNode("Camera");
    // The camera keeps its default rotation and looks along +z from here, so the box faces whose
    // normals point to -z are the ones turned towards it.
    camNode->SetPosition({0, 0, -10});
    auto* cam = camNode->AddComponent<Camera>();
    auto box = Assets<Mesh>::Find("Box");
    const Matrix4 vp = cam->ViewProjection();
    int towards = 0, away = 0;
    for (size_t t = 0; t < box->triangles.size(); t += 3) {
        Vector2 p[3];
        for (int k = 0; k < 3; ++k) {
            const Vector4 c = vp * Vector4(box->vertices[box->triangles[t + k]], 1);
            // The perspective divide must come before the area test. The box lies wholly in front
            // of the camera, so w is positive and the divide does not mirror the triangle.
            p[k] = Vector2(c) / c.w;
        }
        // Twice the signed area with y pointing up: negative means clockwise. For (0,0), (0,1),
        // (1,0) it gives 0 · 0 - 1 · 1 = -1.
        const float signedArea = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
        const float nz = box->normals[box->triangles[t]].z;
        if (nz < -0.5f) {
            EXPECT_LT(signedArea, 0.f) << "front face not clockwise";
            ++towards;
        } else if (nz > 0.5f) {
            EXPECT_GT(signedArea, 0.f);
            ++away;
        }
    }
    // One box side is two triangles. The counts also make sure that the checks in the loop really
    // ran; the four other sides are seen in neither branch.
    EXPECT_EQ(towards, 2);
    EXPECT_EQ(away, 2);
}

TEST_F(RenderTypes, RendererMaterialCopiesAreIndependent) {
    Scene scene;
    auto* a = scene.CreateNode("A")->AddComponent<MeshRenderer>();
    auto* b = scene.CreateNode("B")->AddComponent<MeshRenderer>();
    a->sharedMaterial = {"Creature", Assets<Material>::Find("Creature")};
    b->sharedMaterial = a->sharedMaterial;
    // Both renderers point at the same asset until this call, which gives the first one a material
    // of its own to change. The second renderer and the registered asset must keep the old colour,
    // as other tests find the same asset by name.
    a->GetMaterial().color = {0, 1, 0, 1};
    EXPECT_EQ(a->EffectiveMaterial()->color, Color(0, 1, 0, 1));
    EXPECT_EQ(b->EffectiveMaterial()->color, Assets<Material>::Find("Creature")->color);
    EXPECT_NE(Assets<Material>::Find("Creature")->color, Color(0, 1, 0, 1));
}

TEST_F(RenderTypes, MaterialsLoadFromAssetFiles) {
    auto m = Assets<Material>::Find("ShowEarth");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->texture, "earth");
    EXPECT_FLOAT_EQ(m->textureScale.x, 3.f);
    // The material holds its texture by name only, so that name has to resolve on its own.
    EXPECT_TRUE(Assets<Texture>::Find("earth"));
    EXPECT_FALSE(Assets<Material>::Find("NoSuchMaterial"));
}

TEST_F(RenderTypes, ParticleBurstMovesColoursFadesAndStops) {
    Scene scene;
    Node* n = scene.CreateNode("Sparks");
    n->SetPosition({1, 2, 0});
    auto* e = n->AddComponent<ParticleEffect>();
    e->burstCount = 40;
    e->lifetime = 1.f;
    // With no jitter, start speed or drag, only gravity and age act on the particles, and the
    // values after a given time can be worked out by hand.
    e->lifetimeJitter = 0;
    e->speed = 0;
    e->drag = 0;
    e->gravity = {0, -10, 0};
    e->startColor = {1, 0, 0, 1};
    e->endColor = {0, 0, 1, 0};
    EXPECT_FALSE(e->IsPlaying());
    e->Play();
    ASSERT_EQ(e->AliveCount(), 40u);
    EXPECT_EQ(e->WorldPosition(e->Particles()[0]), Vector3(1, 2, 0));
    // 25 steps of 0.02 are 0.5 s: the velocity is -10 · 0.5 = -5, and the colour is halfway
    // between start and end, so red and alpha are both 0.5.
    for (int i = 0; i < 25; ++i) e->Step(0.02f);  // half a life
    const auto& p = e->Particles()[0];
    EXPECT_NEAR(p.velocity.y, -5.f, 1e-3f);
    EXPECT_LT(p.position.y, 2.f);
    const Color c = e->ColorAt(p);
    EXPECT_NEAR(c.r, 0.5f, 1e-3f);
    EXPECT_NEAR(c.a, 0.5f, 1e-3f);
    // This brings the total to 1.1 s, past the lifetime of 1 s.
    for (int i = 0; i < 30; ++i) e->Step(0.02f);
    EXPECT_FALSE(e->IsPlaying()) << "every particle outlives its life";

    e->loop = true;
    e->Play();
    // 1.2 s is longer than one life, so particles can be alive now only if a new burst has
    // started.
    for (int i = 0; i < 60; ++i) e->Step(0.02f);
    EXPECT_TRUE(e->IsPlaying()) << "a looping effect bursts again";
    e->Stop();
    EXPECT_EQ(e->AliveCount(), 0u);
    // The loop flag is still set here, and the step is longer than a whole life, so a burst still
    // pending would show up.
    e->Step(2.f);
    EXPECT_EQ(e->AliveCount(), 0u) << "stopping ends the loop";
}

TEST_F(RenderTypes, TextLayoutScalesAlignsAndBreaksLines) {
    const Vector2 small = canvas2d::MeasureText("Juicy Dig", 20);
    const Vector2 big = canvas2d::MeasureText("Juicy Dig", 40);
    ASSERT_GT(small.x, 0.f);
    EXPECT_NEAR(big.x, small.x * 2, small.x * 0.02f);
    EXPECT_NEAR(big.y, small.y * 2, small.y * 0.02f);
    const Vector2 two = canvas2d::MeasureText("Juicy\nDig", 20);
    // Height grows by one full line for each line break, while the width is that of the longest
    // line.
    EXPECT_NEAR(two.y, small.y * 2, 0.01f);
    EXPECT_LT(two.x, small.x);
    EXPECT_GT(canvas2d::MeasureText("Juicy Dig", 20, true).x, small.x) << "bold is wider";
    EXPECT_GT(canvas2d::MeasureText("\xC3\xA9t\xC3\xA9", 20).x, 0.f) << "UTF-8 accents";

    render::detail::TextLayout centred, left;
    render::detail::LayoutText("WW", 30, false, canvas2d::Align::Center, centred);
    render::detail::LayoutText("WW", 30, false, canvas2d::Align::Left, left);
    ASSERT_EQ(centred.quads.size(), 2u);
    // Centred text runs equally far to both sides of x = 0, so its first left edge and last right
    // edge cancel. The 2 units of slack allow for glyph boxes that do not fill their advance
    // exactly.
    EXPECT_NEAR(centred.quads.front().x0 + centred.quads.back().x1, 0.f, 2.f);
    EXPECT_NEAR(left.quads.front().x0 - centred.quads.front().x0, left.size.x * 0.5f, 0.01f);
}

TEST_F(RenderTypes, CanvasTexturesKeepTheirPixelsAndIds) {
    const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 255, 255, 255, 255};
    const auto id = canvas2d::CreateTexture(2, 2, px);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(canvas2d::TextureSize(id), Vector2(2, 2));
    // The third pixel has alpha 128; one pixel that is not fully opaque is enough to set the flag.
    EXPECT_TRUE(render::detail::FindTexture(id)->hasAlpha);
    // An update may change the size as well as the pixels, and the id stays the same. A 1 by 1
    // image needs just the first four bytes of the array.
    canvas2d::UpdateTexture(id, 1, 1, px);
    EXPECT_EQ(canvas2d::TextureSize(id), Vector2(1, 1));
    canvas2d::DestroyTexture(id);
    EXPECT_EQ(canvas2d::TextureSize(id), Vector2(0, 0));
    // Since an id comes back after it is freed, code that keeps one past DestroyTexture may end up
    // naming a different texture.
    EXPECT_EQ(canvas2d::CreateTexture(2, 2, px), id) << "freed ids are reused";
    // Drawing is accepted without a context and leaves nothing queued after the frame.
    canvas2d::DrawRoundedRect({10, 10, 100, 40}, {1, 1, 1, 1}, 8);
    canvas2d::DrawText("hi", {20, 20}, {});
}

// The showcase on the null path: it loads without an authoring error, runs, and the renderer
// draws nothing without a context.
TEST_F(RenderTypes, ShowcaseRunsWithoutAGpu) {
    // The zero draw calls expected below hold only without a context, so this condition is checked
    // first.
    ASSERT_FALSE(render::HasContext());
    Scene scene;
    std::string error;
    ASSERT_TRUE(LoadSceneFile(scene, AssetPath("scenes/showcase.json"), &error)) << error;
    for (int i = 0; i < 30; ++i) scene.Frame(1.f / 60.f);
    auto* renderer = scene.FindSys<Renderer>();
    ASSERT_NE(renderer, nullptr) << "drawing components bring the renderer";
    EXPECT_EQ(renderer->LastFrame().drawCalls, 0);
    auto* sparks = scene.Find("Sparks")->GetComponent<ParticleEffect>();
    EXPECT_TRUE(sparks->IsPlaying());
    auto* liquid = scene.Find("Liquid")->GetComponent<LiquidShowcase>();
    const LiquidParticles p = liquid->GetLiquidParticles();
    ASSERT_EQ(p.count, 320u);
    const Vector3 centre = scene.Find("Liquid")->Position();
    EXPECT_LT(glm::distance(p.positions[0], Vector2(centre)), 1.5f) << "particles follow the node";
}

// The font atlas is baked once and read back from its cache: the same glyphs and pixels, and a
// stale or damaged cache is baked again.
TEST(FontCache, ReadsBackWhatItBakedAndRebakesWhenStale) {
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string cache = ::testing::TempDir() + "font_cache_test.sdf";
    // A cache left by an earlier run would be read back, and the first load would not bake.
    std::filesystem::remove(cache);
    render::detail::FontBake baked, read;
    ASSERT_TRUE(render::detail::LoadFontBake(font, cache, baked));
    EXPECT_FALSE(baked.fromCache);
    ASSERT_TRUE(std::filesystem::exists(cache));
    ASSERT_TRUE(render::detail::LoadFontBake(font, cache, read));
    EXPECT_TRUE(read.fromCache);
    ASSERT_EQ(read.glyphs.size(), baked.glyphs.size());
    EXPECT_GT(baked.glyphs.size(), 150u);
    for (size_t i = 0; i < baked.glyphs.size(); ++i) {
        EXPECT_EQ(read.glyphs[i].codePoint, baked.glyphs[i].codePoint);
        EXPECT_EQ(read.glyphs[i].advance, baked.glyphs[i].advance);
        EXPECT_EQ(read.glyphs[i].px, baked.glyphs[i].px);
        EXPECT_EQ(read.glyphs[i].ph, baked.glyphs[i].ph);
    }
    EXPECT_EQ(read.atlasH, baked.atlasH);
    EXPECT_TRUE(read.alpha == baked.alpha);

    // Damaged: cut short, or a glyph box outside the atlas. Both are baked again and rewritten.
    const auto size = std::filesystem::file_size(cache);
    // The second pass needs the intact file that the first pass's load wrote back. Both compare
    // with the size taken before any damage, which shows that the file was rewritten and not
    // merely ignored.
    for (int damage = 0; damage < 2; ++damage) {
        if (damage == 0) {
            std::filesystem::resize_file(cache, size / 2);
        } else {
            std::FILE* f = std::fopen(cache.c_str(), "r+b");
            ASSERT_NE(f, nullptr);
            // The offset is 112 bytes and follows the cache's binary layout, so it has to change
            // along with the header or glyph record.
            std::fseek(f, 48 + 40 + 24, SEEK_SET);  // the second glyph's atlas x (header, a glyph, 24 bytes in)
            // About a million pixels to the right. The file keeps its length, so a size check
            // alone would not notice this damage.
            const int32_t far = 1 << 20;
            std::fwrite(&far, sizeof far, 1, f);
            std::fclose(f);
        }
        ASSERT_TRUE(render::detail::LoadFontBake(font, cache, read));
        EXPECT_FALSE(read.fromCache) << damage;
        EXPECT_TRUE(read.alpha == baked.alpha);
        EXPECT_EQ(std::filesystem::file_size(cache), size);
    }
    // A cache made from another font file is stale.
    const std::string bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    // The cache is intact at this point, so the different font is the only reason left to bake
    // again.
    ASSERT_TRUE(render::detail::LoadFontBake(bold, cache, read));
    EXPECT_FALSE(read.fromCache);
    std::filesystem::remove(cache);
}

TEST(RunOptions, CommandLine) {
    const char* args[] = {"x", "--headless", "--frames", "120", "--scene", "a.json", "--screenshot", "o.png",
                          "--screenshot-frame", "7", "--size", "360x640", "--screenshot-dir", "shots", "--bogus"};
    char* argv[15];
    for (int i = 0; i < 15; ++i) argv[i] = const_cast<char*>(args[i]);
    runner::RunOptions o;
    std::string error;
    int i = 1;
    // The parser takes i by reference and moves it past an option's value: "--frames" at 2 leaves
    // i at 3, and the loop goes on to "--scene" at 4. The loop ends with i at 14, on the unknown
    // option tried below.
    for (; i < 14; ++i) ASSERT_TRUE(runner::ParseRunOption(15, argv, i, o, &error)) << args[i];
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 120);
    EXPECT_EQ(o.sceneFile, "a.json");
    EXPECT_EQ(o.screenshotPath, "o.png");
    EXPECT_EQ(o.screenshotFrame, 7);
    EXPECT_EQ(o.width, 360);
    EXPECT_EQ(o.height, 640);
    EXPECT_EQ(o.outDir, "shots");
    EXPECT_GT(o.screenshotEvery, 0) << "a screenshot folder alone means periodic shots";
    EXPECT_FALSE(runner::ParseRunOption(15, argv, i, o, &error));

    const char* bad[] = {"x", "--frames", "many"};
    char* badv[3];
    for (int k = 0; k < 3; ++k) badv[k] = const_cast<char*>(bad[k]);
    int k = 1;
    // Cleared so that a message found afterwards can only come from the bad number.
    error.clear();
    // A known option with a bad value is reported through the error text, while an unknown option
    // gives false. Callers have to check both.
    runner::ParseRunOption(3, badv, k, o, &error);
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace jd
