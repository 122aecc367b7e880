#pragma once

#include "Qel_LuaProxyable.hpp"
#include "Qel_Matrix.hpp"
#include "Qel_Rect.hpp"
#include "Qel_Transform.hpp"

#include <cstdint>

struct lua_State;
struct Qel_Allocator;

namespace Qel
{

class BitmapMask;
class CPUResource;
class Display;
class DisplayObjectExtensions;
class GroupObject;
class LuaProxyVTable;
class MEvent;
class Renderer;
class Scene;
class StageObject;
class Uniform;

// The root of every drawable thing in the scene. A parent group calls the
// per-frame operations in this order: UpdateTransform, Prepare, then
// WillDraw / Draw / DidDraw. The dirty flags say what must be recomputed;
// the property flags say how the object behaves.
//
// A drawing kind (shape, line, image...) implements at least Draw and
// GetSelfBounds; it usually overrides Prepare (rebuild geometry and render
// data when its dirty bits say so, then call the base), HitTest (content
// coordinates; compare against the world-transformed geometry) and
// ProxyVTable (its property table, whose Parent() is
// DisplayObject::BaseProxyVTable()).
class DisplayObject : public LuaProxyable
{
public:
    typedef std::uint16_t DirtyFlags;
    typedef std::uint16_t Properties;

    enum DirtyFlag : DirtyFlags
    {
        kGeometryFlag = 0x001,      // re-transform the render data; drops the cached local matrix
        kPaintFlag = 0x002,         // paint changed
        kColorFlag = 0x004,         // colour or cumulative alpha changed
        kTransformFlag = 0x008,     // local matrix changed: the world matrix is stale
        kProgramFlag = 0x010,       // shader program changed
        kContentsFlag = 0x020,      // cleared by a shape's preparation
        kMaskFlag = 0x040,          // mask matrix stale (only with a mask)
        kStageBoundsFlag = 0x080,   // stage bounds stale
        kContainerMaskFlag = 0x100, // container clipping mask stale

        kDefaultFlags = 0x01F,
        kPrepareMask = 0x07F | 0x100, // what a prepared object has dealt with
        kTransformedFlags = 0x089,    // a move invalidates the bounds up the chain
    };

    enum Property : Properties
    {
        kIsVisible = 0x0001,
        kIsHitTestable = 0x0002,
        kIsInHitDispatch = 0x0004,
        kIsForced = 0x0008,
        kIsHitTestMasked = 0x0010,
        kIsOffscreen = 0x0020,
        kIsV1Compatibility = 0x0080,
        kIsReferencePointSet = 0x0100,
        kIsAnchorChildren = 0x0200,
        kIsRoot = 0x0400,
        // Its preparation reads only the object itself and does nothing
        // while its prepare flags are clean (a plain shape): the scene's
        // render walk prepares it right after its world matrix, while it is
        // still in cache, and the preparation walk then passes it by. A
        // kind that prepares otherwise (its own Prepare) clears it.
        kPreparesInTransformWalk = 0x0800,
        kSkipsCulling = 0x1000,
        kSkipsHitTesting = 0x2000,
        // Whatever changes the box the anchors are taken from also
        // invalidates the geometry (shapes): a move alone recomputes only
        // the position of the local matrix.
        kHasStableAnchorBox = 0x4000,
        // A group: set by a transform walk that prepared every shown child
        // (see kPreparesInTransformWalk), cleared by the next Prepare.
        kHasPreparedChildren = 0x8000,

        kDefaultProperties = kIsVisible | kIsHitTestMasked,
    };

    enum ListenerBit : std::uint8_t
    {
        kTouchListener = 1,
        kTapListener = 2,
        kSpriteListener = 4,
        kMouseListener = 8,
        kFinalizeListener = 16,
    };

    // Shared with the Lua keys of the property table.
    enum GeometricProperty
    {
        kOriginX = 0,
        kOriginY,
        kScaleX,
        kScaleY,
        kRotation,
        kWidth,
        kHeight,
        kContentWidth,
        kContentHeight,
    };

    DisplayObject();
    virtual ~DisplayObject();
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    // --- per-frame pipeline ---
    // world = parent x local for a shown object whose matrix is stale;
    // true when the world matrix changed.
    virtual bool UpdateTransform(const Matrix& parentToDstSpace);
    // Base: refreshes the mask uniform. Kinds rebuild their render data here.
    virtual void Prepare(const Display& display);
    virtual void Translate(float dx, float dy);
    virtual void Draw(Renderer& renderer) const = 0;
    // Bounds in local coordinates (before the object's own transform).
    virtual void GetSelfBounds(Rect& rect) const = 0;
    virtual void GetSelfBoundsForAnchor(Rect& rect) const;
    // "finalize" event, then the Lua table is stripped.
    virtual void FinalizeSelf(lua_State* L);
    virtual bool GetTrimmedFrameOffset(float& dx, float& dy, bool force = false) const;
    virtual bool GetTrimmedFrameOffsetForAnchor(float& dx, float& dy) const;
    // Content coordinates; the world matrix and stage bounds are current.
    virtual bool HitTest(float contentX, float contentY);
    virtual void DidUpdateTransform(Matrix& srcToDstSpace);
    virtual void Scale(float sx, float sy, bool isNewValue);
    virtual void Rotate(float deltaDegrees);
    virtual void DidMoveOffscreen();
    virtual void WillMoveOnscreen();
    virtual bool CanCull() const;
    virtual bool CanHitTest() const;

