/*
 * Builds the Lua "display" library and holds the helpers that other display code uses for colours,
 * parents and new objects. Initialize gives each library function the Display as its first
 * upvalue, and the functions get it back through ToDisplay. Constructors read an optional parent,
 * create the object and hand it to AssignParentAndPush, which inserts it, applies the defaults and
 * pushes its Lua table. Those defaults live in DisplayDefaults, which getDefault and setDefault
 * read and write by name. Names missing from the library table are computed on demand by
 * DisplayValueForKey.
 */
#include "Qel_LuaLibDisplay.hpp"

#include "Qel_ContainerObject.hpp"
#include "Qel_Display.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_DisplayObjectProxyVTable.hpp"
#include "Qel_GroupObject.hpp"
#include "Qel_Log.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_LuaProxy.hpp"
#include "Qel_LuaProxyConstant.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_Renderer.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_SnapshotObject.hpp"
#include "Qel_StageObject.hpp"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "KorvelLua.h"
#include "Qel_Profiling.hpp"
#include "Qel_TextureFactory.hpp"

namespace Qel
{

namespace
{

// Works only inside functions pushed with the Display as upvalue 1, as Initialize does for the
// library and for its __index function.
Display& GetDisplay(lua_State* L)
{
    return LuaLibDisplay::ToDisplay(L);
}

// Profiling: the listener machinery times every dispatch through these;
// with no marker open they cost a table lookup and a call.
int InitProfiling(lua_State* L)
{
    lua_setprofilecallback(L, &ProfilingState::OnLuaMarker, &GetDisplay(L).GetProfilingState());
    return 0;
}

// Hands out ids starting at 1, one above the index from Create, which is the form that
// BeginProfile takes. A name that is not a string, or a failed Create, yields no value.
int AllocateProfile(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING)
    {
        return 0;
    }
    const int index = GetDisplay(L).GetProfilingState().Create(lua_tostring(L, 1));
    if (index < 0)
    {
        return 0;
    }
    lua_pushinteger(L, index + 1);
    return 1;
}

int BeginProfile(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TNUMBER)
    {
        return 0;
    }
    // Ids are 1..65535; anything else (including numbers that would wrap in
    // an int) names no profile.
    const lua_Number number = lua_tonumber(L, 1);
    // Written as a negated range so that NaN fails too. A fraction inside the range is cut: 2.7
    // opens profile 2.
    if (!(number >= 1 && number <= ProfilingState::kMaxProfiles))
    {
        return 0;
    }
    const int id = static_cast<int>(number);
    Profiling* profile = GetDisplay(L).GetProfilingState().Begin(id);
    if (!profile)
    {
        return 0;
    }
    // Marks this id as the current one in the Lua state until EndProfile sets it back to 0. The
    // pointer pushed next is the handle that AddProfileEntry and EndProfile expect as argument 1.
    lua_profileentry(L, id);
    lua_pushlightuserdata(L, profile);
    return 1;
}

int AddProfileEntry(lua_State* L)
{
    if (!lua_islightuserdata(L, 1))
    {
        return 0;
    }
    Profiling* profile = static_cast<Profiling*>(lua_touserdata(L, 1));
    const int t = lua_type(L, 2);
    if (t != LUA_TFUNCTION && t != LUA_TTABLE)
    {
        KorvelLuaError(L, "Profile entry expected to be function or table listener, got %s",
                       lua_typename(L, t));
        return 0;
    }
    // The listener is recorded by its address, with a flag that tells a table from a function. No
    // Lua reference is taken, so the entry does not keep the listener alive.
    GetDisplay(L).GetProfilingState().AddEntry(
        profile, ProfilingEntry(lua_topointer(L, 2), t == LUA_TTABLE));
    return 0;
}

int EndProfile(lua_State* L)
{
    if (!lua_islightuserdata(L, 1))
    {
        return 0;
    }
    GetDisplay(L).GetProfilingState().End(static_cast<Profiling*>(lua_touserdata(L, 1)));
    lua_profileentry(L, 0);
    return 0;
}

// The profile name is argument 2; the rest of the stack is left to Profiling::GetTimings. An
// unknown or non-string name gives the single value 0.
int GetTimings(lua_State* L)
{
    if (lua_type(L, 2) == LUA_TSTRING)
    {
        Profiling* profile = GetDisplay(L).GetProfilingState().GetByName(lua_tostring(L, 2));
        if (profile)
        {
            return Profiling::GetTimings(profile, L);
        }
    }
    lua_pushinteger(L, 0);
    return 1;
}

int GetSums(lua_State* L)
{
    return Profiling::GetSums(L);
}

int CollectOrphans(lua_State* L)
{
    GetDisplay(L).Collect(L);
    return 0;
}

// --- enumeration tokens: a static block's base plus the value ---

const char kStatusBarTokens[] = "0123";
// The address of a character is the token, not the character itself: base plus 3 stands for value
// 3. Scripts get these as light userdata, which compare by address.
const char kReferencePointTokens[] = "012345678";

// The position in this list is the mode number passed to the platform, so TranslucentStatusBar is
// mode 2. The order must not change on its own.
const char* const kStatusBarNames[] = {"HiddenStatusBar",           "DefaultStatusBar",
                                       "TranslucentStatusBar",      "DarkStatusBar",
                                       "LightTransparentStatusBar", "DarkTransparentStatusBar"};
const char* const kReferencePointNames[] = {
    "CenterReferencePoint",       "TopLeftReferencePoint",     "TopCenterReferencePoint",
    "TopRightReferencePoint",     "CenterRightReferencePoint", "BottomRightReferencePoint",
    "BottomCenterReferencePoint", "BottomLeftReferencePoint",  "CenterLeftReferencePoint"};

