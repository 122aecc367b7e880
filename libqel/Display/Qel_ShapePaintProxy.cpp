#include "Qel_ShapePaintProxy.hpp"

#include "Qel_LuaProxyVTable.hpp"
#include "Qel_Paint.hpp"
#include "Qel_PaintAdapter.hpp"

#include <lua.hpp>

#include <cstring>

namespace Qel
{

namespace
{

const char kMetatableName[] = "Qel.Paint";
// Registry key of the weak table paint pointer -> userdata.
const char kProxies = 0;

DisplayPath::PaintProxyBox* CheckBox(lua_State* L)
{
    return static_cast<DisplayPath::PaintProxyBox*>(luaL_checkudata(L, 1, kMetatableName));
}

int ReadKey(lua_State* L, void* object, const char* key)
{
    Paint* paint = static_cast<Paint*>(object);
    return paint->GetAdapter().ValueForKey(paint, L, key);
}

int Index(lua_State* L)
{
    Paint* paint = CheckBox(L)->fPaint;
    const char* key = lua_tostring(L, 2);
    if (!paint || !key)
    {
        return 0;
    }
    const int n = paint->GetAdapter().ValueForKey(paint, L, key);
    if (n == 0 && std::strcmp(key, "_properties") == 0)
    {
        unsigned count = 0;
        const char* const* keys = paint->GetAdapter().GetKeys(count);
        return LuaProxyVTable::PushUserdataProperties(L, paint, &ReadKey, keys, count);
    }
    return n;
}

int NewIndex(lua_State* L)
{
    Paint* paint = CheckBox(L)->fPaint;
    const char* key = lua_tostring(L, 2);
    if (paint && key)
    {
        paint->GetAdapter().SetValueForKey(paint, L, key, 3);
    }
    return 0;
}

int Finalize(lua_State* L)
{
    DisplayPath::PaintProxyBox* box = CheckBox(L);
    if (box->fSlot && *box->fSlot == box)
    {
        *box->fSlot = nullptr;
    }
    box->fSlot = nullptr;
    box->fPaint = nullptr;
    return 0;
}

int ToString(lua_State* L)
{
    lua_pushfstring(L, "Paint: %p", lua_topointer(L, 1));
    return 1;
}

} // namespace

void ShapePaintProxy::Push(lua_State* L, Paint& paint, DisplayPath::PaintProxyBox*& slot)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kProxies));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_createtable(L, 0, 1);
        lua_pushliteral(L, "v");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushlightuserdata(L, const_cast<char*>(&kProxies));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pushlightuserdata(L, &paint);
    lua_rawget(L, -2);
    if (slot && slot->fPaint == &paint && lua_touserdata(L, -1) == slot)
    {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);

    DisplayPath::ReleasePaintProxy(slot);
    auto* box = static_cast<DisplayPath::PaintProxyBox*>(
        lua_newuserdata(L, sizeof(DisplayPath::PaintProxyBox)));
    box->fPaint = &paint;
    box->fSlot = &slot;
    if (luaL_newmetatable(L, kMetatableName))
    {
        lua_pushcfunction(L, &Index);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, &NewIndex);
        lua_setfield(L, -2, "__newindex");
        lua_pushcfunction(L, &Finalize);
        lua_setfield(L, -2, "__gc");
        lua_pushcfunction(L, &ToString);
        lua_setfield(L, -2, "__tostring");
    }
    lua_setmetatable(L, -2);
    slot = box;
    lua_pushlightuserdata(L, &paint);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

} // namespace Qel