    // LuaProxyable
    void PushProxy(lua_State* L) const override;
    LuaProxy* GetProxy() const override { return fProxy; }
    void DetachProxy() override;

    // After a creator inserted the object / the Lua group remove took it out.
    virtual void DidInsert(lua_State* L, GroupObject* parent);
    virtual void DidRemove(lua_State* L, GroupObject* parent);
    // Three pointer-width values a plugin sends to the object; the engine's
    // classes ignore them.
    virtual void ReceiveMessage(void* a, void* b, void* c);
    virtual const LuaProxyVTable& ProxyVTable() const;
    virtual GroupObject* AsGroupObject() { return nullptr; }
    virtual const GroupObject* AsGroupObject() const { return nullptr; }
    // Whether the object draws root groups of its own (a snapshot).
    virtual bool DrawsGroups() const { return false; }
    virtual void DidSetMask(BitmapMask* mask, Uniform* uniform);
    virtual void WillDraw(Renderer& renderer) const;
    virtual void DidDraw(Renderer& renderer) const;
    // -1 leaves an axis; the base resizes by scaling.
    virtual void SetSelfBounds(float width, float height);
    virtual bool ShouldOffsetWithAnchor() const;
    // Whether the object's geometry is centred on its origin; in graphics
    // compatibility mode 1 a physics body of an object that is not is centred
    // on its self bounds.
    virtual bool IsGeometryCentered() const;
    virtual void SetV1Compatibility(bool newValue);

    // The display-object property table (the parent of every kind's table).
    static const LuaProxyVTable& BaseProxyVTable();

    // --- flags ---
    void Invalidate(DirtyFlags flags);
    void SetDirty(DirtyFlags flags);
    bool IsDirty(DirtyFlags flags) const { return (fDirtyFlags & flags) != 0; }
    bool IsValid(DirtyFlags flags) const { return (fDirtyFlags & flags) == 0; }
    void SetValid(DirtyFlags flags) { fDirtyFlags &= static_cast<DirtyFlags>(~flags); }
    DirtyFlags GetDirtyFlags() const { return fDirtyFlags; }
    Properties GetProperties() const { return fProperties; }
    bool IsProperty(Properties mask) const { return (fProperties & mask) != 0; }
    void SetPropertyFlag(Properties mask, bool value);

    bool IsVisible() const { return IsProperty(kIsVisible); }
    bool IsHitTestable() const { return IsProperty(kIsHitTestable); }
    bool IsOffScreen() const { return IsProperty(kIsOffscreen); }
    bool IsForceDraw() const { return IsProperty(kIsForced); }
    bool IsRoot() const { return IsProperty(kIsRoot); }
    // isHitTestable, or isVisible with alpha above 0.
    bool ShouldHitTest() const;
    bool IsNotHidden() const { return ShouldHitTest(); }
    bool ShouldDraw() const { return (IsVisible() && fAlpha > 0) || IsForceDraw(); }
    bool SkipsCulling() const { return IsProperty(kSkipsCulling); }
    bool SkipsHitTest() const { return IsProperty(kSkipsHitTesting); }

    void SetVisible(bool value);
    void SetHitTestable(bool value) { SetPropertyFlag(kIsHitTestable, value); }
    void SetHitTestMasked(bool value);
    void SetAnchorChildren(bool value);
    void SetForceDraw(bool value) { SetPropertyFlag(kIsForced, value); }
    void SetSkipsCulling(bool value) { SetPropertyFlag(kSkipsCulling, value); }
    void SetSkipsHitTest(bool value) { SetPropertyFlag(kSkipsHitTesting, value); }

    // --- geometry ---
    const Matrix& GetSrcToDstMatrix() const { return fTransformMatrix; }
    const Transform& GetTransform() const { return fTransform; }
    Transform& GetTransform() { return fTransform; }
    // Local matrix with the anchor and trimmed-frame offsets.
    const Matrix& GetMatrix() const;
    Vertex2 GetAnchorOffset() const;
    void BuildStageBounds();
    const Rect& GetStageBounds() const;
    void CullOffscreen(const Rect& screenBounds);
    float GetGeometricProperty(GeometricProperty kind) const;
    void SetGeometricProperty(GeometricProperty kind, float value);
    // Where the object's physics body stands after a step: as setting x, y
    // and rotation would place it (the same arithmetic), with one
    // invalidation and nothing told back to the body.
    void FollowBody(float x, float y, float rotation);
    void LocalToContent(Vertex2& p) const;
    void ContentToLocal(Vertex2& p) const;