// Creates a group and, when objects are passed, moves them into it without shifting them on
// screen. The new group takes the place of the first object's parent, or goes on the stage when
// there is none. If argument 1 is no display object, the arguments are ignored.
int NewGroup(lua_State* L)
{
    Display& display = GetDisplay(L);
    auto factory = display.TakePendingFactory<ObjectFactory::Group>(ObjectFactory::kGroup);
    Runtime& runtime = display.GetRuntime();
    GroupObject* group =
        factory ? factory(runtime.Allocator()) : new GroupObject(runtime.Allocator(), nullptr);

    // The first object decides both the parent of the group and its origin.
    DisplayObject* first = nullptr;
    GroupObject* parent = nullptr;
    if (lua_istable(L, 1))
    {
        first = DisplayObjectProxyVTable::GetObject(L, 1);
    }
    if (first && !first->IsRoot())
    {
        parent = first->GetParent();
    }
    // Kept for the loop below, where moving the first object changes its parent.
    GroupObject* originalParent = parent;
    LuaLibDisplay::AssignParentAndPush(L, display, group, parent);
    // The group's table now sits on top, so the arguments are the slots from 1 to result - 1.
    const int result = lua_gettop(L);

    if (first)
    {
        // Read before the loop, because the first object is itself moved by (-x, -y) there.
        const float x = first->GetGeometricProperty(DisplayObject::kOriginX);
        const float y = first->GetGeometricProperty(DisplayObject::kOriginY);
        const int n = result - 1;
        for (int i = 1; i <= n; ++i)
        {
            DisplayObject* o =
                lua_istable(L, i) ? DisplayObjectProxyVTable::GetObject(L, i) : nullptr;
            GroupObject* p = (o && !o->IsRoot()) ? o->GetParent() : nullptr;
            // Only siblings of the first object are taken over. An object passed twice fails on
            // its second turn, since its parent is then the new group, and it draws the warning.
            if (o && o != group && p == originalParent)
            {
                if (GroupObjectProxyVTable::InsertChild(L, *group, group->NumChildren(), *o, false,
                                                        i))
                {
                    // Makes the child relative to the group, which gets the opposite shift after
                    // the loop. With objects at (100, 50) and (130, 70), the children end at (0,
                    // 0) and (30, 20) and the group moves by (100, 50).
                    o->Translate(-x, -y);
                }
            }
            else
            {
                Lua::Warning(L,
                             "display.newGroup() argument #%d not added to group because its "
                             "parent differs from the first argument's original parent\n",
                             i);
            }
        }
        group->Translate(x, y);
    }
    return 1;
}

// Shared by newContainer and _newContainer; the latter reaches it without the compatibility
// warning. A pending factory, if there is one, builds the object in place of the plain
// constructor.
int NewContainerObject(lua_State* L)
{
    Display& display = GetDisplay(L);
    auto factory = display.TakePendingFactory<ObjectFactory::Container>(ObjectFactory::kContainer);
    int index = 1;
    // Moves index past a leading group, so width and height are arguments 2 and 3 with a parent,
    // and 1 and 2 without.
    GroupObject* parent = LuaLibDisplay::GetParentArg(L, index);
    const float width = static_cast<float>(luaL_checknumber(L, index));
    const float height = static_cast<float>(luaL_checknumber(L, index + 1));
    ContainerObject* container =
        factory ? factory(display.GetAllocator(), nullptr, width, height)
                : new ContainerObject(display.GetAllocator(), nullptr, width, height);
    container->Initialize(display);
    return LuaLibDisplay::AssignParentAndPush(L, display, container, parent);
}

int NewContainer(lua_State* L)
{
    // The old graphics mode brings a warning only; the container is still created.
    if (GetDisplay(L).GetDefaults().IsV1Compatibility())
    {
        Lua::Warning(L, "display.newContainer() is only supported in graphics 2.0. Your mileage "
                        "may vary in graphicsCompatibility 1.0 mode\n");
    }
    return NewContainerObject(L);
}

// display.newSnapshot([parent,] width, height): not moved; its render
// target is made once it is on a group.
int NewSnapshot(lua_State* L)
{
    Display& display = GetDisplay(L);
    auto factory = display.TakePendingFactory<ObjectFactory::Snapshot>(ObjectFactory::kSnapshot);
    if (display.GetDefaults().IsV1Compatibility())
    {
        Lua::Warning(L, "display.newSnapshot() is only supported in graphics 2.0. Your mileage "
                        "may vary in graphicsCompatibility 1.0 mode\n");
    }
    int index = 1;
    GroupObject* parent = LuaLibDisplay::GetParentArg(L, index);
    const float width = static_cast<float>(luaL_checknumber(L, index));
    const float height = static_cast<float>(luaL_checknumber(L, index + 1));
    // Beyond the largest texture the snapshot would take the largest one
    // (a gigabyte and seconds a frame at 16384 pixels a side): refused.
    double pw = 0.0;
    double ph = 0.0;
    SnapshotObject::PixelSize(display, width, height, pw, ph);
    const int maxSize = display.GetMaxTextureSize();
    // The negated test also refuses NaN sizes. It comes before the snapshot is created because
    // luaL_error does not return and would leave the object without an owner.
    if (!(pw <= maxSize && ph <= maxSize))
    {
        return luaL_error(L, "display.newSnapshot() pixel size %fx%f is outside 1..%d", pw, ph,
                          maxSize);
    }
    Qel_Allocator* allocator = display.GetAllocator();
    SnapshotObject* snapshot = factory ? factory(allocator, display, width, height)
                                       : new SnapshotObject(allocator, display, width, height);
    // On failure AssignParentAndPush has already taken the snapshot out of its parent, so deleting
    // it here leaves no dangling child.
    if (LuaLibDisplay::AssignParentAndPush(L, display, snapshot, parent) < 1)
    {
        delete snapshot;
        return 0;
    }
    // Must follow the insertion, since the render target is made for an object that is already on
    // a group.
    snapshot->Initialize(L, display, width, height);
    return 1;
}

