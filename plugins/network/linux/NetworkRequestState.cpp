/*
 * Turns what is known about a request into the fields of a Lua event table. The error flag, phase,
 * status, url and byte counts are written on each push, while headers, response, requestId and
 * debug values appear only when the state holds them. Debug values are kept only for a request
 * created with isDebug, so callers can hand them over without asking first.
 */
#include "PosixNetworkRequest.hpp"

namespace Korvel
{

NetworkRequestState::NetworkRequestState(const std::string& url, bool isDebug) : fRequestURL(url)
{
    if (isDebug)
    {
        fHasDebugValues = true;
        fDebugValues.emplace_back("isDebug", "true");
    }
}

void NetworkRequestState::setDebugValue(const char* key, const std::string& value)
{
    if (!fHasDebugValues)
    {
        return;
    }
    // Keys stay unique: a second value for "charset" overwrites the first in place, and a new key
    // goes to the end.
    for (auto& kv : fDebugValues)
    {
        if (kv.first == key)
        {
            kv.second = value;
            return;
        }
    }
    fDebugValues.emplace_back(key, value);
}

// Expects the target table on top of the stack and leaves it there, since lua_setfield pops each
// value it stores.
void NetworkRequestState::pushToLuaState(lua_State* L) const
{
    // An absolute index: after a push, -1 names the new value and no longer the table.
    const int t = lua_gettop(L);
    lua_pushboolean(L, fIsError);
    lua_setfield(L, t, "isError");
    lua_pushstring(L, "networkRequest");
    lua_setfield(L, t, "name");
    lua_pushstring(L, fPhase.c_str());
    lua_setfield(L, t, "phase");
    if (fHasResponseHeaders)
    {
        lua_createtable(L, 0, static_cast<int>(fResponseHeaders.size()));
        for (const auto& kv : fResponseHeaders)
        {
            lua_pushlstring(L, kv.second.data(), kv.second.size());
            lua_setfield(L, -2, kv.first.c_str());
        }
        lua_setfield(L, t, "responseHeaders");
    }
    if (fResponseKind != kNoResponse)
    {
        lua_pushstring(L, fResponseType.c_str());
        lua_setfield(L, t, "responseType");
        if (fResponseKind == kFileResponse)
        {
            lua_createtable(L, 0, 3);
            lua_pushstring(L, fResponseFile.fFilename.c_str());
            lua_setfield(L, -2, "filename");
            lua_pushlightuserdata(L, fResponseFile.fBaseDirectory);
            lua_setfield(L, -2, "baseDirectory");
            lua_pushstring(L, fResponseFile.fFullPath.c_str());
            lua_setfield(L, -2, "fullPath");
        }
        else if (fMappedResponse)
        {
            fMappedResponse->PushTo(L);
        }
        else
        {
            // The length goes along, so a body with NUL bytes reaches Lua whole.
            lua_pushlstring(L, fResponse.data(), fResponse.size());
        }
        lua_setfield(L, t, "response");
    }
    lua_pushnumber(L, static_cast<lua_Number>(fStatus));
    lua_setfield(L, t, "status");
    lua_pushlstring(L, fRequestURL.data(), fRequestURL.size());
    lua_setfield(L, t, "url");
    if (fRequestCanceller)
    {
        RequestCanceller::pushToLuaState(L, fRequestCanceller);
        lua_setfield(L, t, "requestId");
    }
    lua_pushnumber(L, static_cast<lua_Number>(fBytesTransferred));
    lua_setfield(L, t, "bytesTransferred");
    lua_pushnumber(L, static_cast<lua_Number>(fBytesEstimated));
    lua_setfield(L, t, "bytesEstimated");
    if (fHasDebugValues)
    {
        lua_createtable(L, 0, static_cast<int>(fDebugValues.size()));
        for (const auto& kv : fDebugValues)
        {
            lua_pushlstring(L, kv.second.data(), kv.second.size());
            lua_setfield(L, -2, kv.first.c_str());
        }
        lua_setfield(L, t, "debug");
    }
}

} // namespace Korvel
