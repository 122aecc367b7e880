/*
 * Emits the stored vertices unchanged as the fill and works out an outline from them for the
 * stroke. Bounds and default texture coordinates are computed together on the first query and then
 * kept, and so is the stroke count. Code that edits the arrays through the getters must therefore
 * call InvalidateBounds before the next query. The mode decides how the outline is found;
 * AppendStrip then hands each outline to a TesselatorLine and links the results into one strip.
 */
#include "Qel_TesselatorMesh.hpp"

#include "Qel_MathConstants.hpp"
#include "Qel_TesselatorLine.hpp"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace Qel
{

namespace
{

// Looser than PointKey: it only decides whether a finished chain has come back to its start, while
// the chaining itself needs equal bits.
bool Near(const Vertex2& a, const Vertex2& b)
{
    return std::fabs(a.x - b.x) <= kEpsilon && std::fabs(a.y - b.y) <= kEpsilon;
}

struct Edge
{
    Vertex2 from;
    Vertex2 to;
};

// Exact bits of a point (-0 read as 0), for grouping equal points.
std::uint64_t PointKey(const Vertex2& p)
{
    // -0 equals 0 but has other bits, so without this step two triangles meeting at x = 0 could
    // fail to share an edge.
    const float x = p.x == 0.f ? 0.f : p.x;
    const float y = p.y == 0.f ? 0.f : p.y;
    std::uint32_t bx;
    std::uint32_t by;
    std::memcpy(&bx, &x, sizeof bx);
    std::memcpy(&by, &y, sizeof by);
    return (std::uint64_t(bx) << 32) | by;
}

struct EdgeKey
{
    std::uint64_t a;
    std::uint64_t b;
    bool operator==(const EdgeKey& o) const { return a == o.a && b == o.b; }
};

struct EdgeKeyHash
{
    std::size_t operator()(const EdgeKey& k) const
    {
        return std::hash<std::uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b);
    }
};

} // namespace

TesselatorMesh::TesselatorMesh(Qel_Allocator* allocator, Mode mode)
    : fAllocator(allocator), fMode(mode), fMesh(allocator), fUV(allocator),
      fIndices(allocator), fOffset{0.f, 0.f}, fBounds(), fLowestIndex(0), fBoundsValid(false),
      fStrokeVertexCount(-1), fCountedInnerWidth(-1.f), fCountedOuterWidth(-1.f)
{
}

// Works from local bounds and leaves fBounds alone, so bounds stored before the move stay until
// InvalidateBounds. Vertices spanning x 10 to 30 get offset x 20 and end up at -10 to 10. A second
// call would replace that offset with one near 0.
void TesselatorMesh::Recenter()
{
    Rect bounds;
    for (std::int32_t i = 0; i < fMesh.Length(); ++i)
    {
        bounds.Union(fMesh[i]);
    }
    if (bounds.IsEmpty())
    {
        fOffset = Vertex2{0.f, 0.f};
        return;
    }
    fOffset = bounds.GetCenter();
    Vertex2_Translate(fMesh.WriteAccess(), fMesh.Length(), -fOffset.x, -fOffset.y);
}

void TesselatorMesh::InvalidateBounds()
{
    fBoundsValid = false;
    fStrokeVertexCount = -1;
}

void TesselatorMesh::UpdateBoundsAndUVs()
{
    if (fBoundsValid)
    {
        return;
    }
    fBoundsValid = true;
    fBounds.SetEmpty();
    for (std::int32_t i = 0; i < fMesh.Length(); ++i)
    {
        fBounds.Union(fMesh[i]);
    }
    // Equal counts mean the coordinates are kept, whether a caller wrote them or an earlier run
    // did.
    if (fUV.Length() == fMesh.Length())
    {
        return;
    }
    fUV.Empty();
    const float w = fBounds.NotEmpty() ? fBounds.Width() : 0.f;
    const float h = fBounds.NotEmpty() ? fBounds.Height() : 0.f;
    // A flat side gets factor 0 instead of a division by almost 0, so its coordinates are all 0.
    // With x from -50 to 50, sx is 0.01 and a vertex at x = 0 gets 0.5.
    const float sx = w < kEpsilon ? 0.f : 1.f / w;
    const float sy = h < kEpsilon ? 0.f : 1.f / h;
    for (std::int32_t i = 0; i < fMesh.Length(); ++i)
    {
        fUV.Append(Vertex2{(fMesh[i].x - fBounds.xMin) * sx, (fMesh[i].y - fBounds.yMin) * sy});
    }
}