int GetCurrentStage(lua_State* L)
{
    DisplayObjectProxyVTable::PushObject(L, GetDisplay(L).GetStage());
    return 1;
}

// --- defaults ---

const char* FilterName(int v)
{
    // Reverse of FilterForName: 1 is "nearest" and other values read as "linear".
    return v == 1 ? "nearest" : "linear";
}
const char* WrapName(int v)
{
    return v == 1 ? "repeat" : (v == 2 ? "mirroredRepeat" : "clampToEdge");
}
// A null or unknown name falls back to 0, linear, with no error.
std::uint8_t FilterForName(const char* s)
{
    return (s && !std::strcmp(s, "nearest")) ? 1 : 0;
}

// Numbers match WrapName; null and unknown names give 0, which reads back as "clampToEdge".
std::uint8_t WrapForName(const char* s)
{
    if (s && !std::strcmp(s, "repeat"))
    {
        return 1;
    }
    if (s && !std::strcmp(s, "mirroredRepeat"))
    {
        return 2;
    }
    return 0;
}

// The stored value is the position in the name list, so "rescaleX" gives 2. Null skips the loop
// and, like an unknown name, gives 0, "legacy". The loop bound has to follow the length of the
// list.
std::uint8_t EmitterMappingForName(const char* s)
{
    static const char* const kNames[] = {"legacy",     "rescale",    "rescaleX",   "rescaleY",
                                         "rescaleMin", "rescaleMax", "rescaleMean"};
    for (std::uint8_t i = 0; s && i < 7; ++i)
    {
        if (!std::strcmp(s, kNames[i]))
        {
            return i;
        }
    }
    return 0;
}

// Ties a Lua name to a member of DisplayDefaults, so one row serves both getDefault and
// setDefault.
struct BoolKey
{
    const char* name;
    bool DisplayDefaults::*field;
};

const BoolKey kBoolKeys[] = {
    {"isNativeTextFieldFontSizeScaled", &DisplayDefaults::fIsNativeTextFieldFontSizeScaled},
    {"isNativeTextBoxFontSizeScaled", &DisplayDefaults::fIsNativeTextBoxFontSizeScaled},
    {"isShaderCompilerVerbose", &DisplayDefaults::fIsShaderCompilerVerbose},
    {"isAnchorClamped", &DisplayDefaults::fIsAnchorClamped},
    {"isImageSheetSampledInsideFrame", &DisplayDefaults::fIsImageSheetSampledInsideFrame},
    {"isImageSheetFrameTrimCorrected", &DisplayDefaults::fIsImageSheetFrameTrimCorrected},
    {"isExternalTextureRetina", &DisplayDefaults::fIsExternalTextureRetina},
    {"skipsCulling", &DisplayDefaults::fSkipsCulling},
    {"skipsHitTesting", &DisplayDefaults::fSkipsHitTesting},
    {"enableDepth", &DisplayDefaults::fEnableDepth},
    {"enableStencil", &DisplayDefaults::fEnableStencil},
    {"addDepthComponent", &DisplayDefaults::fAddDepthComponent},
    {"addStencilComponent", &DisplayDefaults::fAddStencilComponent},
};

const BoolKey* FindBoolKey(const char* key)
{
    for (const BoolKey& k : kBoolKeys)
    {
        if (!std::strcmp(key, k.name))
        {
            return &k;
        }
    }
    return nullptr;
}

// Returns a pointer into d, so that setDefault can write through it and tell by address whether
// the background was meant.
DisplayDefaults::Color* FindColorKey(DisplayDefaults& d, const char* key)
{
    if (!std::strcmp(key, "fillColor"))
    {
        return &d.fFillColor;
    }
    if (!std::strcmp(key, "strokeColor"))
    {
        return &d.fStrokeColor;
    }
    if (!std::strcmp(key, "lineColor"))
    {
        return &d.fLineColor;
    }
    if (!std::strcmp(key, "background"))
    {
        return &d.fBackgroundColor;
    }
    return nullptr;
}

