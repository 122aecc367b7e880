#pragma once

#include "Qel_RectObject.hpp"
#include "Qel_TextureResource.hpp"

namespace Qel
{

class FrameBufferObject;

// A texture filled from the screen while the scene renders: capture event
// objects in the scene copy the screen area around them into it.
class TextureResourceCapture : public TextureResource
{
public:
    // pixel sizes as given (the factory clamps them); content sizes are
    // what the texture stands for.
    static TextureResourceCapture* Create(TextureFactory& factory, int pixelWidth, int pixelHeight,
                                          float width, float height);

    TextureResourceCapture(TextureFactory& factory, Texture* texture, int pixelWidth,
                           int pixelHeight, float width, float height);

    int GetPixelWidth() const { return fPixelWidth; }
    int GetPixelHeight() const { return fPixelHeight; }
    float GetContentWidth() const { return fWidth; }
    float GetContentHeight() const { return fHeight; }
    FrameBufferObject* GetFrameBuffer() const { return fFrameBuffer; }
    void SetSelf(const WeakPtr<TextureResource>& self) { fSelf = self; }
    const WeakPtr<TextureResource>& GetSelf() const { return fSelf; }

    // texture.newCaptureEvent( [parent,] x, y ).
    static int NewCaptureEvent(lua_State* L);

private:
    FrameBufferObject* fFrameBuffer;
    int fPixelWidth;
    int fPixelHeight;
    float fWidth;
    float fHeight;
    WeakPtr<TextureResource> fSelf;
};

// An invisible, never culled 10 x 10 object that, where the renderer reaches
// it, copies the screen around it (the texture's pixel size) into its
// capture texture.
class CaptureEventObject : public RectObject
{
public:
    CaptureEventObject(Qel_Allocator* allocator, const WeakPtr<TextureResource>& resource);

    void Draw(Renderer& renderer) const override;
    bool CanCull() const override { return false; }

    // The screen rectangle (pixels, top row 0, max exclusive) the object
    // captures for a texture of pw x ph pixels centred on (cx, cy) pixels.
    static Rect CaptureRect(float cx, float cy, float pw, float ph);

private:
    WeakPtr<TextureResource> fResource;
};

} // namespace Qel
