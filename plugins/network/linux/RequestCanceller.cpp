#include "PosixNetworkRequest.hpp"

#include "Qel_Lua.hpp"

#include <new>

namespace Korvel
{

namespace
{

using CancellerBox = std::shared_ptr<RequestCanceller>;

// Only a request id's own box, and only its reference goes: called again
// (or on another value, through the debug library) it does nothing. An empty
// shared_ptr owns nothing, so the box needs no destructor after this.
int CancellerGC(lua_State* L)
{
    void* block = Qel::Lua::TestUserdata(L, 1, RequestCanceller::metatableName());
    if (block && lua_objlen(L, 1) == sizeof(CancellerBox))
    {
        static_cast<CancellerBox*>(block)->reset();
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