// Looks among the colours first, then the flags, then the remaining names. A colour returns four
// values, other keys normally one. A missing or nil key gives nil, but an unknown name raises an
// error.
int GetDefault(lua_State* L)
{
    if (lua_isnoneornil(L, 1))
    {
        lua_pushnil(L);
        return 1;
    }
    const char* key = luaL_checkstring(L, 1);
    DisplayDefaults& d = GetDisplay(L).GetDefaults();
    const bool bytes = d.IsV1Compatibility();
    if (DisplayDefaults::Color* c = FindColorKey(d, key))
    {
        return LuaLibDisplay::PushColor(L, *c, bytes);
    }
    if (const BoolKey* k = FindBoolKey(key))
    {
        lua_pushboolean(L, d.*(k->field));
        return 1;
    }
    if (!std::strcmp(key, "anchorX"))
    {
        lua_pushnumber(L, d.fAnchorX);
    }
    else if (!std::strcmp(key, "anchorY"))
    {
        lua_pushnumber(L, d.fAnchorY);
    }
    else if (!std::strcmp(key, "magTextureFilter"))
    {
        lua_pushstring(L, FilterName(d.fMagFilter));
    }
    else if (!std::strcmp(key, "minTextureFilter"))
    {
        lua_pushstring(L, FilterName(d.fMinFilter));
    }
    else if (!std::strcmp(key, "textureWrapX"))
    {
        lua_pushstring(L, WrapName(d.fWrapX));
    }
    else if (!std::strcmp(key, "textureWrapY"))
    {
        lua_pushstring(L, WrapName(d.fWrapY));
    }
    else if (!std::strcmp(key, "emitterScaling"))
    {
        lua_pushstring(L, "legacy");
    }
    else if (!std::strcmp(key, "graphicsCompatibility"))
    {
        // Both this and "isByteColorRange" are derived from the one compatibility flag.
        lua_pushinteger(L, bytes ? 1 : 2);
    }
    else if (!std::strcmp(key, "isByteColorRange"))
    {
        lua_pushboolean(L, bytes);
    }
    else if (!std::strcmp(key, "depthClearValue"))
    {
        lua_pushnumber(L, d.fDepthClearValue);
    }
    else if (!std::strcmp(key, "depthComponentClearValue"))
    {
        lua_pushnumber(L, d.fDepthComponentClearValue);
    }
    else if (!std::strcmp(key, "stencilClearValue"))
    {
        lua_pushinteger(L, static_cast<lua_Integer>(d.fStencilClearValue));
    }
    else if (!std::strcmp(key, "stencilComponentClearValue"))
    {
        lua_pushinteger(L, static_cast<lua_Integer>(d.fStencilComponentClearValue));
    }
    else if (!std::strcmp(key, "timeTransform"))
    {
        return d.GetTimeTransform()->Push(L);
    }
    else
    {
        return luaL_error(L, "ERROR: display.getDefault() given invalid key (%s)", key);
    }
    return 1;
}

// Changes a default by name; the anchor, culling and hit test values reach objects when
// AssignParentAndPush handles them, so existing objects keep theirs. A missing or nil key does
// nothing, while an unknown one raises an error.
int SetDefault(lua_State* L)
{
    if (lua_isnoneornil(L, 1))
    {
        return 0;
    }
    const char* key = luaL_checkstring(L, 1);
    Display& display = GetDisplay(L);
    DisplayDefaults& d = display.GetDefaults();
    const bool bytes = d.IsV1Compatibility();
    if (DisplayDefaults::Color* c = FindColorKey(d, key))
    {
        *c = LuaLibDisplay::ReadColor(L, 2, bytes);
        // Of the four colours, the background is the one drawn by the scene itself; the others
        // need no redraw.
        if (c == &d.fBackgroundColor)
        {
            display.Invalidate();
        }
        return 0;
    }
    if (const BoolKey* k = FindBoolKey(key))
    {
        // Lua truth applies: a missing value or nil clears the flag, and the number 0 sets it.
        d.*(k->field) = lua_toboolean(L, 2) != 0;
        // Culling and the scene's depth and stencil clears change the picture.
        display.Invalidate();
        return 0;
    }
    // Null for anything but a real string, so a number is not converted to text and the name
    // lookups fall back to their default.
    const char* text = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    if (!std::strcmp(key, "anchorX") || !std::strcmp(key, "anchorY"))
    {
        // Raises an error for a value that is no number; ToPropertyNumber below may still turn
        // down a number, and the anchor then stays as it was.
        luaL_checknumber(L, 2);
        float value = 0.f;
        if (!LuaProxyVTable::ToPropertyNumber(L, 2, key, value))
        {
            return 0;
        }
        // With clamping on, 1.5 is stored as 1 and -0.2 as 0; with it off, both are kept.
        if (d.fIsAnchorClamped)
        {
            value = value < 0.f ? 0.f : (value > 1.f ? 1.f : value);
        }
        (key[6] == 'X' ? d.fAnchorX : d.fAnchorY) = value;
    }
    else if (!std::strcmp(key, "magTextureFilter"))
    {
        d.fMagFilter = FilterForName(text);
    }
    else if (!std::strcmp(key, "minTextureFilter"))
    {
        d.fMinFilter = FilterForName(text);
    }
    else if (!std::strcmp(key, "textureWrapX"))
    {
        d.fWrapX = WrapForName(text);
    }
    else if (!std::strcmp(key, "textureWrapY"))
    {
        d.fWrapY = WrapForName(text);
    }
    else if (!std::strcmp(key, "emitterMapping"))
    {
        d.fEmitterMapping = EmitterMappingForName(text);
    }
    else if (!std::strcmp(key, "preloadTextures"))
    {
        d.fPreloadTextures = lua_toboolean(L, 2) != 0;
    }
    else if (!std::strcmp(key, "depthClearValue") || !std::strcmp(key, "depthComponentClearValue"))
    {
        const float value = static_cast<float>(luaL_checknumber(L, 2));
        // A value outside 0 to 1, NaN included, is dropped without an error.
        if (value >= 0.f && value <= 1.f)
        {
            (key[5] == 'C' ? d.fDepthClearValue : d.fDepthComponentClearValue) = value;
            display.Invalidate();
        }
    }
    else if (!std::strcmp(key, "stencilClearValue"))
    {
        // The detour through a 64-bit integer gives negative numbers a defined result: -1 becomes
        // 4294967295, all bits set. Casting a negative floating-point value straight to unsigned
        // would be undefined.
        d.fStencilClearValue =
            static_cast<std::uint32_t>(Qel::LuaNumber::ToInt64(Qel::LuaNumber::CheckFinite(L, 2)));
        display.Invalidate();
    }
    else if (!std::strcmp(key, "stencilComponentClearValue"))
    {
        d.fStencilComponentClearValue =
            static_cast<std::uint32_t>(Qel::LuaNumber::ToInt64(Qel::LuaNumber::CheckFinite(L, 2)));
    }
    else if (!std::strcmp(key, "timeTransform"))
    {
        TimeTransform& transform = d.EditTimeTransform();
        // "none" removes just the function and keeps the other settings, "default" resets the
        // whole transform, and a table is applied only if a function name can be read from it.
        // Other values change nothing.
        if (text && !std::strcmp(text, "none"))
        {
            transform.fFunc = nullptr;
        }
        else if (text && !std::strcmp(text, "default"))
        {
            transform = TimeTransform();
        }
        else if (lua_istable(L, 2))
        {
            if (const char* name = TimeTransform::FuncNameFromLua(L, 2, "display.setDefault()"))
            {
                transform.SetFromLua(L, 2, "display.setDefault()", name);
            }
        }
        display.Invalidate();
    }
    else if (!std::strcmp(key, "cameraSource"))
    {
        const char* source = lua_tostring(L, 2);
        // "front" selects source 1; any other value, nil included, selects 0.
        display.GetTextureFactory().SetVideoSource(source && !std::strcmp(source, "front") ? 1 : 0);
        // A camera fill shows the other camera from the next frame on.
        display.Invalidate();
    }
    else
    {
        return luaL_error(L, "ERROR: display.setDefault() given invalid key (%s)", key);
    }
    return 0;
}

