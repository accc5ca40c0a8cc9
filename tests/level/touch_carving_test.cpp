// The touch carver reading the first finger through the main camera: a circle where it goes down,
// a capsule once it has moved farther than the threshold from the last cut, nothing while it
// rests.
#include <cmath>

#include "../terrain/ground_fixture.h"
#include "engine/core/screen.h"
#include "engine/fluid_scene/fluid_emitter.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "engine/render/mesh.h"
#include "engine/ui/widgets.h"
#include "game/core/level_controller.h"
#include "game/terrain/dug_edge_rim.h"
#include "game/upgrades/upgrades.h"
#include "level_fixture.h"

namespace game::testing {
namespace {

class TouchCarving : public LevelTest {
  protected:
    void SetUp() override {
        LevelTest::SetUp();
        jd::screen::SetSize(720, 1280);
        jd::Node* cam = scene.CreateNode("Main Camera");
        cam->SetTag("MainCamera");
        cam->SetPosition({0, 0, -10});
        camera = cam->AddComponent<jd::Camera>();
        jd::Node* ground = scene.CreateNode("Ground");
        ground->SetActive(false);
        terrain = ground->AddComponent<DestructibleTerrain>();
        terrain->blockSize = 0.5f;
        terrain->resolutionX = 8;
        terrain->resolutionY = 8;
        ground->SetActive(true);
        carver = scene.CreateNode("Carver")->AddComponent<RuntimeCircleClipper>();
        carver->terrain = jd::Ref<DestructibleTerrain>(terrain);
    }

    // One frame per entry: a touch at a world point in the given phase, or no touch.
    struct Step {
        bool touching;
        jd::TouchPhase phase;
        jd::Vector2 world;
    };
    void Play(const std::vector<Step>& steps) {
        std::vector<jd::InputFrame> frames;
        for (const Step& s : steps) {
            jd::InputFrame f;
            if (s.touching) {
                const jd::Vector3 p = camera->WorldToScreenPoint({s.world.x, s.world.y, 0});
                f.touches.push_back({0, s.phase, {p.x, p.y}, {0, 0}});
            }
            frames.push_back(f);
        }
        jd::input::System(scene).SetSource(std::make_shared<jd::ReplaySource>(frames));
    }
    static void ExpectPoint(const IntPoint& p, double x, double y) {
        // The screen round trip costs a few millionths of a unit.
        EXPECT_NEAR(static_cast<double>(p.X), x, 3.0);
        EXPECT_NEAR(static_cast<double>(p.Y), y, 3.0);
    }

