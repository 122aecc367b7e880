/*
 * Checks the unit conversions, time step setting and unstarted state of the physics world, and the
 * rules by which point lists become Box2D polygons, chains and boxes. The world tests each build
 * their own PhysicsWorld from a null pointer, so no setting carries over from one to the next. The
 * polygon tests call static functions with literal coordinates and compare the returned flag, the
 * vertex count or the size.
 */
#include "Qel_PhysicsPolygon.hpp"
#include "Qel_PhysicsWorld.hpp"

#include <box2d/b2_polygon_shape.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using Qel::PhysicsPolygon;
using Qel::PhysicsWorld;

TEST(PhysicsWorld, ConvertsContentUnitsAndDegrees)
{
    PhysicsWorld world(nullptr);
    EXPECT_FLOAT_EQ(30.f, world.GetPixelsPerMeter());
    EXPECT_FLOAT_EQ(1.f, world.ToMeters(30.f));
    EXPECT_FLOAT_EQ(90.f, world.ToPixels(3.f));
    EXPECT_FLOAT_EQ(3.14159265f, PhysicsWorld::ToRadians(180.f));
    EXPECT_FLOAT_EQ(90.f, PhysicsWorld::ToDegrees(1.5707963f));
    EXPECT_NEAR(-45.f, PhysicsWorld::ToDegrees(PhysicsWorld::ToRadians(-45.f)), 1e-5f);

    // The scale is a setting of each world, so both conversions must follow it: at 64 pixels per
    // metre, 32 pixels become 32 / 64 = 0.5 m.
    world.SetPixelsPerMeter(64.f);
    EXPECT_FLOAT_EQ(0.5f, world.ToMeters(32.f));
    EXPECT_FLOAT_EQ(64.f, world.ToPixels(1.f));
}

TEST(PhysicsWorld, TimeStepSettingFollowsItsSign)
{
    PhysicsWorld world(nullptr);
    EXPECT_FLOAT_EQ(-1.f, world.GetTimeStep());
    // The interval has to be known before the negative setting further down can resolve to it. A
    // fresh world, with no interval given, reports the plain -1.
    world.SetFrameInterval(1.f / 30.f);
    world.SetTimeStep(1.f / 120.f);
    EXPECT_FLOAT_EQ(1.f / 120.f, world.GetTimeStep());
    world.SetTimeStep(-1.f); // back to one frame interval per step
    EXPECT_FLOAT_EQ(1.f / 30.f, world.GetTimeStep());
    world.SetTimeStep(0.f); // time-based
    EXPECT_FLOAT_EQ(0.f, world.GetTimeStep());
}

TEST(PhysicsWorld, NoWorldUntilStarted)
{
    PhysicsWorld world(nullptr);
    EXPECT_EQ(nullptr, world.GetWorld());
    EXPECT_FALSE(world.IsRunning());
    EXPECT_FALSE(world.IsLocked());
    // Pausing and stopping must be harmless while there is no Box2D world to act on, and must not
    // leave the running property set.
    world.PauseWorld();
    world.StopWorld();
    EXPECT_FALSE(world.IsProperty(PhysicsWorld::kRunning));
}

// Reads the list two floats at a time as x and y, so it needs an even number of values; with an
// odd one, it[1] would read past the end.
std::vector<b2Vec2> Points(std::initializer_list<float> xy)
{
    std::vector<b2Vec2> points;
    for (auto it = xy.begin(); it != xy.end(); it += 2)
    {
        points.emplace_back(it[0], it[1]);
    }
    return points;
}

