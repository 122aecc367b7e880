// Display captures: an object, a content rectangle or the whole screen drawn
// into an offscreen target and read back into a memory bitmap.

#include "Qel_BitmapPaint.hpp"
#include "Qel_Display.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_DisplayObject.hpp"
#include "Qel_FrameBufferObject.hpp"
#include "Qel_MemoryBitmap.hpp"
#include "Qel_PlatformSurface.hpp"
#include "Qel_PowerOf2.hpp"
#include "Qel_Rect.hpp"
#include "Qel_Renderer.hpp"
#include "Qel_Scene.hpp"
#include "Qel_StageObject.hpp"
#include "Qel_Texture.hpp"
#include "Qel_TextureFactory.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Qel
{

namespace
{

// Content rectangle -> the target: its top row is framebuffer row 0, so the
// rows read back come top first (upright images and files).
void CaptureFrustum(const Rect& area, float view[16], float projection[16])
{
    for (int i = 0; i < 16; ++i)
    {
        view[i] = (i % 5 == 0) ? 1.f : 0.f;
        projection[i] = 0.f;
    }
    view[14] = -0.5f;
    const float w = area.xMax - area.xMin;
    const float h = area.yMax - area.yMin;
    projection[0] = 2.f / w;
    projection[5] = 2.f / h;
    projection[10] = -2.f;
    projection[12] = -1.f - 2.f / w * area.xMin;
    projection[13] = -1.f - 2.f / h * area.yMin;
    projection[14] = -1.f;
    projection[15] = 1.f;
}

} // namespace

void Display::CapturePixelSize(double w, double h, int& width, int& height) const
{
    // The screen limit: the screen's pixel size, each side rounded up to a
    // power of two (the larger limit to the area's larger side), and never
    // beyond the largest texture. An area beyond it (an object far larger
    // than the screen, captured with its off-screen part) is drawn at a
    // reduced scale, so a capture costs at most about four screens.
    const std::uint32_t maxTexture = std::uint32_t(std::max(1, GetMaxTextureSize()));
    std::uint32_t limitA = maxTexture;
    std::uint32_t limitB = maxTexture;
    if (fTarget && fTarget->DeviceWidth() > 0 && fTarget->DeviceHeight() > 0)
    {
        limitA = std::min(NextPowerOf2(std::uint32_t(fTarget->DeviceWidth())), maxTexture);
        limitB = std::min(NextPowerOf2(std::uint32_t(fTarget->DeviceHeight())), maxTexture);
    }
    if ((w > h) != (limitA <= limitB))
    {
        std::swap(limitA, limitB);
    }
    // limitA now goes with the height, limitB with the width.
    const double factor = std::min({1.0, double(limitB) / w, double(limitA) / h});
    width = int(std::clamp(std::floor(w * factor), 1.0, double(limitB)));
    height = int(std::clamp(std::floor(h * factor), 1.0, double(limitA)));
}

BitmapPaint* Display::Capture(DisplayObject* object, const Rect* bounds, bool willSave,
                              bool unpremultiply, bool crop, const std::uint32_t* background,
                              std::uint8_t* outColor, Rect* capturedArea)
{
    if (!fRenderer || !fTarget || !fTextureFactory)
    {
        return nullptr;
    }
    if (bounds &&
        (bounds->IsEmpty() || bounds->xMin >= bounds->xMax || bounds->yMin >= bounds->yMax))
    {
        return nullptr;
    }
    Rect area;
    if (object)
    {
        area = object->GetStageBounds();
        if (bounds)
        {
            area.Intersect(*bounds);
        }
        else if (crop)
        {
            area.Intersect(GetScreenContentBounds());
        }
    }
    else
    {
        area = GetScreenContentBounds();
        if (bounds)
        {
            area.Intersect(*bounds);
        }
    }
    // Nothing to draw (an empty or wholly off-screen area): no target at all.
    if (area.IsEmpty() || !(area.xMax > area.xMin) || !(area.yMax > area.yMin))
    {
        return nullptr;
    }

    int width = 1;
    int height = 1;
    if (!outColor)
    {
        float x = area.xMin;
        float y = area.yMin;
        float w = area.xMax - area.xMin;
        float h = area.yMax - area.yMin;
        ContentToScreenTruncated(x, y, w, h);
        if (!(w >= 1.f && h >= 1.f) || !std::isfinite(w) || !std::isfinite(h))
        {
            return nullptr;
        }
        CapturePixelSize(w, h, width, height);
    }
    if (capturedArea)
    {
        *capturedArea = area;
    }

    fTarget->MakeCurrent();
    Renderer& renderer = *fRenderer;
    Qel_Allocator* allocator = GetAllocator();
    TextureVolatile* texture =
        new TextureVolatile(allocator, std::uint32_t(width), std::uint32_t(height), Texture::kRGBA,
                            Texture::kLinear, Texture::kClampToEdge, Texture::kClampToEdge);
    texture->SetTarget(true);
    FrameBufferObject* fbo = new FrameBufferObject(allocator, texture);

    const DisplayDefaults& defaults = GetDefaults();
    renderer.BeginFrame(0.1f, 0.1f, defaults.GetTimeTransform(), GetSx(), GetSy(), true);
    fTextureFactory->Preload(renderer);
    fTextureFactory->UpdateTextures(renderer);
    renderer.SetFrameBufferObject(fbo);
    renderer.PushMaskCount();
    renderer.SetViewport(0, 0, width, height);
    float view[16];
    float projection[16];
    CaptureFrustum(area, view, projection);
    renderer.SetFrustum(view, projection);

    std::uint32_t clear = defaults.GetClearColor();
    if (object)
    {
        // Alone on a transparent ground; white under what will become an
        // opaque file, so that see-through parts come out white.
        clear = background ? *background : (willSave && !unpremultiply ? 0x00FFFFFFu : 0u);
    }
    Scene::ClearTarget(renderer, defaults, clear);
    renderer.BeginDrawing();

    StageObject& stage = GetStage();
    stage.UpdateTransform(Matrix::Identity());
    stage.Prepare(*this);
    if (object)
    {
        object->WillDraw(renderer);
        object->Draw(renderer);
        object->DidDraw(renderer);
    }
    else
    {
        stage.WillDraw(renderer);
        stage.Draw(renderer);
        stage.DidDraw(renderer);
    }
    renderer.PopMaskCount();
    renderer.EndFrame();
    renderer.Swap();
    renderer.Render();

    // The pixels are read once, straight into the bitmap the paint keeps.
    MemoryBitmap* bitmap = new MemoryBitmap(allocator, std::uint32_t(width), std::uint32_t(height),
                                            PlatformBitmap::kRGBA);
    std::uint8_t* bits = bitmap->GetWritableBits();
    const bool read = bits && renderer.ReadFrameBuffer(fbo, 0, 0, width, height, bits);
    renderer.SetFrameBufferObject(nullptr);

    // The GPU may still refer to them until the next swap.
    fScene->QueueRelease(fbo);
    fScene->QueueRelease(texture);
    fScene->Invalidate();
    if (!read)
    {
        delete bitmap;
        return nullptr;
    }
    if (outColor)
    {
        std::memcpy(outColor, bits, 4);
    }
    bitmap->SetProperty(PlatformBitmap::kIsPremultiplied, true);
    if (unpremultiply)
    {
        PlatformBitmap::UndoPremultipliedAlpha(*bitmap);
        bitmap->SetProperty(PlatformBitmap::kIsPremultiplied, false);
    }
    return BitmapPaint::NewBitmapFromPlatformBitmap(*fTextureFactory, bitmap, 0);
}

bool Display::ColorSample(float x, float y, std::uint8_t rgba[4])
{
    const Rect pixel(x - 0.5f, y - 0.5f, x + 0.5f, y + 0.5f);
    BitmapPaint* paint = Capture(nullptr, &pixel, false, false, true, nullptr, rgba, nullptr);
    const bool sampled = paint != nullptr;
    delete paint;
    return sampled;
}

} // namespace Qel
