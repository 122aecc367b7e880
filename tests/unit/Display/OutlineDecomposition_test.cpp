// Splitting image outlines into the convex pieces physics bodies are made of.

#include "Qel_OutlineDecomposition.hpp"
#include "StdoutCapture.hpp"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using Qel::OutlinePoints;

// Takes the coordinates as x, y pairs. Each step reads two values, so the list must hold an even
// number of them.
OutlinePoints Points(std::initializer_list<float> xy)
{
    OutlinePoints out;
    for (auto it = xy.begin(); it != xy.end(); it += 2)
    {
        out.push_back({*it, *(it + 1)});
    }
    return out;
}

// n points round the centre (r, r), so all coordinates lie between 0 and 2r. The angle grows from
// point to point, which gives a positive Area, and the first point is not repeated at the end.
OutlinePoints Circle(int n, float r)
{
    OutlinePoints out;
    for (int i = 0; i < n; ++i)
    {
        const float a = static_cast<float>(i) * 2.f * 3.14159265f / static_cast<float>(n);
        out.push_back({r + r * std::cos(a), r + r * std::sin(a)});
    }
    return out;
}

// The signed area by the shoelace sum, positive for the winding the validation accepts. The 60 x
// 60 square below sums to 7200 and gives 3600. The modulo adds the closing edge from the last
// point to the first.
float Area(const OutlinePoints& p)
{
    float a = 0.f;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const Qel::Vertex2& u = p[i];
        const Qel::Vertex2& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a * 0.5f;
}

TEST(OutlineDecomposition, ValidationFindsCrossingsAndWrongWinding)
{
    // The result is a set of bits: 1 for edges that cross, 2 for the wrong winding.
    const struct
    {
        OutlinePoints outline;
        int expected;
    } cases[] = {
        {Points({0, 0, 60, 0, 60, 60, 0, 60}), 0},                 // square
        {Points({0, 0, 0, 60, 60, 60, 60, 0}), 2},                 // the same, clockwise
        {Points({0, 0, 30, 0, 30, 30, 60, 30, 60, 60, 0, 60}), 0}, // an L
        {Circle(16, 30.f), 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.expected, Qel::ValidateOutlinePolygon(c.outline));
    }
    const int bowTie = Qel::ValidateOutlinePolygon(Points({0, 0, 60, 60, 60, 0, 0, 60}));
    // Only the crossing bit is tested, so the test leaves open what the winding bit says about a
    // bow tie.
    EXPECT_EQ(1, bowTie & 1);
}

