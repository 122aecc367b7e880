/*
 * Paints groups of display objects into a texture through a frame buffer object. Invalidate only
 * records flags and queues the resource's key with the factory; the drawing waits for Update,
 * which has the Renderer it needs. Update sends one of the two groups through RenderGroup, and
 * whichever it picks, the canvas group ends up empty and its objects sit in the cache. The
 * resource owns both groups and deletes them itself, while its frame buffer object goes to the
 * scene's release queue.
 */
#include "Qel_TextureResourceCanvas.hpp"

#include "Qel_Display.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_FrameBufferObject.hpp"
#include "Qel_GroupObject.hpp"
#include "Qel_OffscreenPass.hpp"
#include "Qel_RenderTypes.hpp"
#include "Qel_Renderer.hpp"
#include "Qel_Scene.hpp"
#include "Qel_StageObject.hpp"
#include "Qel_Texture.hpp"
#include "Qel_TextureFactory.hpp"

namespace Qel
{

namespace
{

Texture::Wrap WrapForDefault(int wrap)
{
    return Texture::Wrap(RenderTypes::ConvertTextureWrap(wrap));
}

GroupObject* NewOffscreenGroup(Display& display)
{
    return display.GetScene().NewOffscreenGroup(display.GetAllocator());
}

} // namespace

TextureResourceCanvas* TextureResourceCanvas::Create(TextureFactory& factory, int pixelWidth,
                                                     int pixelHeight, float width, float height,
                                                     bool /*isMask*/)
{
    const DisplayDefaults& defaults = factory.GetDisplay().GetDefaults();
    const Texture::Filter filter =
        Texture::Filter(RenderTypes::ConvertTextureFilterToTexture(defaults.fMagFilter));
    // The horizontal default serves both axes: it is passed twice to the texture below.
    const Texture::Wrap wrap = WrapForDefault(defaults.fWrapX);
    // A mask canvas asks for one byte a pixel; it renders into RGBA all the
    // same (the mask reads the red channel).
    TextureVolatile* texture =
        new TextureVolatile(factory.GetAllocator(), std::uint32_t(pixelWidth),
                            std::uint32_t(pixelHeight), Texture::kRGBA, filter, wrap, wrap);
    return new TextureResourceCanvas(factory, texture, pixelWidth, pixelHeight, width, height);
}

// fClearPending starts at 1, so the first update clears the texture to fClearColor even if the
// script never asked for a clear.
TextureResourceCanvas::TextureResourceCanvas(TextureFactory& factory, Texture* texture,
                                             int pixelWidth, int pixelHeight, float width,
                                             float height)
    : TextureResource(factory, texture, nullptr, kCanvas), fRedrawCache(0), fClearPending(1),
      fClearColor(0), fCache(NewOffscreenGroup(factory.GetDisplay())),
      fCanvas(NewOffscreenGroup(factory.GetDisplay())),
      fFrameBufferObject(new FrameBufferObject(factory.GetAllocator(), texture)),
      fTexWidth(pixelWidth), fTexHeight(pixelHeight), fWidth(width), fHeight(height), fAnchorX(0.f),
      fAnchorY(0.f)
{
    // Objects are rendered with the content's top in the first row, as a
    // bitmap is stored: paints must not turn v over as for screen copies.
    texture->SetTarget(false);
}

TextureResourceCanvas::~TextureResourceCanvas()
{
    Display& display = GetFactory().GetDisplay();
    // While the game runs, the objects drawn into the canvas are finalized
    // (their tables stop answering) before they go.
    if (lua_State* L = display.GetL())
    {
        FinalizeContents(L);
    }
    // The GPU may still draw from the target until the queue comes round.
    display.GetScene().QueueRelease(fFrameBufferObject);
    fFrameBufferObject = nullptr;
    delete fCache;
    fCache = nullptr;
    delete fCanvas;
    fCanvas = nullptr;
}

// With a width of 100, a height of 50, anchorX 0.5 and anchorY 0 the centre is (-50, 0) and the
// result runs from (-100, -25) to (0, 25).
Rect TextureResourceCanvas::GetContentBounds() const
{
    const float cx = -fAnchorX * fWidth;
    const float cy = -fAnchorY * fHeight;
    return Rect(cx - 0.5f * fWidth, cy - 0.5f * fHeight, cx + 0.5f * fWidth, cy + 0.5f * fHeight);
}

void TextureResourceCanvas::Invalidate(bool redrawCache, bool clear)
{
    // Flags are only ever added here: a call with (true, false) followed by one with (false, true)
    // leaves both set, and Update resets them.
    fRedrawCache |= redrawCache ? 1 : 0;
    fClearPending |= clear ? 1 : 0;
    TextureFactory& factory = GetFactory();
    factory.QueueUpdate(GetKey());
    factory.GetDisplay().Invalidate();
}

void TextureResourceCanvas::MoveCanvasToCache()
{
    while (fCanvas->NumChildren() > 0)
    {
        // Taking the front child each time and appending it keeps the drawing order, so later
        // objects still cover earlier ones when the cache is repainted.
        DisplayObject* child = fCanvas->Remove(0);
        fCache->Insert(-1, child, false);
    }
}

// Finalizes the children of both groups but keeps the groups themselves. The destructor relies on
// this running before it deletes them.
void TextureResourceCanvas::FinalizeContents(lua_State* L)
{
    if (fCache)
    {
        fCache->FinalizeChildren(L);
    }
    if (fCanvas)
    {
        fCanvas->FinalizeChildren(L);
    }
}

void TextureResourceCanvas::Update(Renderer& renderer)
{
    if (fRedrawCache)
    {
        // Moving first lets one pass paint old and new objects together, the new ones last. With
        // three cached and two waiting objects this branch draws five, the other one two.
        MoveCanvasToCache();
        RenderGroup(renderer, *fCache, fClearPending != 0);
    }
    else
    {
        // Only the waiting objects are drawn, over the pixels already there unless a clear is
        // pending. They must be moved after the drawing, or the canvas group would be empty when
        // rendered.
        RenderGroup(renderer, *fCanvas, fClearPending != 0);
        MoveCanvasToCache();
    }
    fRedrawCache = 0;
    fClearPending = 0;
}

void TextureResourceCanvas::RenderGroup(Renderer& renderer, GroupObject& group, bool clear)
{
    Display& display = GetFactory().GetDisplay();
    StageObject& stage = display.GetScene().OffscreenStage();
    // Read afresh on each render, so a size or anchor changed since the last one counts now, while
    // the pixel size stays as created.
    const Rect bounds = GetContentBounds();
    stage.SetCullingBounds(&bounds);
    // The group has no parent in the scene graph, so its children are placed straight in the
    // canvas's own content space.
    group.UpdateTransform(Matrix::Identity());
    group.Prepare(display);
    // The stage was given the address of a local, so it has to be reset before this function
    // returns.
    stage.SetCullingBounds(nullptr);

    const std::uint32_t* clearColor = clear ? &fClearColor : nullptr;
    // The pass must exist before the group draws and lasts to the end of the function, so all
    // three draw calls fall within it.
    OffscreenPass pass(renderer, fFrameBufferObject, bounds, fTexWidth, fTexHeight, clearColor);
    group.WillDraw(renderer);
    group.Draw(renderer);
    group.DidDraw(renderer);
}

} // namespace Qel
