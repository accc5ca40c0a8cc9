// Carve-shape geometry: circle and capsule polygons, the capsule's line, bounds and overlap tests.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/prepared_tree.h"
#include "ground_fixture.h"

namespace game {
namespace {

using ground::MakeTerrain;

// A touch carver outside any scene, with its created-state set up.
struct Carver {
    // Declared before c because members are initialised in order and c's initialiser adds the
    // component to this node. The node owns the component, so c stays valid as long as the Carver
    // does.
    jd::Node node{"Carver"};
    RuntimeCircleClipper* c = node.AddComponent<RuntimeCircleClipper>();
    // The defaults give a radius of 0.6 and a ten-sided circle, 36 degrees a side, which is where
    // the expected numbers in the tests below come from.
    explicit Carver(float diameter = 1.2f, int32_t segments = 10) {
        c->diameter = diameter;
        c->segmentCount = segments;
        // No scene runs this node, so Awake is called by hand, after the fields it works from have
        // been set.
        c->Awake();
    }
};

// Fixed-point point at angle degrees around centre, computed in double precision.
IntPoint Around(jd::Vector2 centre, double radius, double degrees) {
    // Degrees to radians; angles run counter-clockwise from the x axis, so -90 is the bottom.
    const double t = degrees * 3.14159265358979 / 180.0;
    // One world unit is 1e5 fixed-point units. The cast cuts toward zero, so a coordinate can end
    // up to one unit away from the exact value.
    return {static_cast<ClipperLib::cInt>((centre.x + std::cos(t) * radius) * 1e5),
            static_cast<ClipperLib::cInt>((centre.y + std::sin(t) * radius) * 1e5)};
}

// Two units, 0.00002 of a world unit, leave room for the single-precision carver and the
// truncation here to disagree without hiding a misplaced vertex.
void ExpectNear(const IntPoint& got, const IntPoint& want) {
    EXPECT_NEAR(static_cast<double>(got.X), static_cast<double>(want.X), 2) << "x";
    EXPECT_NEAR(static_cast<double>(got.Y), static_cast<double>(want.Y), 2) << "y";
}

TEST(CarveShapes, FixedPointConversions) {
    EXPECT_EQ(VectorEx::ToVector2i({1.5f, -0.25f}), IntPoint(150000, -25000));
    EXPECT_EQ(VectorEx::ToVector2i({-0.000019f, 0.000019f}), IntPoint(-1, 1));  // toward zero
    EXPECT_EQ(VectorEx::ToVector2f(IntPoint(150000, -25000)), jd::Vector2(1.5f, -0.25f));
    EXPECT_EQ(VectorEx::ToVector3f(IntPoint(50000, 100000)), jd::Vector3(0.5f, 1.f, 0.f));
    // The line works in fixed-point units: the point 700 units below it is at distance 700, not
    // -700 and not 0.007.
    const VectorEx::Line line(IntPoint(0, 0), IntPoint(100000, 0));
    EXPECT_FLOAT_EQ(line.GetDistance(IntPoint(30000, -700)), 700.f);
    EXPECT_EQ(line.angle, 0.f);
}

TEST(CarveShapes, CircleClockwiseFromTheBottom) {
    Carver carver;
    EXPECT_FLOAT_EQ(carver.c->Radius(), 0.6f);
    carver.c->BuildVertices(jd::Vector2(0, 0));
    const Polygon& v = carver.c->GetVertices();
    ASSERT_EQ(v.size(), 10u);
    EXPECT_EQ(v[0], IntPoint(0, -60000));
    // Each step goes 36 degrees clockwise from the bottom. Vertex 1 is at -126 degrees, lower
    // left, near (-35267, -48541).
    for (int i = 0; i < 10; ++i) ExpectNear(v[i], Around({0, 0}, 0.6, -90.0 - 36.0 * i));
    EXPECT_LT(ClipperLib::Area(v), 0);  // clockwise

    // An odd count away from the origin: steps of 360 / 7, about 51.43 degrees, with vertex 0 at
    // (2, 0.5). No vertex lies opposite another here, so code relying on an even count would show.
    Carver seven(1.f, 7);
    seven.c->BuildVertices(jd::Vector2(2, 1));
    ASSERT_EQ(seven.c->GetVertices().size(), 7u);
    for (int i = 0; i < 7; ++i)
        ExpectNear(seven.c->GetVertices()[i], Around({2, 1}, 0.5, -90.0 - 360.0 / 7 * i));
}

// The line is a*x + b*y + c = 0 with (a, b) a unit normal, the direction turned a quarter
// counter-clockwise. From (1, 2) to (1, 5) the direction is (0, 1), so a = -1 and b = 0, and c = 1
// makes the sum zero at x = 1. Swapping the ends flips the normal and turns the angle by 180
// degrees.
TEST(CarveShapes, TouchLine) {
    struct Case {
        jd::Vector2 p1, p2;
        float a, b, c, angle, dividend;
    };
    // The dividend depends on the slope and not on which way the finger went: both horizontal and
    // both vertical directions share one value, and the diagonals share the other.
    const float axis = 0.50507629f, diagonal = 0.71428573f;
    // One over the square root of two, the size of both normal components on a diagonal.
    const float h = 0.70710677f;
    const Case cases[] = {
        {{0, 0}, {1, 0}, 0, 1, 0, 0, axis},          {{0, 0}, {1, 1}, -h, h, 0, 45, diagonal},
        {{0, 0}, {-1, 0}, 0, -1, 0, 180, axis},      {{0, 0}, {0, 1}, -1, 0, 0, 90, axis},
        {{0, 0}, {0, -2}, 1, 0, 0, -90, axis},       {{0, 0}, {1, -1}, h, h, 0, -45, diagonal},
        {{0, 0}, {-1, 1}, -h, -h, 0, 135, diagonal}, {{1, 2}, {1, 5}, -1, 0, 1, 90, axis},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.p1.x << "," << k.p1.y << " to " << k.p2.x << "," << k.p2.y);
        const TouchLineOverlapCheck line(k.p1, k.p2);
        EXPECT_NEAR(line.a, k.a, 1e-6f);
        EXPECT_NEAR(line.b, k.b, 1e-6f);
        EXPECT_NEAR(line.c, k.c, 1e-6f);
        EXPECT_NEAR(line.angle, k.angle, 1e-4f);
        EXPECT_NEAR(line.dividend, k.dividend, 1e-6f);
    }
    // x = 5 is far past the second point, yet only the height of 0.25 counts: the distance is to
    // the infinite line, without a sign.
    const TouchLineOverlapCheck line({0, 0}, {1, 0});
    EXPECT_FLOAT_EQ(line.GetDistance({5, -0.25f}), 0.25f);
}

// The capsule is the circle's vertex walk split in two and pulled apart. For a line along x it
// starts under begin, goes round behind it to the top, jumps to the top over end and goes round
// ahead of it to the bottom. The closing edge runs back along the underside.
TEST(CarveShapes, CapsuleFromBehindBeginToAheadOfEnd) {
    struct Case {
        jd::Vector2 begin, end;
        int32_t segments;
        double angle;
    };
    // The third case pairs an odd segment count with a slanted line; 116.56505 is the direction of
    // (-1, 2) in degrees.
    const Case cases[] = {{{0, 0}, {1, 0}, 10, 0}, {{0, 0}, {1, 1}, 10, 45}, {{2, 1}, {1, 3}, 7, 116.56505}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.segments);
        Carver carver(1.2f, k.segments);
        carver.c->BuildVertices(k.begin, k.end);
        const Polygon& v = carver.c->GetVertices();
        // Integer division: 7 segments give half = 3, so begin gets vertices 0 to 3 and end gets
        // steps 3 to 7, four and five points.
        const int n = k.segments, half = n / 2;
        // Two more than the segments: step half appears around both centres, and step n repeats
        // the angle of step 0 around the other centre. With 10 segments that is 6 + 6 = 12.
        ASSERT_EQ(v.size(), static_cast<size_t>(n + 2));
        // The added 270 places step 0 a quarter turn clockwise from the line's direction, on its
        // right-hand side.
        for (int i = 0; i <= half; ++i) ExpectNear(v[i], Around(k.begin, 0.6, k.angle + 270 - 360.0 / n * i));
        // The index is shifted by one because step half has already been used once, around begin.
        for (int i = half; i <= n; ++i)
            ExpectNear(v[i + 1], Around(k.end, 0.6, k.angle + 270 - 360.0 / n * i));
        EXPECT_LT(ClipperLib::Area(v), 0);
    }
    Carver carver;
    carver.c->BuildVertices(jd::Vector2(0, 0), jd::Vector2(1, 0));
    // The first and last vertices both lie 0.6 under the line, one below each end, so the closing
    // edge is parallel to it.
    EXPECT_EQ(carver.c->GetVertices().front(), IntPoint(0, -60000));
    EXPECT_EQ(carver.c->GetVertices().back(), IntPoint(100000, -60000));
}

