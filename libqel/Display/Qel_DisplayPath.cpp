/*
 * Cuts the links between a path and its Lua userdata, and writes a path's cached vertices into
 * render geometry. UpdateGeometry first makes room, then writes vertices with optional depth, then
 * copies indices. Making room can widen the caller's flags, so the later steps depend on the
 * outcome of the first.
 */
#include "Qel_DisplayPath.hpp"

#include "Qel_Geometry.hpp"
#include "Qel_Matrix.hpp"
#include "Qel_PathVertexData.hpp"

namespace Qel
{

namespace
{
// Only the addresses of these two matter, as distinct lookup keys; their values are not read.
const char kZValues = 0;
const char kSourceIndices = 0;
} // namespace

const void* const DisplayPath::ZValuesKey = &kZValues;
const void* const DisplayPath::SourceIndicesKey = &kSourceIndices;

DisplayPath::DisplayPath() : fObserver(nullptr), fProxyBox(nullptr) {}

DisplayPath::~DisplayPath()
{
    // The box is Lua userdata that can outlive the path, so it is emptied, not deleted.
    if (fProxyBox)
    {
        fProxyBox->fPath = nullptr;
    }
}

void DisplayPath::ReleasePaintProxy(PaintProxyBox*& slot)
{
    if (slot)
    {
        // Both directions are cut, so the userdata, when collected later, has no slot of the path
        // left to clear. Nulling the caller's pointer makes a second call do nothing.
        slot->fPaint = nullptr;
        slot->fSlot = nullptr;
        slot = nullptr;
    }
}

void DisplayPath::UpdateGeometry(Geometry& geometry, const PathVertexData& data,
                                 const Matrix& srcToDst, std::uint32_t flags,
                                 const Array<std::uint16_t>* indices)
{
    if (!flags)
    {
        return;
    }
    const VertexArray& positions = data.Vertices();
    const VertexArray& texture = data.TexVertices();
    const std::uint32_t n = std::uint32_t(positions.Length());
    const std::uint32_t m = indices ? std::uint32_t(indices->Length()) : 0;
    // Buffers that are large enough stay when the path shrinks; the used counts set below tell how
    // much of them is valid.
    if (geometry.GetVerticesAllocated() < n || geometry.GetIndicesAllocated() < m)
    {
        if (!geometry.Resize(n, m, false))
        {
            geometry.SetVerticesUsed(0); // no room: nothing is drawn
            geometry.SetIndicesUsed(0);
            return;
        }
        // Nothing of the old contents survives: write all that is known.
        flags |= kCopyVertices | (texture.Length() > 0 ? kCopyTexture : 0u) |
                 (indices ? kCopyIndices : 0u);
    }

    const PathVertexData::FloatArray* z = data.FindVertexExtension(ZValuesKey);
    const PathVertexData::IndexArray* source =
        z ? data.FindInstanceExtension(SourceIndicesKey) : nullptr;
    const std::uint32_t zCount = z ? std::uint32_t(z->Length()) : 0;

    Geometry::Vertex* out = geometry.GetVertexData();
    for (std::uint32_t i = 0; i < n; ++i)
    {
        Geometry::Vertex& v = out[i];
        if (flags & kCopyVertices)
        {
            Vertex2 p = positions[std::int32_t(i)];
            srcToDst.Apply(p);
            v.x = p.x;
            v.y = p.y;
            // Depth values past the end of their array (a path edited after
            // they were read) count as 0.
            std::uint32_t zi = i;
            if (source)
            {
                // Tesselated vertices borrow the depth of their contour point: if source holds 2
                // at i = 5, vertex 5 takes z[2]. Past the end of source, zCount fails the range
                // test below and gives 0.
                zi = i < std::uint32_t(source->Length()) ? (*source)[std::int32_t(i)] : zCount;
            }
            v.z = zi < zCount ? (*z)[std::int32_t(zi)] : 0.f;
        }
        if ((flags & kCopyTexture) && i < std::uint32_t(texture.Length()))
        {
            v.u = texture[std::int32_t(i)].x;
            v.v = texture[std::int32_t(i)].y;
            v.q = 1.f;
        }
    }
    geometry.SetVerticesUsed(n);

    if ((flags & kCopyIndices) && indices)
    {
        std::uint16_t* outIndices = geometry.GetIndexData();
        for (std::uint32_t i = 0; i < m; ++i)
        {
            outIndices[i] = (*indices)[std::int32_t(i)];
        }
        geometry.Invalidate();
        geometry.SetIndicesUsed(m);
    }
}

} // namespace Qel
