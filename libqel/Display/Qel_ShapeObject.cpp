/*
 * Keeps a path's render data in step with a display object and draws it, fill first and stroke
 * second. Setters change the path or its paints and raise dirty bits. Prepare later turns those
 * bits into geometry, colours and shaders, and Draw uses the result without rebuilding anything.
 * The path and its paints report back through the observer interface, so work done inside Prepare
 * can raise further bits on the same object. Data for the stroke is created on demand, while the
 * fill's is a plain member.
 */
#include "Qel_ShapeObject.hpp"

#include "Qel_BitmapMask.hpp"
#include "Qel_BitmapPaint.hpp"
#include "Qel_Display.hpp"
#include "Qel_Paint.hpp"
#include "Qel_Rect.hpp"
#include "Qel_Scene.hpp"
#include "Qel_Shader.hpp"
#include "Qel_ShapeObjectProxyVTable.hpp"
#include "Qel_ShapePath.hpp"
#include "Qel_TesselatorRectBase.hpp"

namespace Qel
{

namespace
{

// Every bit a shape's preparation deals with.
constexpr DisplayObject::DirtyFlags kShapePrepareMask = 0x17F;

} // namespace

// The path must not be null, since it is used at once. Registering as its observer lets the path
// and its paints raise dirty bits here and hand over geometry for release.
ShapeObject::ShapeObject(Qel_Allocator*, ShapePath* path)
    : fPath(path), fFillShader(nullptr), fShaderFactory(nullptr), fFillData(),
      fStrokeShader(nullptr)
{
    fPath->SetObserver(this);
    SetClassName("ShapeObject");
    SetPropertyFlag(kHasStableAnchorBox, true);
    SetPropertyFlag(kPreparesInTransformWalk, true);
}

ShapeObject::~ShapeObject()
{
    // The path's destructor calls QueueRelease on its observer, which is this object, so it has to
    // run while the object is still whole.
    delete fPath;
}

bool ShapeObject::UpdateTransform(const Matrix& parentToDstSpace)
{
    const bool changed = DisplayObject::UpdateTransform(parentToDstSpace);
    if (changed)
    {
        // The geometries hold positions already multiplied by the matrix, so a new matrix makes
        // those copies stale. The untransformed source vertices and the texture coordinates stay
        // valid and are not generated again.
        fPath->ClosedPath::Invalidate(ClosedPath::kFillVertices | ClosedPath::kStrokeVertices);
    }
    return changed;
}

void ShapeObject::Prepare(const Display& display)
{
    DisplayObject::Prepare(display);
    // Taken once, from the first display that prepares the object, and kept from then on.
    if (fShaderFactory == nullptr)
    {
        fShaderFactory = display.GetShaderFactory();
    }
    // Leaving here keeps the dirty bits set: a later Prepare catches up, and Draw can tell that
    // the render data is stale.
    if (!IsDirty(kShapePrepareMask) || !ShouldHitTest())
    {
        return;
    }
    // UpdateStroke writes its geometry through this pointer. It is lent for the paint, geometry
    // and colour steps only and taken back below. Without a stroke no new data is created.
    fPath->SetStrokeData(fPath->GetStroke() ? &StrokeData() : fStrokeData.get());
    if (IsDirty(kPaintFlag))
    {
        fPath->UpdatePaint(fFillData);
        SetValid(kPaintFlag);
    }
    if (IsDirty(kGeometryFlag))
    {
        // The short way handles a shape whose fill merely moved. It answers false, with nothing
        // written, when anything else is stale, and then the full update runs.
        if (!fPath->UpdateMovedFill(fFillData, GetSrcToDstMatrix()))
        {
            fPath->Update(fFillData, GetSrcToDstMatrix());
        }
        SetValid(kGeometryFlag);
    }
    // Generating new source vertices makes the path raise its object colour bit during the
    // geometry step, so colour has to come after geometry to be handled in the same pass.
    if (IsDirty(kColorFlag))
    {
        fPath->UpdateColor(fFillData, AlphaCumulative());
        SetValid(kColorFlag);
    }
    SetValid(kContentsFlag);
    fPath->SetStrokeData(nullptr);
    if (IsDirty(kProgramFlag))
    {
        PrepareShaders();
        SetValid(kProgramFlag);
    }
}

void ShapeObject::PrepareShaders()
{
    Rect bounds;
    fPath->GetSelfBounds(bounds);
    // Both paints get the same size, taken from bounds that include the outer stroke width. Empty
    // bounds give 0 by 0.
    const int width = bounds.NotEmpty() ? EffectSize(bounds.Width()) : 0;
    const int height = bounds.NotEmpty() ? EffectSize(bounds.Height()) : 0;
    const ShaderResource::ProgramMod mod =
        IsProjective() ? ShaderResource::kTexCoordZMod : ShaderResource::kDefaultMod;
    // Cleared before any early exit, so a missing factory or paint leaves null here and Draw skips
    // that part instead of using the shader of an earlier paint.
    fFillShader = nullptr;
    fStrokeShader = nullptr;
    if (!fShaderFactory)
    {
        return;
    }
    if (Paint* fill = fPath->GetFill())
    {
        fFillShader = fill->GetShader(*fShaderFactory);
        if (fFillShader)
        {
            fFillShader->Prepare(fFillData, width, height, mod);
        }
    }
    if (Paint* stroke = fPath->GetStroke())
    {
        fStrokeShader = stroke->GetShader(*fShaderFactory);
        if (fStrokeShader)
        {
            fStrokeShader->Prepare(StrokeData(), width, height, mod);
        }
    }
}

void ShapeObject::Draw(Renderer& renderer) const
{
    // An object that skipped its preparation (hidden, or transparent and
    // not hit-testable) has stale render data: only forced ones draw.
    const bool prepared = !IsDirty(kShapePrepareMask);
    // A forced object draws even when it is unprepared or would otherwise not be drawn; hence the
    // null checks on shader and geometry below.
    if (!(prepared && ShouldDraw()) && !IsForceDraw())
    {
        return;
    }
    fPath->UpdateResources(renderer);
    if (fPath->IsFillVisible() && fFillShader && fFillData.fGeometry)
    {
        fFillShader->Draw(renderer, fFillData);
    }
    if (fPath->IsStrokeVisible() && fStrokeShader && fStrokeData && fStrokeData->fGeometry)
    {
        fStrokeShader->Draw(renderer, *fStrokeData);
    }
}

void ShapeObject::GetSelfBounds(Rect& rect) const
{
    fPath->GetSelfBounds(rect);
}

void ShapeObject::GetSelfBoundsForAnchor(Rect& rect) const
{
    // The type test guards the cast: only these two tesselators are treated as TesselatorRectBase.
    // Other shapes anchor by their ordinary bounds, outer stroke included.
    const Tesselator::Type type = fPath->GetTesselator()->GetType();
    if (type == Tesselator::kType_Rect || type == Tesselator::kType_RoundedRect)
    {
        static_cast<const TesselatorRectBase*>(fPath->GetTesselator())
            ->GetSelfBoundsForAnchor(rect);
        return;
    }
    GetSelfBounds(rect);
}

bool ShapeObject::HitTest(float contentX, float contentY)
{
    // An invisible paint still takes hits when the object is hit-testable, but a missing paint
    // never does. The point is compared with transformed positions, so it must be in the same
    // space as the prepared geometry.
    const bool hitTestable = IsHitTestable();
    if (fPath->GetFill() && (fPath->IsFillVisible() || hitTestable) &&
        fPath->GetFillGeometry().HitTest(contentX, contentY))
    {
        return true;
    }
    return fPath->GetStroke() && (fPath->IsStrokeVisible() || hitTestable) &&
           fPath->GetStrokeGeometry().HitTest(contentX, contentY);
}

const LuaProxyVTable& ShapeObject::ProxyVTable() const
{
    return ShapeObjectProxyVTable::Constant();
}

void ShapeObject::SetSelfBounds(float width, float height)
{
    // False means that the tesselator takes no size, and the base class deals with the request. On
    // success the path has already marked its fill and stroke sources stale.
    if (fPath->SetSelfBounds(width, height))
    {
        Invalidate(kGeometryFlag | kTransformFlag | kStageBoundsFlag);
        return;
    }
    DisplayObject::SetSelfBounds(width, height);
}

void ShapeObject::Invalidate(std::uint32_t displayObjectBits)
{
    // The bits pass through unchanged, so the observer's constants must have the same values as
    // DirtyFlags.
    DisplayObject::Invalidate(DirtyFlags(displayObjectBits));
}

ShaderFactory* ShapeObject::GetShaderFactory() const
{
    // Effects can be set before the first frame has prepared the object.
    if (const Scene* scene = GetScene())
    {
        return scene->GetDisplay().GetShaderFactory();
    }
    // Null until the first Prepare, for an object outside a scene.
    return fShaderFactory;
}

Geometry* ShapeObject::GetPaintGeometry(const Paint& paint) const
{
    // Paints are matched by address, not by content; one that is neither the current fill nor the
    // current stroke gets null.
    if (&paint == fPath->GetFill())
    {
        return &fPath->GetFillGeometry();
    }
    if (&paint == fPath->GetStroke())
    {
        return &fPath->GetStrokeGeometry();
    }
    return nullptr;
}

void ShapeObject::DidSetMask(BitmapMask* mask, Uniform* uniform)
{
    Texture* texture = mask ? mask->GetPaint().GetTexture() : nullptr;
    fFillData.fMaskTexture = texture;
    fFillData.fMaskUniform = uniform;
    // A stroke added later copies the mask from the fill data in StrokeData(), so mask and stroke
    // can be set in either order.
    if (fStrokeData)
    {
        fStrokeData->fMaskTexture = texture;
        fStrokeData->fMaskUniform = uniform;
    }
}

const RenderData& ShapeObject::GetStrokeData() const
{
    static const RenderData sNone;
    return fStrokeData ? *fStrokeData : sNone;
}

RenderData& ShapeObject::StrokeData()
{
    if (!fStrokeData)
    {
        fStrokeData = std::make_unique<RenderData>();
        fStrokeData->fMaskTexture = fFillData.fMaskTexture;
        fStrokeData->fMaskUniform = fFillData.fMaskUniform;
    }
    return *fStrokeData;
}

// Geometry and mask fields stay, because they belong to the shape and not to the paint.
void ShapeObject::ResetPaintData(RenderData& data)
{
    data.fProgram = nullptr;
    data.fFillTexture0 = nullptr;
    data.fFillTexture1 = nullptr;
    data.fUserUniform0 = nullptr;
    data.fUserUniform1 = nullptr;
    data.fUserUniform2 = nullptr;
    data.fUserUniform3 = nullptr;
}

namespace
{

// What a change of paint from old to paint must rebuild.
std::uint32_t PaintChangeBits(const Paint* old, const Paint* paint, bool& newFrame)
{
    // Two gradients of equal colour start at 0x12 and end at 0x13. A first plain fill whose colour
    // counts as different gives 0x16 | 0x01 = 0x17.
    std::uint32_t bits = Paint::IsColorDifferent(old, paint) ? 0x16u : 0x12u;
    if (paint && !old)
    {
        bits |= 0x01u;
    }
    // Matches on either side, since leaving a gradient or an image sheet needs the same rebuild as
    // entering one.
    auto isType = [old, paint](Paint::Type type)
    { return (old && old->GetType() == type) || (paint && paint->GetType() == type); };
    if (isType(Paint::kGradient))
    {
        bits |= 0x01u;
    }
    newFrame = isType(Paint::kImageSheet);
    if (newFrame)
    {
        bits |= 0x01u;
    }
    return bits;
}

} // namespace

void ShapeObject::SetFill(Paint* paint)
{
    bool newFrame = false;
    // Worked out before the path takes the new paint, because the old one may be deleted by then.
    const std::uint32_t bits = PaintChangeBits(fPath->GetFill(), paint, newFrame);
    if (newFrame)
    {
        fPath->ClosedPath::Invalidate(ClosedPath::kFillTextureSource);
    }
    Invalidate(bits);
    // The path deletes the fill it replaces unless the object keeps it.
    fPath->SetProperty(ClosedPath::kIsFillBorrowed, IsOwnFill(fPath->GetFill()));
    fPath->SetFill(paint);
    // Set again for the new fill, so that the next replacement knows whether the path may delete
    // it.
    fPath->SetProperty(ClosedPath::kIsFillBorrowed, IsOwnFill(fPath->GetFill()));
    ResetPaintData(fFillData);
}

void ShapeObject::SetStroke(Paint* paint)
{
    const Paint* old = fPath->GetStroke();
    std::uint32_t bits = Paint::IsColorDifferent(old, paint) ? 0x16u : 0x12u;
    if (paint && !old)
    {
        bits |= 0x01u;
    }
    Invalidate(bits);
    fPath->SetStroke(paint);
    // The data object outlives a removed stroke; only what came from the paint is cleared.
    if (fStrokeData)
    {
        ResetPaintData(*fStrokeData);
    }
}

Paint* ShapeObject::GetFill() const
{
    return fPath->GetFill();
}

Paint* ShapeObject::GetStroke() const
{
    return fPath->GetStroke();
}

void ShapeObject::SetFillColor(std::uint32_t rgba)
{
    if (Paint* fill = fPath->GetFill())
    {
        fill->SetColor(rgba);
        Invalidate(kGeometryFlag | kColorFlag);
    }
}

void ShapeObject::SetStrokeColor(std::uint32_t rgba)
{
    if (Paint* stroke = fPath->GetStroke())
    {
        stroke->SetColor(rgba);
        Invalidate(kGeometryFlag | kColorFlag);
    }
}

void ShapeObject::SetInnerStrokeWidth(std::uint8_t width)
{
    fPath->SetInnerStrokeWidth(width);
    Invalidate(kGeometryFlag | kStageBoundsFlag);
}

// The self bounds grow with the outer width while there is a stroke, so the stage bounds go stale
// along with the geometry.
void ShapeObject::SetOuterStrokeWidth(std::uint8_t width)
{
    fPath->SetOuterStrokeWidth(width);
    Invalidate(kGeometryFlag | kStageBoundsFlag);
}

std::uint8_t ShapeObject::GetInnerStrokeWidth() const
{
    return fPath->GetInnerStrokeWidth();
}

std::uint8_t ShapeObject::GetOuterStrokeWidth() const
{
    return fPath->GetOuterStrokeWidth();
}

int ShapeObject::GetStrokeWidth() const
{
    return fPath->GetStrokeWidth();
}

// The blend is stored in the paints and not in the object, so the call has no effect on a shape
// with neither.
void ShapeObject::SetBlend(RenderTypes::BlendType blend)
{
    if (Paint* fill = fPath->GetFill())
    {
        fill->SetBlend(blend);
    }
    if (Paint* stroke = fPath->GetStroke())
    {
        stroke->SetBlend(blend);
    }
}

RenderTypes::BlendType ShapeObject::GetBlend() const
{
    const Paint* fill = fPath->GetFill();
    return fill ? fill->GetBlend() : RenderTypes::kNormal;
}

} // namespace Qel