TEST(CarveShapes, TouchCarverBoundsAndOverlapByPhase) {
    jd::Scene scene;
    DestructibleTerrain* t = MakeTerrain(scene, 0.5f, 2, 2);  // a small ground to carve
    Carver carver;
    carver.c->terrain = t;
    carver.c->HandleTouch(CarvePhase::Began, {0, 0});
    ClipBounds b = carver.c->GetBounds();
    EXPECT_EQ(b.lowerPoint, jd::Vector2(-0.6f, -0.6f));
    EXPECT_EQ(b.upperPoint, jd::Vector2(0.6f, 0.6f));
    // Began: the box test, radius plus half the block on each axis.
    EXPECT_TRUE(carver.c->CheckBlockOverlapping({0.84f, -0.84f}, 0.5f));
    // The reach is 0.6 + 0.25 = 0.85, so 0.86 on one axis alone is enough to refuse. The accepted
    // point above is about 1.19 from the centre, which a round test with this reach would have
    // refused.
    EXPECT_FALSE(carver.c->CheckBlockOverlapping({0.86f, 0.f}, 0.5f));
    EXPECT_FALSE(carver.c->CheckBlockOverlapping({0.f, -0.86f}, 0.5f));

    // A move of a whole unit is past the threshold, so it cuts and its end becomes the point the
    // next move is measured from.
    carver.c->HandleTouch(CarvePhase::Moved, {1, 0});
    EXPECT_EQ(carver.c->PreviousTouchPoint(), jd::Vector2(1, 0));
    // A move within the threshold: no cut, so the bounds span the last cut's end and the finger.
    carver.c->HandleTouch(CarvePhase::Moved, {1.05f, -0.02f});
    b = carver.c->GetBounds();
    // The lower corner takes the smaller coordinate of the two points on each axis, less the
    // radius: x from the last cut's end, y from the finger. The upper corner takes the larger
    // ones, 1.05 from the finger and 0 from the cut.
    EXPECT_EQ(b.lowerPoint, jd::Vector2(1.f - 0.6f, -0.02f - 0.6f));
    EXPECT_EQ(b.upperPoint, jd::Vector2(1.05f + 0.6f, 0.6f));
    // Moved: distance from the infinite line, with 0.5 / 0.50507629 of margin for the block.
    EXPECT_TRUE(carver.c->CheckBlockOverlapping({0.5f, 1.58f}, 0.5f));
    // The reach is 0.6 + 0.98995, just under 1.59, so 1.58 is inside and 1.60 is outside.
    EXPECT_FALSE(carver.c->CheckBlockOverlapping({0.5f, 1.60f}, 0.5f));
    // The line is still the last cut's, y = 0. Measured from the line through (1, 0) and the
    // finger, this point would be about 13 away.
    EXPECT_TRUE(carver.c->CheckBlockOverlapping({40.f, -1.58f}, 0.5f));  // far along the line

    // Lifting within the threshold of the last cut cuts nothing more.
    carver.c->HandleTouch(CarvePhase::Ended, {1.08f, 0.f});
    // With nothing cut, the bounds collapse to zero, while the last cut's end stays where it was.
    EXPECT_EQ(carver.c->GetBounds().upperPoint, jd::Vector2(0, 0));
    EXPECT_EQ(carver.c->PreviousTouchPoint(), jd::Vector2(1, 0));
    // Puts non-empty bounds and a known touch point back, so the loop below can tell a reset from
    // values that were already zero.
    carver.c->HandleTouch(CarvePhase::Moved, {1.05f, -0.02f});
    for (CarvePhase p : {CarvePhase::Stationary, CarvePhase::Canceled}) {
        carver.c->HandleTouch(p, {5, 5});
        b = carver.c->GetBounds();
        EXPECT_EQ(b.lowerPoint, jd::Vector2(0, 0));
        EXPECT_EQ(b.upperPoint, jd::Vector2(0, 0));
        EXPECT_FALSE(carver.c->CheckBlockOverlapping({0.f, 0.f}, 0.5f));
        // The position passed with these phases, (5, 5), is ignored; the phase itself is still
        // recorded.
        EXPECT_EQ(carver.c->CurrentTouchPoint(), jd::Vector2(1.05f, -0.02f));
        EXPECT_EQ(carver.c->TouchPhase(), p);
    }
}

