#include "PosixNetworkRequest.hpp"

#include "Qel_Lua.hpp"

#include <new>

namespace Korvel
{

namespace
{

using CancellerBox = std::shared_ptr<RequestCanceller>;

int CancellerGC(lua_State* L)
{
    CancellerBox* box = static_cast<CancellerBox*>(lua_touserdata(L, 1));
    if (box)
    {
        box->~CancellerBox();
    }
    return 0;
}

int CancellerEq(lua_State* L)
{
    const CancellerBox a = RequestCanceller::checkWithLuaState(L, 1);
    const CancellerBox b = RequestCanceller::checkWithLuaState(L, 2);
    lua_pushboolean(L, a && a == b);
    return 1;
}

} // namespace

void RequestCanceller::registerClassWithLuaState(lua_State* L)
{
    luaL_newmetatable(L, metatableName());
    lua_pushcfunction(L, &CancellerEq);
    lua_setfield(L, -2, "__eq");
    lua_pushcfunction(L, &CancellerGC);
    lua_setfield(L, -2, "__gc");
    Qel::Lua::SealMetatable(L, -1);
    lua_pop(L, 1);
}

int RequestCanceller::pushToLuaState(lua_State* L, const std::shared_ptr<RequestCanceller>& c)
{
    void* block = lua_newuserdata(L, sizeof(CancellerBox));
    new (block) CancellerBox(c);
    luaL_getmetatable(L, metatableName());
    lua_setmetatable(L, -2);
    return 1;
}

std::shared_ptr<RequestCanceller> RequestCanceller::checkWithLuaState(lua_State* L, int index)
{
    void* block = Qel::Lua::TestUserdata(L, index, metatableName());
    if (!block || lua_objlen(L, index) != sizeof(CancellerBox))
    {
        return nullptr;
    }
    return *static_cast<CancellerBox*>(lua_touserdata(L, index));
}

void RequestCanceller::cancel()
{
    std::shared_ptr<KorvelURLConnection> connection = fConnection.lock();
    if (connection && !fIsCancelled)
    {
        fIsCancelled = true;
        connection->cancel();
    }
}

} // namespace Korvel
