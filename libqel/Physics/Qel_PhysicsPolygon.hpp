#pragma once

#include <vector>

class b2PolygonShape;
struct b2Vec2;

namespace Qel
{

// Checked set-up of the library's shapes: the library stops the process on
// shapes it cannot use, so these refuse them first.
class PhysicsPolygon
{
public:
    static constexpr int kMaxVertices = 8;
    // Points closer than this (metres) to a point kept before them are dropped.
    static constexpr float kWeldDistance = 0.05f;

    // The convex hull of at most the first 8 points, welded; false (shape
    // untouched) when fewer than 3 points remain or they have no area.
    static bool Set(b2PolygonShape& shape, const b2Vec2* points, int count);
    // True when the library accepts the points as a chain (open) or a loop.
    static bool IsChainValid(const std::vector<b2Vec2>& points, bool loop);
    // Drops points within the library's linear slop of the point kept before
    // them, and a loop's closing point when it repeats the first.
    static void DropNearDuplicates(std::vector<b2Vec2>& points, bool loop);
    // Half sizes of a box that the library can give mass to.
    static float BoxHalfSize(float value);
};

} // namespace Qel