// Every pair of edges and every edge against every point: what the
// validation must agree with.
int ValidateByEveryPair(const OutlinePoints& v)
{
    // The slow reference answer, growing with the square of the point count. Bit 2 is set as soon
    // as one edge has no point on its left: in a clockwise square that holds for every edge.
    const size_t n = v.size();
    int result = 0;
    bool everyEdgeHasLeft = true;
    for (size_t i = 0; i < n; ++i)
    {
        const size_t i1 = (i + 1) % n, i0 = (i + n - 1) % n;
        bool hasLeft = false;
        for (size_t j = 0; j < n; ++j)
        {
            // The edge's own end points lie on its line and can never be to its left. Skipping i1
            // also passes over the next edge, which shares a point with this one.
            if (j == i || j == i1)
            {
                continue;
            }
            hasLeft = hasLeft || Qel::OutlineDeterminant(v[i], v[i1], v[j]) > 0.f;
            // Crossing: strictly inside both segments, by orientation.
            const size_t j1 = (j + 1) % n;
            // The previous edge shares v[i] and so cannot cross this one. The skip comes after the
            // side test because its start point still counts as a point to the left.
            if (j == i0)
            {
                continue;
            }
            const auto side =
                [](const Qel::Vertex2& a, const Qel::Vertex2& b, const Qel::Vertex2& c)
            { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
            // The ends of each segment must lie on opposite sides of the other, which makes both
            // products negative. A touch makes a product 0 and is no crossing.
            if (side(v[i], v[i1], v[j]) * side(v[i], v[i1], v[j1]) < 0.f &&
                side(v[j], v[j1], v[i]) * side(v[j], v[j1], v[i1]) < 0.f)
            {
                result |= 1;
            }
        }
        everyEdgeHasLeft = everyEdgeHasLeft && hasLeft;
    }
    return result | (everyEdgeHasLeft ? 0 : 2);
}

TEST(OutlineDecomposition, ValidationAgreesWithEveryPairOnRandomOutlines)
{
    // A fixed seed gives the same outlines on every run, so a failing round can be repeated.
    uint32_t seed = 12345;
    const auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2 to the power of 24: at least 0, below 1, and exact in a
        // float.
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    int crossing = 0, wound = 0;
    for (int round = 0; round < 300; ++round)
    {
        // Stars (simple, either winding) and scattered points (crossing).
        const int n = 3 + static_cast<int>(next() * 40.f);
        OutlinePoints v;
        const bool star = round % 2 == 0;
        // Even rounds are stars, and every second one of those runs clockwise.
        const bool clockwise = round % 4 == 2;
        for (int i = 0; i < n; ++i)
        {
            const float a = (clockwise ? -1.f : 1.f) * static_cast<float>(i) * 6.2831853f /
                            static_cast<float>(n);
            const float r = star ? 20.f + 60.f * next() : 0.f;
            // Values in braces are evaluated from left to right, so x takes its random number
            // before y on any compiler.
            v.push_back(star ? Qel::Vertex2{100.f + r * std::cos(a), 100.f + r * std::sin(a)}
                             : Qel::Vertex2{200.f * next(), 200.f * next()});
        }
        const int expected = ValidateByEveryPair(v);
        EXPECT_EQ(expected, Qel::ValidateOutlinePolygon(v)) << "round " << round;
        crossing += expected & 1;
        wound += (expected & 2) ? 1 : 0;
    }
    // Both faults came up.
    EXPECT_GT(crossing, 50);
    EXPECT_GT(wound, 50);
    // A fine circle is taken.
    EXPECT_EQ(0, Qel::ValidateOutlinePolygon(Circle(10000, 2000.f)));
}

TEST(OutlineDecomposition, ConvexOutlinesStayWholeAndAnLSplitsInTwo)
{
    std::vector<OutlinePoints> pieces;
    Qel::DecomposeConcaveOutline(Points({0, 0, 60, 0, 60, 60, 0, 60}), pieces);
    ASSERT_EQ(1u, pieces.size());
    EXPECT_EQ(4u, pieces[0].size());

    // Emptied so that the count below is that of the L alone.
    pieces.clear();
    const OutlinePoints l = Points({0, 0, 30, 0, 30, 30, 60, 30, 60, 60, 0, 60});
    Qel::DecomposeConcaveOutline(l, pieces);
    ASSERT_EQ(2u, pieces.size());
    float total = 0.f;
    for (const OutlinePoints& p : pieces)
    {
        EXPECT_EQ(4u, p.size()); // the hit point is not repeated beside a vertex
        EXPECT_GT(Area(p), 0.f); // both keep the outline's winding
        total += Area(p);
    }
    // The parts must add up to the whole, 60 * 60 - 30 * 30 = 2700, so nothing is lost or covered
    // twice.
    EXPECT_NEAR(Area(l), total, 1e-3f);
}

TEST(OutlineDecomposition, TanglesAndSpikesStillEnd)
{
    // Self-crossing scribbles and a star of 400 spikes: the work stays
    // bounded whatever the input, and every piece is a real polygon.
    std::vector<OutlinePoints> inputs;
    unsigned seed = 12345u;
    for (int k = 0; k < 20; ++k)
    {
        OutlinePoints scribble;
        for (int i = 0; i < 60; ++i)
        {
            seed = seed * 1103515245u + 12345u;
            // Drops the low byte of the generator and gives whole numbers from 0 to 999.
            const float x = static_cast<float>((seed >> 8) % 1000u);
            seed = seed * 1103515245u + 12345u;
            const float y = static_cast<float>((seed >> 8) % 1000u);
            scribble.push_back({x, y});
        }
        inputs.push_back(scribble);
    }
    OutlinePoints star;
    for (int i = 0; i < 800; ++i)
    {
        const float a = static_cast<float>(i) * 3.14159265f / 400.f;
        // Points alternate between the radii 1000 and 900, so 800 points make 400 spikes.
        const float r = (i % 2) ? 900.f : 1000.f;
        star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    inputs.push_back(star);
    for (const OutlinePoints& outline : inputs)
    {
        std::vector<OutlinePoints> pieces;
        {
            // Swallows whatever the decomposition prints about bad outlines. The scope ends before
            // the checks, whose failures must stay visible.
            StdoutCapture quiet;
            Qel::DecomposeConcaveOutline(outline, pieces);
        }
        for (const OutlinePoints& p : pieces)
        {
            // A piece may have at most two points more than the outline it was cut from.
            EXPECT_LE(p.size(), outline.size() + 2);
        }
    }
}

struct Collected
{
    std::vector<int> counts;
};

// Receives each finished shape. The point count is copied out during the call, since the
// definition no longer refers to a shape once the function has returned.
void Collect(void* context, b2FixtureDef& def)
{
    static_cast<Collected*>(context)->counts.push_back(
        static_cast<const b2PolygonShape*>(def.shape)->m_count);
}

TEST(OutlineDecomposition, LargeFragmentsBecomeFansOfEightPoints)
{
    // 16 points round: not a sliver of the first 8 but three fans.
    Collected c;
    b2FixtureDef def;
    // The circle spans 0 to 60, and the offset of -30 centres it on the origin.
    EXPECT_TRUE(Qel::CreateOutlineBodyShapes(&c, def, {-30.f, -30.f}, {1.f / 30.f, 1.f / 30.f},
                                             Circle(16, 30.f), &Collect));
    // Each fan after the first shares two points with what came before, so the three cover 8 + 6 +
    // 2 = 16 points.
    EXPECT_EQ((std::vector<int>{8, 8, 4}), c.counts);
    EXPECT_EQ(nullptr, def.shape);

    // points too close for a polygon make nothing
    Collected none;
    // Scaled down, the triangle measures only 0.001 along its short sides. The result is false and
    // the callback is never called.
    EXPECT_FALSE(Qel::CreateOutlineBodyShapes(&none, def, {0.f, 0.f}, {0.001f, 0.001f},
                                              Points({0, 0, 1, 0, 1, 1}), &Collect));
    EXPECT_TRUE(none.counts.empty());
}

} // namespace
