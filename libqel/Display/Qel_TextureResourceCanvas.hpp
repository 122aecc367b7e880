#pragma once

#include "Qel_Rect.hpp"
#include "Qel_TextureResource.hpp"

#include <cstdint>

struct lua_State;

namespace Qel
{

class FrameBufferObject;
class GroupObject;

// A texture whose pixels are drawn by display objects. Scripts put objects
// into the canvas group and invalidate; the texture factory's update pass
// paints them into the texture and moves them into the cache group, which
// keeps everything drawn so far for a full redraw. Both groups live on the
// display's offscreen stage, outside the scene graph.
class TextureResourceCanvas : public TextureResource
{
public:
    // Texture formats a canvas may be asked for (a one-byte request still
    // renders into RGBA: GLES2 cannot draw into one-byte targets).
    static TextureResourceCanvas* Create(TextureFactory& factory, int pixelWidth, int pixelHeight,
                                         float width, float height, bool isMask);

    ~TextureResourceCanvas() override;

    // redrawCache: repaint the whole cache; clear: clear to the background
    // first. Both accumulate until the next update.
    void Invalidate(bool redrawCache, bool clear);
    // The factory's update pass.
    void Update(Renderer& renderer) override;
    void FinalizeContents(lua_State* L) override;

    // Appends every canvas child, first to last, to the cache.
    void MoveCanvasToCache();

    GroupObject& GetCache() const { return *fCache; }
    GroupObject& GetCanvas() const { return *fCanvas; }
    std::uint32_t GetClearColor() const { return fClearColor; }
    void SetClearColor(std::uint32_t rgba) { fClearColor = rgba; }
    int GetTexWidth() const { return fTexWidth; }
    int GetTexHeight() const { return fTexHeight; }
    float GetContentWidth() const { return fWidth; }
    float GetContentHeight() const { return fHeight; }
    void SetContentWidth(float value) { fWidth = value; }
    void SetContentHeight(float value) { fHeight = value; }
    float GetAnchorX() const { return fAnchorX; }
    float GetAnchorY() const { return fAnchorY; }
    void SetAnchorX(float value) { fAnchorX = value; }
    void SetAnchorY(float value) { fAnchorY = value; }
    bool IsRedrawCachePending() const { return fRedrawCache != 0; }
    bool IsClearPending() const { return fClearPending != 0; }

    // The content rectangle the texture covers: w x h centred at
    // (-anchorX * w, -anchorY * h).
    Rect GetContentBounds() const;

private:
    TextureResourceCanvas(TextureFactory& factory, Texture* texture, int pixelWidth,
                          int pixelHeight, float width, float height);
    void RenderGroup(Renderer& renderer, GroupObject& group, bool clear);

    std::uint8_t fRedrawCache;
    std::uint8_t fClearPending;
    std::uint32_t fClearColor;
    GroupObject* fCache;
    GroupObject* fCanvas;
    FrameBufferObject* fFrameBufferObject;
    int fTexWidth;
    int fTexHeight;
    float fWidth;
    float fHeight;
    float fAnchorX;
    float fAnchorY;
};

} // namespace Qel
