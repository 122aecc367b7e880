// The KorvelLua family exported to native plugins: thin, unmangled entry
// points over the engine's Lua host functions.
#include "KorvelLua.h"

#include "Qel_Log.hpp"
#include "Qel_Lua.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using Qel::Lua::Ref;

// KorvelLuaRegisterModuleLoaders casts a whole array from one record type to the other, so the
// element stride must agree. Only the size is checked here; field order and types have to be kept
// in step by hand.
static_assert(sizeof(KorvelLuaModuleLoader) == sizeof(Qel::Lua::ModuleLoader),
              "module loader records must match");

KORVEL_EXPORT lua_State* KorvelLuaGetKorvelThread(lua_State* L)
{
    return Qel::Lua::GetKorvelThread(L);
}

KORVEL_EXPORT lua_State* KorvelLuaNew(int flags)
{
    return Qel::Lua::New(flags);
}

KORVEL_EXPORT void KorvelLuaDelete(lua_State* L)
{
    Qel::Lua::Delete(L);
}

KORVEL_EXPORT int KorvelLuaNormalize(lua_State* L, int index)
{
    return Qel::Lua::Normalize(L, index);
}

KORVEL_EXPORT void KorvelLuaInitializeContext(lua_State* L, void* context,
                                              const char* metatableName)
{
    Qel::Lua::InitializeContext(L, context, metatableName);
}

KORVEL_EXPORT void* KorvelLuaGetContext(lua_State* L)
{
    return Qel::Lua::GetContext(L);
}

// KorvelLuaRef is the exported form of the engine's Ref pointer. This cast is undone in
// KorvelLuaDeleteRef, KorvelLuaEqualRef and KorvelLuaDispatchEvent, so those take only values made
// here or by the engine's own NewRef.
KORVEL_EXPORT KorvelLuaRef KorvelLuaNewRef(lua_State* L, int index)
{
    return reinterpret_cast<KorvelLuaRef>(Qel::Lua::NewRef(L, index));
}

KORVEL_EXPORT void KorvelLuaDeleteRef(lua_State* L, KorvelLuaRef ref)
{
    Qel::Lua::DeleteRef(L, reinterpret_cast<Ref*>(ref));
}

KORVEL_EXPORT int KorvelLuaEqualRef(lua_State* L, KorvelLuaRef ref, int index)
{
    return Qel::Lua::EqualRef(L, reinterpret_cast<const Ref*>(ref), index);
}

KORVEL_EXPORT void KorvelLuaNewEvent(lua_State* L, const char* eventName)
{
    Qel::Lua::NewEvent(L, eventName);
}

KORVEL_EXPORT void KorvelLuaDispatchEvent(lua_State* L, KorvelLuaRef ref, int nresults)
{
    Qel::Lua::DispatchEvent(L, reinterpret_cast<const Ref*>(ref), nresults);
}

KORVEL_EXPORT void KorvelLuaDispatchRuntimeEvent(lua_State* L, int nresults)
{
    Qel::Lua::DispatchRuntimeEvent(L, nresults);
}

KORVEL_EXPORT int KorvelLuaIsListener(lua_State* L, int index, const char* eventName)
{
    return Qel::Lua::IsListener(L, index, eventName);
}

KORVEL_EXPORT void KorvelLuaPushRuntime(lua_State* L)
{
    Qel::Lua::PushRuntime(L);
}

KORVEL_EXPORT void KorvelLuaRuntimeDispatchEvent(lua_State* L, int index)
{
    Qel::Lua::RuntimeDispatchEvent(L, index);
}

KORVEL_EXPORT void KorvelLuaNewGCMetatable(lua_State* L, const char* name, lua_CFunction gc)
{
    Qel::Lua::NewGCMetatable(L, name, gc);
}

KORVEL_EXPORT void KorvelLuaNewMetatable(lua_State* L, const char* name, const luaL_Reg methods[])
{
    Qel::Lua::NewMetatable(L, name, methods);
}

KORVEL_EXPORT void KorvelLuaInitializeGCMetatable(lua_State* L, const char* name, lua_CFunction gc)
{
    Qel::Lua::InitializeGCMetatable(L, name, gc);
}