    jd::Camera* camera = nullptr;
    DestructibleTerrain* terrain = nullptr;
    RuntimeCircleClipper* carver = nullptr;
};

TEST_F(TouchCarving, FingerDownCutsTheTenPointCircleClockwiseFromTheBottom) {
    Play({{true, jd::TouchPhase::Began, {0, 0}}});
    Run(1);
    const Polygon& v = carver->GetVertices();
    ASSERT_EQ(v.size(), 10u);
    ExpectPoint(v[0], 0, -60000);
    ExpectPoint(v[1], std::cos(-126 * 0.017453292) * 60000, std::sin(-126 * 0.017453292) * 60000);
    ExpectPoint(v[2], std::cos(-162 * 0.017453292) * 60000, std::sin(-162 * 0.017453292) * 60000);
    EXPECT_FLOAT_EQ(carver->CameraZPos(), -10.f);
    // The block under the finger keeps only its far corner.
    double area = 0;
    for (const Polygon& p : terrain->GetBlock(0, 0)->Polygons()) area += std::fabs(ClipperLib::Area(p));
    EXPECT_LT(area, 0.1 * 0.25e10);
}

TEST_F(TouchCarving, SmallMovesAddUpUntilTheyPassTheThresholdThenOneCapsuleCoversThem) {
    Play({{true, jd::TouchPhase::Began, {0, 0}},
          {true, jd::TouchPhase::Moved, {0.06f, 0}},
          {true, jd::TouchPhase::Moved, {0.12f, 0}},
          {true, jd::TouchPhase::Stationary, {0.12f, 0}},
          {false, jd::TouchPhase::Ended, {0, 0}}});
    Run(2);
    EXPECT_EQ(carver->GetVertices().size(), 10u) << "0.06 is within the threshold: no cut";
    EXPECT_NEAR(carver->PreviousTouchPoint().x, 0.f, 1e-5f);
    Run(1);
    const Polygon& v = carver->GetVertices();
    ASSERT_EQ(v.size(), 12u);
    ExpectPoint(v.front(), 0, -60000);
    ExpectPoint(v.back(), 12000, -60000);
    EXPECT_NEAR(carver->PreviousTouchPoint().x, 0.12f, 1e-5f);
    EXPECT_NEAR(carver->TouchLine().angle, 0.f, 1e-3f);
    Run(1);
    EXPECT_EQ(carver->TouchPhase(), CarvePhase::Stationary);
    EXPECT_FALSE(carver->CheckBlockOverlapping({0.25f, 0.25f}, 0.5f)) << "a finger at rest cuts nothing";
    Run(1);
    EXPECT_EQ(carver->TouchPhase(), CarvePhase::Stationary) << "no touch keeps the last phase";
    EXPECT_NEAR(carver->PreviousTouchPoint().x, 0.12f, 1e-5f);
}

// A move of exactly the threshold is still within it; the least bit more cuts.
TEST_F(TouchCarving, MoveOfExactlyTheThresholdCutsNothing) {
    Run(1);
    carver->HandleTouch(CarvePhase::Began, {0, 0});
    ASSERT_EQ(carver->GetVertices().size(), 10u);
    const float limit = carver->touchMoveDistance;
    carver->HandleTouch(CarvePhase::Moved, {limit, 0});
    EXPECT_EQ(carver->GetVertices().size(), 10u) << "a move of exactly touchMoveDistance cut";
    EXPECT_EQ(carver->PreviousTouchPoint().x, 0.f);
    carver->HandleTouch(CarvePhase::Moved, {0, -limit});
    EXPECT_EQ(carver->GetVertices().size(), 10u);
    carver->HandleTouch(CarvePhase::Moved, {std::nextafter(limit, 1.f), 0});
    EXPECT_EQ(carver->GetVertices().size(), 12u);
    EXPECT_EQ(carver->PreviousTouchPoint().x, std::nextafter(limit, 1.f));
}

TEST_F(TouchCarving, AQuickFlickIsDugToWhereTheFingerLifts) {
    // Four frames: down, two long moves, and the lift a whole unit past the last move.
    Play({{true, jd::TouchPhase::Began, {0.5f, 2}},
          {true, jd::TouchPhase::Moved, {1.5f, 2}},
          {true, jd::TouchPhase::Moved, {2.5f, 2}},
          {true, jd::TouchPhase::Ended, {3.5f, 2}}});
    Run(4);
    auto solid = [&](float x, float y) {
        const int32_t bx = static_cast<int32_t>(x / 0.5f), by = static_cast<int32_t>(y / 0.5f);
        return ground::IsSolid(terrain->GetBlock(bx, by)->Polygons(), VectorEx::ToVector2i({x, y}));
    };
    for (float x : {0.6f, 2.1f, 3.1f, 3.6f, 3.9f}) EXPECT_FALSE(solid(x, 2.1f)) << "x " << x;
    EXPECT_TRUE(solid(3.6f, 2.8f)) << "the channel is one finger wide";
    // A lift within the threshold of the last cut adds nothing.
    const double area = ground::GroundArea(*terrain);
    Play({{true, jd::TouchPhase::Began, {1, 0.8f}}, {true, jd::TouchPhase::Ended, {1.05f, 0.8f}}});
    Run(1);
    const double afterDown = ground::GroundArea(*terrain);
    EXPECT_LT(afterDown, area);
    Run(1);
    EXPECT_EQ(ground::GroundArea(*terrain), afterDown);
}

}  // namespace
}  // namespace game::testing