    // Anchors as scripts see them (0..1); stored minus 0.5.
    float GetAnchorX() const { return fAnchorX + 0.5f; }
    float GetAnchorY() const { return fAnchorY + 0.5f; }
    void SetAnchorX(float value);
    void SetAnchorY(float value);
    void SetReferencePoint(int index);
    void ResetReferencePoint();

    // --- alpha ---
    std::uint8_t Alpha() const { return fAlpha; }
    std::uint8_t AlphaCumulative() const { return fAlphaCumulative; }
    void SetAlpha(std::uint8_t alpha);
    void UpdateAlphaCumulative(std::uint8_t parentCumulative);

    // --- mask ---
    BitmapMask* GetMask() const { return fMask; }
    Uniform* GetMaskUniform() const { return fMaskUniform; }
    // Takes the mask; null removes the current one.
    void SetMask(Qel_Allocator* allocator, BitmapMask* mask);
    // Kinds 0..4: x, y, xScale, yScale, rotation of the mask (0 without one).
    float GetMaskGeometricProperty(int kind) const;
    void SetMaskGeometricProperty(int kind, float value);
    // Whether the content point lies on a set pixel of the mask (true
    // without a mask); the world matrix must be current.
    bool HitTestMask(Qel_Allocator* allocator, float contentX, float contentY) const;

    // --- tree ---
    GroupObject* GetParent() const { return fParent; }
    void SetParent(GroupObject* parent);
    StageObject* GetStage() const;
    Scene* GetScene() const;
    void InvalidateStage();
    void QueueRelease(CPUResource* resource);
    const char* ClassName() const { return fClassName; }
    void SetClassName(const char* name) { fClassName = name; }

    // --- focus (kept by the stage) ---
    const void* GetFocusId() const { return fFocusId; }
    void SetFocusId(const void* id) { fFocusId = id; }

    // --- physics body ---
    DisplayObjectExtensions* GetExtensions() const { return fExtensions; }
    // True when the object has an extension afterwards.
    bool InitializeExtensions();
    // The body falls inert; the next world step destroys it.
    void ReleaseExtensions();

    // --- Lua side ---
    std::uint8_t GetListenerMask() const { return fListenerMask; }
    bool HasListener(ListenerBit bit) const { return (fListenerMask & bit) != 0; }
    void SetHasListener(ListenerBit bit, bool value);
    void AddEventListener(lua_State* L, int index, const char* eventName) const;
    // Calls the table's dispatchEvent; returns the protected-call status.
    int DispatchEvent(lua_State* L, const MEvent& e, int nResults) const;
    bool DispatchEventWithResult(lua_State* L, const MEvent& e) const;
    // "chunk:line:" of the script line that last pushed the object to Lua
    // (defined) or wrote one of its properties (last change); nil when none.
    void PushDefinedPosition(lua_State* L) const;
    void PushLastChangePosition(lua_State* L) const;
    void SetLastChangePosition(lua_State* L);

    // A script position kept as plain values: an interned chunk name (or a
    // copy owned by the object when the table of names is full) and a line.
    // Formatted only when read, so recording one allocates nothing.
    struct ScriptPosition
    {
        const char* fChunk = nullptr;
        int fLine = 0;
        bool fOwned = false;
    };

protected:
    friend class GroupObject;

    void UpdateMaskUniform();
    // Invalidate, keeping the local matrix cached (a move, or a matrix just
    // used) when the object's anchor box is stable.
    void InvalidateMoved(DirtyFlags flags);
    void InvalidateStageBoundsUpward();
    void InvalidateStageBoundsUpward(const StageObject* stage);
    // Self bounds limited to the mask's rectangle (when it limits hits).
    void ClipToMask(Rect& bounds) const;

protected:
    // What a frame reads or writes for each object it moves and draws comes
    // first, together: the flags, the parent, the matrices, the position,
    // the bounds, and what a move asks about (mask, body) or records. A
    // scene of thousands of objects is walked several times a frame, so
    // every cache line these span is fetched again by each walk.
    mutable DirtyFlags fDirtyFlags;
    Properties fProperties;
    std::uint8_t fAlpha;
    std::uint8_t fAlphaCumulative;
    std::uint8_t fListenerMask;
    GroupObject* fParent;
    Matrix fTransformMatrix;
    Transform fTransform;
    mutable Rect fStageBounds;
    BitmapMask* fMask;
    DisplayObjectExtensions* fExtensions;
    float fAnchorX;
    float fAnchorY;
    ScriptPosition fLastChangePosition;
    // Seldom used in a frame.
    mutable LuaProxy* fProxy;
    const void* fFocusId;
    const char* fClassName;
    mutable ScriptPosition fDefinedPosition;
    Uniform* fMaskUniform;
};

} // namespace Qel