int DisplaySetDrawMode(lua_State* L)
{
    const char* name = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : "";
    // Unknown names and arguments that are not strings end in the normal mode, so calling with no
    // argument switches a special mode off.
    int mode = Display::kNormalMode;
    if (!std::strcmp(name, "forceRender"))
    {
        Qel_LogPrintf("WARNING: [display.setDrawMode()] The 'forceRender' mode is deprecated, as "
                      "it is no longer necessary to force updates to time-based shader effects.\n");
        mode = Display::kForceRenderMode;
    }
    else if (!std::strcmp(name, "wireframe"))
    {
        mode = Display::kWireframeMode;
    }
    else if (!std::strcmp(name, "hybrid"))
    {
        mode = Display::kHybridMode;
    }
    else if (!std::strcmp(name, "debug"))
    {
        mode = Display::kDebugMode;
    }
    Display& display = GetDisplay(L);
    display.SetDrawMode(mode);
    display.Invalidate();
    return 0;
}

int SetStatusBar(lua_State* L)
{
    const void* p = lua_islightuserdata(L, 1) ? lua_touserdata(L, 1) : nullptr;
    if (!p)
    {
        Lua::Warning(L, "display.setStatusBar() parameter is a %s.  Expected a status bar mode\n",
                     luaL_typename(L, 1));
        return 0;
    }
    const char* base = kStatusBarTokens;
    // The distance from the first token is the mode number: base plus 2 is mode 2. A light
    // userdata from elsewhere gives a distance outside 0 to 5 and is treated as 1, the default
    // bar.
    std::ptrdiff_t index = static_cast<const char*>(p) - base;
    if (index < 0 || index > 5)
    {
        index = 1;
    }
    GetDisplay(L).GetRuntime().Platform().SetStatusBarMode(static_cast<int>(index));
    return 0;
}

// Returns top, left, bottom and right in content units. The platform reports pixels, so vertical
// values are scaled by sy and horizontal ones by sx: 88 pixels at a scale of 0.5 give 44.
int GetSafeAreaInsets(lua_State* L)
{
    Display& display = GetDisplay(L);
    float top = 0.f, left = 0.f, bottom = 0.f, right = 0.f;
    display.GetRuntime().Platform().GetSafeAreaInsetsPixels(top, left, bottom, right);
    lua_pushnumber(L, top * display.GetSy());
    lua_pushnumber(L, left * display.GetSx());
    lua_pushnumber(L, bottom * display.GetSy());
    lua_pushnumber(L, right * display.GetSx());
    return 4;
}

int EnableStatistics(lua_State* L)
{
    if (Renderer* renderer = GetDisplay(L).GetRenderer())
    {
        renderer->SetStatisticsEnabled(lua_toboolean(L, 1) != 0);
    }
    return 0;
}

int GetStatistics(lua_State* L)
{
    // The results go into the caller's table and nothing is returned, so a script can reuse one
    // table from frame to frame.
    if (!lua_istable(L, 1))
    {
        return 0;
    }
    Renderer* renderer = GetDisplay(L).GetRenderer();
    Renderer::Statistics stats;
    // Without a renderer, or with statistics off, the default-constructed values are written, so
    // the table does not keep figures from an earlier call.
    if (renderer && renderer->GetStatisticsEnabled())
    {
        stats = renderer->GetFrameStatistics();
    }
    const struct
    {
        const char* name;
        float value;
    } kTimes[] = {{"resourceCreateTime", stats.fResourceCreateTime},
                  {"resourceUpdateTime", stats.fResourceUpdateTime},
                  {"resourceDestroyTime", stats.fResourceDestroyTime},
                  {"preparationTime", stats.fPreparationTime},
                  {"renderTimeCPU", stats.fRenderTimeCPU},
                  {"renderTimeGPU", stats.fRenderTimeGPU}};
    for (const auto& t : kTimes)
    {
        lua_pushnumber(L, t.value);
        lua_setfield(L, 1, t.name);
    }
    const struct
    {
        const char* name;
        std::uint32_t value;
    } kCounts[] = {{"drawCallCount", stats.fDrawCallCount},
                   {"triangleCount", stats.fTriangleCount},
                   {"lineCount", stats.fLineCount},
                   {"geometryBindCount", stats.fGeometryBindCount},
                   {"programBindCount", stats.fProgramBindCount},
                   {"textureBindCount", stats.fTextureBindCount}};
    for (const auto& c : kCounts)
    {
        lua_pushinteger(L, static_cast<lua_Integer>(c.value));
        lua_setfield(L, 1, c.name);
    }
    return 0;
}

