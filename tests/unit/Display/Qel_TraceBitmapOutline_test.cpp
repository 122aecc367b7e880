#include "Qel_TraceBitmapOutline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace
{

using Qel::OutlinePoints;
using Qel::SimplifyPolyline;
using Qel::TraceBitmapOutline;

using Points = std::vector<std::pair<float, float>>;

Points ToPairs(const OutlinePoints& points)
{
    Points out;
    for (const auto& p : points)
    {
        out.emplace_back(p.x, p.y);
    }
    return out;
}

// w x h RGBA pixels, alpha (byte 3) set where mask says so.
struct Bitmap
{
    Bitmap(int w, int h) : width(w), height(h), bytes(std::size_t(w * h * 4), 0) {}
    void Set(int x, int y, std::uint8_t alpha = 255)
    {
        bytes[std::size_t((y * width + x) * 4 + 3)] = alpha;
    }
    void Fill(int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y < y1; ++y)
        {
            for (int x = x0; x < x1; ++x)
            {
                Set(x, y);
            }
        }
    }
    OutlinePoints Trace(float epsilon) const
    {
        return TraceBitmapOutline(bytes.data(), 0, 0, width, height, width, 3, epsilon);
    }
    int width, height;
    std::vector<std::uint8_t> bytes;
};

TEST(TraceBitmapOutline, EmptyRegionGivesNothing)
{
    Bitmap bitmap(6, 5);
    EXPECT_TRUE(bitmap.Trace(1.f).empty());
    // Another channel than the tested one does not count.
    bitmap.bytes[0] = 255;
    EXPECT_TRUE(bitmap.Trace(1.f).empty());
}

TEST(TraceBitmapOutline, SinglePixelWalkAndSimplification)
{
    Bitmap bitmap(6, 6);
    bitmap.Set(2, 3, 1); // any non-zero value counts
    EXPECT_EQ((Points{{3, 3}, {2, 3}}), ToPairs(bitmap.Trace(1.f)));
    EXPECT_EQ((Points{{3, 3}, {3, 4}, {2, 4}, {2, 3}}), ToPairs(bitmap.Trace(0.5f)));
}

TEST(TraceBitmapOutline, FullRegionEndsJustBeforeTheStart)
{
    for (auto [w, h] : {std::pair{3, 2}, std::pair{5, 4}, std::pair{8, 8}})
    {
        Bitmap bitmap(w, h);
        bitmap.Fill(0, 0, w, h);
        EXPECT_EQ((Points{{1, 0}, {float(w), 0}, {float(w), float(h)}, {0, float(h)}, {0, 0}}),
                  ToPairs(bitmap.Trace(1.f)))
            << w << "x" << h;
    }
}

TEST(TraceBitmapOutline, RegionInsideALargerBitmapIsRelativeToIt)
{
    // A 4x3 block at (5, 2) of a 12x8 bitmap, traced over the region
    // (4, 1, 6, 5): corners relative to the region.
    Bitmap bitmap(12, 8);
    bitmap.Fill(5, 2, 9, 5);
    const OutlinePoints outline =
        TraceBitmapOutline(bitmap.bytes.data(), 4, 1, 6, 5, bitmap.width, 3, 1.f);
    EXPECT_EQ((Points{{2, 1}, {5, 1}, {5, 4}, {1, 4}, {1, 1}}), ToPairs(outline));
    // Pixels outside the region are clear even when set in the bitmap. At
    // width 2 the simplification drops the corner (2, 0): (1, 0) and (2, 2)
    // are its line's ends.
    const OutlinePoints clipped =
        TraceBitmapOutline(bitmap.bytes.data(), 7, 2, 2, 2, bitmap.width, 3, 1.f);
    EXPECT_EQ((Points{{1, 0}, {2, 2}, {0, 2}, {0, 0}}), ToPairs(clipped));
}

