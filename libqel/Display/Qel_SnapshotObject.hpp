#pragma once

#include "Qel_RectObject.hpp"

#include <cstdint>

struct lua_State;

namespace Qel
{

class Display;
class FrameBufferObject;
class GroupObject;
class StageObject;
struct Rect;

// A rectangle filled by its own render target. Its group is rendered into
// the texture on request (replacing what was there); its canvas is painted
// over the current content and then kept (moved into the group) or thrown
// away. Both groups live on the display's offscreen stage.
class SnapshotObject : public RectObject
{
public:
    enum RenderType : std::uint8_t
    {
        kRenderGroup = 0x1,
        kRenderCanvas = 0x2,
    };

    enum CanvasMode : std::uint8_t
    {
        kAppendMode = 0,
        kDiscardMode = 1,
    };

    // Exact texts: "discard" (else append) and "canvas" (else the group).
    static CanvasMode CanvasModeForString(const char* text);
    static const char* StringForCanvasMode(int mode);
    static RenderType RenderTypeForString(const char* text);

    SnapshotObject(Qel_Allocator* allocator, Display& display, float width, float height);
    ~SnapshotObject() override;

    // Once, right after the creator pushed the object: the groups' tables,
    // the render target (pixel sizes clamped to 1..the largest texture and
    // reported on L) and the locked fill over it.
    void Initialize(lua_State* L, Display& display, float width, float height);
    // The snapshot's texture size in pixels for a size in content units,
    // before any clamp (rounded, at least 0).
    static void PixelSize(const Display& display, float width, float height, double& pw,
                          double& ph);

    // The paint observer's Invalidate stays reachable beside this one.
    using ShapeObject::Invalidate;
    void Invalidate(RenderType mode);
    void ClearPendingRender(std::uint8_t bits) { fPendingRender &= std::uint8_t(~bits); }
    std::uint8_t GetPendingRender() const { return fPendingRender; }
    void MoveChildrenToGroup(GroupObject& source);

    GroupObject& GetGroup() const { return *fGroup; }
    bool DrawsGroups() const override { return true; }
    GroupObject& GetCanvas() const { return *fCanvas; }
    std::uint32_t GetClearColor() const { return fClearColor; }
    void SetClearColor(std::uint32_t rgba) { fClearColor = rgba; }
    CanvasMode GetCanvasMode() const { return CanvasMode(fCanvasMode); }
    void SetCanvasMode(CanvasMode mode) { fCanvasMode = mode; }

    // Display-level codes (RenderTypes::TextureFilter / TextureWrap).
    int GetTextureFilter() const;
    int GetTextureWrapX() const;
    int GetTextureWrapY() const;
    void SetTextureFilter(int filter);
    void SetTextureWrapX(int wrap);
    void SetTextureWrapY(int wrap);

    // DisplayObject
    bool UpdateTransform(const Matrix& parentToDstSpace) override;
    void Prepare(const Display& display) override;
    void Draw(Renderer& renderer) const override;
    void FinalizeSelf(lua_State* L) override;
    const LuaProxyVTable& ProxyVTable() const override;

private:
    Texture* GetRenderTexture() const;
    void RenderGroup(Renderer& renderer, GroupObject& group, const std::uint32_t* clearColor) const;
    void RenderToTexture(Renderer& renderer, const Rect& bounds, const GroupObject& root,
                         const std::uint32_t* clearColor) const;

    GroupObject* fGroup;
    GroupObject* fCanvas;
    FrameBufferObject* fFrameBufferObject;
    std::uint32_t fClearColor;
    StageObject& fOffscreen;
    StageObject& fOrphanage;
    mutable std::uint8_t fPendingRender;
    std::uint8_t fCanvasMode;
};

} // namespace Qel