// --- read-only display properties, asked when a key is not in the table ---

// korvel.proxyKeys(object): the key lists of the object's property tables,
// root first (LuaProxyVTable::PushKeyLevels); nothing for a non-object.
int ProxyKeyLevels(lua_State* L)
{
    const DisplayObject* object = DisplayObjectProxyVTable::GetObject(L, 1);
    if (!object)
    {
        return 0;
    }
    LuaProxyVTable::PushKeyLevels(L, object->ProxyVTable());
    return 1;
}

// Serves as __index, so argument 1 is the library table and argument 2 the key. Lua calls it only
// for absent keys: a script that assigns display.contentWidth hides the computed value. Unknown or
// non-string keys return no value, which reads as nil.
int DisplayValueForKey(lua_State* L)
{
    if (lua_type(L, 2) != LUA_TSTRING)
    {
        return 0;
    }
    Display& display = GetDisplay(L);
    const char* key = lua_tostring(L, 2);
    MPlatform& platform = display.GetRuntime().Platform();
    auto is = [key](const char* name) { return std::strcmp(key, name) == 0; };
    const float sx = display.GetSx();
    const float sy = display.GetSy();
    if (is("stageWidth") || is("contentWidth"))
    {
        if (is("stageWidth"))
        {
            Lua::Warning(L, "display.stageWidth has been deprecated. Use display.contentWidth "
                            "instead\n");
        }
        lua_pushinteger(L, display.ContentWidth());
    }
    else if (is("stageHeight") || is("contentHeight"))
    {
        if (is("stageHeight"))
        {
            Lua::Warning(L, "display.stageHeight has been deprecated. Use display.contentHeight "
                            "instead\n");
        }
        lua_pushinteger(L, display.ContentHeight());
    }
    else if (is("viewableContentWidth"))
    {
        lua_pushinteger(L, display.ViewableContentWidth());
    }
    else if (is("viewableContentHeight"))
    {
        lua_pushinteger(L, display.ViewableContentHeight());
    }
    else if (is("statusBarHeight"))
    {
        lua_pushinteger(L, platform.GetStatusBarHeight());
    }
    else if (is("fps"))
    {
        lua_pushinteger(L, display.GetRuntime().GetFPS());
    }
    else if (is("currentStage"))
    {
        DisplayObjectProxyVTable::PushObject(L, display.GetStage());
    }
    else if (is("screenOriginX"))
    {
        // Subtracting from 0.0 gives plain 0 for a zero offset, where a unary minus would give
        // negative zero, which Lua can print as "-0".
        lua_pushnumber(L, 0.0 - display.GetXOriginOffset());
    }
    else if (is("screenOriginY"))
    {
        lua_pushnumber(L, 0.0 - display.GetYOriginOffset());
    }
    else if (is("contentScaleX"))
    {
        lua_pushnumber(L, sx);
    }
    else if (is("contentScaleY"))
    {
        lua_pushnumber(L, sy);
    }
    else if (is("contentCenterX"))
    {
        // Multiplying by 0.5 keeps the half of an odd size: 321 gives 160.5.
        lua_pushnumber(L, display.ContentWidth() * 0.5);
    }
    else if (is("contentCenterY"))
    {
        lua_pushnumber(L, display.ContentHeight() * 0.5);
    }
    else if (is("imageSuffix"))
    {
        const std::string suffix = display.GetImageSuffix();
        // Scripts see nil, not an empty string, when no suffix applies.
        if (suffix.empty())
        {
            lua_pushnil(L);
        }
        else
        {
            lua_pushstring(L, suffix.c_str());
        }
    }
    else if (is("pixelWidth"))
    {
        lua_pushinteger(L, display.DeviceWidth());
    }
    else if (is("pixelHeight"))
    {
        lua_pushinteger(L, display.DeviceHeight());
    }
    else if (is("actualContentWidth"))
    {
        lua_pushnumber(L, display.ActualContentWidth());
    }
    else if (is("actualContentHeight"))
    {
        lua_pushnumber(L, display.ActualContentHeight());
    }
    else if (is("topStatusBarContentHeight"))
    {
        lua_pushnumber(L, platform.GetTopStatusBarHeightPixels() * sy);
    }
    else if (is("bottomStatusBarContentHeight"))
    {
        lua_pushnumber(L, platform.GetBottomStatusBarHeightPixels() * sy);
    }
    else if (is("safeScreenOriginX") || is("safeScreenOriginY") || is("safeActualContentWidth") ||
             is("safeActualContentHeight"))
    {
        // The insets come in pixels and are scaled before they are combined with content units.
        // With an x offset of 20, a left and right inset of 44 pixels and sx of 0.5, the safe
        // origin is -20 + 22 = 2, and an actual width of 480 becomes 436.
        float top = 0.f, left = 0.f, bottom = 0.f, right = 0.f;
        platform.GetSafeAreaInsetsPixels(top, left, bottom, right);
        if (is("safeScreenOriginX"))
        {
            lua_pushnumber(L, 0.0 - display.GetXOriginOffset() + left * sx);
        }
        else if (is("safeScreenOriginY"))
        {
            lua_pushnumber(L, 0.0 - display.GetYOriginOffset() + top * sy);
        }
        else if (is("safeActualContentWidth"))
        {
            lua_pushnumber(L, display.ActualContentWidth() - (left + right) * sx);
        }
        else
        {
            lua_pushnumber(L, display.ActualContentHeight() - (top + bottom) * sy);
        }
    }
    else
    {
        return 0;
    }
    return 1;
}

