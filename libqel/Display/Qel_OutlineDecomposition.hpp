#pragma once

#include "Qel_Vertex2.hpp"

#include <vector>

struct b2FixtureDef;

namespace Qel
{

// Splitting an image outline (a closed polygon, counter-clockwise: left turns
// positive) into the convex polygons physics bodies are made of.
using OutlinePoints = std::vector<Vertex2>;

// 0 usable; bit 0: two non-adjacent edges cross; bit 1: some edge has no
// other point on its left (wound the wrong way).
int ValidateOutlinePolygon(const OutlinePoints& outline);

// Fills `pieces` with convex fragments of the outline (tolerance 0.1; at
// most 64 polygons waiting, 128 points per walk).
void DecomposeConcaveOutline(const OutlinePoints& outline, std::vector<OutlinePoints>& pieces);

// Decomposes the outline in its own units, moves every point by `offset` and
// scales it per axis, and calls `callback` once per polygon shape (radius
// 0.01 m) with `fixture` pointing at it. Fragments of more than 8 points are
// split into fans of at most 8. True when at least one shape was made.
using OutlineShapeCallback = void (*)(void* context, b2FixtureDef& fixture);
bool CreateOutlineBodyShapes(void* context, b2FixtureDef& fixture, const Vertex2& offset,
                             const Vertex2& scale, const OutlinePoints& outline,
                             OutlineShapeCallback callback);

// The geometric tests, exposed for their unit tests.
float OutlineDeterminant(const Vertex2& p1, const Vertex2& p2, const Vertex2& p3);
bool OutlinePointsMatch(const Vertex2& a, const Vertex2& b);
bool OutlineIsOnSegment(const Vertex2& p, const Vertex2& a, const Vertex2& b);

} // namespace Qel
