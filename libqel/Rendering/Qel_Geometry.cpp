/*
 * Keeps vertices, optional 16-bit indices and an optional extension block for drawing, and answers
 * hit and drawability queries over them. Storage comes zeroed from Allocate or Resize; callers
 * then fill it directly or through Append, and the used counts, kept within the allocated ones,
 * bound what HitTest and IsDrawable look at. Full and compact vertices share one buffer pointer,
 * so the format decides the element size and which accessors return data. Vertices, indices and
 * the extension block belong to the geometry, while the per-vertex colour array is borrowed and
 * never freed here.
 */
#include "Qel_Geometry.hpp"

#include "Qel_FormatExtensionList.hpp"
#include "Qel_MathConstants.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Qel
{

// ---------------------------------------------------------------- Vertex

void Geometry::Vertex::Zero()
{
    std::memset(this, 0, sizeof(*this));
}

// Leaves z and q as they were, and also the colour or user data when its pointer is null, so a
// fresh vertex needs Zero first.
void Geometry::Vertex::Set(float px, float py, float pu, float pv, const std::uint8_t* rgba,
                           const float* userData)
{
    x = px;
    y = py;
    u = pu;
    v = pv;
    if (rgba)
    {
        rs = rgba[0], gs = rgba[1], bs = rgba[2], as = rgba[3];
    }
    if (userData)
    {
        ux = userData[0], uy = userData[1], uz = userData[2], uw = userData[3];
    }
}

void Geometry::Vertex::SetColor4ub(std::uint32_t count, Vertex* vertices, std::uint8_t r,
                                   std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    for (std::uint32_t i = 0; i < count; ++i)
    {
        vertices[i].rs = r, vertices[i].gs = g, vertices[i].bs = b, vertices[i].as = a;
    }
}

// Channels must lie in 0 to 1, since converting a float whose truncated value does not fit a byte
// is undefined.
void Geometry::Vertex::SetColor(std::uint32_t count, Vertex* vertices, float r, float g, float b,
                                float a)
{
    // Truncation, not rounding: 0.5 gives 127.
    SetColor4ub(count, vertices, static_cast<std::uint8_t>(r * 255.0f),
                static_cast<std::uint8_t>(g * 255.0f), static_cast<std::uint8_t>(b * 255.0f),
                static_cast<std::uint8_t>(a * 255.0f));
}

// ---------------------------------------------------------------- ExtensionBlock

Geometry::ExtensionBlock::ExtensionBlock(Qel_Allocator* allocator)
    : fAllocator(allocator), fInstanceCount(0), fProxy(nullptr)
{
}

// The copy shares the format list through its shared pointer but gets its own vertex and instance
// data.
Geometry::ExtensionBlock::ExtensionBlock(const ExtensionBlock& other)
    : fAllocator(other.fAllocator), fList(other.fList), fExtendedVertices(other.fExtendedVertices),
      fInstanceData(other.fInstanceData), fInstanceCount(other.fInstanceCount), fProxy(nullptr)
{
}

void Geometry::ExtensionBlock::SetExtensionList(const std::shared_ptr<FormatExtensionList>& list)
{
    fList = list;
    // Old instance bytes were laid out for the previous list. Clearing them even when the new list
    // has no instance-rate groups matters, because UsesInstancing takes a non-empty array as a
    // sign of instancing.
    fInstanceData.clear();
    if (list && list->HasInstanceRateData())
    {
        // One byte array per instance group, each still empty.
        fInstanceData.resize(list->InstanceGroupCount());
    }
}

void Geometry::ExtensionBlock::UpdateData(bool includeBase, std::uint32_t vertexCount)
{
    if (vertexCount == 0)
    {
        return;
    }
    // Each vertex takes one slot per extra vertex of the list, plus one if the base vertex is
    // stored alongside. With two extras and the base, 10 vertices need 10 * 3 = 30 slots.
    std::uint32_t perVertex = (fList ? fList->ExtraVertexCount() : 0) + (includeBase ? 1 : 0);
    std::size_t units = static_cast<std::size_t>(vertexCount) * perVertex;
    // Storage only grows: a smaller request keeps the present size, and slots already filled keep
    // their contents.
    if (units > fExtendedVertices.size())
    {
        Vertex zero;
        zero.Zero();
        fExtendedVertices.resize(units, zero);
    }
}

// ---------------------------------------------------------------- Geometry

Geometry::Geometry(Qel_Allocator* allocator, Mode mode, std::uint32_t vertexCount,
                   std::uint32_t indexCount, bool storedOnGPU, VertexFormat format)
    : CPUResource(allocator), fMode(mode), fFormat(format), fVerticesAllocated(vertexCount),
      fIndicesAllocated(indexCount), fStoredOnGPU(storedOnGPU), fPerVertexColors(nullptr),
      fVertexData(nullptr), fIndexData(nullptr), fVerticesUsed(0), fIndicesUsed(0),
      fExtension(nullptr)
{
    // During construction this virtual call runs Geometry's own version, even when a derived class
    // overrides it.
    Allocate();
}

// Copies the whole allocation, not just the used part, into fresh buffers. The borrowed colour
// array is not carried over, so the copy starts with no per-vertex colours.
Geometry::Geometry(const Geometry& other)
    : CPUResource(other.GetAllocator()), fMode(other.fMode), fFormat(other.fFormat),
      fVerticesAllocated(other.fVerticesAllocated), fIndicesAllocated(other.fIndicesAllocated),
      fStoredOnGPU(other.fStoredOnGPU), fPerVertexColors(nullptr), fVertexData(nullptr),
      fIndexData(nullptr), fVerticesUsed(other.fVerticesUsed), fIndicesUsed(other.fIndicesUsed),
      fExtension(nullptr)
{
    Allocate();
    if (fVertexData && other.fVertexData)
    {
        std::memcpy(fVertexData, other.fVertexData, GetVertexSize() * fVerticesAllocated);
    }
    if (fIndexData && other.fIndexData)
    {
        std::memcpy(fIndexData, other.fIndexData, sizeof(std::uint16_t) * fIndicesAllocated);
    }
    // Has to come after Allocate, which begins with Deallocate and would delete the block again.
    if (other.fExtension)
    {
        fExtension = new ExtensionBlock(*other.fExtension);
    }
}

Geometry::~Geometry()
{
    Deallocate();
}

void Geometry::Allocate()
{
    // Makes a repeated call free the old buffers instead of leaking them. It also discards the
    // extension block, so callers holding that pointer must fetch it anew.
    Deallocate();
    // A count that cannot be had leaves the geometry empty, never pointing
    // at nothing while claiming room.
    if (fVerticesAllocated > kMaxCount || fIndicesAllocated > kMaxCount)
    {
        fVerticesAllocated = 0;
        fIndicesAllocated = 0;
    }
    if (fVerticesAllocated > 0)
    {
        fVertexData = static_cast<Vertex*>(AllocateVertices(fVerticesAllocated));
        if (!fVertexData)
        {
            fVerticesAllocated = 0;
        }
    }
    if (fIndicesAllocated > 0)
    {
        fIndexData =
            static_cast<std::uint16_t*>(std::calloc(fIndicesAllocated, sizeof(std::uint16_t)));
        if (!fIndexData)
        {
            fIndicesAllocated = 0;
        }
    }
    // The copy constructor sets the used counts before allocating; if an allocation failed, they
    // drop to zero here along with the room.
    fVerticesUsed = std::min(fVerticesUsed, fVerticesAllocated);
    fIndicesUsed = std::min(fIndicesUsed, fIndicesAllocated);
}

void* Geometry::AllocateVertices(std::uint32_t count) const
{
    // The element size follows the format: 100 vertices take 4400 bytes in full format and 2000 in
    // compact format.
    return std::calloc(count, GetVertexSize());
}

// The allocated counts stay as they are, so a later Allocate can obtain buffers of the same size.
// Nulling the pointers makes a second call harmless.
void Geometry::Deallocate()
{
    std::free(fVertexData);
    std::free(fIndexData);
    delete fExtension;
    fVertexData = nullptr;
    fIndexData = nullptr;
    fExtension = nullptr;
}

void Geometry::SetVerticesUsed(std::uint32_t count)
{
    fVerticesUsed = std::min(count, fVerticesAllocated);
}

void Geometry::SetIndicesUsed(std::uint32_t count)
{
    fIndicesUsed = std::min(count, fIndicesAllocated);
}

// Unlike Allocate, this keeps the extension block. With keep false the new buffers stay zeroed,
// yet the used counts are only clamped, not reset.
bool Geometry::Resize(std::uint32_t vertexCount, std::uint32_t indexCount, bool keep)
{
    if (vertexCount > kMaxCount || indexCount > kMaxCount)
    {
        return false;
    }
    Vertex* vertices = vertexCount ? static_cast<Vertex*>(AllocateVertices(vertexCount)) : nullptr;
    std::uint16_t* indices =
        indexCount ? static_cast<std::uint16_t*>(std::calloc(indexCount, sizeof(std::uint16_t)))
                   : nullptr;
    // Both buffers are obtained before any member changes, so if either fails the geometry still
    // owns its old data.
    if ((vertexCount && !vertices) || (indexCount && !indices))
    {
        std::free(vertices);
        std::free(indices);
        return false;
    }
    Vertex* oldVertices = fVertexData;
    std::uint16_t* oldIndices = fIndexData;

    fVerticesAllocated = vertexCount;
    fIndicesAllocated = indexCount;
    fVerticesUsed = std::min(fVerticesUsed, vertexCount);
    fIndicesUsed = std::min(fIndicesUsed, indexCount);
    fVertexData = vertices;
    fIndexData = indices;
    if (keep)
    {
        if (fVertexData && oldVertices)
        {
            // The used count is already clamped to the new size, so shrinking from 100 used
            // vertices to 40 copies 40 and stays inside both buffers.
            std::memcpy(fVertexData, oldVertices, std::size_t(GetVertexSize()) * fVerticesUsed);
        }
        if (fIndexData && oldIndices)
        {
            std::memcpy(fIndexData, oldIndices, sizeof(std::uint16_t) * fIndicesUsed);
        }
    }
    std::free(oldVertices);
    std::free(oldIndices);

    // The colour array grows with the vertices but never shrinks; added entries have all bits set.
    // Growing may move its storage and invalidate pointers from GetPerVertexColorData.
    if (fPerVertexColors && vertexCount > fPerVertexColors->size())
    {
        fPerVertexColors->resize(vertexCount, 0xFFFFFFFFu);
    }
    return true;
}

// Only full-format geometry accepts vertices, because the write goes through a full Vertex
// pointer. Capacity runs 4, 8, 16 and so on up to kMaxCount.
void Geometry::Append(const Vertex& vertex)
{
    if (fFormat != kFullVertex)
    {
        return;
    }
    if (fVerticesUsed >= fVerticesAllocated)
    {
        // Doubling an empty allocation would leave no room.
        const std::uint32_t grown =
            std::min<std::uint64_t>(std::max<std::uint64_t>(2ull * fVerticesUsed, 4), kMaxCount);
        // At kMaxCount the clamped size no longer exceeds the used count, so the vertex is
        // dropped. Passing the current index count preserves the indices, which the shorter Resize
        // would discard.
        if (grown <= fVerticesUsed || !Resize(grown, fIndicesAllocated, true))
        {
            return;
        }
    }
    fVertexData[fVerticesUsed++] = vertex;
}

void Geometry::AttachPerVertexColors(ColorArray* colors, std::uint32_t count)
{
    bool first = fPerVertexColors == nullptr;
    fPerVertexColors = colors;
    // Padding happens only if no array was attached before; replacing an array leaves the new
    // one's size alone.
    if (first && colors && colors->size() < count)
    {
        colors->resize(count, 0xFFFFFFFFu);
    }
}

const std::uint32_t* Geometry::GetPerVertexColorData() const
{
    return fPerVertexColors ? fPerVertexColors->data() : nullptr;
}

std::uint32_t* Geometry::GetWriteablePerVertexColorData()
{
    return fPerVertexColors ? fPerVertexColors->data() : nullptr;
}

// True only when the stored value really changes; a missing array, an index out of range and an
// equal colour all give false.
bool Geometry::SetVertexColor(std::uint32_t index, std::uint32_t rgba)
{
    if (!fPerVertexColors || index >= fPerVertexColors->size())
    {
        return false;
    }
    std::uint32_t& slot = (*fPerVertexColors)[index];
    bool changed = slot != rgba;
    slot = rgba;
    return changed;
}

FormatExtensionList* Geometry::GetExtensionList() const
{
    return fExtension ? fExtension->fList.get() : nullptr;
}

const Geometry::Vertex* Geometry::GetExtendedVertexData() const
{
    return fExtension ? fExtension->fExtendedVertices.data() : nullptr;
}

// The count is in stored slots, extras included, not in drawn vertices.
Geometry::Vertex* Geometry::GetWritableExtendedVertexData(std::uint32_t* count)
{
    if (count)
    {
        *count = fExtension ? static_cast<std::uint32_t>(fExtension->fExtendedVertices.size()) : 0;
    }
    return fExtension ? fExtension->fExtendedVertices.data() : nullptr;
}

// The block stays owned by the geometry and lives until Deallocate.
Geometry::ExtensionBlock* Geometry::EnsureExtension()
{
    if (!fExtension)
    {
        fExtension = new ExtensionBlock(GetAllocator());
    }
    return fExtension;
}

bool Geometry::UsesInstancing(const ExtensionBlock* block, const FormatExtensionList* list)
{
    return block && ((!block->fInstanceData.empty()) || (list && list->IsInstancedByID()));
}

namespace
{

// Solves p - a = t * e1 + s * e2 and accepts s >= 0, t >= 0, s + t <= 1. For a (0,0), b (4,0), c
// (0,4), point (1,1) gives s = t = 0.25, a hit; (3,3) gives 0.75 each, a miss. Winding does not
// matter, as the sign of the determinant cancels out.
bool TriangleHit(const Geometry::Vertex& a, const Geometry::Vertex& b, const Geometry::Vertex& c,
                 float px, float py)
{
    float e1x = b.x - a.x, e1y = b.y - a.y;
    float e2x = c.x - a.x, e2y = c.y - a.y;
    float dx = px - a.x, dy = py - a.y;
    float s, t;
    // With e1 vertical the general formula would divide by e1x, near zero, so s comes from x alone
    // and t from y.
    if (std::fabs(e1x) < kEpsilon)
    {
        if (std::fabs(e2x) < kEpsilon)
        {
            return false;
        }
        s = dx / e2x;
        if (s < 0.0f || s > 1.0f || std::fabs(e1y) < kEpsilon)
        {
            return false;
        }
        t = (dy - s * e2y) / e1y;
    }
    else
    {
        float det = e1x * e2y - e2x * e1y;
        if (std::fabs(det) < kEpsilon)
        {
            return false;
        }
        s = (dy * e1x - dx * e1y) / det;
        if (s < 0.0f || s > 1.0f)
        {
            return false;
        }
        t = (dx - e2x * s) / e1x;
    }
    return t >= 0.0f && s + t <= 1.0f;
}
} // namespace

bool Geometry::HitTest(float x, float y) const
{
    const Vertex* v = GetVertexData();
    const std::uint32_t n = fVerticesUsed;
    // Null for compact geometry too, which therefore never reports a hit.
    if (!v)
    {
        return false;
    }
    switch (fMode)
    {
    case kTriangles:
        for (std::uint32_t i = 0; i + 2 < n; i += 3)
        {
            if (TriangleHit(v[i], v[i + 1], v[i + 2], x, y))
            {
                return true;
            }
        }
        return false;
    case kIndexedTriangles:
        for (std::uint32_t i = 0; fIndexData && i + 2 < fIndicesUsed; i += 3)
        {
            std::uint16_t a = fIndexData[i], b = fIndexData[i + 1], c = fIndexData[i + 2];
            // Triangles reaching past the used vertices are skipped, and the rest are still
            // tested.
            if (a >= n || b >= n || c >= n)
            {
                continue;
            }
            if (TriangleHit(v[a], v[b], v[c], x, y))
            {
                return true;
            }
        }
        return false;
    case kTriangleFan:
        for (std::uint32_t k = 1; k < n; ++k)
        {
            // The first pass, k = 1, tests v0, v0, v1, which TriangleHit rejects for its
            // zero-length first edge.
            if (TriangleHit(v[0], v[k - 1], v[k], x, y))
            {
                return true;
            }
        }
        return false;
    case kTriangleStrip:
        for (std::uint32_t k = 0; k + 2 < n; ++k)
        {
            if (TriangleHit(v[k], v[k + 1], v[k + 2], x, y))
            {
                return true;
            }
        }
        return false;
    case kIndexedQuads:
        for (std::uint32_t k = 0; k + 3 < n; k += 4)
        {
            // Strip order makes the quad's triangles 0, 1, 2 and 2, 1, 3, sharing the edge between
            // 1 and 2.
            if (TriangleHit(v[k], v[k + 1], v[k + 2], x, y) ||
                TriangleHit(v[k + 2], v[k + 1], v[k + 3], x, y))
            {
                return true;
            }
        }
        return false;
    default:
        // Lines cover no area.
        return false;
    }
}

bool Geometry::IsDrawable() const
{
    switch (fMode)
    {
    case kLines:
    case kLineLoop:
        return fVerticesUsed >= 2;
    case kIndexedTriangles:
        if (fIndicesUsed < 3 || !fIndexData || fIndicesUsed > fIndicesAllocated)
        {
            return false;
        }
        // Scans every used index, so the cost grows with the index count; one bad index rejects
        // the whole geometry, whereas HitTest skips just that triangle.
        for (std::uint32_t i = 0; i < fIndicesUsed; ++i)
        {
            if (fIndexData[i] >= fVerticesUsed)
            {
                return false;
            }
        }
        return true;
    case kIndexedQuads:
        // Only whole quads pass: 8 vertices are two quads, 6 are refused.
        return fVerticesUsed >= 4 && fVerticesUsed % 4 == 0;
    default:
        return fVerticesUsed >= 3;
    }
}

} // namespace Qel
