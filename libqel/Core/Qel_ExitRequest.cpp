#include "Qel_ExitRequest.hpp"

#include "Qel_LuaNumber.hpp"

#include <csignal>
#include <cstdint>

namespace Qel
{

namespace
{

volatile sig_atomic_t sRequested = 0;
volatile sig_atomic_t sUnwinding = 0;
int sStatus = 0;

const char kUnwindMessage[] = "os.exit";

// Runs at every instruction of the thread that called os.exit while it
// unwinds: a pcall that caught the exit meets it again at once.
void UnwindHook(lua_State* L, lua_Debug*)
{
    if (!sUnwinding)
    {
        lua_sethook(L, nullptr, 0, 0);
        return;
    }
    lua_pushstring(L, kUnwindMessage);
    lua_error(L);
}

} // namespace

void ExitRequest::Install(lua_State* L)
{
    lua_getglobal(L, "os");
    if (lua_istable(L, -1))
    {
        lua_pushcfunction(L, &Exit);
        lua_setfield(L, -2, "exit");
    }
    lua_pop(L, 1);
}

bool ExitRequest::IsRequested()
{
    return sRequested != 0;
}

int ExitRequest::Status()
{
    return sStatus;
}

bool ExitRequest::IsUnwinding()
{
    return sUnwinding != 0;
}

void ExitRequest::EndUnwinding()
{
    sUnwinding = 0;
}

void ExitRequest::Reset()
{
    sRequested = 0;
    sUnwinding = 0;
    sStatus = 0;
}

int ExitRequest::Exit(lua_State* L)
{
    int status = 0;
    switch (lua_type(L, 1))
    {
    case LUA_TNONE:
    case LUA_TNIL:
        break;
    case LUA_TBOOLEAN:
        status = lua_toboolean(L, 1) ? 0 : 1;
        break;
    default:
    {
        const double v = LuaNumber::CheckFinite(L, 1);
        // What the shell sees of exit(v): the low byte.
        status = static_cast<int>(static_cast<std::uint64_t>(LuaNumber::ToInt64(v)) & 0xFF);
        break;
    }
    }
    if (!sRequested)
    {
        sStatus = status;
        sRequested = 1;
    }
    sUnwinding = 1;
    lua_sethook(L, &UnwindHook, LUA_MASKCOUNT, 1);
    lua_pushstring(L, kUnwindMessage);
    return lua_error(L);
}

} // namespace Qel
