/*
 * Links a natively drawn object to the scene and to Lua. Stage bounds become screen pixels through
 * the display's origin and the stored reciprocal scales, events reach Lua through a weakly held
 * state, and the two static Lua functions find their object and pass the key to its virtual
 * property methods. InitializeContentScale has to run before GetScreenBounds scales anything,
 * since both factors start at 1, and SetHandle before DispatchEvent can reach a listener.
 */
#include "Qel_PlatformDisplayObject.hpp"

#include "Qel_Display.hpp"
#include "Qel_DisplayObjectProxyVTable.hpp"
#include "Qel_Event.hpp"
#include "Qel_Log.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_Rect.hpp"
#include "Qel_RefCounter.hpp"
#include "Qel_StageObject.hpp"

#include <lua.hpp>

namespace Qel
{

PlatformDisplayObject::PlatformDisplayObject()
    : fHandle(nullptr), fInverseScaleX(1.f), fInverseScaleY(1.f)
{
}

PlatformDisplayObject::~PlatformDisplayObject()
{
    if (fHandle)
    {
        // The counter pointer is stored inside the handle, so the weak reference has to be given
        // back before the handle is deleted.
        RefCounter::ReleaseWeak(fHandle->fCounter);
        delete fHandle;
    }
}

bool PlatformDisplayObject::HitTest(float, float)
{
    return false;
}

void PlatformDisplayObject::InitializeContentScale(const Display& display)
{
    const float sx = display.GetSx();
    const float sy = display.GetSy();
    // A content scale of 0.5 is stored as 2, so 100 content units cover 200 pixels. A zero scale
    // falls back to 1 instead of dividing by zero.
    fInverseScaleX = sx != 0.f ? 1.f / sx : 1.f;
    fInverseScaleY = sy != 0.f ? 1.f / sy : 1.f;
}

int PlatformDisplayObject::GetNativeProperty(lua_State*, const char* key) const
{
    Qel_LogPrintf("WARNING: [object.getNativeProperty()] The native object does not support the "
                  "key (%s) on this platform.",
                  key);
    return 0;
}

bool PlatformDisplayObject::SetNativeProperty(lua_State*, const char* key, int)
{
    Qel_LogPrintf("WARNING: [object.setNativeProperty()] The native object does not support the "
                  "key (%s) on this platform.",
                  key);
    return false;
}

void PlatformDisplayObject::SetHandle(const WeakLuaStateRef& handle)
{
    if (fHandle)
    {
        RefCounter::ReleaseWeak(fHandle->fCounter);
        delete fHandle;
        fHandle = nullptr;
    }
    fHandle = new WeakLuaStateRef();
    // The copy starts without a counter and takes its own weak reference below, which balances the
    // ReleaseWeak of the next SetHandle or of the destructor.
    fHandle->fCounter = nullptr;
    fHandle->fL = handle.fL;
    fHandle->fReserved = handle.fReserved;
    RefCounter::RetainWeak(fHandle->fCounter, handle.fCounter);
}

lua_State* PlatformDisplayObject::GetLuaState() const
{
    // The counter is checked on every call, so the raw state pointer is not handed out once the
    // counter is no longer valid.
    return fHandle && RefCounter::IsValid(fHandle->fCounter) ? fHandle->fL : nullptr;
}

int PlatformDisplayObject::DispatchEvent(const MEvent& e) const
{
    lua_State* L = GetLuaState();
    if (!L)
    {
        return 0;
    }
    // The stack height is put back after the dispatch, so whatever it leaves behind does not pile
    // up on the caller's stack.
    const int top = lua_gettop(L);
    const int status = DisplayObject::DispatchEvent(L, e, 0);
    lua_settop(L, top);
    return status;
}

Display* PlatformDisplayObject::GetDisplay() const
{
    StageObject* stage = GetStage();
    return stage ? &stage->GetDisplay() : nullptr;
}

void PlatformDisplayObject::GetContentOrigin(float& x, float& y) const
{
    x = y = 0.f;
    if (const Display* display = GetDisplay())
    {
        x = display->GetXOriginOffset();
        y = display->GetYOriginOffset();
    }
}

void PlatformDisplayObject::GetScreenBounds(Rect& out) const
{
    out = GetStageBounds();
    // An empty rectangle is returned as it is, without origin or scale.
    if (out.IsEmpty())
    {
        return;
    }
    float ox = 0.f, oy = 0.f;
    GetContentOrigin(ox, oy);
    // The origin is in content units, so it is added before scaling: xMin 10 with origin 5 and
    // factor 2 gives 30.
    out.xMin = (out.xMin + ox) * fInverseScaleX;
    out.xMax = (out.xMax + ox) * fInverseScaleX;
    out.yMin = (out.yMin + oy) * fInverseScaleY;
    out.yMax = (out.yMax + oy) * fInverseScaleY;
}

// The same conversion in place for any rectangle. sx and sy are multiplied, so callers pass pixels
// per content unit, the counterpart of the stored reciprocals, not the display's own scale.
void PlatformDisplayObject::ContentToScreen(const Display& display, Rect& rect, float sx, float sy)
{
    if (rect.IsEmpty())
    {
        return;
    }
    const float ox = display.GetXOriginOffset();
    const float oy = display.GetYOriginOffset();
    rect.xMin = (rect.xMin + ox) * sx;
    rect.xMax = (rect.xMax + ox) * sx;
    rect.yMin = (rect.yMin + oy) * sy;
    rect.yMax = (rect.yMax + oy) * sy;
}

namespace
{

// The object and the key's stack index of the two call forms: the key
// first (the object is the function's table), or the object's table first.
PlatformDisplayObject* Target(lua_State* L, int& keyIndex)
{
    DisplayObject* object = nullptr;
    // lua_type is used because lua_isstring would also accept numbers; here a number does not
    // count as a key.
    if (lua_type(L, 1) == LUA_TSTRING)
    {
        keyIndex = 1;
        // Upvalue 1 is the object table that PushNativePropertyFunction bound to the closure.
        if (lua_istable(L, lua_upvalueindex(1)))
        {
            object = DisplayObjectProxyVTable::GetObject(L, lua_upvalueindex(1));
        }
    }
    else if (lua_type(L, 2) == LUA_TSTRING && lua_istable(L, 1))
    {
        keyIndex = 2;
        object = DisplayObjectProxyVTable::GetObject(L, 1);
    }
    else
    {
        keyIndex = 0;
    }
    // Gives null both when no object was found and when the object is not a native one, so callers
    // need a single test.
    return dynamic_cast<PlatformDisplayObject*>(object);
}

} // namespace

int PlatformDisplayObject::LuaGetNativeProperty(lua_State* L)
{
    int key = 0;
    PlatformDisplayObject* object = Target(L, key);
    if (!key)
    {
        Qel_LogPrintf("WARNING: [object.getNativeProperty()] Key parameter is mandatory");
        return 0;
    }
    if (!object)
    {
        return 0; // the object is gone
    }
    return object->GetNativeProperty(L, lua_tostring(L, key));
}

int PlatformDisplayObject::LuaSetNativeProperty(lua_State* L)
{
    int key = 0;
    PlatformDisplayObject* object = Target(L, key);
    if (!key)
    {
        Qel_LogPrintf("WARNING: [object.setNativeProperty()] Key parameter is mandatory");
        return 0;
    }
    // The value follows the key in both call forms: index 2 when the key comes first, index 3 when
    // the object does. A missing object answers false.
    const bool done = object && object->SetNativeProperty(L, lua_tostring(L, key), key + 1);
    lua_pushboolean(L, done ? 1 : 0);
    return 1;
}

void PlatformDisplayObject::PushNativePropertyFunction(lua_State* L,
                                                       const PlatformDisplayObject& object,
                                                       bool set)
{
    DisplayObjectProxyVTable::PushObject(L, object);
    lua_pushcclosure(L, set ? &LuaSetNativeProperty : &LuaGetNativeProperty, 1);
}

} // namespace Qel
