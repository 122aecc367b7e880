/*
 * Builds and keeps the vertices of a shape's fill and stroke in two stages. The tesselator first
 * writes untransformed positions, texture coordinates and indices into source caches; these are
 * then copied into the geometries that the renderer reads, with positions going through the
 * matrix. Each stage has its own dirty bits, and regenerating a source marks the copy after it
 * stale. A moved shape therefore repeats only the copy. The parts for a stroke don't exist until
 * something asks for them.
 */
#include "Qel_ShapePath.hpp"

#include "Qel_GeometryExtensionAdapter.hpp"
#include "Qel_MPaintObserver.hpp"
#include "Qel_Matrix.hpp"
#include "Qel_Paint.hpp"
#include "Qel_RGBA.hpp"
#include "Qel_Rect.hpp"
#include "Qel_RenderData.hpp"
#include "Qel_Renderer.hpp"
#include "Qel_TesselatorCircle.hpp"
#include "Qel_TesselatorPolygon.hpp"
#include "Qel_TesselatorRoundedRect.hpp"
#include "Qel_Transform.hpp"

namespace Qel
{

namespace
{

// The paint reads one colour per used vertex: new vertices get white.
void CoverVertexColors(Geometry& geometry, Geometry::ColorArray& colors)
{
    // Only ever grows: with 4 colours and 6 vertices in use, two whites are appended and the first
    // 4 colours stay.
    if (geometry.GetPerVertexColorData() && colors.size() < geometry.GetVerticesUsed())
    {
        colors.resize(geometry.GetVerticesUsed(), ColorWhite());
    }
}

} // namespace

ShapePath* ShapePath::NewCircle(Qel_Allocator* allocator, float radius)
{
    return new ShapePath(allocator, new TesselatorCircle(radius));
}

ShapePath* ShapePath::NewRoundedRect(Qel_Allocator* allocator, float width, float height,
                                     float radius)
{
    return new ShapePath(allocator, new TesselatorRoundedRect(width, height, radius));
}

ShapePath* ShapePath::NewPolygon(Qel_Allocator* allocator)
{
    return new ShapePath(allocator, new TesselatorPolygon(allocator));
}

// Takes ownership of the tesselator, which also decides the fill's primitive; only indexed
// triangles ask for an indexed geometry.
ShapePath::ShapePath(Qel_Allocator* allocator, TesselatorShape* tesselator)
    : fTesselator(tesselator),
      fFillGeometry(new Geometry(allocator, tesselator->GetFillPrimitive(), 0, 0,
                                 tesselator->GetFillPrimitive() == Geometry::kIndexedTriangles)),
      fStrokeParts(nullptr), fFillSource(allocator), fFillIndices(allocator), fAllocator(allocator),
      fGeometryUpdater(nullptr)
{
}

ShapePath::~ShapePath()
{
    // The renderer may still draw from the geometry this frame: the owner's
    // scene deletes it once its GPU side is gone.
    Geometry* stroke = fStrokeParts ? fStrokeParts->fGeometry : nullptr;
    if (stroke)
    {
        GeometryExtensionAdapter::ReleaseProxy(*stroke);
    }
    // Lua may still hold a proxy of either geometry, so both are released before the geometries
    // are queued or deleted.
    GeometryExtensionAdapter::ReleaseProxy(*fFillGeometry);
    if (fObserver)
    {
        if (stroke)
        {
            fObserver->QueueRelease(stroke);
        }
        fObserver->QueueRelease(fFillGeometry);
    }
    else
    {
        // Without an observer there is nobody to queue the release with, so the geometries are
        // deleted directly.
        delete stroke;
        delete fFillGeometry;
    }
    delete fStrokeParts;
    delete fTesselator;
}

// The geometry is made without indices, and UpdateStroke accordingly passes none when it copies.
ShapePath::Stroke::Stroke(Qel_Allocator* allocator, Geometry::Mode mode)
    : fGeometry(new Geometry(allocator, mode, 0, 0, false)), fSource(allocator)
{
}

ShapePath::Stroke& ShapePath::StrokeParts() const
{
    // Created even from a const caller, so code that only wants to look must test fStrokeParts
    // itself.
    if (!fStrokeParts)
    {
        fStrokeParts = new Stroke(fAllocator, fTesselator->GetStrokePrimitive());
    }
    return *fStrokeParts;
}

void ShapePath::UpdateTexVertices(VertexArray& texVertices, Paint& paint, bool force)
{
    Transform transform;
    // With neither condition the coordinates come from a default transform. Textured fills pass
    // force, because a flag that is already valid would otherwise lose their transform.
    if (force || paint.IsDirty(Paint::kTextureTransformFlag))
    {
        paint.SetValid(Paint::kTextureTransformFlag);
        paint.GetTextureTransform(transform);
    }
    texVertices.Empty();
    fTesselator->GenerateFillTexture(texVertices, transform);
    // An image-sheet frame shows only its part of the texture.
    paint.MapTextureCoordinates(texVertices);
}

void ShapePath::UpdateFill(RenderData& data, const Matrix& srcToDst)
{
    if (!fFill)
    {
        return;
    }
    const bool textured = fFill->IsTextured();
    // New positions make the copied vertices stale, and for a textured fill the coordinates too.
    // The observer is asked for a colour update, which ShapeObject::Prepare carries out after this
    // step.
    if (!IsValid(kFillSource))
    {
        fFillSource.Vertices().Empty();
        fTesselator->GenerateFill(fFillSource.Vertices());
        SetValid(kFillSource);
        Invalidate(kFillVertices);
        if (textured)
        {
            Invalidate(kFillTextureSource);
        }
        if (fObserver)
        {
            fObserver->Invalidate(MPaintObserver::kObjectColorBit);
        }
    }
    if (!IsValid(kFillIndicesSource))
    {
        fFillIndices.Empty();
        fTesselator->GenerateFillIndices(fFillIndices);
        SetValid(kFillIndicesSource);
        Invalidate(kFillIndices);
    }
    // Tested after the vertex step, which may have just made it stale.
    if (!IsValid(kFillTextureSource))
    {
        UpdateTexVertices(fFillSource.TexVertices(), *fFill, textured);
        SetValid(kFillTextureSource);
        Invalidate(kFillTexture);
    }

    // Stale bits become copy requests. After a pure move only kFillVertices is stale, so positions
    // are copied while texture coordinates and indices are left alone.
    std::uint32_t flags = (IsValid(kFillVertices) ? 0u : std::uint32_t(kCopyVertices)) |
                          (IsValid(kFillTexture) ? 0u : std::uint32_t(kCopyTexture)) |
                          (IsValid(kFillIndices) ? 0u : std::uint32_t(kCopyIndices));
    // An updater, when set, replaces the standard copy and isn't handed the index cache.
    if (fGeometryUpdater)
    {
        fGeometryUpdater->UpdateGeometry(*fFillGeometry, fFillSource, srcToDst, flags);
    }
    else
    {
        UpdateGeometry(*fFillGeometry, fFillSource, srcToDst, flags, &fFillIndices);
    }
    // Has to follow the copy, which may have raised the number of vertices in use.
    CoverVertexColors(*fFillGeometry, fFillSource.Colors());
    data.fGeometry = fFillGeometry;
    SetValid(kFillVertices | kFillTexture | kFillIndices);
}

void ShapePath::UpdateStroke(const Matrix& srcToDst)
{
    if (!fStroke)
    {
        return;
    }
    const bool textured = fStroke->AsPaint(Paint::kBitmap) != nullptr;
    // StrokeParts() creates the parts if needed, which is what makes the direct use of
    // fStrokeParts on the next line valid.
    Geometry* const strokeGeometry = StrokeParts().fGeometry;
    PathVertexData& strokeSource = fStrokeParts->fSource;
    // The path holds the widths and the tesselator needs them to generate, so they are handed over
    // before any vertex is made.
    fTesselator->SetInnerWidth(fInnerStrokeWidth);
    fTesselator->SetOuterWidth(fOuterStrokeWidth);
    if (!IsValid(kStrokeSource))
    {
        strokeSource.Vertices().Empty();
        fTesselator->GenerateStroke(strokeSource.Vertices());
        SetValid(kStrokeSource);
        Invalidate(kStrokeVertices);
        if (textured)
        {
            Invalidate(kStrokeTextureSource);
        }
        if (fObserver)
        {
            fObserver->Invalidate(MPaintObserver::kObjectColorBit);
        }
    }
    // Coordinates are generated for the current number of stroke vertices, so the vertex step must
    // come first.
    if (textured &&
        (!IsValid(kStrokeTextureSource) || fStroke->IsDirty(Paint::kTextureTransformFlag)))
    {
        fStroke->SetValid(Paint::kTextureTransformFlag);
        VertexArray& tex = strokeSource.TexVertices();
        tex.Empty();
        fTesselator->GenerateStrokeTexture(tex, strokeSource.Vertices().Length());
        SetValid(kStrokeTextureSource);
        Invalidate(kStrokeTexture);
    }

    std::uint32_t flags = (IsValid(kStrokeVertices) ? 0u : std::uint32_t(kCopyVertices)) |
                          (IsValid(kStrokeTexture) ? 0u : std::uint32_t(kCopyTexture));
    if (fGeometryUpdater)
    {
        fGeometryUpdater->UpdateGeometry(*strokeGeometry, strokeSource, srcToDst, flags);
    }
    else
    {
        UpdateGeometry(*strokeGeometry, strokeSource, srcToDst, flags, nullptr);
    }
    CoverVertexColors(*strokeGeometry, strokeSource.Colors());
    // Set by ShapeObject only while it prepares; an update at another time has nowhere to report
    // the geometry.
    if (fStrokeData)
    {
        fStrokeData->fGeometry = strokeGeometry;
    }
    SetValid(kStrokeVertices | kStrokeTexture);
}

bool ShapePath::UpdateMovedFill(RenderData& data, const Matrix& srcToDst)
{
    constexpr std::uint16_t kFillBits = kFillVertices | kFillTexture | kFillSource |
                                        kFillTextureSource | kFillIndices | kFillIndicesSource;
    // Only the fill's positions stale; no depth values (the full copy
    // writes them); the geometry holds the vertices of the cache already.
    const VertexArray& positions = fFillSource.Vertices();
    const std::uint32_t n = std::uint32_t(positions.Length());
    // The mask must leave exactly kFillVertices: with kFillTexture stale as well, the values
    // differ and the full update is needed. A stroke needs it too, as this function never touches
    // one. Nothing has been written when it returns false.
    if ((fPathDirty & kFillBits) != kFillVertices || fStroke || !fFill ||
        fFill->IsDirty(Paint::kTextureTransformFlag) || fFillSource.CountVertexExtensions() != 0 ||
        n == 0 || fFillGeometry->GetVerticesUsed() != n)
    {
        return false;
    }
    // Only x and y are overwritten, so the texture coordinates and colours from the last full copy
    // remain.
    Geometry::Vertex* out = fFillGeometry->GetVertexData();
    const Vertex2* in = positions.ReadAccess();
    if (srcToDst.IsIdentity())
    {
        for (std::uint32_t i = 0; i < n; ++i)
        {
            out[i].x = in[i].x;
            out[i].y = in[i].y;
        }
    }
    else
    {
        // Matrix::Apply's arithmetic, in its order.
        const Matrix& m = srcToDst;
        // With a = d = 1, b = c = 0, tx = 10 and ty = 5, the point (2, 3) lands on (12, 8).
        for (std::uint32_t i = 0; i < n; ++i)
        {
            const float x = in[i].x;
            const float y = in[i].y;
            out[i].x = m.a * x + m.b * y + m.tx;
            out[i].y = m.c * x + m.d * y + m.ty;
        }
    }
    CoverVertexColors(*fFillGeometry, fFillSource.Colors());
    data.fGeometry = fFillGeometry;
    SetValid(kFillVertices);
    return true;
}

void ShapePath::Update(RenderData& data, const Matrix& srcToDst)
{
    // Comes first so that stale bits raised by changes in the paints are seen by the two steps
    // below.
    UpdatePaintChanges();
    UpdateFill(data, srcToDst);
    UpdateStroke(srcToDst);
}

void ShapePath::UpdateResources(Renderer& renderer) const
{
    // Most geometry is batched from CPU memory: that is asked first.
    if (fFillGeometry->GetStoredOnGPU() && IsFillVisible())
    {
        renderer.QueueUpdate(fFillGeometry);
    }
    // Tests the pointer directly, since StrokeParts() would create the parts for a shape without a
    // stroke.
    if (fStrokeParts && fStrokeParts->fGeometry->GetStoredOnGPU() && IsStrokeVisible())
    {
        renderer.QueueUpdate(fStrokeParts->fGeometry);
    }
}

void ShapePath::Translate(float dx, float dy)
{
    // Shifts the finished vertices in place and leaves the source caches alone, so dx and dy are
    // in the space of the transformed positions. A geometry with no vertices in use is simply
    // passed over.
    ClosedPath::Translate(dx, dy);
    auto move = [dx, dy](Geometry& g)
    {
        Geometry::Vertex* v = g.GetVertexData();
        for (std::uint32_t i = 0; i < g.GetVerticesUsed(); ++i)
        {
            v[i].x += dx;
            v[i].y += dy;
        }
    };
    move(*fFillGeometry);
    if (fStroke)
    {
        move(GetStrokeGeometry());
    }
}

void ShapePath::GetSelfBounds(Rect& rect) const
{
    fTesselator->GetSelfBounds(rect);
    // Only the outer width enlarges the bounds; the inner one never does. Without a stroke paint
    // the width is ignored.
    if (fStroke && fOuterStrokeWidth > 0)
    {
        rect = rect.Inflate(fOuterStrokeWidth);
    }
}

bool ShapePath::SetSelfBounds(float width, float height)
{
    if (!fTesselator->SetSelfBounds(width, height))
    {
        return false;
    }
    // Marking the sources is enough, because regenerating them marks the copies that depend on
    // them.
    Invalidate(kFillSource | kStrokeSource);
    return true;
}

void ShapePath::UpdateFillTexture(VertexArray& out)
{
    // A texture change seen here must still reach the geometry.
    UpdatePaintChanges();
    if (fFill)
    {
        // Writes to the caller's array, not to the cache, yet it marks the paint's texture
        // transform valid. That is why pending paint changes are collected first.
        UpdateTexVertices(out, *fFill, fFill->IsTextured());
    }
    else
    {
        out.Empty();
        Transform identity;
        fTesselator->GenerateFillTexture(out, identity);
    }
}

std::int32_t ShapePath::GetFillVertexCount() const
{
    std::uint32_t n = fFillGeometry->GetVerticesAllocated();
    // Nothing is allocated before the first update, so until then the tesselator predicts the
    // count.
    return n ? std::int32_t(n) : fTesselator->GetFillVertexCount();
}

std::int32_t ShapePath::GetStrokeVertexCount() const
{
    // Read without creating stroke parts, so asking for the count costs a strokeless shape
    // nothing.
    std::uint32_t n = fStrokeParts ? fStrokeParts->fGeometry->GetVerticesAllocated() : 0;
    if (n)
    {
        return std::int32_t(n);
    }
    // The count depends on the widths, which the tesselator otherwise only
    // learns when the stroke is generated.
    fTesselator->SetInnerWidth(fInnerStrokeWidth);
    fTesselator->SetOuterWidth(fOuterStrokeWidth);
    return fTesselator->GetStrokeVertexCount();
}

Geometry::ColorArray& ShapePath::GetFillVertexColors()
{
    // Connects the colour array to the geometry, sized by the current vertex count, before handing
    // it out for writing.
    fFillGeometry->AttachPerVertexColors(&fFillSource.Colors(),
                                         std::uint32_t(GetFillVertexCount()));
    return fFillSource.Colors();
}

Geometry::ColorArray& ShapePath::GetStrokeVertexColors()
{
    GetStrokeGeometry().AttachPerVertexColors(&GetStrokeSource().Colors(),
                                              std::uint32_t(GetStrokeVertexCount()));
    return GetStrokeSource().Colors();
}

bool ShapePath::SetFillVertexColor(std::int32_t index, std::uint32_t rgba)
{
    GetFillVertexColors();
    // The sign is tested before the cast, where -1 would become 4294967295. The colours are
    // attached by then, even if the index is refused.
    return index >= 0 && fFillGeometry->SetVertexColor(std::uint32_t(index), rgba);
}

bool ShapePath::SetStrokeVertexColor(std::int32_t index, std::uint32_t rgba)
{
    GetStrokeVertexColors();
    // Same rule as for the fill: false means that no vertex changed, and the caller then skips its
    // invalidation.
    return index >= 0 && GetStrokeGeometry().SetVertexColor(std::uint32_t(index), rgba);
}

} // namespace Qel