// Distance is measured from the end of the last cut, not from the last finger position. Two moves
// of 0.06 each fall short alone, but the second lies 0.12 from the start and cuts. Were the
// previous point to follow the finger, a slow drag would never cut.
TEST(CarveShapes, SmallMovesAddUpUntilTheyPassTheThreshold) {
    jd::Scene scene;
    DestructibleTerrain* t = MakeTerrain(scene, 0.5f, 8, 8);
    Carver carver;
    carver.c->terrain = t;
    carver.c->HandleTouch(CarvePhase::Began, {2, 2});
    const double afterCircle = ground::GroundArea(*t);
    // The whole ground is 4 x 4 world units, and one square unit is 1e10 in fixed-point area.
    EXPECT_LT(afterCircle, 16e10);

    carver.c->HandleTouch(CarvePhase::Moved, {2.06f, 2});
    EXPECT_EQ(carver.c->PreviousTouchPoint(), jd::Vector2(2, 2));
    // Compared exactly, not within a tolerance: a move that does not cut must leave the outlines
    // untouched.
    EXPECT_EQ(ground::GroundArea(*t), afterCircle);

    carver.c->HandleTouch(CarvePhase::Moved, {2.12f, 2});
    EXPECT_EQ(carver.c->PreviousTouchPoint(), jd::Vector2(2.12f, 2));
    // Ten segments plus two: the cut was a capsule from (2, 2) to the finger, not another circle.
    EXPECT_EQ(carver.c->GetVertices().size(), 12u);
    EXPECT_NEAR(carver.c->TouchLine().angle, 0.f, 1e-6f);
    EXPECT_LT(ground::GroundArea(*t), afterCircle);

    const double afterCapsule = ground::GroundArea(*t);
    carver.c->HandleTouch(CarvePhase::Stationary, {2.12f, 2});
    // (4, 4) is the ground's far corner, still solid, so a cut made there would lower the area.
    carver.c->HandleTouch(CarvePhase::Stationary, {4, 4});
    EXPECT_EQ(ground::GroundArea(*t), afterCapsule);
}