KORVEL_EXPORT void KorvelLuaInitializeMetatable(lua_State* L, const char* name,
                                                const luaL_Reg methods[])
{
    Qel::Lua::InitializeMetatable(L, name, methods);
}

KORVEL_EXPORT void KorvelLuaPushUserdata(lua_State* L, void* pointer, const char* metatableName)
{
    Qel::Lua::PushUserdata(L, pointer, metatableName);
}

KORVEL_EXPORT void* KorvelLuaToUserdata(lua_State* L, int index)
{
    return Qel::Lua::ToUserdata(L, index);
}

KORVEL_EXPORT void* KorvelLuaCheckUserdata(lua_State* L, int index, const char* metatableName)
{
    return Qel::Lua::CheckUserdata(L, index, metatableName);
}

KORVEL_EXPORT void KorvelLuaRegisterModuleLoader(lua_State* L, const char* name,
                                                 lua_CFunction loader, int nupvalues)
{
    Qel::Lua::RegisterModuleLoader(L, name, loader, nupvalues);
}

KORVEL_EXPORT void KorvelLuaRegisterModuleLoaders(lua_State* L, const KorvelLuaModuleLoader list[],
                                                  int nupvalues)
{
    Qel::Lua::RegisterModuleLoaders(L, reinterpret_cast<const Qel::Lua::ModuleLoader*>(list),
                                    nupvalues);
}

KORVEL_EXPORT int KorvelLuaOpenModule(lua_State* L, lua_CFunction loader)
{
    return Qel::Lua::OpenModule(L, loader);
}

KORVEL_EXPORT void KorvelLuaInsertPackageLoader(lua_State* L, lua_CFunction loader, int index)
{
    Qel::Lua::InsertPackageLoader(L, loader, index, nullptr);
}

KORVEL_EXPORT lua_CFunction KorvelLuaGetErrorHandler(void)
{
    return Qel::Lua::GetErrorHandler(nullptr);
}

KORVEL_EXPORT void KorvelLuaSetErrorHandler(lua_CFunction handler)
{
    Qel::Lua::SetErrorHandler(handler);
}

KORVEL_EXPORT int KorvelLuaDoCall(lua_State* L, int nargs, int nresults)
{
    return Qel::Lua::DoCall(L, nargs, nresults);
}

KORVEL_EXPORT int KorvelLuaDoBuffer(lua_State* L, lua_CFunction loader, lua_CFunction pushArgs)
{
    return Qel::Lua::DoBuffer(L, loader, pushArgs);
}

// The exported flag is an int; any non-zero value of clear counts as true.
KORVEL_EXPORT int KorvelLuaDoFile(lua_State* L, const char* path, int nargs, int clear)
{
    return Qel::Lua::DoFile(L, path, nargs, clear != 0);
}

KORVEL_EXPORT int KorvelLuaPushModule(lua_State* L, const char* name)
{
    return Qel::Lua::PushModule(L, name);
}

namespace
{

// The stack level a message names: the caller of the running function, or,
// when that is one of the startup script's wrappers around an engine
// function, the script that called the wrapper.
int CallerLevel(lua_State* L)
{
    lua_Debug frame;
    // Level 0 is the running C function, so the search starts at its caller. If level 1 has the
    // source "init" and level 2 has "@main.lua", the result is 2.
    int level = 1;
    while (lua_getstack(L, level, &frame) && lua_getinfo(L, "S", &frame) &&
           std::strcmp(frame.source, "init") == 0)
    {
        ++level;
    }
    // When the whole stack is "init" frames the loop runs off its end, and level 1 is used
    // instead.
    return lua_getstack(L, level, &frame) ? level : 1;
}

} // namespace

