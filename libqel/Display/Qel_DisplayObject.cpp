/*
 * Keeps the state that display objects share: transform, anchor, mask, alpha, visibility, bounds,
 * and the link to the Lua proxy. Setters change a value and mark dirty flags; later passes such as
 * UpdateTransform, Prepare and BuildStageBounds recompute what is marked and clear the flag.
 * Bounds flags also travel up the parents, stopping at one already marked, so clearing and marking
 * must stay paired. GetStageBounds and the point conversions can be called between passes, and
 * work out from the local matrices what is still stale. The rest creates and detaches the proxy,
 * sends events to scripts and records which script line defined or last changed an object.
 */
#include "Qel_DisplayObject.hpp"

#include "Qel_DisplayObjectExtensions.hpp"
#include "Qel_MathConstants.hpp"

#include "Qel_BitmapMask.hpp"
#include "Qel_BitmapPaint.hpp"
#include "Qel_CPUResource.hpp"
#include "Qel_Display.hpp"
#include "Qel_Event.hpp"
#include "Qel_GroupObject.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaProxy.hpp"
#include "Qel_LuaProxyVTable.hpp"
#include "Qel_PlatformBitmap.hpp"
#include "Qel_Scene.hpp"
#include "Qel_StageObject.hpp"
#include "Qel_Uniform.hpp"