std::vector<const luaL_Reg*>& RegisteredFunctions()
{
    // A local static is created on first use, so lists can be registered during static
    // initialisation, whatever order the source files run in.
    static std::vector<const luaL_Reg*> sLists;
    return sLists;
}

} // namespace

// Stores just the pointer, so the array must outlive later Initialize calls and end with an entry
// whose name is null. A list registered after Initialize is missing from the library already
// built.
void LuaLibDisplay::RegisterFunctions(const luaL_Reg* functions)
{
    RegisteredFunctions().push_back(functions);
}

Display& LuaLibDisplay::ToDisplay(lua_State* L)
{
    return *static_cast<Display*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Places an object by its top left corner. In the old mode half the size is added: x = 10 with w =
// 100 moves it by 60. Otherwise w and h are not used.
void LuaLibDisplay::MoveTopLeft(Display& display, DisplayObject& object, float x, float y, float w,
                                float h)
{
    if (display.GetDefaults().IsV1Compatibility())
    {
        object.Translate(x + w * 0.5f, y + h * 0.5f);
    }
    else
    {
        object.Translate(x, y);
    }
}

// Reads an optional leading group and steps index past it. A table that is not a group leaves
// index alone, so the caller sees it as its own first argument.
GroupObject* LuaLibDisplay::GetParentArg(lua_State* L, int& index)
{
    if (!lua_istable(L, index))
    {
        return nullptr;
    }
    DisplayObject* o = DisplayObjectProxyVTable::GetObject(L, index);
    GroupObject* group = o ? o->AsGroupObject() : nullptr;
    if (group)
    {
        ++index;
    }
    return group;
}

// Takes a new object from constructor to script: parent, proxy, defaults, table. Returns the
// number of values pushed; below 1 the object is out of the parent and still belongs to the
// caller. A nesting error is different, as the object is deleted here and the call does not
// return.
int LuaLibDisplay::AssignParentAndPush(lua_State* L, Display& display, DisplayObject* object,
                                       GroupObject* parent)
{
    // No parent means the stage.
    if (!parent)
    {
        parent = &display.GetStage();
    }
    if (!parent->CanNest(*object))
    {
        // Deleted first, because luaL_error jumps out and no later line could free it.
        delete object;
        return luaL_error(L,
                          "ERROR: attempt to insert display object: groups cannot be nested "
                          "more than %d levels deep",
                          GroupObject::kMaxNesting);
    }
    parent->Insert(-1, object, false);
    object->DidInsert(L, parent);
    // Comes before GetProxy below, whose result is needed to push the table.
    object->PushProxy(L);
    const DisplayDefaults& defaults = display.GetDefaults();
    object->SetV1Compatibility(defaults.IsV1Compatibility());
    // Default anchors apply to the newer graphics mode only; objects in the old mode keep the
    // anchors they were built with.
    if (!defaults.IsV1Compatibility())
    {
        object->SetAnchorX(defaults.GetAnchorX());
        object->SetAnchorY(defaults.GetAnchorY());
    }
    object->SetSkipsCulling(defaults.SkipsCulling());
    object->SetSkipsHitTest(defaults.SkipsHitTesting());
    const int pushed = object->GetProxy() ? object->GetProxy()->PushTable(L) : 0;
    if (pushed < 1)
    {
        // Callers delete an object that could not be pushed: the parent must
        // not keep it.
        const int index = parent->Find(object);
        if (index >= 0)
        {
            parent->Remove(index);
        }
    }
    return pushed;
}

namespace
{

std::uint8_t FloatComponent(lua_State* L, int index)
{
    // NaN reads as 0.
    const float v = static_cast<float>(LuaNumber::Clamp(lua_tonumber(L, index), 0.0, 1.0, 0.0));
    // The fraction is cut, not rounded: 0.5 becomes 127 and 1.0 becomes 255.
    return static_cast<std::uint8_t>(v * 255.f);
}

// Red takes the lowest byte and alpha the highest: red 255, green 128, blue 0 and alpha 255 give
// 0xFF0080FF. PushColor unpacks in the same order.
std::uint32_t Pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16) | ((a & 0xFF) << 24);
}

} // namespace

// Counts the components from i to the stack top, so nothing unrelated may lie above the colour.
// One value is a grey, two are grey and alpha, three are red, green and blue, four add alpha. A
// missing alpha is 255, and no value at all gives opaque black.
std::uint32_t LuaLibDisplay::ReadFloatColor(lua_State* L, int i)
{
    const int n = lua_gettop(L);
    const std::uint8_t r = FloatComponent(L, i);
    // n - i is one less than the number of components: with i = 2 and a top of 3 there are two,
    // grey and alpha.
    if (n - i < 2)
    {
        const std::uint8_t a = (n >= i + 1) ? FloatComponent(L, i + 1) : 255;
        return Pack(r, r, r, a);
    }
    const std::uint8_t g = FloatComponent(L, i + 1);
    const std::uint8_t b = FloatComponent(L, i + 2);
    const std::uint8_t a = (n >= i + 3) ? FloatComponent(L, i + 3) : 255;
    return Pack(r, g, b, a);
}

