#pragma once

#include "Qel_Renderer.hpp"

#include <cstdint>

namespace Qel
{

class FrameBufferObject;
struct Rect;

// A packed colour (red in the low byte, alpha in the high one) as the
// renderer's clear.
void ClearToPackedColor(Renderer& renderer, std::uint32_t color,
                        const Renderer::ExtraClearOptions* options = nullptr);

// Draws into a frame buffer object for as long as it lives: the target, a
// view looking down on z = 0.5 with an orthographic projection of `area`,
// the viewport of `width` x `height` pixels, a fresh mask count, a clear
// when `clearColor` is given, then BeginDrawing. Leaving restores the mask
// count, viewport, frustum and frame buffer object in force before.
class OffscreenPass
{
public:
    OffscreenPass(Renderer& renderer, FrameBufferObject* target, const Rect& area, int width,
                  int height, const std::uint32_t* clearColor);
    ~OffscreenPass();
    OffscreenPass(const OffscreenPass&) = delete;
    OffscreenPass& operator=(const OffscreenPass&) = delete;

private:
    Renderer& fRenderer;
    FrameBufferObject* fSavedTarget;
    float fSavedView[16];
    float fSavedProjection[16];
    int fSavedViewport[4];
};

} // namespace Qel
