/*
 * Builds a request from Lua arguments, recording problems in fInvalid while still returning the
 * request. The URL, method and default timeout are set first; a params table, when there is one,
 * then supplies headers, body and timeout. Each field pushed on the Lua stack is popped before the
 * next is read, so the stack ends at the height it had.
 */
#include "system/Qel_LuaURLRequest.hpp"

#include "PosixNetworkRequest.hpp"

#include <lua.hpp>

#include <string>

namespace Qel
{

CustomMutableURLRequest URLRequestFromLua(lua_State* L, const char* url, const char* method,
                                          int paramsIndex)
{
    CustomMutableURLRequest request;
    request.fURL = url ? url : "";
    request.fMethod = method && *method ? method : "GET";
    request.setTimeoutInterval(30.0);
    if (!Korvel::IsHTTPToken(request.fMethod))
    {
        request.fInvalid = "Method argument was not a valid HTTP method: " + request.fMethod;
    }
    // Only a positive index is taken: a negative one would point elsewhere once fields are pushed.
    if (L && paramsIndex > 0 && lua_istable(L, paramsIndex))
    {
        lua_getfield(L, paramsIndex, "headers");
        if (lua_istable(L, -1))
        {
            lua_pushnil(L);
            while (lua_next(L, -2))
            {
                const int kt = lua_type(L, -2);
                const int vt = lua_type(L, -1);
                if ((kt == LUA_TSTRING || kt == LUA_TNUMBER) &&
                    (vt == LUA_TSTRING || vt == LUA_TNUMBER))
                {
                    // Copies: lua_tolstring would turn a number key into a
                    // string under lua_next.
                    lua_pushvalue(L, -2);
                    // The lengths keep embedded zero bytes, and both texts are copied before the
                    // pop, after which Lua may collect the key's string.
                    std::size_t kn = 0, vn = 0;
                    const char* k = lua_tolstring(L, -1, &kn);
                    const char* v = lua_tolstring(L, -2, &vn);
                    const std::string name(k, kn), value(v, vn);
                    lua_pop(L, 1);
                    // The length 3 makes the zero byte part of the set. A bad pair is left out,
                    // and its message replaces any earlier one.
                    if (!Korvel::IsHTTPToken(name) ||
                        value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
                    {
                        request.fInvalid =
                            "'headers' value of params table contained an invalid header: " + name;
                    }
                    else
                    {
                        request.fHeaders.emplace_back(name, value);
                    }
                }
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
        lua_getfield(L, paramsIndex, "body");
        if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
        {
            std::size_t n = 0;
            const char* b = lua_tolstring(L, -1, &n);
            request.fBody.assign(b, n);
            // Set for "" too, which tells an empty body from none.
            request.fHasBody = true;
        }
        lua_pop(L, 1);
        lua_getfield(L, paramsIndex, "timeout");
        if (lua_type(L, -1) == LUA_TNUMBER)
        {
            const double t = lua_tonumber(L, -1);
            // Zero, negative and NaN timeouts all become 0, so -5 gives 0.
            request.setTimeoutInterval(t > 0 ? t : 0);
        }
        lua_pop(L, 1);
    }
    return request;
}

} // namespace Qel