TEST(TraceBitmapOutline, SaddlesFollowTheStepRule)
{
    // Two pixels meeting at a corner: the walk starts at the first pixel in
    // scan order and reaches the shared corner (code 6 going down, code 9
    // going right), where the rule turns it back round the first pixel.
    for (bool code9 : {false, true})
    {
        Bitmap bitmap(4, 4);
        bitmap.Set(code9 ? 1 : 2, 1);
        bitmap.Set(code9 ? 2 : 1, 2);
        const float x = code9 ? 1.f : 2.f;
        EXPECT_EQ((Points{{x + 1, 1}, {x + 1, 2}, {x, 2}, {x, 1}}), ToPairs(bitmap.Trace(0.1f)))
            << (code9 ? "code 9" : "code 6");
    }
}

TEST(TraceBitmapOutline, StepsByThePixelSize)
{
    // One-byte and two-byte pixels: a 3x2 block at (1, 1).
    for (int bpp : {1, 2})
    {
        std::vector<std::uint8_t> bytes(std::size_t(5 * 4 * bpp), 0);
        for (int y = 1; y < 3; ++y)
        {
            for (int x = 1; x < 4; ++x)
            {
                bytes[std::size_t((y * 5 + x) * bpp + bpp - 1)] = 200;
            }
        }
        const OutlinePoints outline =
            TraceBitmapOutline(bytes.data(), 0, 0, 5, 4, 5, bpp - 1, 1.f, bpp);
        EXPECT_EQ((Points{{2, 1}, {4, 1}, {4, 3}, {1, 3}, {1, 1}}), ToPairs(outline)) << bpp;
    }
}

TEST(SimplifyPolyline, ShortListsAndStraightRuns)
{
    const OutlinePoints two{{0, 0}, {5, 5}};
    EXPECT_EQ(ToPairs(two), ToPairs(SimplifyPolyline(two, 1.f)));
    EXPECT_TRUE(SimplifyPolyline({}, 1.f).empty());
    // Collinear interior points go; a vertical line uses the x distance.
    EXPECT_EQ((Points{{0, 0}, {4, 4}}),
              ToPairs(SimplifyPolyline({{0, 0}, {1, 1}, {2, 2}, {4, 4}}, 0.1f)));
    EXPECT_EQ((Points{{0, 0}, {3, 5}, {0, 10}}),
              ToPairs(SimplifyPolyline({{0, 0}, {1, 2}, {3, 5}, {1, 8}, {0, 10}}, 2.f)));
}

// The recursive form, as a reference for the explicit stack.
OutlinePoints Reference(const OutlinePoints& p, float epsilon)
{
    if (p.size() < 3)
    {
        return p;
    }
    const auto& a = p.front();
    const auto& b = p.back();
    float d = -1.f;
    std::size_t k = 0;
    for (std::size_t i = 1; i + 1 < p.size(); ++i)
    {
        float di;
        if (a.x == b.x)
        {
            di = std::fabs(p[i].x - a.x);
        }
        else
        {
            const float m = (b.y - a.y) / (b.x - a.x);
            const float t = a.y - a.x * m;
            di = float(double(std::fabs(m * p[i].x - p[i].y + t)) / std::sqrt(double(m * m + 1.f)));
        }
        if (di > d)
        {
            d = di;
            k = i;
        }
    }
    if (d <= epsilon)
    {
        return {a, b};
    }
    OutlinePoints left = Reference(OutlinePoints(p.begin(), p.begin() + long(k) + 1), epsilon);
    const OutlinePoints right = Reference(OutlinePoints(p.begin() + long(k), p.end()), epsilon);
    left.pop_back();
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

TEST(SimplifyPolyline, MatchesTheRecursiveForm)
{
    std::uint32_t seed = 12345;
    auto next = [&seed]
    {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 16) % 1000) / 10.f;
    };
    for (int run = 0; run < 20; ++run)
    {
        OutlinePoints points;
        for (int i = 0; i < 300; ++i)
        {
            points.push_back({next(), next()});
        }
        for (float epsilon : {0.5f, 5.f, 30.f})
        {
            EXPECT_EQ(ToPairs(Reference(points, epsilon)),
                      ToPairs(SimplifyPolyline(points, epsilon)));
        }
    }
}

} // namespace