namespace game::testing {
namespace {

TEST_F(TouchCarving, DugEdgeBandLiesInTheEarthAroundAHole) {
    // A hole in the middle of the ground: the band runs outside the circle, into the earth.
    Play({{true, jd::TouchPhase::Began, {2, 2}}});
    Run(1);
    size_t bandPoints = 0;
    for (int32_t y = 2; y <= 5; ++y)
        for (int32_t x = 2; x <= 5; ++x) {
            DestructibleBlock* block = terrain->GetBlock(x, y);
            jd::Mesh strip;
            DugEdgeRim::BuildStrip(block->Chains(), 0.2f, strip);
            bandPoints += strip.vertices.size();
            for (size_t i = 1; i < strip.vertices.size(); i += 2)
                EXPECT_GT(glm::length(jd::Vector2(strip.vertices[i]) - jd::Vector2(2, 2)), 0.6f)
                    << "block " << x << "," << y;
        }
    EXPECT_GT(bandPoints, 20u);
}

}  // namespace
}  // namespace game::testing

namespace game::testing {
namespace {

// A channel dug down through a floor to a given height above its bottom (negative: through it).
struct FloorCase {
    float left;  // what the last circle leaves of the floor under it
    bool open;   // juice gets through
};

TEST_F(TouchCarving, DugEdgeBandStaysInTheEarthSoAnOpeningItShowsIsOpen) {
    const FloorCase cases[] = {{0.04f, false}, {0.12f, false}, {-0.06f, true}};
    jd::Node* fluid = scene.CreateNode("Fluid");
    auto* solver = fluid->AddComponent<jd::FluidSolver>();
    float x0 = -12;
    std::vector<jd::FluidEmitter*> emitters;
    std::vector<DestructibleTerrain*> floors;
    for (const FloorCase& c : cases) {
        jd::Node* node = scene.CreateNode("Floor");
        node->SetActive(false);
        node->SetPosition({x0, -2, 0});
        auto* floor = node->AddComponent<DestructibleTerrain>();
        floor->blockSize = 0.5f;
        floor->resolutionX = 10;
        floor->resolutionY = 4;
        node->AddComponent<DugEdgeRim>()->width = 0.3f;
        node->SetActive(true);
        carver->terrain = jd::Ref<DestructibleTerrain>(floor);
        carver->HandleTouch(CarvePhase::Began, {2.5f, 2.2f});
        carver->HandleTouch(CarvePhase::Moved, {2.5f, c.left + carver->Radius()});
        jd::Node* nozzle = scene.CreateNode("Emitter", fluid);
        nozzle->SetPosition({x0 + 2.5f, 0.2f, 0});
        auto* e = nozzle->AddComponent<jd::FluidEmitter>();
        e->emissionSpeed = 2;
        e->width = 0.3f;
        e->capacity = 150;
        emitters.push_back(e);
        floors.push_back(floor);
        x0 += 8;
    }
    Run(150);
    for (size_t k = 0; k < floors.size(); ++k) {
        SCOPED_TRACE("floor left " + std::to_string(cases[k].left));
        DestructibleTerrain* floor = floors[k];
        auto solidAt = [&](jd::Vector2 p) {
            const int32_t bx = static_cast<int32_t>(std::floor(p.x / 0.5f)),
                          by = static_cast<int32_t>(std::floor(p.y / 0.5f));
            if (bx < 0 || by < 0 || bx >= floor->resolutionX || by >= floor->resolutionY) return false;
            return ground::IsSolid(floor->GetBlock(bx, by)->Polygons(), VectorEx::ToVector2i(p));
        };
        auto solid = [&](jd::Vector2 p) {
            // On the edge counts as in: one of four points a hair away lies in the earth.
            for (jd::Vector2 d : {jd::Vector2(3e-4f, 2e-4f), jd::Vector2(-3e-4f, 2e-4f),
                                  jd::Vector2(3e-4f, -2e-4f), jd::Vector2(-3e-4f, -2e-4f)})
                if (solidAt(p + d)) return true;
            return false;
        };
        size_t checked = 0;
        const TerrainChunks& rims = floor->GetNode()->GetComponent<DugEdgeRim>()->Chunks();
        for (size_t c = 0; c < rims.Count(); ++c) {
            const jd::Mesh& band = *rims.GetMesh(c);
            // Pairs of points: on the edge, and a band's width in; the band between them and a
            // little short of its inner end lies in the earth.
            for (size_t i = 0; i + 1 < band.vertices.size(); i += 2) {
                const jd::Vector2 edge(band.vertices[i]), inner(band.vertices[i + 1]);
                if (glm::length(inner - edge) < 1e-4f) continue;
                ++checked;
                EXPECT_TRUE(solid(edge + (inner - edge) * 0.5f)) << "rim chunk " << c;
                EXPECT_TRUE(solid(edge + (inner - edge) * 0.97f))
                    << "rim chunk " << c << ": " << edge.x << "," << edge.y << " to " << inner.x << ","
                    << inner.y;
            }
        }
        EXPECT_GT(checked, 20u);
        int below = 0;
        const auto& fs = solver->GetSolver();
        for (int32_t p : fs.ActiveParticles())
            if (fs.Owners()[p].emitter == emitters[k]->EmitterIndex() && fs.Positions()[p].y < -2.1f &&
                std::fabs(fs.Positions()[p].x - (floor->GetPositionOffset().x + 2.5f)) < 1.f)
                ++below;
        if (cases[k].open)
            EXPECT_GT(below, 20) << "juice runs through the opening";
        else
            EXPECT_EQ(below, 0) << "the floor holds";
    }
}

}  // namespace
}  // namespace game::testing

