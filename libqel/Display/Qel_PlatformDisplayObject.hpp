#pragma once

#include "Qel_DisplayObject.hpp"

struct lua_State;

namespace Qel
{

class Display;
class MEvent;
class WeakLuaStateRef;
struct Rect;

// The keys a platform's native object answers itself (its view's
// properties), tried before the display-object properties.
class MNativeProperties
{
public:
    // Number of values pushed; 0 when the key is not handled.
    virtual int ValueForKey(lua_State* L, const char* key) const = 0;
    // True when handled; valueIndex is the stack index of the new value.
    virtual bool SetValueForKey(lua_State* L, const char* key, int valueIndex) = 0;

protected:
    ~MNativeProperties() = default;
};

// The platform-neutral base of native objects (text fields, text boxes,
// maps, web views, videos, plugin views): display objects of the scene that
// the platform draws itself. It converts content bounds to screen pixels,
// keeps a weak handle on the Lua state for the widgets' events and gives
// scripts getNativeProperty and setNativeProperty.
class PlatformDisplayObject : public DisplayObject, public MNativeProperties
{
public:
    PlatformDisplayObject();
    ~PlatformDisplayObject() override;

    // Touches go to the platform's own drawing, never to the scene's hits.
    bool HitTest(float contentX, float contentY) override;

    // Stores the reciprocals of the display's content scale.
    virtual void InitializeContentScale(const Display& display);
    // Creates and attaches the native part; true on success.
    virtual bool Initialize() = 0;
    // The view's own properties, through getNativeProperty and
    // setNativeProperty; the base supports no key (warning, nothing pushed
    // or false).
    virtual int GetNativeProperty(lua_State* L, const char* key) const;
    virtual bool SetNativeProperty(lua_State* L, const char* key, int valueIndex);

    void SetHandle(const WeakLuaStateRef& handle);
    // The handle's state while it is alive, else null.
    lua_State* GetLuaState() const;
    // To the object's own Lua listeners, with the object as target; 0 once
    // the Lua context has closed.
    using DisplayObject::DispatchEvent;
    int DispatchEvent(const MEvent& e) const;

    // Stage bounds in screen pixels (content origin added, then scaled).
    void GetScreenBounds(Rect& out) const;
    // The content origin of the object's display; (0, 0) off stage.
    void GetContentOrigin(float& x, float& y) const;
    static void ContentToScreen(const Display& display, Rect& rect, float sx, float sy);
    float GetInverseScaleX() const { return fInverseScaleX; }
    float GetInverseScaleY() const { return fInverseScaleY; }
    // The display the object is on, or null off stage.
    Display* GetDisplay() const;

    // object:getNativeProperty(key) / object:setNativeProperty(key, value),
    // also called with the key first from a kept function.
    static int LuaGetNativeProperty(lua_State* L);
    static int LuaSetNativeProperty(lua_State* L);
    // Pushes the function for reads of "getNativeProperty" (set false) or
    // "setNativeProperty" (set true): it holds the object's Lua table, so a
    // function kept after the object went answers nothing.
    static void PushNativePropertyFunction(lua_State* L, const PlatformDisplayObject& object,
                                           bool set);

private:
    WeakLuaStateRef* fHandle;
    float fInverseScaleX;
    float fInverseScaleY;
};

} // namespace Qel