TEST(CarveShapes, OneShotCarverCutsAtItsNodeOnItsFirstFrame) {
    jd::Scene scene;
    DestructibleTerrain* t = MakeTerrain(scene, 0.5f, 6, 6, 0, {1, 0.5f, 0});
    auto node = std::make_unique<jd::Node>("Cut");
    auto* cut = node->AddComponent<AwakeCircleClipper>();
    cut->terrain = t;
    cut->diameter = 0.4f;
    // A position in the world; the cut works in terrain coordinates, so the terrain's (1, 0.5)
    // comes off and leaves (1.5, 1).
    node->SetLocalPosition({2.5f, 1.5f, 0});
    scene.AddTree(std::move(node));
    EXPECT_FLOAT_EQ(cut->Radius(), 0.2f);
    const double before = ground::GroundArea(*t);
    EXPECT_EQ(ground::GroundArea(*t), before);  // nothing until the first frame
    scene.Frame(1.f / 60.f);
    EXPECT_EQ(cut->ClipPosition(), jd::Vector2(1.5f, 1.f));
    const ClipBounds b = cut->GetBounds();
    EXPECT_EQ(b.lowerPoint, jd::Vector2(1.3f, 0.8f));
    EXPECT_EQ(b.upperPoint, jd::Vector2(1.7f, 1.2f));
    // The reach is 0.2 + 0.25 = 0.45 on each axis. This centre of block (3, 2) is 0.25 away on
    // both, while the next point is 0.75 away in x.
    EXPECT_TRUE(cut->CheckBlockOverlapping({1.75f, 1.25f}, 0.5f));
    EXPECT_FALSE(cut->CheckBlockOverlapping({2.25f, 1.f}, 0.5f));
    EXPECT_EQ(cut->GetVertices().size(), 10u);
    // The cut's centre is the lower left corner of block (3, 2), which must no longer be ground.
    EXPECT_FALSE(ground::IsSolid(t->GetBlock(3, 2)->Polygons(), IntPoint(150000, 100000)));
    // The circle lies wholly inside the ground, so the area lost is that of its polygon, ten-sided
    // and not round. Its signed area is negative because it runs clockwise, hence fabs.
    EXPECT_NEAR(before - ground::GroundArea(*t), std::fabs(ClipperLib::Area(cut->GetVertices())), 1e5);
    scene.Frame(1.f / 60.f);
    EXPECT_NEAR(before - ground::GroundArea(*t), std::fabs(ClipperLib::Area(cut->GetVertices())), 1e5);
}