namespace game::testing {
namespace {

// Square world units of ground left.
double GroundLeft(const DestructibleTerrain& t) {
    return std::fabs(ground::GroundArea(t)) / 1e10;
}

TEST_F(TouchCarving, ATouchThatWentDownOnAWidgetNeverDigs) {
    jd::RegisterUiTypes();
    jd::Node* canvas = scene.CreateNode("Canvas");
    canvas->AddComponent<jd::Canvas>();
    jd::Node* panel = scene.CreateNode("Panel", canvas);
    auto* rect = panel->AddComponent<jd::RectNode>();
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 1};
    rect->sizeDelta = {0, 0};
    panel->AddComponent<jd::Image>();
    Run(1);
    const double whole = GroundLeft(*terrain);
    // Down on the widget, then along the ground after the widget has gone: the touch stays ignored.
    Play({{true, jd::TouchPhase::Began, {2, 2}},
          {true, jd::TouchPhase::Moved, {2.5f, 2}},
          {true, jd::TouchPhase::Moved, {3, 2}},
          {true, jd::TouchPhase::Ended, {3, 2}},
          {true, jd::TouchPhase::Began, {2, 2}}});
    Run(1);
    panel->SetActive(false);
    Run(3);
    EXPECT_DOUBLE_EQ(GroundLeft(*terrain), whole);
    // The next touch, which went down on the ground, digs.
    Run(1);
    EXPECT_LT(GroundLeft(*terrain), whole - 0.5);
}

TEST_F(TouchCarving, WiderDigScalesTheLevelsOwnWidthOnEachAnnouncement) {
    jd::RegisterUiTypes();
    RegisterUpgradesTypes();
    const char* scene_json = R"({"nodes": [
        {"name": "GameController", "components": [{"type": "GameController", "autoStart": false}]},
        {"name": "LevelController", "components": [{"type": "LevelController", "autoLoad": false}]},
        {"name": "UpgradeController", "components": [{"type": "UpgradeController"}]},
        {"name": "Wider", "components": [{"type": "WiderDigUpgrade", "Tiers": [
            {"Price": 0, "Value": 1.2}, {"Price": 200, "Value": 1.35}, {"Price": 400, "Value": 1.5}]}]}]})";
    struct Case {
        float authored;
        int tier;
        float diameter;
    };
    for (const Case& c : std::vector<Case>{{1.2f, 0, 1.2f}, {1.2f, 2, 1.5f}, {1.f, 2, 1.25f}}) {
        SCOPED_TRACE(c.authored);
        SCOPED_TRACE(c.tier);
        TearDown();
        SetUp();
        carver->diameter = c.authored;
        std::string error;
        ASSERT_TRUE(jd::LoadSceneJson(scene, scene_json, "upgrades.json", &error)) << error;
        Run(1);
        auto* gc = scene.FindObjectOfType<GameController>();
        gc->GetGameData()->UpgradeData.Set("WiderDigUpgrade", c.tier);
        scene.FindObjectOfType<LevelController>()->onLevelLoaded.Invoke();  // every upgrade announces itself
        EXPECT_FLOAT_EQ(carver->diameter, c.diameter);
        EXPECT_FLOAT_EQ(carver->Radius(), c.diameter / 2);
    }
}

}  // namespace
}  // namespace game::testing
