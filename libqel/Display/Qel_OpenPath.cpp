/*
 * Keeps a polyline and turns it into a triangle strip for drawing. Edits to the points or the
 * width only set dirty bits; Update then regenerates the source vertices, makes texture
 * coordinates if the paint is a bitmap, and passes both on to the geometry it hands out through
 * RenderData. The path owns its paint, and without one Update leaves RenderData alone.
 */
#include "Qel_OpenPath.hpp"

#include "Qel_GeometryExtensionAdapter.hpp"
#include "Qel_MPaintObserver.hpp"
#include "Qel_Matrix.hpp"
#include "Qel_Paint.hpp"
#include "Qel_RGBA.hpp"
#include "Qel_RenderData.hpp"
#include "Qel_TesselatorLine.hpp"

namespace Qel
{

OpenPath::OpenPath(Qel_Allocator* allocator)
    : fStroke(nullptr), fStrokeProxy(nullptr),
      fStrokeGeometry(new Geometry(allocator, Geometry::kTriangleStrip, 0, 0, false)),
      fStrokeSource(allocator), fPoints(allocator), fBounds(), fStrokeWidth(0.f),
      fDirty(kStrokeSource)
{
}

OpenPath::~OpenPath()
{
    ReleasePaintProxy(fStrokeProxy);
    GeometryExtensionAdapter::ReleaseProxy(*fStrokeGeometry);
    // With an observer, the geometry goes to its release queue instead of being deleted here.
    if (fObserver)
    {
        fObserver->QueueRelease(fStrokeGeometry);
    }
    else
    {
        delete fStrokeGeometry;
    }
    delete fStroke;
}

void OpenPath::SetObserver(MPaintObserver* observer)
{
    DisplayPath::SetObserver(observer);
    if (fStroke)
    {
        fStroke->SetObserver(observer);
    }
}

void OpenPath::SetStroke(Paint* paint)
{
    // Without this test, setting the current paint again would delete it and keep a dangling
    // pointer.
    if (paint == fStroke)
    {
        return;
    }
    ReleasePaintProxy(fStrokeProxy);
    if (!fStroke)
    {
        Invalidate(kStrokeSource | kStrokeTextureSource);
    }
    delete fStroke;
    fStroke = paint;
    if (fStroke)
    {
        fStroke->SetObserver(fObserver);
    }
}

void OpenPath::SetStrokeWidth(float width)
{
    fStrokeWidth = width < 0.f ? 0.f : width;
    Invalidate(kStrokeSource);
}

void OpenPath::Insert(std::int32_t index, const Vertex2& point)
{
    if (index < 0 || index > fPoints.Length())
    {
        // With 3 points, index 3 passes as it is and 4 becomes -1, which appends.
        index = -1;
    }
    fPoints.Insert(index, point);
    fBounds.Union(point);
    Invalidate(kStrokeSource);
}

void OpenPath::Remove(std::int32_t index)
{
    if (index < 0 || index >= fPoints.Length())
    {
        return;
    }
    Vertex2 p = fPoints[index];
    fPoints.Remove(index, 1);
    // Only a point on the edge of the bounds can have defined them, so removing an interior one
    // needs no rebuild.
    if (!fBounds.ContainsInterior(p.x, p.y))
    {
        RebuildBounds();
    }
    Invalidate(kStrokeSource);
}

void OpenPath::RebuildBounds()
{
    fBounds.SetEmpty();
    for (std::int32_t i = 0; i < fPoints.Length(); ++i)
    {
        fBounds.Union(fPoints[i]);
    }
}

bool OpenPath::IsStrokeVisible() const
{
    // The colour's top byte must be non-zero: 0x00FFFFFF counts as invisible, 0x01000000 as
    // visible.
    return fStroke && fStrokeWidth > 0.f && (fStroke->GetColor() >> 24) != 0;
}

void OpenPath::UpdatePaint(RenderData& data)
{
    if (fStroke && fStrokeWidth > 0.f)
    {
        fStroke->UpdatePaint(data);
    }
}

void OpenPath::UpdateColor(RenderData& data, std::uint8_t alpha)
{
    if (fStroke && fStrokeWidth > 0.f)
    {
        fStroke->UpdateColor(data, alpha);
    }
}

std::int32_t OpenPath::GetStrokeVertexCount() const
{
    // While the source is stale the geometry still has its old size, so the count is worked out
    // from the points.
    if (IsDirty(kStrokeSource))
    {
        return TesselatorLine::VertexCountForPoints(fPoints.Length());
    }
    return std::int32_t(fStrokeGeometry->GetVerticesAllocated());
}

bool OpenPath::SetStrokeVertexColor(std::int32_t index, std::uint32_t rgba)
{
    fStrokeGeometry->AttachPerVertexColors(&fStrokeSource.Colors(),
                                           std::uint32_t(GetStrokeVertexCount()));
    return index >= 0 && fStrokeGeometry->SetVertexColor(std::uint32_t(index), rgba);
}

void OpenPath::Update(RenderData& data, const Matrix& srcToDst)
{
    if (!fStroke)
    {
        return;
    }
    const bool textured = fStroke->AsPaint(Paint::kBitmap) != nullptr;
    TesselatorLine line(fPoints, false);
    line.SetWidth(fStrokeWidth);
    if (IsDirty(kStrokeSource))
    {
        fStrokeSource.Vertices().Empty();
        line.GenerateStroke(fStrokeSource.Vertices());
        // New vertices must be copied, and a textured stroke needs coordinates to match them. From
        // 0x04 with a bitmap paint this gives 0x09, which the texture step below turns into 0x03.
        fDirty = std::uint8_t((fDirty & ~kStrokeSource) | kStrokeVertices |
                              (textured ? kStrokeTextureSource : 0));
        if (fObserver)
        {
            fObserver->Invalidate(MPaintObserver::kObjectColorBit);
        }
    }
    if (textured &&
        (IsDirty(kStrokeTextureSource) || fStroke->IsDirty(Paint::kTextureTransformFlag)))
    {
        fStroke->SetValid(Paint::kTextureTransformFlag);
        VertexArray& tex = fStrokeSource.TexVertices();
        tex.Empty();
        line.GenerateStrokeTexture(tex, fStrokeSource.Vertices().Length());
        fDirty = std::uint8_t((fDirty & ~kStrokeTextureSource) | kStrokeTexture);
    }
    // The low two bits are the copy flags. They stay set, so each later update asks for the copy
    // again with the current srcToDst, even when nothing was regenerated.
    UpdateGeometry(*fStrokeGeometry, fStrokeSource, srcToDst, fDirty & 0x03u, nullptr);
    Geometry::ColorArray& colors = fStrokeSource.Colors();
    // Colours set earlier are kept and vertices without one become white: 4 colours for 8 vertices
    // gain 4 entries.
    if (fStrokeGeometry->GetPerVertexColorData() &&
        colors.size() < fStrokeGeometry->GetVerticesUsed())
    {
        colors.resize(fStrokeGeometry->GetVerticesUsed(), ColorWhite());
    }
    data.fGeometry = fStrokeGeometry;
}

void OpenPath::UpdateResources(Renderer&) const {}

void OpenPath::Translate(float dx, float dy)
{
    if (fStroke)
    {
        fStroke->Translate(dx, dy);
    }
    Geometry::Vertex* v = fStrokeGeometry->GetVertexData();
    // Moves the finished vertices in place; fStrokeSource keeps its untranslated positions.
    for (std::uint32_t i = 0; i < fStrokeGeometry->GetVerticesUsed(); ++i)
    {
        v[i].x += dx;
        v[i].y += dy;
    }
}

void OpenPath::GetSelfBounds(Rect& rect) const
{
    rect = fBounds.Inflate(fStrokeWidth + 1.f);
}

} // namespace Qel
