/*
 * Turns one channel of a pixel region into a simplified polygon. The walk goes along pixel corners
 * rather than pixel centres, choosing each step from the four pixels around the current corner,
 * until it is back at its start. The collected corners are then thinned out and reversed. Only the
 * outer edge of the first shape met in row order is traced; holes and separate shapes are left
 * out.
 */
#include "Qel_TraceBitmapOutline.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace Qel
{

namespace
{

enum TraceStep
{
    kNone,
    kUp,
    kDown,
    kLeft,
    kRight,
};

class Region
{
public:
    Region(const void* pixels, int x0, int y0, int w, int h, int stride, int channel, int bpp)
        : fBytes(static_cast<const std::uint8_t*>(pixels)), fX0(x0), fY0(y0), fW(w), fH(h),
          fStride(stride), fChannel(channel), fBpp(bpp)
    {
    }

    // Pixels outside the region are clear.
    bool IsSet(int i, int j) const
    {
        if (i < 0 || j < 0 || i >= fW || j >= fH)
        {
            return false;
        }
        // The stride counts pixels, not bytes. With fX0 2, fY0 1, a stride of 10, 4 bytes a pixel
        // and channel 3, IsSet(0, 0) reads byte (2 + 10) * 4 + 3 = 51. Widening before the
        // multiplication keeps large images from overflowing int.
        const std::ptrdiff_t pixel =
            std::ptrdiff_t(fX0 + i) + std::ptrdiff_t(fY0 + j) * std::ptrdiff_t(fStride);
        return fBytes[pixel * fBpp + fChannel] != 0;
    }

    // Packs the four pixels that meet at corner (x, y): upper left 1, upper right 2, lower left 4,
    // lower right 8. A lone pixel at (0, 0) gives 8 at corner (0, 0) and 1 at corner (1, 1).
    int Code(int x, int y) const
    {
        return (IsSet(x - 1, y - 1) ? 1 : 0) | (IsSet(x, y - 1) ? 2 : 0) |
               (IsSet(x - 1, y) ? 4 : 0) | (IsSet(x, y) ? 8 : 0);
    }

private:
    const std::uint8_t* fBytes;
    int fX0, fY0, fW, fH, fStride, fChannel, fBpp;
};

// Keeps set pixels on the left of the walking direction. Around a lone pixel the codes 8, 2, 1 and
// 4 give down, right, up and left.
TraceStep NextStep(int code, TraceStep previous)
{
    switch (code)
    {
    case 1:
    case 5:
    case 13:
        return kUp;
    case 2:
    case 3:
    case 7:
        return kRight;
    case 4:
    case 12:
    case 14:
        return kLeft;
    case 8:
    case 10:
    case 11:
        return kDown;
    case 6:
        // In codes 6 and 9 two set pixels touch only diagonally. The previous step tells which one
        // is being followed, and the walk stays with it, so such pixels aren't joined into one
        // outline.
        return previous == kUp ? kLeft : kRight;
    case 9:
        return previous == kRight ? kUp : kDown;
    default:
        // Codes 0 and 15 have no edge through the corner.
        return kNone;
    }
}

float DistanceToLine(const Vertex2& a, const Vertex2& b, const Vertex2& p)
{
    // A vertical line has no slope, and the division below would be by zero.
    if (a.x == b.x)
    {
        return std::fabs(p.x - a.x);
    }
    const float m = (b.y - a.y) / (b.x - a.x);
    const float t = a.y - a.x * m;
    return float(double(std::fabs(m * p.x - p.y + t)) / std::sqrt(double(m * m + 1.f)));
}

} // namespace

// Douglas-Peucker simplification with an explicit stack in place of recursion. The two end points
// always stay; between them the farthest point is kept if it lies more than epsilon from the line,
// and both halves are then examined in turn.
OutlinePoints SimplifyPolyline(const OutlinePoints& points, float epsilon)
{
    const std::size_t n = points.size();
    if (n < 3)
    {
        return points;
    }
    std::vector<char> keep(n, 0);
    keep[0] = keep[n - 1] = 1;
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    stack.emplace_back(0, n - 1);
    while (!stack.empty())
    {
        const auto [first, last] = stack.back();
        stack.pop_back();
        if (last - first < 2)
        {
            continue;
        }
        float d = -1.f;
        std::size_t k = first;
        for (std::size_t i = first + 1; i < last; ++i)
        {
            const float di = DistanceToLine(points[first], points[last], points[i]);
            // The strict comparison picks the first of several equally distant points.
            if (di > d)
            {
                d = di;
                k = i;
            }
        }
        // Even an epsilon of 0 drops points exactly on the line, as their distance of 0 isn't
        // greater.
        if (d > epsilon)
        {
            keep[k] = 1;
            stack.emplace_back(k, last);
            stack.emplace_back(first, k);
        }
    }
    OutlinePoints result;
    // Going by index restores the original order, whatever order the stack was worked through.
    for (std::size_t i = 0; i < n; ++i)
    {
        if (keep[i])
        {
            result.push_back(points[i]);
        }
    }
    return result;
}

OutlinePoints TraceBitmapOutline(const void* pixels, int x0, int y0, int w, int h, int stride,
                                 int channelOffset, float epsilon, int bytesPerPixel)
{
    if (!pixels || w <= 0 || h <= 0 || bytesPerPixel <= 0 || channelOffset < 0 ||
        channelOffset >= bytesPerPixel)
    {
        return {};
    }
    const Region region(pixels, x0, y0, w, h, stride, channelOffset, bytesPerPixel);

    int startX = -1;
    int startY = -1;
    // Scanning row by row means that nothing above or directly left of the found pixel is set, so
    // the walk always starts with code 8, a step down.
    for (int j = 0; j < h && startX < 0; ++j)
    {
        for (int i = 0; i < w; ++i)
        {
            if (region.IsSet(i, j))
            {
                startX = i;
                startY = j;
                break;
            }
        }
    }
    if (startX < 0)
    {
        return {};
    }

    OutlinePoints raw;
    int x = startX;
    int y = startY;
    TraceStep previous = kNone;
    // A boundary walk visits each lattice point at most twice (saddles).
    const std::size_t limit = 2 * std::size_t(w + 1) * std::size_t(h + 1) + 4;
    do
    {
        const TraceStep step = NextStep(region.Code(x, y), previous);
        // The limit ends a walk that doesn't close; the corners gathered so far are still used.
        if (step == kNone || raw.size() > limit)
        {
            break;
        }
        if (x <= w && y <= h)
        {
            // Coordinates count from the region's own corner, without x0 and y0. The start isn't
            // added again on return, so a lone pixel gives four points.
            raw.push_back(Vertex2{float(x), float(y)});
        }
        switch (step)
        {
        case kUp:
            --y;
            break;
        case kDown:
            ++y;
            break;
        case kLeft:
            --x;
            break;
        default:
            ++x;
            break;
        }
        previous = step;
    } while (x != startX || y != startY);

    OutlinePoints result = SimplifyPolyline(raw, epsilon);
    // The walk runs anticlockwise as seen with y pointing down, so the result is clockwise: (1,
    // 0), (1, 1), (0, 1), (0, 0) for a lone pixel.
    std::reverse(result.begin(), result.end());
    return result;
}

} // namespace Qel