#include <lua.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace Qel
{

namespace
{

// Returns a malloc'd copy that the caller owns, or null when memory runs out. ClearPosition
// releases it with free, so the two must keep to the same allocator.
char* CopyText(const char* text)
{
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy)
    {
        std::memcpy(copy, text, n + 1);
    }
    return copy;
}

// Chunk names seen in script positions, each kept once for the process. A
// game has few chunks; past the cap a position owns a copy of its name.
constexpr std::size_t kMaxInternedChunks = 1024;

struct ChunkNames
{
    std::mutex fLock;
    // Each name has its own allocation, so growth of the vector moves the pointers but not the
    // characters. Names are not removed, which lets a position or a thread's cache hold a bare
    // pointer for good.
    std::vector<std::unique_ptr<char[]>> fNames;
};

ChunkNames& Chunks()
{
    static ChunkNames* sChunks = new ChunkNames(); // outlives every object
    return *sChunks;
}

// The last chunk looked up on this thread: its full source name and the
// interned short name. Compared by text, so a collected chunk whose name
// text is reused at the same address can never be mistaken for another.
struct LastChunk
{
    char fSource[LUA_IDSIZE + 1] = {};
    bool fValid = false;
    const char* fName = nullptr;
};
thread_local LastChunk tLastChunk;

// The interned copy of `shortName`, or null when the table is full.
const char* InternChunkName(const char* shortName)
{
    // The lock covers both the search and the append, so two threads that meet the same new name
    // cannot add it twice. The returned text can be read after the lock is released, because
    // entries neither change nor go away.
    ChunkNames& chunks = Chunks();
    std::lock_guard<std::mutex> hold(chunks.fLock);
    for (const auto& name : chunks.fNames)
    {
        if (std::strcmp(name.get(), shortName) == 0)
        {
            return name.get();
        }
    }
    if (chunks.fNames.size() >= kMaxInternedChunks)
    {
        return nullptr;
    }
    const size_t n = std::strlen(shortName);
    std::unique_ptr<char[]> copy(new char[n + 1]);
    std::memcpy(copy.get(), shortName, n + 1);
    chunks.fNames.push_back(std::move(copy));
    return chunks.fNames.back().get();
}

// Only an owned name is freed; an interned one belongs to the process-wide table. Resetting the
// whole record afterwards makes a second call harmless.
void ClearPosition(DisplayObject::ScriptPosition& p)
{
    if (p.fOwned)
    {
        std::free(const_cast<char*>(p.fChunk));
    }
    p = DisplayObject::ScriptPosition();
}

// Registry key of the function whose chunk name the state's cache holds:
// kept there so that it is not collected (and its address reused) while
// cached.
char kNamedFunctionKey;

// The interned short name of the chunk whose debug information `ar` holds,
// or an owned copy (`owned`) when the table of names is full; null when out
// of memory.
const char* ChunkName(lua_Debug& ar, bool& owned)
{
    owned = false;
    // Full source names longer than the cache are compared by their short
    // name's table look-up instead.
    LastChunk& last = tLastChunk;
    const size_t sourceLength = std::strlen(ar.source);
    // The length test comes before the text comparison because a source longer than LUA_IDSIZE was
    // never stored here. A hit needs neither the lock nor the search through the table.
    if (last.fValid && sourceLength <= LUA_IDSIZE && std::strcmp(last.fSource, ar.source) == 0)
    {
        return last.fName;
    }
    const char* name = InternChunkName(ar.short_src);
    // fSource has room for LUA_IDSIZE characters and the terminator, so the copy of sourceLength +
    // 1 bytes just fits at the limit. A longer source still gets its interned name, but is looked
    // up again next time.
    if (name && sourceLength <= LUA_IDSIZE)
    {
        std::memcpy(last.fSource, ar.source, sourceLength + 1);
        last.fName = name;
        last.fValid = true;
    }
    else if (!name)
    {
        name = CopyText(ar.short_src);
        owned = name != nullptr;
    }
    return name;
}

// Takes over `chunk` when `owned` is true. The old name is released first, so `chunk` must not be
// the owned text that `p` already holds.
void StorePosition(DisplayObject::ScriptPosition& p, const char* chunk, int line, bool owned)
{
    ClearPosition(p);
    p.fChunk = chunk;
    p.fLine = line;
    p.fOwned = owned;
}

// RecordCallerPosition for a function other than the cached one, whose
// value is on top of the stack: looks its chunk name up and caches it when
// it can be kept. Pops the function.
[[gnu::noinline]] void RecordNewFunctionPosition(lua_State* L, lua_Debug& ar,
                                                 LuaAllocatorData* cache,
                                                 DisplayObject::ScriptPosition& p)
{
    const void* function = lua_topointer(L, -1);
    // `ar` still describes the caller's frame from lua_getstack, so asking for "S" now adds the
    // source names and leaves currentline as it was read earlier.
    lua_getinfo(L, "S", &ar);
    bool owned = false;
    const char* name = ChunkName(ar, owned);
    // An owned name is kept out of the cache, since it belongs to one position and would be freed
    // with it, leaving the cache pointing at released memory.
    if (cache && name && !owned)
    {
        lua_pushlightuserdata(L, &kNamedFunctionKey);
        // The function is on top; putting the key beneath it gives lua_rawset its key and value,
        // and that call pops both. Storing it replaces the function cached before, which may then
        // be collected.
        lua_insert(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
        cache->fNamedFunction = function;
        cache->fFunctionChunkName = name;
    }
    else
    {
        lua_pop(L, 1);
    }
    if (name)
    {
        StorePosition(p, name, ar.currentline, owned);
    }
}

// Records the calling script's chunk and current line in `p`; leaves `p` as
// it was when the caller has no line (a C function, stripped code). The
// state caches the chunk name of the last calling function, so a run of
// writes from one function (a loop moving objects) looks it up once: such
// a write costs the look-up of the line and the function and a comparison.
[[gnu::always_inline]] inline void RecordCallerPosition(lua_State* L,
                                                        DisplayObject::ScriptPosition& p)
{
    lua_Debug ar;
    // Level 0 is the running C function, so level 1 is whoever called it. The "f" option pushes
    // that function on the stack, and each path below has to pop it.
    if (!lua_getstack(L, 1, &ar) || !lua_getinfo(L, "fl", &ar))
    {
        return;
    }
    if (ar.currentline <= 0)
    {
        lua_pop(L, 1);
        return;
    }
    LuaAllocatorData* cache = LuaContext::GetChunkNameCache(L);
    // The address is enough to identify the function because the registry keeps the cached one
    // alive, so no other function can take its place in memory.
    if (cache && cache->fNamedFunction == lua_topointer(L, -1))
    {
        lua_pop(L, 1);
        StorePosition(p, cache->fFunctionChunkName, ar.currentline, false);
    }
    else
    {
        RecordNewFunctionPosition(L, ar, cache, p);
    }
}

void PushPosition(lua_State* L, const DisplayObject::ScriptPosition& p)
{
    if (p.fChunk)
    {
        // Gives text such as "main.lua:12:", the form Lua itself puts before error messages. A
        // position never recorded gives nil, so one value is pushed either way.
        lua_pushfstring(L, "%s:%d:", p.fChunk, p.fLine);
    }
    else
    {
        lua_pushnil(L);
    }
}

} // namespace

// Stored anchors are offsets from the middle, so 0 here means the 0.5 that scripts see.
DisplayObject::DisplayObject()
    : fDirtyFlags(kDefaultFlags), fProperties(kDefaultProperties), fAlpha(255),
      fAlphaCumulative(255), fListenerMask(0), fParent(nullptr), fMask(nullptr),
      fExtensions(nullptr), fAnchorX(0.f), fAnchorY(0.f), fLastChangePosition(), fProxy(nullptr),
      fFocusId(nullptr), fClassName("DisplayObject"), fDefinedPosition(), fMaskUniform(nullptr)
{
    fTransform.Invalidate();
}

// The order matters. Extensions go while fProxy is still set, since ReleaseExtensions has to clear
// the proxy's pointer to them. The stage forgets the focus before the object's memory goes, and
// the uniform is queued through the scene, which is found by way of fParent, so the parent link
// must still hold here.
DisplayObject::~DisplayObject()
{
    ReleaseExtensions();
    if (StageObject* stage = GetStage())
    {
        stage->ForgetFocus(this);
    }
    if (fMaskUniform)
    {
        QueueRelease(fMaskUniform);
        fMaskUniform = nullptr;
    }
    delete fMask;
    fMask = nullptr;
    if (fProxy)
    {
        DetachProxy();
    }
    ClearPosition(fDefinedPosition);
    ClearPosition(fLastChangePosition);
}

// Rebuilds the cached matrix from the parent's, and returns whether it did. An object that is
// neither hit-testable nor shown is skipped with its flag left set, so the work is done once it
// counts again. The caller must pass a parent matrix that is already up to date.
bool DisplayObject::UpdateTransform(const Matrix& parentToDstSpace)
{
    if (!ShouldHitTest() || !IsDirty(kTransformFlag))
    {
        return false;
    }
    Matrix world = parentToDstSpace;
    world.Prepend(GetMatrix());
    fTransformMatrix = world;
    // The hook gets the cached matrix itself, by reference, so an override can adjust what drawing
    // and bounds will use.
    DidUpdateTransform(fTransformMatrix);
    SetValid(kTransformFlag);
    // The world matrix has changed but the local one has not, so this goes through
    // InvalidateMoved, which keeps the local matrix when the anchor box is stable.
    InvalidateMoved(kGeometryFlag | kMaskFlag);
    return true;
}

void DisplayObject::Prepare(const Display&)
{
    // The mask uniform depends on the object's world matrix, so transforms must be updated before
    // this runs.
    if (IsDirty(kMaskFlag))
    {
        UpdateMaskUniform();
        SetValid(kMaskFlag);
    }
}

// Content point -> the mask's space -> 0..1 over the mask's rectangle.
static bool MaskMatrix(const Matrix& world, const BitmapMask& mask, Matrix& out)
{
    float w = 0.f;
    float h = 0.f;
    mask.GetContentSize(w, h);
    // A mask without area has no inverse scale; returning false here also avoids dividing by zero
    // below. Callers must then not use `out`.
    if (w <= 0.f || h <= 0.f)
    {
        return false;
    }
    Matrix m = world;
    // Mask space is placed inside the object's space and then in content, and the inverse leads
    // back. For a mask 100 wide, x runs from -50 to 50 in its own space; adding 50 gives 0 to 100,
    // and scaling by 1/100 gives 0 to 1, so x = 25 ends at 0.75.
    m.Prepend(mask.GetTransform().GetMatrix(nullptr, nullptr));
    m.Invert(out);
    out.Translate(0.5f * w, 0.5f * h);
    out.Scale(1.f / w, 1.f / h);
    return true;
}

void DisplayObject::UpdateMaskUniform()
{
    if (!fMask || !fMaskUniform)
    {
        return;
    }
    Matrix m;
    if (!MaskMatrix(GetSrcToDstMatrix(), *fMask, m))
    {
        // An empty mask shows nothing: every point maps outside 0..1.
        m = Matrix(0.f, 0.f, -1.f, 0.f, 0.f, -1.f);
    }
    float values[9];
    m.ToMat3(values);
    if (float* data = fMaskUniform->GetData())
    {
        std::memcpy(data, values, sizeof(values));
    }
}

// Takes ownership of `mask`; the former one is deleted. Passing the current mask again returns at
// once, as going on would delete the mask that is to be kept.
void DisplayObject::SetMask(Qel_Allocator* allocator, BitmapMask* mask)
{
    if (mask == fMask)
    {
        return;
    }
    delete fMask;
    fMask = mask;
    if (fMask)
    {
        // One uniform serves successive masks and is made only for the first. It goes when the
        // mask is set to null, through QueueRelease, because a scene may still be drawing with it.
        if (!fMaskUniform)
        {
            fMaskUniform = new Uniform(allocator, Uniform::kMat3);
        }
        DidSetMask(fMask, fMaskUniform);
    }
    else
    {
        if (fMaskUniform)
        {
            QueueRelease(fMaskUniform);
            fMaskUniform = nullptr;
        }
        DidSetMask(nullptr, nullptr);
    }
    Invalidate(kMaskFlag | kStageBoundsFlag);
    InvalidateStageBoundsUpward();
    InvalidateStage();
}

float DisplayObject::GetMaskGeometricProperty(int kind) const
{
    if (!fMask || kind < Transform::kOriginX || kind > Transform::kRotation)
    {
        return 0.f;
    }
    return fMask->GetTransform().GetProperty(static_cast<Transform::Property>(kind));
}

void DisplayObject::SetMaskGeometricProperty(int kind, float value)
{
    // Only the range from kOriginX to kRotation is accepted, so `kind` can be cast to a Transform
    // property. Without a mask the write is dropped and the getter answers 0.
    if (!fMask || kind < Transform::kOriginX || kind > Transform::kRotation)
    {
        return;
    }
    fMask->GetTransform().SetProperty(static_cast<Transform::Property>(kind), value);
    Invalidate(kMaskFlag | kStageBoundsFlag);
    InvalidateStageBoundsUpward();
}

// An object without a mask passes everywhere. With one, a point outside the mask image fails, as
// does a mask with no bitmap or no area.
bool DisplayObject::HitTestMask(Qel_Allocator* allocator, float contentX, float contentY) const
{
    if (!fMask)
    {
        return true;
    }
    const PlatformBitmap* bitmap = fMask->GetPaint().GetBitmap();
    Matrix m;
    if (!bitmap || !MaskMatrix(GetSrcToDstMatrix(), *fMask, m))
    {
        return false;
    }
    // 0..1 over the mask -> pixels of the mask image.
    Vertex2 p = {contentX, contentY};
    m.Apply(p);
    const float px = p.x * float(bitmap->Width());
    const float py = p.y * float(bitmap->Height());
    // Written as a negated test so that a NaN coordinate is rejected too. It also ensures the
    // casts to int below are in range: 0.75 over an image 64 pixels wide gives 48, while 1.0 gives
    // 64 and is refused.
    if (!(px >= 0.f && py >= 0.f && px < float(bitmap->Width()) && py < float(bitmap->Height())))
    {
        return false;
    }
    return fMask->HitTest(allocator, int(px), int(py));
}

void DisplayObject::Translate(float dx, float dy)
{
    if (std::fabs(dx) < kEpsilon && std::fabs(dy) < kEpsilon)
    {
        return;
    }
    fTransform.Translate(dx, dy);
    // InvalidateMoved and not Invalidate: a move alone need not drop the local matrix when the
    // anchor box is stable, and GetMatrix can then take the moved one.
    InvalidateMoved(kGeometryFlag | kMaskFlag | kTransformFlag);
    if (fExtensions)
    {
        fExtensions->DidMove(false);
    }
}

void DisplayObject::GetSelfBoundsForAnchor(Rect& rect) const
{
    GetSelfBounds(rect);
}

void DisplayObject::FinalizeSelf(lua_State* L)
{
    if (!fProxy || !L)
    {
        return;
    }
    // The event goes out before the proxy is invalidated, so the listener still sees a working
    // object. One result is requested and popped; DispatchEvent supplies a nil in its place if the
    // call fails.
    if (HasListener(kFinalizeListener))
    {
        FinalizeEvent e;
        DispatchEvent(L, e, 1);
        lua_pop(L, 1);
    }
    // Dispatching may have run arbitrary script; the proxy may be gone.
    if (LuaProxy* proxy = fProxy)
    {
        proxy->Invalidate(L);
        proxy->ReleaseTableRef(L);
    }
}

bool DisplayObject::GetTrimmedFrameOffset(float&, float&, bool) const
{
    return false;
}

bool DisplayObject::GetTrimmedFrameOffsetForAnchor(float& dx, float& dy) const
{
    return GetTrimmedFrameOffset(dx, dy, false);
}

bool DisplayObject::HitTest(float, float)
{
    return false;
}

void DisplayObject::DidUpdateTransform(Matrix&) {}

void DisplayObject::Scale(float sx, float sy, bool isNewValue)
{
    // Factors of about 1 change nothing, so they are skipped; when isNewValue is set the values
    // are passed on even if they are 1.
    if (!isNewValue && std::fabs(sx - 1.f) < kEpsilon && std::fabs(sy - 1.f) < kEpsilon)
    {
        return;
    }
    fTransform.Scale(sx, sy, isNewValue);
    Invalidate(kTransformedFlags);
}

void DisplayObject::Rotate(float deltaDegrees)
{
    if (std::fabs(deltaDegrees) < kEpsilon)
    {
        return;
    }
    fTransform.Rotate(deltaDegrees);
    Invalidate(kTransformedFlags);
    if (fExtensions)
    {
        fExtensions->DidMove(true);
    }
}

void DisplayObject::DidMoveOffscreen() {}
void DisplayObject::WillMoveOnscreen() {}
bool DisplayObject::CanCull() const
{
    return true;
}
bool DisplayObject::CanHitTest() const
{
    return true;
}

// The proxy is made on first use and kept, although the method is const. The defined position is
// written on each call that finds a calling script line, not only on the first.
void DisplayObject::PushProxy(lua_State* L) const
{
    if (!fProxy)
    {
        fProxy = new LuaProxy(L, const_cast<DisplayObject&>(*this), ProxyVTable(), "DisplayObject");
    }
    RecordCallerPosition(L, fDefinedPosition);
}

// Cuts both directions of the link: the proxy no longer refers to this object, and the object
// forgets the proxy. The proxy itself is not deleted here, since a script may still hold it.
void DisplayObject::DetachProxy()
{
    if (fProxy)
    {
        fProxy->ClearObject();
        fProxy = nullptr;
    }
}

void DisplayObject::DidInsert(lua_State*, GroupObject*) {}
void DisplayObject::DidRemove(lua_State*, GroupObject*)
{
    ReleaseExtensions();
}

// Creates the extensions on first call and does nothing on later ones. They last until the object
// is removed from its parent or destroyed.
bool DisplayObject::InitializeExtensions()
{
    if (!fExtensions)
    {
        fExtensions = new DisplayObjectExtensions(*this);
        if (fProxy)
        {
            fProxy->SetExtensionsDelegate(fExtensions);
        }
    }
    return fExtensions != nullptr;
}

void DisplayObject::ReleaseExtensions()
{
    if (fExtensions)
    {
        if (fProxy)
        {
            // The proxy's delegate is cleared before the delete, so that it is not left pointing
            // at freed extensions.
            fProxy->SetExtensionsDelegate(nullptr);
        }
        delete fExtensions;
        fExtensions = nullptr;
    }
}
void DisplayObject::ReceiveMessage(void*, void*, void*) {}

const LuaProxyVTable& DisplayObject::ProxyVTable() const
{
    return BaseProxyVTable();
}

void DisplayObject::DidSetMask(BitmapMask*, Uniform*) {}
void DisplayObject::WillDraw(Renderer&) const {}
void DisplayObject::DidDraw(Renderer&) const {}

// Turns a wanted size into scale factors against the object's own bounds: 200 over a width of 100
// gives 2. A size of zero or less leaves that axis at factor 1, which is how SetGeometricProperty
// changes one side alone. Empty bounds offer nothing to divide by, so the call does nothing.
void DisplayObject::SetSelfBounds(float width, float height)
{
    Rect bounds;
    GetSelfBounds(bounds);
    if (bounds.IsEmpty())
    {
        return;
    }
    float sx = 1.f;
    float sy = 1.f;
    if (width > 0.f && bounds.Width() >= kEpsilon)
    {
        sx = width / bounds.Width();
    }
    if (height > 0.f && bounds.Height() >= kEpsilon)
    {
        sy = height / bounds.Height();
    }
    Scale(sx, sy, false);
}

bool DisplayObject::IsGeometryCentered() const
{
    return true;
}

bool DisplayObject::ShouldOffsetWithAnchor() const
{
    return !(std::fabs(fAnchorX) < kEpsilon && std::fabs(fAnchorY) < kEpsilon);
}

void DisplayObject::SetV1Compatibility(bool newValue)
{
    SetPropertyFlag(kIsV1Compatibility, newValue);
    fTransform.SetV1Compatibility(newValue);
}

// --- flags ---

void DisplayObject::InvalidateStageBoundsUpward()
{
    InvalidateStageBoundsUpward(GetStage());
}

void DisplayObject::InvalidateStageBoundsUpward(const StageObject* stage)
{
    fDirtyFlags |= kStageBoundsFlag;
    if (IsRoot())
    {
        return;
    }
    for (GroupObject* p = fParent; p && p != static_cast<const GroupObject*>(stage);
         p = p->GetParent())
    {
        // A marked parent means that those above it were marked by an earlier walk, so the climb
        // can end. This holds only while nobody sets the flag on a group without also marking its
        // ancestors.
        if (p->IsDirty(kStageBoundsFlag))
        {
            break;
        }
        p->fDirtyFlags |= kStageBoundsFlag;
        if (p->IsRoot())
        {
            break;
        }
    }
}

void DisplayObject::Invalidate(DirtyFlags flags)
{
    // The geometry flag means the local matrix can no longer be reused, so it is dropped even for
    // an object with a stable anchor box; InvalidateMoved would keep it in that case.
    if (flags & kGeometryFlag)
    {
        fTransform.Invalidate();
    }
    InvalidateMoved(flags);
}

void DisplayObject::InvalidateMoved(DirtyFlags flags)
{
    if (!IsProperty(kHasStableAnchorBox))
    {
        fTransform.Invalidate();
    }
    // Without a mask nothing would use the mask flag, so it is filtered out and not left set.
    if (!fMask)
    {
        flags &= static_cast<DirtyFlags>(~kMaskFlag);
    }
    fDirtyFlags |= flags;
    StageObject* stage = GetStage();
    if (flags & kTransformedFlags)
    {
        // The walk up the parents marks nothing when the parent is the stage
        // or already marked (its own walk marked those above it): most moves
        // of a scene's many objects end here.
        fDirtyFlags |= kStageBoundsFlag;
        if (!IsRoot() && fParent && fParent != static_cast<const GroupObject*>(stage) &&
            !fParent->IsDirty(kStageBoundsFlag))
        {
            InvalidateStageBoundsUpward(stage);
        }
    }
    if (stage)
    {
        stage->InvalidateScene();
    }
}

// Marks this object only: no bounds walk up the parents and no request to redraw the scene. Use
// Invalidate when those are needed.
void DisplayObject::SetDirty(DirtyFlags flags)
{
    if (!fMask)
    {
        flags &= static_cast<DirtyFlags>(~kMaskFlag);
    }
    fDirtyFlags |= flags;
}

void DisplayObject::SetPropertyFlag(Properties mask, bool value)
{
    if (value)
    {
        fProperties |= mask;
    }
    else
    {
        fProperties &= static_cast<Properties>(~mask);
    }
}

// A hit-testable object counts even when hidden or at alpha 0. UpdateTransform relies on this test
// too, so such objects keep a current matrix.
bool DisplayObject::ShouldHitTest() const
{
    return IsHitTestable() || (IsVisible() && fAlpha > 0);
}

void DisplayObject::SetVisible(bool value)
{
    if (value == IsVisible())
    {
        return;
    }
    SetPropertyFlag(kIsVisible, value);
    InvalidateStageBoundsUpward();
    InvalidateStage();
}

void DisplayObject::SetHitTestMasked(bool value)
{
    if (value == IsProperty(kIsHitTestMasked))
    {
        return;
    }
    SetPropertyFlag(kIsHitTestMasked, value);
    // The property changes the bounds only through ClipToMask, which needs a mask, so without one
    // there is nothing to mark.
    if (fMask)
    {
        InvalidateStageBoundsUpward();
    }
}

void DisplayObject::SetAnchorChildren(bool value)
{
    SetPropertyFlag(kIsAnchorChildren, value);
    fTransform.Invalidate();
    Invalidate(kTransformFlag | kStageBoundsFlag);
}

// --- geometry ---

const Matrix& DisplayObject::GetMatrix() const
{
    // With a stable anchor box the offsets cannot have changed, so the transform's moved matrix is
    // used and the bounds are not measured again.
    if (IsProperty(kHasStableAnchorBox) && fTransform.CanMove())
    {
        return fTransform.GetMovedMatrix();
    }
    Vertex2 anchor = {0.f, 0.f};
    const Vertex2* anchorOffset = nullptr;
    if (ShouldOffsetWithAnchor())
    {
        Rect box;
        GetSelfBoundsForAnchor(box);
        if (box.NotEmpty())
        {
            anchor = GetAnchorOffset();
            anchorOffset = &anchor;
        }
    }
    Vertex2 trim = {0.f, 0.f};
    const Vertex2* trimOffset = nullptr;
    if (GetTrimmedFrameOffsetForAnchor(trim.x, trim.y))
    {
        trimOffset = &trim;
    }
    return fTransform.GetMatrix(anchorOffset, trimOffset);
}

// Gives the shift that brings the anchor point to the object's origin. For a box from -50 to 50
// and a stored anchor of -0.5, a is 0 and the result is 50, so the left edge lands on the origin.
// An empty box gives no shift.
Vertex2 DisplayObject::GetAnchorOffset() const
{
    Rect box;
    GetSelfBoundsForAnchor(box);
    if (box.IsEmpty())
    {
        return Vertex2{0.f, 0.f};
    }
    const float a = fAnchorX + 0.5f;
    const float b = fAnchorY + 0.5f;
    return Vertex2{-(box.xMin * (1.f - a) + box.xMax * a), -(box.yMin * (1.f - b) + box.yMax * b)};
}

void DisplayObject::ClipToMask(Rect& bounds) const
{
    // The clip happens in the object's own space, so it must come before the bounds are
    // transformed.
    if (fMask && IsProperty(kIsHitTestMasked) && bounds.NotEmpty())
    {
        Rect maskBounds;
        fMask->GetSelfBounds(maskBounds);
        bounds.Intersect(maskBounds);
    }
}

// Uses fTransformMatrix as it stands, so UpdateTransform must have run first. Use GetStageBounds
// when that is not certain.
void DisplayObject::BuildStageBounds()
{
    if (!IsDirty(kStageBoundsFlag))
    {
        return;
    }
    Rect bounds;
    GetSelfBounds(bounds);
    ClipToMask(bounds);
    fTransformMatrix.ApplyToRect(bounds);
    fStageBounds = bounds;
    SetValid(kStageBoundsFlag);
}

const Rect& DisplayObject::GetStageBounds() const
{
    bool stale = IsDirty(kStageBoundsFlag);
    bool chainStale = false;
    // The object's own flag is not enough: a parent that moved may not yet have passed its new
    // matrix down, which makes stored bounds outdated even though nothing here is marked.
    for (const GroupObject* p = fParent; p; p = p->GetParent())
    {
        if (p->IsDirty(kTransformFlag))
        {
            chainStale = true;
            break;
        }
        if (p->IsRoot())
        {
            break;
        }
    }
    if (!stale && !chainStale)
    {
        return fStageBounds;
    }
    Rect bounds;
    GetSelfBounds(bounds);
    ClipToMask(bounds);
    if (bounds.IsEmpty())
    {
        fStageBounds = bounds;
        fDirtyFlags &= static_cast<DirtyFlags>(~kStageBoundsFlag);
        return fStageBounds;
    }
    if (chainStale)
    {
        // Marks the cached matrix as unusable, both for the test just below and so that the next
        // UpdateTransform rebuilds it under the moved parent.
        fDirtyFlags |= kTransformFlag;
    }
    if (!IsDirty(kTransformFlag))
    {
        fTransformMatrix.ApplyToRect(bounds);
    }
    else
    {
        float dx = 0.f;
        float dy = 0.f;
        if (GetTrimmedFrameOffset(dx, dy, false))
        {
            bounds.Translate(dx, dy);
        }
        GetMatrix().ApplyToRect(bounds);
        for (const GroupObject* p = fParent; p; p = p->GetParent())
        {
            // A parent with a valid matrix covers itself and those above it in one step, so the
            // climb ends there. Dirty parents contribute their local matrices one by one.
            if (!p->IsDirty(kTransformFlag))
            {
                p->GetSrcToDstMatrix().ApplyToRect(bounds);
                break;
            }
            p->GetMatrix().ApplyToRect(bounds);
            if (p->IsRoot())
            {
                break;
            }
        }
    }
    fStageBounds = bounds;
    // Only the bounds flag is cleared. The transform flag stays set, because fTransformMatrix
    // itself has not been rebuilt here.
    fDirtyFlags &= static_cast<DirtyFlags>(~kStageBoundsFlag);
    return fStageBounds;
}

void DisplayObject::CullOffscreen(const Rect& screenBounds)
{
    if (!IsVisible() || fAlpha == 0)
    {
        return;
    }
    // An empty screen rectangle turns culling off: an object marked offscreen is brought back, and
    // nothing new is marked.
    if (screenBounds.IsEmpty())
    {
        if (IsOffScreen())
        {
            WillMoveOnscreen();
            SetPropertyFlag(kIsOffscreen, false);
        }
        return;
    }
    const bool onscreen = fStageBounds.NotEmpty() && screenBounds.Intersects(fStageBounds);
    // The two values being equal means the state has changed: onscreen but still flagged
    // offscreen, or the reverse. WillMoveOnscreen runs before the flag is cleared and
    // DidMoveOffscreen after it is set, so both hooks see the object flagged as offscreen.
    if (onscreen == IsOffScreen())
    {
        if (onscreen)
        {
            WillMoveOnscreen();
            SetPropertyFlag(kIsOffscreen, false);
        }
        else
        {
            SetPropertyFlag(kIsOffscreen, true);
            DidMoveOffscreen();
        }
    }
}

// Width and height are those of the object's own bounds, before its transform; the content sizes
// come from the stage bounds, after it. Other kinds are cast directly, so the two enums must agree
// on their values.
float DisplayObject::GetGeometricProperty(GeometricProperty kind) const
{
    switch (kind)
    {
    case kWidth:
    case kHeight:
    {
        Rect bounds;
        GetSelfBounds(bounds);
        if (bounds.IsEmpty())
        {
            return 0.f;
        }
        return kind == kWidth ? bounds.Width() : bounds.Height();
    }
    case kContentWidth:
    case kContentHeight:
    {
        const Rect& bounds = GetStageBounds();
        if (bounds.IsEmpty())
        {
            return 0.f;
        }
        return kind == kContentWidth ? bounds.Width() : bounds.Height();
    }
    default:
        return fTransform.GetProperty(static_cast<Transform::Property>(kind));
    }
}

void DisplayObject::SetGeometricProperty(GeometricProperty kind, float value)
{
    switch (kind)
    {
    case kWidth:
        SetSelfBounds(value, -1.f);
        return;
    case kHeight:
        SetSelfBounds(-1.f, value);
        return;
    // Content sizes are results of the transform and can only be read, so a write is ignored.
    case kContentWidth:
    case kContentHeight:
        return;
    default:
        break;
    }
    const float current = fTransform.GetProperty(static_cast<Transform::Property>(kind));
    if (value == current)
    {
        return;
    }
    const auto property = static_cast<Transform::Property>(kind);
    const float delta = value - current;
    switch (kind)
    {
    case kOriginX:
        Translate(delta, 0.f);
        break;
    case kOriginY:
        Translate(0.f, delta);
        break;
    case kScaleX:
    case kScaleY:
        // Scales are set directly and not as a difference, so they need none of the correction
        // that follows the switch.
        fTransform.SetProperty(property, value);
        Invalidate(kGeometryFlag | kMaskFlag | kTransformFlag);
        return;
    case kRotation:
        Rotate(delta);
        break;
    default:
        return;
    }
    // The move or turn adds the difference, and in float the sum can miss
    // the value written (5 + (0.1 - 5) is 0.0999999, 1e30 + (40 - 1e30) is
    // 0): where it moved by the sum, the value itself is kept. A plugin
    // object that moved otherwise keeps its own result; a difference too
    // small to move anything moved nothing.
    const float reached = current + delta;
    if (std::fabs(delta) >= kEpsilon && reached != value &&
        fTransform.GetProperty(property) == reached)
    {
        fTransform.SettleProperty(property, value);
    }
}

// Moves and turns the object in one go, with a single invalidation for both. Unlike Translate and
// Rotate, it does not call DidMove on the extensions.
void DisplayObject::FollowBody(float x, float y, float rotation)
{
    // Each value as SetGeometricProperty and Translate or Rotate take it:
    // the difference to the current one added, when it is not tiny. A
    // current value that is not finite (a script's move the body refused)
    // has all three set: the body brings the object back.
    const float current[3] = {fTransform.GetProperty(Transform::kOriginX),
                              fTransform.GetProperty(Transform::kOriginY),
                              fTransform.GetProperty(Transform::kRotation)};
    const float value[3] = {x, y, rotation};
    if (!std::isfinite(current[0]) || !std::isfinite(current[1]) || !std::isfinite(current[2]))
    {
        const Transform::Property kinds[3] = {Transform::kOriginX, Transform::kOriginY,
                                              Transform::kRotation};
        for (int i = 0; i < 3; ++i)
        {
            fTransform.SetProperty(kinds[i], value[i]);
        }
        Invalidate(kTransformedFlags | kMaskFlag);
        return;
    }
    float delta[3];
    for (int i = 0; i < 3; ++i)
    {
        delta[i] = value[i] - current[i];
        if (std::fabs(delta[i]) < kEpsilon)
        {
            // Tiny differences become exactly zero, so the plain comparisons with 0 below mean "at
            // least kEpsilon".
            delta[i] = 0.f;
        }
    }
    DirtyFlags flags = 0;
    if (delta[0] != 0.f || delta[1] != 0.f)
    {
        fTransform.Translate(delta[0], delta[1]);
        flags |= kGeometryFlag | kMaskFlag | kTransformFlag;
    }
    if (delta[2] != 0.f)
    {
        fTransform.Rotate(delta[2]);
        flags |= kTransformedFlags;
    }
    if (flags)
    {
        // A turn has dropped the local matrix already; a move keeps it.
        InvalidateMoved(flags);
    }
}

// Applies each local matrix from this object up to the root, so the answer is right even when
// cached world matrices are stale. The trim offset belongs to the object's own space and goes in
// first.
void DisplayObject::LocalToContent(Vertex2& p) const
{
    float dx = 0.f;
    float dy = 0.f;
    if (GetTrimmedFrameOffset(dx, dy, false))
    {
        p.x += dx;
        p.y += dy;
    }
    for (const DisplayObject* o = this; o; o = o->GetParent())
    {
        o->GetMatrix().Apply(p);
        if (o->IsRoot())
        {
            break;
        }
    }
}

void DisplayObject::ContentToLocal(Vertex2& p) const
{
    Matrix m;
    for (const DisplayObject* o = this; o; o = o->GetParent())
    {
        // Collects the same chain that LocalToContent walks, then inverts it once. The trim offset
        // was added first on the way out, so it is subtracted last on the way back.
        m.Concat(o->GetMatrix());
        if (o->IsRoot())
        {
            break;
        }
    }
    Matrix inverse;
    m.Invert(inverse);
    inverse.Apply(p);
    float dx = 0.f;
    float dy = 0.f;
    if (GetTrimmedFrameOffset(dx, dy, false))
    {
        p.x -= dx;
        p.y -= dy;
    }
}

void DisplayObject::SetAnchorX(float value)
{
    // Scripts use 0 to 1 and the field holds -0.5 to 0.5, so 0 is stored as -0.5. Values outside
    // that range are not clamped here.
    const float stored = value - 0.5f;
    if (std::fabs(stored - fAnchorX) < kEpsilon)
    {
        return;
    }
    fAnchorX = stored;
    // The flags passed below do not include the geometry flag, so the local matrix is dropped
    // explicitly; with a stable anchor box it would otherwise survive the change.
    fTransform.Invalidate();
    Invalidate(kTransformFlag | kStageBoundsFlag);
}

void DisplayObject::SetAnchorY(float value)
{
    const float stored = value - 0.5f;
    if (std::fabs(stored - fAnchorY) < kEpsilon)
    {
        return;
    }
    fAnchorY = stored;
    fTransform.Invalidate();
    Invalidate(kTransformFlag | kStageBoundsFlag);
}

void DisplayObject::SetReferencePoint(int index)
{
    static const float kAnchors[9][2] = {{0.f, 0.f},    {-0.5f, -0.5f}, {0.f, -0.5f},
                                         {0.5f, -0.5f}, {0.5f, 0.f},    {0.5f, 0.5f},
                                         {0.f, 0.5f},   {-0.5f, 0.5f},  {-0.5f, 0.f}};
    // An index outside 1 to 8 falls back to the centre. Index 1 picks -0.5, -0.5, and adding 0.5
    // before the setters take it off again yields the anchor 0, 0.
    const int i = (index >= 1 && index <= 8) ? index : 0;
    SetPropertyFlag(kIsReferencePointSet, true);
    SetAnchorX(kAnchors[i][0] + 0.5f);
    SetAnchorY(kAnchors[i][1] + 0.5f);
}

void DisplayObject::ResetReferencePoint()
{
    SetAnchorX(0.5f);
    SetAnchorY(0.5f);
    SetPropertyFlag(kIsReferencePointSet, false);
}

// --- alpha ---

void DisplayObject::SetAlpha(std::uint8_t alpha)
{
    if (alpha == fAlpha)
    {
        return;
    }
    // Only crossing zero alters whether the object counts as shown, so a change from 200 to 100
    // marks the colour but not the bounds.
    const bool shownChanged = (alpha == 0) != (fAlpha == 0);
    fAlpha = alpha;
    if (shownChanged)
    {
        InvalidateStageBoundsUpward();
    }
    fDirtyFlags |= kColorFlag;
    InvalidateStage();
}

void DisplayObject::UpdateAlphaCumulative(std::uint8_t parentCumulative)
{
    // A parent at 255 is handled apart because the shift divides by 256: 200 * 255 >> 8 would give
    // 199 and darken a child of an opaque parent. With a parent at 128, 200 * 128 >> 8 gives 100.
    const std::uint8_t value = parentCumulative == 255
                                   ? fAlpha
                                   : static_cast<std::uint8_t>((fAlpha * parentCumulative) >> 8);
    if (value != fAlphaCumulative)
    {
        fAlphaCumulative = value;
        fDirtyFlags |= kColorFlag;
        InvalidateStage();
    }
}

// --- tree ---

void DisplayObject::SetParent(GroupObject* parent)
{
    // The link is set before Invalidate, so the bounds walk goes up through the new parents; the
    // former parent is not marked here. A group also takes over the parent's stage, but with a
    // null parent it keeps the stage it had.
    fParent = parent;
    if (GroupObject* group = AsGroupObject())
    {
        if (parent && group != parent->GetStage())
        {
            group->SetStage(parent->GetStage());
        }
    }
    Invalidate(kTransformedFlags);
}

StageObject* DisplayObject::GetStage() const
{
    // A group may hold a stage pointer of its own, which is tried first; anything else asks its
    // parent. The result is null for an object outside a stage, so callers have to test it.
    if (const GroupObject* group = AsGroupObject())
    {
        if (group->GetStage())
        {
            return group->GetStage();
        }
    }
    return fParent ? fParent->GetStage() : nullptr;
}

Scene* DisplayObject::GetScene() const
{
    StageObject* stage = GetStage();
    return stage ? &stage->GetScene() : nullptr;
}

void DisplayObject::InvalidateStage()
{
    if (StageObject* stage = GetStage())
    {
        stage->InvalidateScene();
    }
}

// Takes over the resource in either case, so the caller must drop its pointer afterwards.
void DisplayObject::QueueRelease(CPUResource* resource)
{
    if (!resource)
    {
        return;
    }
    if (Scene* scene = GetScene())
    {
        scene->QueueRelease(resource);
    }
    else
    {
        // No scene left to delay the deletion: nothing can be drawing it.
        delete resource;
    }
}

// --- Lua side ---

void DisplayObject::SetHasListener(ListenerBit bit, bool value)
{
    if (value)
    {
        fListenerMask |= bit;
    }
    else
    {
        fListenerMask &= static_cast<std::uint8_t>(~bit);
    }
}

void DisplayObject::AddEventListener(lua_State* L, int index, const char* eventName) const
{
    if (!fProxy || !Lua::IsListener(L, index, eventName))
    {
        return;
    }
    // A relative index such as -1 would point at something else after the pushes below, so it is
    // made absolute first.
    index = Lua::Normalize(L, index);
    fProxy->PushTable(L);
    lua_getfield(L, -1, "addEventListener");
    // Moves the method under the proxy's table, which then serves as self; with the event name and
    // the listener that makes the three arguments.
    lua_insert(L, -2);
    lua_pushstring(L, eventName);
    lua_pushvalue(L, index);
    Lua::DoCall(L, 3, 0);
}

int DisplayObject::DispatchEvent(lua_State* L, const MEvent& e, int nResults) const
{
    // Without a proxy nothing is pushed, not even the nils, so a caller that pops results must
    // check fProxy beforehand, as FinalizeSelf and DispatchEventWithResult do.
    if (!fProxy)
    {
        return 0;
    }
    fProxy->PushTable(L);
    const int table = lua_gettop(L);
    lua_getfield(L, table, "dispatchEvent");
    lua_pushvalue(L, table);
    // Taking out the lower copy of the table leaves the method and self on top, ready for the
    // event as second argument.
    lua_remove(L, table);
    e.Push(L);
    fProxy->PushTable(L);
    // The event's target is set here, after Push, so it replaces a target that Push may have
    // stored.
    lua_setfield(L, -2, "target");
    const int status = Lua::DoCall(L, 2, nResults);
    if (status != 0)
    {
        // A failed call leaves nothing; callers pop what they asked for.
        for (int i = 0; i < nResults; ++i)
        {
            lua_pushnil(L);
        }
    }
    return status;
}

bool DisplayObject::DispatchEventWithResult(lua_State* L, const MEvent& e) const
{
    if (!fProxy)
    {
        return false;
    }
    const int status = DispatchEvent(L, e, 1);
    // A failed call counts as true, the same as a listener that returned a true value. The one
    // result is popped in both cases, so the stack ends as it began.
    const bool result = status != 0 || lua_toboolean(L, -1);
    lua_pop(L, 1);
    return result;
}

void DisplayObject::SetLastChangePosition(lua_State* L)
{
    // Without a calling script line the previous position stays, so it names the last change made
    // from a script line that could be identified.
    RecordCallerPosition(L, fLastChangePosition);
}

void DisplayObject::PushDefinedPosition(lua_State* L) const
{
    PushPosition(L, fDefinedPosition);
}

void DisplayObject::PushLastChangePosition(lua_State* L) const
{
    PushPosition(L, fLastChangePosition);
}

} // namespace Qel
