/*
 * Draws a rectangle whose fill is a texture that the object's own two groups are rendered into. A
 * request only sets bits in fPendingRender; UpdateTransform and Prepare then bring the flagged
 * groups up to date, and Draw renders them through the frame buffer, clears the bits and draws the
 * rectangle with the result. Initialize has to come before the first Draw, since the constructor
 * makes neither the frame buffer nor the fill.
 */
#include "Qel_SnapshotObject.hpp"

#include "KorvelLua.h"
#include "Qel_BitmapPaint.hpp"
#include "Qel_ClosedPath.hpp"
#include "Qel_Display.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_FrameBufferObject.hpp"
#include "Qel_GroupObject.hpp"
#include "Qel_OffscreenPass.hpp"
#include "Qel_RectPath.hpp"
#include "Qel_RenderTypes.hpp"
#include "Qel_Renderer.hpp"
#include "Qel_Scene.hpp"
#include "Qel_ShapePath.hpp"
#include "Qel_SnapshotObjectProxyVTable.hpp"
#include "Qel_StageObject.hpp"
#include "Qel_Texture.hpp"
#include "Qel_TextureFactory.hpp"
#include "Qel_TextureResource.hpp"

#include <cmath>
#include <cstring>

namespace Qel
{

namespace
{

// Finalizes every descendant, children last to first, a group's own
// children before it.
void FinalizeDescendants(lua_State* L, GroupObject& group)
{
    for (int i = group.NumChildren() - 1; i >= 0; --i)
    {
        DisplayObject& child = group.ChildAt(i);
        if (GroupObject* inner = child.AsGroupObject())
        {
            FinalizeDescendants(L, *inner);
        }
        child.FinalizeSelf(L);
    }
}

} // namespace

SnapshotObject::CanvasMode SnapshotObject::CanvasModeForString(const char* text)
{
    // Null is tested first because strcmp must not be given one; it ends up as append, like an
    // unknown word.
    return text && !std::strcmp(text, "discard") ? kDiscardMode : kAppendMode;
}

const char* SnapshotObject::StringForCanvasMode(int mode)
{
    return mode == kDiscardMode ? "discard" : "append";
}

SnapshotObject::RenderType SnapshotObject::RenderTypeForString(const char* text)
{
    return text && !std::strcmp(text, "canvas") ? kRenderCanvas : kRenderGroup;
}

// The group bit is set from the start, so the first Draw clears the texture and renders the group
// without a script having to ask.
SnapshotObject::SnapshotObject(Qel_Allocator* allocator, Display& display, float width,
                               float height)
    : RectObject(allocator, RectPath::NewRect(allocator, width, height)),
      fGroup(display.GetScene().NewOffscreenGroup(allocator)),
      fCanvas(display.GetScene().NewOffscreenGroup(allocator)), fFrameBufferObject(nullptr),
      fClearColor(0), fOffscreen(display.GetScene().OffscreenStage()),
      fOrphanage(display.GetOrphanage()), fPendingRender(kRenderGroup), fCanvasMode(kAppendMode)
{
    SetClassName("SnapshotObject");
    SetPropertyFlag(kPreparesInTransformWalk, false);
    // The groups sit on the offscreen stage and not below this object, so each is told which
    // object draws it.
    fGroup->SetDrawnBy(this);
    fCanvas->SetDrawnBy(this);
}

SnapshotObject::~SnapshotObject()
{
    // The frame buffer is queued for release and not deleted on the spot; the two groups are owned
    // here and deleted directly.
    QueueRelease(fFrameBufferObject);
    fFrameBufferObject = nullptr;
    delete fCanvas;
    fCanvas = nullptr;
    delete fGroup;
    fGroup = nullptr;
}

// Fractions of a content unit are dropped before the conversion, and the pixel result is rounded
// by adding 0.5 and truncating. At 1.5 pixels per unit, a width of 33.9 becomes 33, then 49.5,
// then 50.
void SnapshotObject::PixelSize(const Display& display, float width, float height, double& pw,
                               double& ph)
{
    float x = 0.f;
    float y = 0.f;
    float w = std::trunc(width);
    float h = std::trunc(height);
    display.ContentToScreen(x, y, w, h);
    pw = std::trunc(double(w) + 0.5);
    ph = std::trunc(double(h) + 0.5);
}

void SnapshotObject::Initialize(lua_State* L, Display& display, float width, float height)
{
    fGroup->PushProxy(L);
    fCanvas->PushProxy(L);

    // Whole content units to pixels, rounded; clamped before they become
    // integers so that a tiny snapshot still has a pixel and a huge one
    // stays within what the GPU can render into.
    double pw = 0.0;
    double ph = 0.0;
    PixelSize(display, width, height, pw, ph);
    const int maxSize = display.GetMaxTextureSize();
    int texWidth = 1;
    int texHeight = 1;
    // A true result means that a size had to change. Creation goes on with the clamped size, and
    // the warning gives both the wanted and the used one.
    if (TextureFactory::ClampTargetSize(pw, ph, maxSize, texWidth, texHeight))
    {
        KorvelLuaWarning(L, "display.newSnapshot() pixel size %gx%g is outside 1..%d: using %dx%d",
                         pw, ph, maxSize, texWidth, texHeight);
    }

    const DisplayDefaults& defaults = display.GetDefaults();
    // One wrap mode serves both directions at first; SetTextureWrapX and SetTextureWrapY can set
    // them apart later.
    const Texture::Wrap wrap = Texture::Wrap(RenderTypes::ConvertTextureWrap(defaults.fWrapX));
    TextureVolatile* texture = new TextureVolatile(
        display.GetAllocator(), std::uint32_t(texWidth), std::uint32_t(texHeight), Texture::kRGBA,
        Texture::Filter(RenderTypes::ConvertTextureFilterToTexture(defaults.fMagFilter)), wrap,
        wrap);
    TextureFactory& factory = display.GetTextureFactory();
    TextureFactory::Handle resource(
        new TextureResource(factory, texture, nullptr, TextureResource::kImage));
    // The paint and the frame buffer share this texture, which is how rendered groups show up in
    // the fill. The lock keeps that pairing: with another fill, GetRenderTexture would no longer
    // find the texture that is rendered into.
    SetFill(new BitmapPaint(display.GetAllocator(), resource));
    GetPath().SetProperty(ClosedPath::kIsFillLocked, true);

    if (!fFrameBufferObject)
    {
        fFrameBufferObject = new FrameBufferObject(display.GetAllocator(), texture);
    }
    // The group is rendered with its top in the first row, as a bitmap is
    // stored: the fill must not turn v over as it does for screen copies.
    texture->SetTarget(false);
}

void SnapshotObject::Invalidate(RenderType mode)
{
    DisplayObject::Invalidate(kPaintFlag);
    // Bits add up until the next Draw: a canvas request (2) followed by a group request (1) leaves
    // 3, and both are served in one go.
    fPendingRender |= mode;
}

void SnapshotObject::MoveChildrenToGroup(GroupObject& source)
{
    // Taking from the front and adding at the end keeps the order: a group holding g that receives
    // a, b ends as g, a, b. The source must not be fGroup itself, or the loop would never run out
    // of children.
    while (source.NumChildren() > 0)
    {
        DisplayObject* child = source.Remove(0);
        fGroup->Insert(-1, child, false);
    }
}

// Null without a fill, as before Initialize. The getters below then report linear filtering and
// clamp to edge, and the setters do nothing.
Texture* SnapshotObject::GetRenderTexture() const
{
    const Paint* fill = GetFill();
    return fill ? fill->GetTexture() : nullptr;
}

int SnapshotObject::GetTextureFilter() const
{
    const Texture* texture = GetRenderTexture();
    return texture ? RenderTypes::ConvertTextureFilterFromTexture(texture->GetFilter())
                   : RenderTypes::kLinearTextureFilter;
}

int SnapshotObject::GetTextureWrapX() const
{
    const Texture* texture = GetRenderTexture();
    return texture ? RenderTypes::ConvertTextureWrap(texture->GetWrapX())
                   : RenderTypes::kClampToEdgeWrap;
}

int SnapshotObject::GetTextureWrapY() const
{
    const Texture* texture = GetRenderTexture();
    return texture ? RenderTypes::ConvertTextureWrap(texture->GetWrapY())
                   : RenderTypes::kClampToEdgeWrap;
}

void SnapshotObject::SetTextureFilter(int filter)
{
    if (Texture* texture = GetRenderTexture())
    {
        texture->SetFilter(Texture::Filter(RenderTypes::ConvertTextureFilterToTexture(filter)));
        // Filter and wrap alter how the texture is sampled, not its content, so the stage is
        // invalidated but no group render is requested.
        InvalidateStage();
    }
}

void SnapshotObject::SetTextureWrapX(int wrap)
{
    if (Texture* texture = GetRenderTexture())
    {
        texture->SetWrapX(Texture::Wrap(RenderTypes::ConvertTextureWrap(wrap)));
        InvalidateStage();
    }
}

void SnapshotObject::SetTextureWrapY(int wrap)
{
    if (Texture* texture = GetRenderTexture())
    {
        texture->SetWrapY(Texture::Wrap(RenderTypes::ConvertTextureWrap(wrap)));
        InvalidateStage();
    }
}

bool SnapshotObject::UpdateTransform(const Matrix& parentToDstSpace)
{
    if (fPendingRender)
    {
        Rect bounds;
        GetSelfBoundsForAnchor(bounds);
        // The groups are culled against the snapshot's own rectangle, the same bounds RenderGroup
        // draws with. The stage is given the address of a local, so it has to be reset before this
        // block ends.
        fOffscreen.SetCullingBounds(&bounds);
        if (fPendingRender & kRenderCanvas)
        {
            fCanvas->SetMask(fCanvas->GetAllocator(), nullptr);
            // The canvas takes on the group's alpha, and below its placement, so that its children
            // are painted as they would look inside the group.
            fCanvas->SetAlpha(fGroup->Alpha());
            if ((fPendingRender & kRenderGroup) && fCanvasMode == kAppendMode)
            {
                // The group render draws them: nothing is painted twice.
                MoveChildrenToGroup(*fCanvas);
                // Pending 3 becomes 1 here, so Prepare and Draw see a plain group render that
                // includes the moved children.
                ClearPendingRender(kRenderCanvas);
            }
            else
            {
                // With the group scaled by 2, a canvas child at 10 is painted at 20, where it
                // would also be after moving into the group. The copy has to come before the
                // canvas's transforms are computed.
                static const GeometricProperty kCopied[] = {kOriginX, kOriginY, kScaleX, kScaleY,
                                                            kRotation};
                for (GeometricProperty p : kCopied)
                {
                    fCanvas->SetGeometricProperty(p, fGroup->GetGeometricProperty(p));
                }
                fCanvas->UpdateTransform(Matrix::Identity());
            }
        }
        if (fPendingRender & kRenderGroup)
        {
            // This follows the move above so that children just taken from the canvas get their
            // transforms too. Identity is used because the groups are drawn into the texture,
            // whatever the snapshot's own place on screen.
            fGroup->UpdateTransform(Matrix::Identity());
        }
        fOffscreen.SetCullingBounds(nullptr);
    }
    return RectObject::UpdateTransform(parentToDstSpace);
}

void SnapshotObject::Prepare(const Display& display)
{
    // Only pending groups with children need preparing; an empty group still has its texture
    // cleared in Draw.
    if ((fPendingRender & kRenderGroup) && fGroup->NumChildren() > 0)
    {
        fGroup->Prepare(display);
    }
    if ((fPendingRender & kRenderCanvas) && fCanvas->NumChildren() > 0)
    {
        fCanvas->Prepare(display);
    }
    RectObject::Prepare(display);
}

void SnapshotObject::RenderToTexture(Renderer& renderer, const Rect& bounds,
                                     const GroupObject& root, const std::uint32_t* clearColor) const
{
    const Texture* texture = fFrameBufferObject->GetTexture();
    // The pass lasts until the function returns, so the root is drawn while it is active.
    OffscreenPass pass(renderer, fFrameBufferObject, bounds, int(texture->GetWidth()),
                       int(texture->GetHeight()), clearColor);
    root.Draw(renderer);
}

void SnapshotObject::RenderGroup(Renderer& renderer, GroupObject& group,
                                 const std::uint32_t* clearColor) const
{
    // Without a clear colour the content stays, so an empty canvas has nothing to do. With one,
    // even an empty group must go through the pass, or the old picture would remain.
    if (!clearColor && group.NumChildren() == 0)
    {
        return;
    }
    Rect bounds;
    GetSelfBoundsForAnchor(bounds);
    RenderToTexture(renderer, bounds, group, clearColor);
}

void SnapshotObject::Draw(Renderer& renderer) const
{
    if (fFrameBufferObject)
    {
        // The group comes first because its pass clears the texture; a canvas painted before it
        // would be wiped out.
        if (fPendingRender & kRenderGroup)
        {
            RenderGroup(renderer, *fGroup, &fClearColor);
        }
        if (fPendingRender & kRenderCanvas)
        {
            RenderGroup(renderer, *fCanvas, nullptr);
            SnapshotObject& self = const_cast<SnapshotObject&>(*this);
            if (fCanvasMode == kDiscardMode)
            {
                // Collected (finalized and deleted) with the other orphans.
                while (fCanvas->NumChildren() > 0)
                {
                    DisplayObject* child = fCanvas->Remove(fCanvas->NumChildren() - 1);
                    fOrphanage.Insert(-1, child, false);
                }
            }
            else
            {
                // The texture already shows these children, so no group render is requested. They
                // join the group so that its next render, which starts from a cleared texture,
                // draws them again.
                self.MoveChildrenToGroup(*fCanvas);
            }
        }
        // Reached only with a frame buffer; until there is one, requests stay pending.
        fPendingRender = 0;
    }
    RectObject::Draw(renderer);
}

void SnapshotObject::FinalizeSelf(lua_State* L)
{
    RectObject::FinalizeSelf(L);
    // FinalizeDescendants leaves out the group it is given, so both groups need a call of their
    // own.
    fGroup->FinalizeSelf(L);
    fCanvas->FinalizeSelf(L);
    FinalizeDescendants(L, *fGroup);
    FinalizeDescendants(L, *fCanvas);
}

const LuaProxyVTable& SnapshotObject::ProxyVTable() const
{
    return SnapshotObjectProxyVTable::Constant();
}

} // namespace Qel