TEST(PhysicsPolygon, RefusesShapesWithoutArea)
{
    struct Case
    {
        const char* what;
        std::vector<b2Vec2> points;
        bool ok;
        int count;
    };
    // Nearby points count as one: 0.04 from the first is close enough to merge. In the welded line
    // case (0.01, 0) merges into the origin, leaving 0, 1 and 2 on the x axis, which has no area.
    const Case cases[] = {
        {"triangle", Points({0, 0, 1, 0, 0, 1}), true, 3},
        {"square in any order", Points({0, 0, 1, 1, 1, 0, 0, 1}), true, 4},
        {"collinear", Points({0, 0, 1, 0, 2, 0}), false, 0},
        {"all welded to the first", Points({0, 0, 0.04f, 0, 0, 0.04f, 0.03f, 0.03f}), false, 0},
        {"welding leaves a line", Points({0, 0, 0.01f, 0, 1, 0, 2, 0}), false, 0},
        {"interior point dropped", Points({0, 0, 2, 0, 0, 2, 0.5f, 0.5f}), true, 3},
        {"not a number", Points({0, 0, NAN, 0, 0, 1}), false, 0},
    };
    for (const Case& c : cases)
    {
        b2PolygonShape shape;
        const bool ok =
            PhysicsPolygon::Set(shape, c.points.data(), static_cast<int>(c.points.size()));
        EXPECT_EQ(c.ok, ok) << c.what;
        // A refused shape has no vertex count to rely on, so the 0 in those rows is not compared.
        if (ok)
        {
            EXPECT_EQ(c.count, shape.m_count) << c.what;
        }
    }
}

TEST(PhysicsPolygon, UsesOnlyTheFirstEightPoints)
{
    // Ten points: an octagon-ish ring, then two far points that must be ignored.
    std::vector<b2Vec2> points;
    // Steps of 0.785398, an eighth of a turn, put eight points on the unit circle, so no
    // coordinate of the ring exceeds 1.
    for (int i = 0; i < 8; ++i)
    {
        const float a = static_cast<float>(i) * 0.785398f;
        points.emplace_back(std::cos(a), std::sin(a));
    }
    points.emplace_back(100.f, 0.f);
    points.emplace_back(0.f, 100.f);
    b2PolygonShape shape;
    ASSERT_TRUE(PhysicsPolygon::Set(shape, points.data(), static_cast<int>(points.size())));
    EXPECT_EQ(8, shape.m_count);
    for (int i = 0; i < shape.m_count; ++i)
    {
        // Had either far point been used, a coordinate of 100 would break this limit.
        EXPECT_LE(shape.m_vertices[i].x, 1.01f);
        EXPECT_LE(shape.m_vertices[i].y, 1.01f);
    }
}

TEST(PhysicsPolygon, ChainsNeedDistinctNeighbours)
{
    EXPECT_TRUE(PhysicsPolygon::IsChainValid(Points({0, 0, 1, 0}), false));
    // Closing the loop makes the last point a neighbour of the first, so two points are enough for
    // an open chain but not for a loop.
    EXPECT_FALSE(PhysicsPolygon::IsChainValid(Points({0, 0, 1, 0}), true));
    EXPECT_TRUE(PhysicsPolygon::IsChainValid(Points({0, 0, 1, 0, 1, 1}), true));
    EXPECT_FALSE(PhysicsPolygon::IsChainValid(Points({0, 0, 0, 0, 1, 1}), false));
    // The repeated origin is not adjacent in the list; it clashes only where the loop wraps from
    // the last point to the first.
    EXPECT_FALSE(PhysicsPolygon::IsChainValid(Points({0, 0, 1, 0, 0, 0}), true));
    EXPECT_FALSE(PhysicsPolygon::IsChainValid(Points({0, 0}), false));
}

TEST(PhysicsPolygon, BoxHalfSizesStayUsable)
{
    EXPECT_FLOAT_EQ(1.f, PhysicsPolygon::BoxHalfSize(1.f));
    EXPECT_FLOAT_EQ(2.f, PhysicsPolygon::BoxHalfSize(-2.f));
    // Zero and infinity both fall back to 0.005, whereas a negative size just loses its sign.
    EXPECT_FLOAT_EQ(0.005f, PhysicsPolygon::BoxHalfSize(0.f));
    EXPECT_FLOAT_EQ(0.005f, PhysicsPolygon::BoxHalfSize(INFINITY));
}

} // namespace
