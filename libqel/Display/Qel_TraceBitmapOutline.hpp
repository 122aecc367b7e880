#pragma once

#include "Qel_Vertex2.hpp"

#include <cstdint>
#include <vector>

namespace Qel
{

using OutlinePoints = std::vector<Vertex2>;

// The outline of the set pixels of a bitmap region, walked with marching
// squares round the region that holds the first set pixel in scan order and
// simplified with SimplifyPolyline (epsilon). A pixel is set when the byte at
// channelOffset within it is not 0. Points are lattice corners of the region:
// (i, j) is the top-left corner of its pixel (i, j), so they run 0..w and
// 0..h. stride is the row length in pixels; bytesPerPixel the pixel size.
// Empty when no pixel is set (or the region is empty).
OutlinePoints TraceBitmapOutline(const void* pixels, int x0, int y0, int w, int h, int stride,
                                 int channelOffset, float epsilon, int bytesPerPixel = 4);

// Ramer-Douglas-Peucker: keeps the end points and, recursively, the point
// farthest from the line through the ends of each range while it lies more
// than epsilon away. Lists of fewer than 3 points come back unchanged. Runs
// on an explicit stack, so long polylines need no deep recursion.
OutlinePoints SimplifyPolyline(const OutlinePoints& points, float epsilon);

} // namespace Qel
