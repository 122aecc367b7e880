/*
 * Draws a stroked polyline by connecting a display object to the path that holds its points and
 * stroke. Setters change the path and mark flags dirty; Prepare then rebuilds paint, geometry,
 * colour and shader data in fStrokeData, and Draw uses that data without rebuilding it. The object
 * also serves as the path's observer, through which it receives invalidations and supplies the
 * shader factory and stroke geometry.
 */
#include "Qel_LineObject.hpp"

#include "Qel_Display.hpp"
#include "Qel_LineObjectProxyVTable.hpp"
#include "Qel_OpenPath.hpp"
#include "Qel_Paint.hpp"
#include "Qel_Rect.hpp"
#include "Qel_Scene.hpp"
#include "Qel_Shader.hpp"

namespace Qel
{

namespace
{

// Prepare and Draw test this same mask, so work that Prepare has still to do also keeps Draw from
// using stale data.
constexpr DisplayObject::DirtyFlags kLinePrepareMask = 0x17F;
} // namespace

LineObject* LineObject::NewLine(Qel_Allocator* allocator, float x1, float y1, float x2, float y2)
{
    OpenPath* path = new OpenPath(allocator);
    path->Insert(-1, Vertex2{x1, y1});
    path->Insert(-1, Vertex2{x2, y2});
    return new LineObject(allocator, path);
}

// The path must not be null: it is dereferenced here and in most methods without a test.
LineObject::LineObject(Qel_Allocator*, OpenPath* path)
    : fStrokeData(), fPath(path), fStrokeShader(nullptr), fShaderFactory(nullptr),
      fAnchorSegments(false)
{
    fPath->SetObserver(this);
    SetClassName("LineObject");
}

LineObject::~LineObject()
{
    delete fPath;
}

bool LineObject::UpdateTransform(const Matrix& parentToDstSpace)
{
    const bool changed = DisplayObject::UpdateTransform(parentToDstSpace);
    if (changed)
    {
        // Stroke vertices are built with the source-to-destination matrix, so a moved or scaled
        // line needs new ones even though its points are unchanged.
        fPath->Invalidate(OpenPath::kStrokeVertices);
    }
    return changed;
}

void LineObject::Prepare(const Display& display)
{
    DisplayObject::Prepare(display);
    if (fShaderFactory == nullptr)
    {
        fShaderFactory = display.GetShaderFactory();
    }
    // A line that fails ShouldHitTest returns with its flags still dirty, so the postponed work is
    // done once it passes again.
    if (!IsDirty(kLinePrepareMask) || !ShouldHitTest())
    {
        return;
    }
    // Each step clears its own flag, so a later call repeats just what was invalidated. The shader
    // step comes last because it receives the fStrokeData that the earlier steps update.
    if (IsDirty(kPaintFlag))
    {
        fPath->UpdatePaint(fStrokeData);
        SetValid(kPaintFlag);
    }
    if (IsDirty(kGeometryFlag))
    {
        fPath->Update(fStrokeData, GetSrcToDstMatrix());
        SetValid(kGeometryFlag);
    }
    if (IsDirty(kColorFlag))
    {
        fPath->UpdateColor(fStrokeData, AlphaCumulative());
        SetValid(kColorFlag);
    }
    SetValid(kContentsFlag);
    if (IsDirty(kProgramFlag))
    {
        const Rect& bounds = fPath->GetBounds();
        const int width = bounds.NotEmpty() ? EffectSize(bounds.Width()) : 0;
        const int height = bounds.NotEmpty() ? EffectSize(bounds.Height()) : 0;
        // Cleared first, so that a missing stroke or factory leaves no shader from an earlier
        // stroke behind.
        fStrokeShader = nullptr;
        Paint* stroke = fPath->GetStroke();
        if (stroke && fShaderFactory)
        {
            fStrokeShader = stroke->GetShader(*fShaderFactory);
            if (fStrokeShader)
            {
                fStrokeShader->Prepare(fStrokeData, width, height, ShaderResource::kDefaultMod);
            }
        }
        SetValid(kProgramFlag);
    }
}

void LineObject::Draw(Renderer& renderer) const
{
    const bool prepared = !IsDirty(kLinePrepareMask);
    // A forced draw skips both the dirty test and ShouldDraw, but the stroke must still be visible
    // and have a shader and geometry.
    if (!(prepared && ShouldDraw()) && !IsForceDraw())
    {
        return;
    }
    fPath->UpdateResources(renderer);
    if (fPath->IsStrokeVisible() && fStrokeShader && fStrokeData.fGeometry)
    {
        fStrokeShader->Draw(renderer, fStrokeData);
    }
}

void LineObject::GetSelfBounds(Rect& rect) const
{
    fPath->GetSelfBounds(rect);
}

// An invisible stroke can still be hit when the object is marked hit-testable; without a stroke
// paint nothing can be hit.
bool LineObject::HitTest(float contentX, float contentY)
{
    return fPath->GetStroke() && (fPath->IsStrokeVisible() || IsHitTestable()) &&
           fPath->GetStrokeGeometry().HitTest(contentX, contentY);
}

const LuaProxyVTable& LineObject::ProxyVTable() const
{
    return LineObjectProxyVTable::Constant();
}

// In V1 compatibility mode the base class decides and fAnchorSegments has no say.
bool LineObject::ShouldOffsetWithAnchor() const
{
    if (IsProperty(kIsV1Compatibility))
    {
        return DisplayObject::ShouldOffsetWithAnchor();
    }
    return fAnchorSegments;
}

void LineObject::Invalidate(std::uint32_t displayObjectBits)
{
    DisplayObject::Invalidate(DirtyFlags(displayObjectBits));
}

ShaderFactory* LineObject::GetShaderFactory() const
{
    // The scene's factory comes first; off the scene, the one remembered by Prepare is used, which
    // is null until Prepare has run.
    if (const Scene* scene = GetScene())
    {
        return scene->GetDisplay().GetShaderFactory();
    }
    return fShaderFactory;
}

Geometry* LineObject::GetPaintGeometry(const Paint& paint) const
{
    // Compared by address, so an equal but separate paint gets null.
    return &paint == fPath->GetStroke() ? &fPath->GetStrokeGeometry() : nullptr;
}

void LineObject::SetStroke(Paint* paint)
{
    // The old stroke is compared before the path takes the new one, since the swap may end its
    // life. A colour difference adds bit 0x04 to 0x12, and a first stroke adds 0x01.
    const Paint* old = fPath->GetStroke();
    std::uint32_t bits = Paint::IsColorDifferent(old, paint) ? 0x16u : 0x12u;
    if (paint && !old)
    {
        bits |= 0x01u;
    }
    Invalidate(bits);
    fPath->SetStroke(paint);
    // This shader came from the old stroke. While it is null, Draw skips the stroke until Prepare
    // fetches another.
    fStrokeShader = nullptr;
}

Paint* LineObject::GetStroke() const
{
    return fPath->GetStroke();
}

void LineObject::SetStrokeColor(std::uint32_t rgba)
{
    if (Paint* stroke = fPath->GetStroke())
    {
        stroke->SetColor(rgba);
        Invalidate(std::uint32_t(kGeometryFlag | kColorFlag));
    }
}

void LineObject::SetStrokeWidth(float width)
{
    if (width == fPath->GetStrokeWidth())
    {
        return;
    }
    fPath->SetStrokeWidth(width);
    Invalidate(std::uint32_t(kGeometryFlag | kStageBoundsFlag));
}

float LineObject::GetStrokeWidth() const
{
    return fPath->GetStrokeWidth();
}

void LineObject::Append(float x, float y)
{
    // Only the translation is undone: a rotated or scaled line takes the
    // point as an offset from its position. The local matrix is brought up
    // to date first, so a line moved this frame is measured where it now is.
    const Matrix& local = GetMatrix();
    // For a line at (100, 50), appending (130, 70) stores (30, 20).
    if (!local.IsIdentity())
    {
        x -= local.tx;
        y -= local.ty;
    }
    fPath->Insert(-1, Vertex2{x, y});
    Invalidate(std::uint32_t(kGeometryFlag | kStageBoundsFlag));
}

void LineObject::SetBlend(RenderTypes::BlendType blend)
{
    if (Paint* stroke = fPath->GetStroke())
    {
        stroke->SetBlend(blend);
    }
}

RenderTypes::BlendType LineObject::GetBlend() const
{
    const Paint* stroke = fPath->GetStroke();
    // Without a stroke there is no stored blend, so the normal mode is reported.
    return stroke ? stroke->GetBlend() : RenderTypes::kNormal;
}

void LineObject::SetAnchorSegments(bool value)
{
    // Switching changes what ShouldOffsetWithAnchor returns, so the dependent state is
    // invalidated, but not when the value stays the same.
    if (value != fAnchorSegments)
    {
        Invalidate(std::uint32_t(0xC9));
    }
    fAnchorSegments = value;
}

} // namespace Qel