// Joins prefix, script position and message into one string and logs it in a single call, as in
// "WARNING: main.lua:12: low memory". A null L leaves out the position, a null format the message
// and a null prefix the tag.
KORVEL_EXPORT void KorvelLuaLogPrefixV(lua_State* L, const char* prefix, const char* format,
                                       va_list arguments)
{
    // The prefix and the script position are written literally: a '%' in a
    // chunk name must not be read as a directive.
    std::string line = prefix ? prefix : "";
    if (L)
    {
        // luaL_where pushes a string even if it finds no position (then an empty one), so the
        // append has a valid pointer and the pop balances.
        luaL_where(L, CallerLevel(L));
        line += lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    // Starting at null makes the free below a no-op when format is null and the formatter is not
    // called.
    char* message = nullptr;
    if (format && Qel_VASPrintf(&message, format, arguments) >= 0 && message)
    {
        line += message;
    }
    std::free(message);
    Qel_LogPrintf("%s", line.c_str());
}

// A "..." list cannot be passed on as such, so this and the other variadic loggers open a va_list,
// hand it to the V form and close it afterwards.
KORVEL_EXPORT void KorvelLuaLogPrefix(lua_State* L, const char* prefix, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    KorvelLuaLogPrefixV(L, prefix, format, arguments);
    va_end(arguments);
}

KORVEL_EXPORT void KorvelLuaLogV(lua_State* L, const char* format, va_list arguments)
{
    KorvelLuaLogPrefixV(L, nullptr, format, arguments);
}

KORVEL_EXPORT void KorvelLuaLog(lua_State* L, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    KorvelLuaLogPrefixV(L, nullptr, format, arguments);
    va_end(arguments);
}

KORVEL_EXPORT void KorvelLuaWarning(lua_State* L, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    KorvelLuaLogPrefixV(L, "WARNING: ", format, arguments);
    va_end(arguments);
}

KORVEL_EXPORT void KorvelLuaError(lua_State* L, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    KorvelLuaLogPrefixV(L, "ERROR: ", format, arguments);
    va_end(arguments);
}

namespace
{

// snprintf into buffer + position within a buffer of `size` bytes; returns
// the characters actually stored (not the would-be length).
int Append(char* buffer, int size, int position, const char* format, ...)
{
    // A position at or past the end stores nothing and returns 0, so callers may keep adding up
    // return values once the buffer is full.
    if (!buffer || position < 0 || position >= size)
    {
        return 0;
    }
    va_list arguments;
    va_start(arguments, format);
    const int available = size - position;
    int n = std::vsnprintf(buffer + position, static_cast<size_t>(available), format, arguments);
    va_end(arguments);
    if (n < 0)
    {
        // Puts the terminator back at the start position, so a failed format leaves the earlier
        // text intact.
        buffer[position] = '\0';
        return 0;
    }
    // With size 16 and position 10, 6 bytes are available: a 9-character text is cut to 5 plus the
    // terminator, and 5 is returned. Position plus result thus stays at or below size - 1.
    return n < available ? n : available - 1;
}

// Puts a backslash before each quote and backslash, so a"b becomes a\"b. The limit counts input
// characters, so the output may be longer, and the cut cannot split an escape pair. s must not be
// null.
std::string Escape(const char* s)
{
    std::string out;
    const size_t limit = 10238;
    for (size_t i = 0; s[i] && i < limit; ++i)
    {
        if (s[i] == '"' || s[i] == '\\')
        {
            out += '\\';
        }
        out += s[i];
    }
    return out;
}

} // namespace

// Writes one "key": value pair at buffer + position and returns the number of characters added,
// not the new position. 0 means that the value produced no output. A table calls this method again
// for its own values, one level deep.
KORVEL_EXPORT int KorvelLuaPropertyToJSON(lua_State* L, int index, const char* key, char* buffer,
                                          int size, int position)
{
    // The table and userdata cases push values before using index again, and the recursive call
    // passes -1, so the index must be absolute.
    index = Qel::Lua::Normalize(L, index);
    if (!key)
    {
        key = "";
    }
    switch (lua_type(L, index))
    {
    case LUA_TNUMBER:
        return Append(buffer, size, position, "\"%s\": %g", key, lua_tonumber(L, index));
    case LUA_TSTRING:
        // A string that converts to a number is written as one, without quotes: "12" gives 12. %g
        // keeps six significant digits, so 1234567 comes out as 1.23457e+06.
        if (lua_isnumber(L, index))
        {
            return Append(buffer, size, position, "\"%s\": %g", key, lua_tonumber(L, index));
        }
        return Append(buffer, size, position, "\"%s\": \"%s\"", key,
                      Escape(lua_tostring(L, index)).c_str());
    case LUA_TBOOLEAN:
        // Booleans are written as quoted words, and so is nil below.
        return Append(buffer, size, position, "\"%s\": \"%s\"", key,
                      lua_toboolean(L, index) ? "true" : "false");
    case LUA_TNIL:
        return Append(buffer, size, position, "\"%s\": \"nil\"", key);
    case LUA_TTABLE:
    {
        // A table is accepted only at the start of the buffer, because the empty case below clears
        // the buffer from its first byte. The other two tests protect that direct write.
        if (position != 0 || !buffer || size <= 0)
        {
            return 0;
        }
        int written = Append(buffer, size, 0, "\"%s\": { ", key);
        bool any = false;
        lua_pushnil(L);
        while (lua_next(L, index))
        {
            // lua_tostring turns a number key into a string in place, which would confuse
            // lua_next, so a copy is converted. The text goes into keyText before the pop, while
            // the stack still holds the string.
            lua_pushvalue(L, -2);
            const char* pairKey = lua_tostring(L, -1);
            std::string keyText = pairKey ? pairKey : "";
            lua_pop(L, 1);
            if (lua_type(L, -1) != LUA_TTABLE)
            {
                // The separator is written before it is known whether the value yields anything.
                // If written is 20 and the value is a function, ", " lands at 20, the call returns
                // 0 and the terminator goes back to 20, so the next pair overwrites the separator.
                int separator = any ? Append(buffer, size, written, ", ") : 0;
                int n = KorvelLuaPropertyToJSON(L, -1, keyText.c_str(), buffer, size,
                                                written + separator);
                if (n > 0)
                {
                    written += separator + n;
                    any = true;
                }
                else if (separator > 0)
                {
                    buffer[written] = '\0';
                }
            }
            // Pops the value but keeps the key, which lua_next needs to continue.
            lua_pop(L, 1);
        }
        // With no pair written, the opening text is erased too and the table counts as no output.
        if (!any)
        {
            buffer[0] = '\0';
            return 0;
        }
        written += Append(buffer, size, written, " }");
        return written;
    }
    case LUA_TUSERDATA:
    {
        // A paint or path userdata renders as its own property dump.
        if (std::strcmp(key, "path") != 0 && std::strcmp(key, "fill") != 0 &&
            std::strcmp(key, "stroke") != 0)
        {
            return 0;
        }
        // luaL_getmetafield pushes nothing when it fails, so this return needs no pop; the next
        // one does.
        if (!luaL_getmetafield(L, index, "__index"))
        {
            return 0;
        }
        if (!lua_iscfunction(L, -1))
        {
            lua_pop(L, 1);
            return 0;
        }
        // The height without the metafield; resetting to it later removes the call's result.
        const int top = lua_gettop(L) - 1;
        lua_pushvalue(L, index);
        lua_pushliteral(L, "_properties");
        // Calls __index(userdata, "_properties") directly. The call is unprotected, so an error in
        // it passes to this method's caller.
        lua_call(L, 2, 1);
        int written = 0;
        if (lua_type(L, -1) == LUA_TSTRING)
        {
            // The returned string goes between the braces unescaped, as it is expected to be a
            // list of pairs already: "r": 1 under the key fill gives "fill": { "r": 1 }.
            written = Append(buffer, size, position, "\"%s\": { %s }", key, lua_tostring(L, -1));
        }
        lua_settop(L, top);
        return written;
    }
    // Functions, threads and light userdata give 0, which the table loop takes as a pair to drop.
    default:
        return 0;
    }
}

KORVEL_EXPORT void KorvelLogV(const char* format, va_list arguments)
{
    Qel_LogV(format, arguments);
}

// Needs no Lua state and, unlike KorvelLuaLog, adds no script position.
KORVEL_EXPORT void KorvelLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Qel_LogV(format, arguments);
    va_end(arguments);
}