// Same layouts as ReadFloatColor, but components pass through WrapToByte instead of being clamped
// to a range.
std::uint32_t LuaLibDisplay::ReadByteColor(lua_State* L, int i)
{
    const int n = lua_gettop(L);
    auto component = [L](int index)
    { return static_cast<std::uint32_t>(LuaNumber::WrapToByte(lua_tonumber(L, index))); };
    const std::uint32_t r = component(i);
    if (n - i < 2)
    {
        const std::uint32_t a = (n >= i + 1) ? component(i + 1) : 255;
        return Pack(r, r, r, a);
    }
    const std::uint32_t a = (n >= i + 3) ? component(i + 3) : 255;
    return Pack(r, component(i + 1), component(i + 2), a);
}

std::uint32_t LuaLibDisplay::ReadColor(lua_State* L, int index, bool isBytes)
{
    return isBytes ? ReadByteColor(L, index) : ReadFloatColor(L, index);
}

// Reads an array such as {1, 0, 0}. An empty table leaves color untouched, so the caller's value
// serves as the default.
void LuaLibDisplay::ReadColorFromTable(lua_State* L, int index, std::uint32_t& color, bool isBytes)
{
    // Made absolute because the pushes below would shift what a negative index refers to.
    index = Lua::Normalize(L, index);
    const int k = static_cast<int>(lua_objlen(L, index));
    if (k == 0)
    {
        return;
    }
    const int count = k < 4 ? k : 4;
    const int top = lua_gettop(L);
    for (int i = 1; i <= count; ++i)
    {
        lua_rawgeti(L, index, i);
    }
    // The components were pushed last, so ReadColor, which counts up to the stack top, sees
    // exactly these. Restoring the top afterwards removes them.
    color = ReadColor(L, top + 1, isBytes);
    lua_settop(L, top);
}

int LuaLibDisplay::PushColor(lua_State* L, std::uint32_t color, bool isBytes)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        const std::uint32_t byte = (color >> shift) & 0xFF;
        if (isBytes)
        {
            lua_pushinteger(L, static_cast<lua_Integer>(byte));
        }
        else
        {
            // The factor is 1/255. Since FloatComponent cuts, 0.5 is stored as 127 and reads back
            // as about 0.498.
            lua_pushnumber(L, static_cast<float>(byte) * 0.003921569f);
        }
    }
    return 4;
}

void LuaLibDisplay::Initialize(lua_State* L, Display& display)
{
    static const luaL_Reg kFunctions[] = {
        {"newGroup", &NewGroup},
        {"newContainer", &NewContainer},
        {"_newContainer", &NewContainerObject},
        {"newSnapshot", &NewSnapshot},
        {"getDefault", &GetDefault},
        {"setDefault", &SetDefault},
        {"getCurrentStage", &GetCurrentStage},
        {"_collectOrphans", &CollectOrphans},
        {"setStatusBar", &SetStatusBar},
        {"setDrawMode", &DisplaySetDrawMode},
        {"getSafeAreaInsets", &GetSafeAreaInsets},
        {"enableStatistics", &EnableStatistics},
        {"getStatistics", &GetStatistics},
        {"getSums", &GetSums},
        {"getTimings", &GetTimings},
        {"_initProfiling", &InitProfiling},
        {"_allocateProfile", &AllocateProfile},
        {"_beginProfile", &BeginProfile},
        {"_addProfileEntry", &AddProfileEntry},
        {"_endProfile", &EndProfile},
        {nullptr, nullptr},
    };
    LuaProxy::Initialize(L);
    LuaProxyConstant::Initialize(L);
    lua_newtable(L);
    // An absolute index, as the pushes that follow would move a relative one.
    const int library = lua_gettop(L);
    auto add = [L, library, &display](const luaL_Reg* list)
    {
        for (const luaL_Reg* f = list; f->name; ++f)
        {
            // This becomes upvalue 1, which ToDisplay reads and casts without a check; a function
            // added without it could not find its Display.
            lua_pushlightuserdata(L, &display);
            Lua::PushFunction(L, f->func, 1);
            lua_setfield(L, library, f->name);
        }
    };
    add(kFunctions);
    // Lists from elsewhere come after the built-in functions, so a repeated name replaces the
    // earlier entry.
    for (const luaL_Reg* list : RegisteredFunctions())
    {
        add(list);
    }
    // The bounds of this loop and the next must match the lengths of the two name lists.
    for (int i = 0; i < 6; ++i)
    {
        lua_pushlightuserdata(L, const_cast<char*>(kStatusBarTokens + i));
        lua_setfield(L, library, kStatusBarNames[i]);
    }
    for (int i = 0; i < 9; ++i)
    {
        lua_pushlightuserdata(L, const_cast<char*>(kReferencePointTokens + i));
        lua_setfield(L, library, kReferencePointNames[i]);
    }
    display.StoreLibrary(L, library);
    // Properties answered when a key is missing from the table.
    lua_createtable(L, 0, 1);
    lua_pushlightuserdata(L, &display);
    lua_pushcclosure(L, &DisplayValueForKey, 1);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, library);

    lua_pushvalue(L, library);
    lua_setglobal(L, "display");
    // Also entered in package.loaded, so require("display") returns this same table instead of
    // searching for a module.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_pushvalue(L, library);
    lua_setfield(L, -2, "display");
    // Drops everything from the library table upwards, leaving the stack as it was before
    // lua_newtable.
    lua_settop(L, library - 1);

    // Testing hook, in the registry and in no library: the key lists of a
    // display object's property tables (tests/games/api-walk lists each kind's
    // methods from them for the API reference check).
    lua_pushcfunction(L, &ProxyKeyLevels);
    lua_setfield(L, LUA_REGISTRYINDEX, "korvel.proxyKeys");
}

} // namespace Qel
