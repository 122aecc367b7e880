/*
 * Lets a script copy part of the screen into a texture at a chosen point of the scene's drawing.
 * NewCaptureEvent places an event object in the scene that holds a weak reference to the capture
 * texture. When that object is drawn, it works out a pixel rectangle around its own centre and
 * asks the renderer to copy it. SetSelf must have been called on the resource before an event is
 * made, because the event takes its reference from GetSelf.
 */
#include "Qel_TextureResourceCapture.hpp"

#include "Qel_Display.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibDisplay.hpp"
#include "Qel_RectPath.hpp"
#include "Qel_RenderTypes.hpp"
#include "Qel_Renderer.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_Scene.hpp"
#include "Qel_StageObject.hpp"
#include "Qel_Texture.hpp"
#include "Qel_TextureFactory.hpp"

#include <lua.hpp>

#include <cmath>

namespace Qel
{

TextureResourceCapture* TextureResourceCapture::Create(TextureFactory& factory, int pixelWidth,
                                                       int pixelHeight, float width, float height)
{
    const DisplayDefaults& defaults = factory.GetDisplay().GetDefaults();
    // Any default other than nearest gives linear filtering.
    const Texture::Filter filter = defaults.fMagFilter == RenderTypes::kNearestTextureFilter
                                       ? Texture::kNearest
                                       : Texture::kLinear;
    // Clamping holds unless the horizontal default asks for one of the two repeats; the result is
    // used for both axes.
    Texture::Wrap wrap = Texture::kClampToEdge;
    if (defaults.fWrapX == RenderTypes::kRepeatWrap)
    {
        wrap = Texture::kRepeat;
    }
    else if (defaults.fWrapX == RenderTypes::kMirroredRepeatWrap)
    {
        wrap = Texture::kMirroredRepeat;
    }
    TextureVolatile* texture =
        new TextureVolatile(factory.GetAllocator(), std::uint32_t(pixelWidth),
                            std::uint32_t(pixelHeight), Texture::kRGB, filter, wrap, wrap);
    // Marks the texture as a screen copy, for which paints turn v over; a canvas texture sets the
    // opposite.
    texture->SetTarget(true);
    return new TextureResourceCapture(factory, texture, pixelWidth, pixelHeight, width, height);
}

TextureResourceCapture::TextureResourceCapture(TextureFactory& factory, Texture* texture,
                                               int pixelWidth, int pixelHeight, float width,
                                               float height)
    : TextureResource(factory, texture, nullptr, kCapture), fFrameBuffer(nullptr),
      fPixelWidth(pixelWidth), fPixelHeight(pixelHeight), fWidth(width), fHeight(height), fSelf()
{
}

int TextureResourceCapture::NewCaptureEvent(lua_State* L)
{
    TextureResource* resource = TextureResource::FromLua(L, 1);
    if (!resource || resource->GetKind() != kCapture)
    {
        return 0;
    }
    TextureResourceCapture* capture = static_cast<TextureResourceCapture*>(resource);
    int index = 2;
    GroupObject* parent = LuaLibDisplay::GetParentArg(L, index);
    // Both numbers are read before the object is created, since luaL_checknumber leaves the
    // function on a bad argument and the object would then be lost.
    const float x = float(luaL_checknumber(L, index));
    const float y = float(luaL_checknumber(L, index + 1));
    Display& display = LuaContext::GetRuntime(L)->GetDisplay();
    CaptureEventObject* object = new CaptureEventObject(display.GetAllocator(), capture->GetSelf());
    // Below 1 means nothing was pushed, so the object still belongs to this function and has to be
    // deleted here.
    if (LuaLibDisplay::AssignParentAndPush(L, display, object, parent) < 1)
    {
        delete object;
        return 0;
    }
    if (display.GetDefaults().IsV1Compatibility())
    {
        // The shift is half the object's side of 10, so in this mode (20, 30) places it at (25,
        // 35).
        object->Translate(x + 5.f, y + 5.f);
    }
    else
    {
        object->Translate(x, y);
    }
    return 1;
}

// The weak reference means that an event left in the scene doesn't keep its texture alive; Draw
// then finds nothing to lock and does nothing.
CaptureEventObject::CaptureEventObject(Qel_Allocator* allocator,
                                       const WeakPtr<TextureResource>& resource)
    : RectObject(allocator, RectPath::NewRect(allocator, 10.f, 10.f)), fResource(resource)
{
    SetClassName("CaptureEventObject");
}

Rect CaptureEventObject::CaptureRect(float cx, float cy, float pw, float ph)
{
    // Whole pixels: the texture's size exactly, the maximum exclusive (a
    // "ceil - 1" maximum would copy one row and column short).
    const float xMin = std::floor(cx - 0.5f * pw);
    const float yMin = std::floor(cy - 0.5f * ph);
    return Rect(xMin, yMin, xMin + pw, yMin + ph);
}

void CaptureEventObject::Draw(Renderer& renderer) const
{
    // The lock keeps the resource alive until the function returns.
    SharedPtr<TextureResource> resource = fResource.Lock();
    const Scene* scene = GetScene();
    if (resource.IsNull() || !scene || !resource->GetTexture())
    {
        return;
    }
    // The cast holds because NewCaptureEvent checks the kind before it passes the reference on.
    const TextureResourceCapture& capture = static_cast<const TextureResourceCapture&>(*resource);
    const Display& display = scene->GetDisplay();
    const Rect& bounds = GetStageBounds();
    if (bounds.IsEmpty())
    {
        return;
    }
    // The centre converted to pixels once; the size is already in pixels.
    float cx = 0.5f * (bounds.xMin + bounds.xMax);
    float cy = 0.5f * (bounds.yMin + bounds.yMax);
    display.ContentToScreen(cx, cy);
    const Rect requested =
        CaptureRect(cx, cy, float(capture.GetPixelWidth()), float(capture.GetPixelHeight()));
    // Both rectangles go to the renderer: the clipped one lies within the surface, the requested
    // one tells where that part belongs in the texture. On a 320 x 480 surface a request from
    // (-10, 5) to (90, 105) is clipped to start at (0, 5).
    Rect clipped = requested;
    clipped.Intersect(
        Rect(0.f, 0.f, float(display.SurfaceWidth()), float(display.SurfaceHeight())));
    // Written as negated comparisons so that a NaN edge also counts as empty.
    if (clipped.IsEmpty() || !(clipped.xMax > clipped.xMin) || !(clipped.yMax > clipped.yMin))
    {
        return;
    }
    renderer.InsertCaptureRect(capture.GetFrameBuffer(), resource->GetTexture(), clipped,
                               requested);
}

} // namespace Qel