std::int32_t TesselatorMesh::CountIndicesOutOfRange() const
{
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < fIndices.Length(); ++i)
    {
        n += fIndices[i] >= fMesh.Length() ? 1 : 0;
    }
    return n;
}

void TesselatorMesh::GenerateFill(VertexArray& out)
{
    for (std::int32_t i = 0; i < fMesh.Length(); ++i)
    {
        out.Append(fMesh[i]);
    }
}

void TesselatorMesh::GenerateFillTexture(VertexArray& out, const Transform&)
{
    UpdateBoundsAndUVs();
    for (std::int32_t i = 0; i < fUV.Length(); ++i)
    {
        out.Append(fUV[i]);
    }
}

void TesselatorMesh::GenerateFillIndices(Array<std::uint16_t>& out)
{
    if (fMode != kIndexed)
    {
        return;
    }
    // Only whole triangles whose corners all name a vertex: the renderer
    // would read beyond the vertices for any other.
    const std::int32_t n = fMesh.Length();
    // One or two leftover indices at the end are dropped: 8 indices give at most two triangles.
    for (std::int32_t i = 0; i + 2 < fIndices.Length(); i += 3)
    {
        if (fIndices[i] < n && fIndices[i + 1] < n && fIndices[i + 2] < n)
        {
            out.Append(fIndices[i]);
            out.Append(fIndices[i + 1]);
            out.Append(fIndices[i + 2]);
        }
    }
}

void TesselatorMesh::GetSelfBounds(Rect& rect)
{
    UpdateBoundsAndUVs();
    rect = fBounds;
}

// The line goes into a temporary strip first, because its first vertex is needed for the link and
// an outline that yields nothing must not leave link vertices behind. A 10-vertex strip followed
// by a 6-vertex one makes 10 + 2 + 6 = 18.
void TesselatorMesh::AppendStrip(VertexArray& out, const VertexArray& points, bool closed) const
{
    VertexArray strip(fAllocator);
    TesselatorLine line(points, closed);
    line.SetInnerWidth(fInnerWidth);
    line.SetOuterWidth(fOuterWidth);
    line.GenerateStroke(strip);
    if (strip.Length() == 0)
    {
        return;
    }
    // Strips are joined by repeating the last vertex of the previous one and
    // the first of the next (degenerate triangles between them).
    if (out.Length() > 0)
    {
        out.Append(out[out.Length() - 1]);
        out.Append(strip[0]);
    }
    for (std::int32_t i = 0; i < strip.Length(); ++i)
    {
        out.Append(strip[i]);
    }
}

