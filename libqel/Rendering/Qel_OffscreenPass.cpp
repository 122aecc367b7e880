/*
 * Redirects a renderer to another frame buffer object for the lifetime of one object. The
 * constructor reads the target, frustum and viewport in force before it sets its own, and the
 * destructor writes them back, so nested passes must end in reverse order.
 */
#include "Qel_OffscreenPass.hpp"

#include "Qel_MatrixMath.hpp"
#include "Qel_Rect.hpp"

namespace Qel
{

void ClearToPackedColor(Renderer& renderer, std::uint32_t color,
                        const Renderer::ExtraClearOptions* options)
{
    // Each byte maps 0..255 to 0..1: 0x80FF0000 clears with red 0, green 0, blue 1 and alpha 128 /
    // 255, about 0.5.
    renderer.Clear((color & 0xFF) / 255.f, ((color >> 8) & 0xFF) / 255.f,
                   ((color >> 16) & 0xFF) / 255.f, ((color >> 24) & 0xFF) / 255.f, options);
}

OffscreenPass::OffscreenPass(Renderer& renderer, FrameBufferObject* target, const Rect& area,
                             int width, int height, const std::uint32_t* clearColor)
    : fRenderer(renderer), fSavedTarget(renderer.GetFrameBufferObject())
{
    renderer.GetFrustum(fSavedView, fSavedProjection);
    renderer.GetViewport(fSavedViewport[0], fSavedViewport[1], fSavedViewport[2],
                         fSavedViewport[3]);

    float view[16];
    float projection[16];
    CreateViewMatrix(0.f, 0.f, 0.5f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, view);
    CreateOrthoMatrix(area.xMin, area.xMax, area.yMin, area.yMax, 0.f, 1.f, projection);

    renderer.SetFrameBufferObject(target);
    renderer.PushMaskCount();
    renderer.SetFrustum(view, projection);
    renderer.SetViewport(0, 0, width, height);
    if (clearColor)
    {
        ClearToPackedColor(renderer, *clearColor);
    }
    renderer.BeginDrawing();
}

OffscreenPass::~OffscreenPass()
{
    fRenderer.PopMaskCount();
    fRenderer.SetViewport(fSavedViewport[0], fSavedViewport[1], fSavedViewport[2],
                          fSavedViewport[3]);
    fRenderer.SetFrustum(fSavedView, fSavedProjection);
    // The saved target is a borrowed pointer, so it must still exist when the pass ends.
    fRenderer.SetFrameBufferObject(fSavedTarget);
}

} // namespace Qel