// Ground and carver made ahead together: the ground is cut before it enters the scene, and its
// colliders change at the carver's first frame, as the cut there would have changed them.
TEST(CarveShapes, OneShotCarverMadeAheadCutsTheGroundAheadAndItsCollidersAtItsFirstFrame) {
    RegisterTerrainTypes();
    jd::Scene reference;
    DestructibleTerrain* t = MakeTerrain(reference, 0.5f, 6, 6, 0, {1, 0.5f, 0});
    auto make = [](jd::Node& parent, DestructibleTerrain* ground, jd::Vector3 at) {
        // The carver gets its ground, size and place while its parent is still outside a scene, so
        // they are set before its first frame.
        auto* cut = parent.AdoptChild(std::make_unique<jd::Node>("Cut"))->AddComponent<AwakeCircleClipper>();
        cut->terrain = ground;
        cut->diameter = 0.9f;
        cut->GetNode()->SetLocalPosition(at);
    };
    auto holder = std::make_unique<jd::Node>("Holder");
    make(*holder, t, {2.5f, 1.5f, 0});
    make(*holder, t, {2.9f, 1.7f, 0});  // a second cut through the same blocks
    reference.AddTree(std::move(holder));
    reference.Frame(1.f / 60.f);

    jd::Node level("Level");
    // The terrain is the level's first child, which is how it is found again by index in the
    // prepared tree.
    auto* ground =
        level.AdoptChild(std::make_unique<jd::Node>("Terrain"))->AddComponent<DestructibleTerrain>();
    ground->blockSize = 0.5f;
    ground->resolutionX = ground->resolutionY = 6;
    ground->GetNode()->SetLocalPosition({1, 0.5f, 0});
    make(level, ground, {2.5f, 1.5f, 0});
    make(level, ground, {2.9f, 1.7f, 0});
    jd::Scene scene;
    jd::PreparedTree ahead(scene, level);
    // Step is never called, yet the tree is complete once taken. It is separate from level, so
    // built below is not the terrain that ground points to; its area shows that the copied carvers
    // cut the copied ground.
    std::unique_ptr<jd::Node> tree = ahead.Take();
    auto* built = tree->GetChild(0)->GetComponent<DestructibleTerrain>();
    EXPECT_NEAR(ground::GroundArea(*built), ground::GroundArea(*t), 1e5);  // cut already
    const DestructibleBlock* cutBlock = built->GetBlock(3, 2);
    // Shows that this block does end up with colliders, so the zero on the next line means they
    // are still to come.
    ASSERT_GT(t->GetBlock(3, 2)->ColliderCount(), 0u);
    EXPECT_EQ(cutBlock->ColliderCount(), 0u);  // an inner block's colliders: none until the cut's frame
    scene.AddTree(std::move(tree));
    scene.Frame(1.f / 60.f);
    for (int32_t x = 0; x < 6; ++x)
        for (int32_t y = 0; y < 6; ++y) {
            const DestructibleBlock* a = t->GetBlock(x, y);
            const DestructibleBlock* b = built->GetBlock(x, y);
            EXPECT_EQ(b->Polygons(), a->Polygons());
            // Stops here on a mismatch, since the loop below indexes both blocks with the same
            // count.
            ASSERT_EQ(b->ColliderCount(), a->ColliderCount());
            for (size_t c = 0; c < a->ColliderCount(); ++c)
                EXPECT_EQ(b->GetCollider(c)->GetPoints(), a->GetCollider(c)->GetPoints());
        }
}

}  // namespace
}  // namespace game