// With four distinct points, triangles 0, 1, 2 and 2, 1, 3 give six edges; 1-2 and 2-1 cancel, and
// the other four chain as 0, 1, 3, 2 and back to 0. Chains run only from an edge's start to its
// end, so a triangle wound against its neighbours can split the outline into open pieces.
void TesselatorMesh::StrokeOutline(VertexArray& out)
{
    const std::int32_t n = fMesh.Length();
    std::vector<Edge> edges;
    auto addTriangle = [&](std::int32_t a, std::int32_t b, std::int32_t c)
    {
        edges.push_back(Edge{fMesh[a], fMesh[b]});
        edges.push_back(Edge{fMesh[b], fMesh[c]});
        edges.push_back(Edge{fMesh[c], fMesh[a]});
    };
    if (fMode == kIndexed)
    {
        for (std::int32_t i = 0; i + 2 < fIndices.Length(); i += 3)
        {
            if (fIndices[i] < n && fIndices[i + 1] < n && fIndices[i + 2] < n)
            {
                addTriangle(fIndices[i], fIndices[i + 1], fIndices[i + 2]);
            }
        }
    }
    else
    {
        for (std::int32_t i = 0; i + 2 < n; i += 3)
        {
            addTriangle(i, i + 1, i + 2);
        }
    }

    // An edge shared by two triangles (either direction) is inside: each
    // edge goes together with its first later twin.
    std::vector<char> removed(edges.size(), 0);
    // Holds the edges still waiting for a twin. A matched pair leaves the map, so a third copy of
    // the same edge starts afresh and stays in the outline.
    std::unordered_map<EdgeKey, std::size_t, EdgeKeyHash> open;
    for (std::size_t i = 0; i < edges.size(); ++i)
    {
        // Keys come from positions, not indices, so triangles that repeat a vertex instead of
        // sharing its index still cancel.
        std::uint64_t a = PointKey(edges[i].from);
        std::uint64_t b = PointKey(edges[i].to);
        const EdgeKey key = a < b ? EdgeKey{a, b} : EdgeKey{b, a};
        auto found = open.find(key);
        if (found != open.end())
        {
            removed[found->second] = 1;
            removed[i] = 1;
            open.erase(found);
        }
        else
        {
            open.emplace(key, i);
        }
    }

    // Chain the outline edges end to start, in list order.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < edges.size(); ++i)
    {
        if (!removed[i])
        {
            order.push_back(i);
        }
    }
    std::vector<char> used(edges.size(), 0);
    // Per start point, the edges in list order.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> starts;
    for (std::size_t i : order)
    {
        starts[PointKey(edges[i].from)].push_back(i);
    }
    // Used flags are never cleared, so each start point's cursor only moves forward and no list is
    // searched again from its beginning.
    std::unordered_map<std::uint64_t, std::size_t> cursor;
    auto nextFrom = [&](const Vertex2& p) -> std::ptrdiff_t
    {
        const std::uint64_t key = PointKey(p);
        auto list = starts.find(key);
        if (list == starts.end())
        {
            return -1;
        }
        std::size_t& c = cursor[key];
        while (c < list->second.size() && used[list->second[c]])
        {
            ++c;
        }
        return c < list->second.size() ? std::ptrdiff_t(list->second[c]) : -1;
    };
    VertexArray polyline(fAllocator);
    for (std::size_t first : order)
    {
        if (used[first])
        {
            continue;
        }
        used[first] = 1;
        polyline.Empty();
        polyline.Append(edges[first].from);
        polyline.Append(edges[first].to);
        // Each step marks its edge used, so the walk ends even where the outline passes through a
        // point twice.
        for (std::ptrdiff_t next = nextFrom(edges[first].to); next >= 0;
             next = nextFrom(edges[std::size_t(next)].to))
        {
            used[std::size_t(next)] = 1;
            polyline.Append(edges[std::size_t(next)].to);
        }
        bool closed = false;
        // A lone triangle chains to 4 points, the last on the first; dropping the repeat leaves 3,
        // the fewest TesselatorLine strokes as closed.
        if (polyline.Length() > 3 && Near(polyline[0], polyline[polyline.Length() - 1]))
        {
            polyline.Truncate(polyline.Length() - 1);
            closed = true;
        }
        AppendStrip(out, polyline, closed);
    }
}

void TesselatorMesh::GenerateStroke(VertexArray& out)
{
    const std::int32_t n = fMesh.Length();
    if (n < 3 || fInnerWidth < kEpsilon || fOuterWidth < kEpsilon)
    {
        return;
    }
    switch (fMode)
    {
    case kTriangles:
    case kIndexed:
        StrokeOutline(out);
        break;
    case kFan:
        AppendStrip(out, fMesh, true);
        break;
    // Strip vertices zigzag between two sides, so the outline goes up the odd ones and back down
    // the even ones: 6 vertices give 0, 1, 3, 5, 4, 2. The mask finds the largest even index, 4
    // for both n = 5 and n = 6.
    case kStrip:
    {
        VertexArray outline(fAllocator);
        outline.Append(fMesh[0]);
        for (std::int32_t i = 1; i < n; i += 2)
        {
            outline.Append(fMesh[i]);
        }
        for (std::int32_t i = (n - 1) & ~1; i >= 2; i -= 2)
        {
            outline.Append(fMesh[i]);
        }
        AppendStrip(out, outline, true);
        break;
    }
    default:
        break;
    }
}

std::int32_t TesselatorMesh::GetStrokeVertexCount() const
{
    // The count follows the widths as well as the vertices.
    if (fStrokeVertexCount < 0 || fCountedInnerWidth != fInnerWidth ||
        fCountedOuterWidth != fOuterWidth)
    {
        // GenerateStroke is not const, so a copy is stroked and its output counted. Texture
        // coordinates are not copied because the stroke does not read them. A stored count of 0 is
        // a valid answer; only a negative one means not yet counted.
        TesselatorMesh copy(fAllocator, fMode);
        copy.fMesh.Copy(fMesh);
        copy.fIndices.Copy(fIndices);
        copy.SetInnerWidth(fInnerWidth);
        copy.SetOuterWidth(fOuterWidth);
        VertexArray stroke(fAllocator);
        copy.GenerateStroke(stroke);
        fStrokeVertexCount = stroke.Length();
        fCountedInnerWidth = fInnerWidth;
        fCountedOuterWidth = fOuterWidth;
    }
    return fStrokeVertexCount;
}

} // namespace Qel
