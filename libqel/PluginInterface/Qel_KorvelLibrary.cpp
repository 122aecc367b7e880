// The KorvelLibrary family exported to native plugins: Lua libraries and
// providers built on the engine's "KorvelLibrary" class, the event key
// constants and the version.
#include "KorvelLibrary.h"
#include "KorvelLua.h"

#include "Qel_Log.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"

#include <cstring>
#include <string>

namespace
{

const char kLibraryClass[] = "KorvelLibrary";

// Preload opener shared by the class modules; upvalue 1 holds the module name. A non-zero
// LoadModule result raises the value on top of the stack as a Lua error. Otherwise the loaded
// chunk is moved below the n arguments and called with them: [name] becomes [name, chunk], then
// [chunk, name], and the call leaves the module as its one result.
int OpenClassModule(lua_State* L)
{
    const char* name = lua_tostring(L, lua_upvalueindex(1));
    const int n = lua_gettop(L);
    if (Qel::LuaContext::LoadModule(L, name) != 0)
    {
        return lua_error(L);
    }
    lua_insert(L, 1);
    lua_call(L, n, 1);
    return 1;
}

void RegisterFunctions(lua_State* L, int tableIndex, const luaL_Reg functions[], void* context)
{
    // Made absolute before anything is pushed: an index such as -1 would otherwise name the pushed
    // function instead of the table.
    tableIndex = Qel::Lua::Normalize(L, tableIndex);
    for (const luaL_Reg* f = functions; f && f->name; ++f)
    {
        // A null func skips only that entry; the list ends at the first null name, and a null list
        // adds nothing.
        if (!f->func)
        {
            continue;
        }
        // Inside the boundary: a plugin's C++ exception becomes a Lua error.
        if (context)
        {
            // The context goes along as one light userdata upvalue, pushed afresh for each
            // function because creating a closure consumes its upvalues.
            lua_pushlightuserdata(L, context);
            Qel::Lua::PushFunction(L, f->func, 1);
        }
        else
        {
            Qel::Lua::PushFunction(L, f->func);
        }
        lua_setfield(L, tableIndex, f->name);
    }
}

// True when the value at index is an instance of the "KorvelLibrary" class.
bool IsLibrary(lua_State* L, int index)
{
    index = Qel::Lua::Normalize(L, index);
    if (!lua_istable(L, index))
    {
        return false;
    }
    const int top = lua_gettop(L);
    bool result = false;
    // lua_getfield honours metatables, so an inherited instanceOf is found as well as one stored
    // in the table itself.
    lua_getfield(L, index, "instanceOf");
    if (lua_isfunction(L, -1) && Qel::Lua::PushModule(L, kLibraryClass))
    {
        // With [instanceOf, class] on the stack, pushing the library and inserting it one lower
        // gives the order the method call needs, the receiver before its argument.
        lua_pushvalue(L, index);
        lua_insert(L, -2); // instanceOf, library, class
        if (Qel::Lua::DoCall(L, 2, 1) == 0)
        {
            result = lua_toboolean(L, -1) != 0;
        }
    }
    // Drops the result, an error value or a half-built call alike, so the test leaves the caller's
    // stack as it found it.
    lua_settop(L, top);
    return result;
}

// Module loader for a "KorvelProvider.<library>" module: calls the base class's newClass(class,
// moduleName) and returns the new class. If the base module or the call fails, it logs the name
// and returns no result.
int DefineProvider(lua_State* L)
{
    const char* moduleName = lua_tostring(L, lua_upvalueindex(1));
    // moduleName outlives this clearing of the arguments because the closure's upvalue still holds
    // the string.
    lua_settop(L, 0);
    if (Qel::Lua::PushModule(L, "KorvelProvider"))
    {
        lua_getfield(L, -1, "newClass");
        lua_insert(L, -2);
        lua_pushstring(L, moduleName);
        if (Qel::Lua::DoCall(L, 2, 1) == 0)
        {
            return 1;
        }
    }
    KorvelLog("ERROR: Could not define a new provider class (%s).\n", moduleName);
    return 0;
}

// Common path of the function and method calls. Returns what CallObjectMethod returns, or 0 when a
// pointer is null, the module is no table or the named field is no function. The two modes differ
// in what is on top for CallObjectMethod: the library table plus a name for a method, or the
// function itself and a null name.
int CallLibrary(lua_State* L, const char* libraryName, const char* name, const char* signature,
                va_list arguments, bool asMethod)
{
    if (!L || !libraryName || !name || !signature)
    {
        return 0;
    }
    const int top = lua_gettop(L);
    if (!Qel::Lua::PushModule(L, libraryName) || !lua_istable(L, -1))
    {
        lua_settop(L, top);
        return 0;
    }
    int result;
    if (asMethod)
    {
        result = Qel::Lua::CallObjectMethod(L, signature, arguments, name);
    }
    else
    {
        lua_getfield(L, -1, name);
        // Takes the library out from under the field, so the function stands alone for the call.
        lua_remove(L, -2);
        result = lua_isfunction(L, -1)
                     ? Qel::Lua::CallObjectMethod(L, signature, arguments, nullptr)
                     : 0;
    }
    // A zero result puts the stack back to its entry height; a non-zero one leaves whatever the
    // call put there for the caller to read and pop.
    if (result == 0)
    {
        lua_settop(L, top);
    }
    return result;
}

} // namespace

KORVEL_LIBRARY_API const char* KorvelLibraryClassName(void)
{
    return kLibraryClass;
}

// Puts an opener for each class module into package.preload, so a class is loaded by the first
// require of its name and not here. Calling this before any library is created lets PushModule
// find those classes through require's normal path. The stack ends at its entry height.
KORVEL_LIBRARY_API int KorvelLibraryInitialize(lua_State* L)
{
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    for (const char* name : {"KorvelPrototype", "KorvelLibrary", "KorvelProvider"})
    {
        lua_pushstring(L, name);
        // The closure takes the name off the stack as its upvalue, which is how one C function
        // serves three modules and why preload is at -2 on the next line.
        lua_pushcclosure(L, &OpenClassModule, 1);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 2);
    return 0;
}

// Builds a library table from the functions and the four descriptive fields, then has the class's
// "new" work on it. A missing name or publisherId is logged but does not stop the build. Returns 1
// with the table on top.
KORVEL_LIBRARY_API int KorvelLibraryNew(lua_State* L, const char* name, const char* publisherId,
                                        int version, int revision, const luaL_Reg functions[],
                                        void* context)
{
    lua_newtable(L);
    const int table = lua_gettop(L);
    RegisterFunctions(L, table, functions, context);
    if (name)
    {
        lua_pushstring(L, name);
        lua_setfield(L, table, "name");
    }
    else
    {
        KorvelLog("ERROR: %s must have a 'name' parameter.\n", "KorvelLibraryNew");
    }
    if (publisherId)
    {
        lua_pushstring(L, publisherId);
        lua_setfield(L, table, "publisherId");
    }
    else
    {
        KorvelLog("ERROR: %s must have a 'publisherId' parameter.\n", "KorvelLibraryNew");
    }
    lua_pushinteger(L, version);
    lua_setfield(L, table, "version");
    lua_pushinteger(L, revision);
    lua_setfield(L, table, "revision");

    if (Qel::Lua::PushModule(L, kLibraryClass))
    {
        lua_getfield(L, -1, "new");
        lua_insert(L, -2); // new, class
        // The call is new(class, table). No result is requested, since the table passed in is
        // itself what the caller receives.
        lua_pushvalue(L, table);
        Qel::Lua::DoCall(L, 2, 0);
    }
    // Cuts the stack back to the table, whether or not the class module was found.
    lua_settop(L, table);
    return 1;
}

// Lets the plugin's factory create the library, then adds the functions to it. Returns 1 with just
// the library added to the stack, or 0 with the stack as it was.
KORVEL_LIBRARY_API int KorvelLibraryNewWithFactory(lua_State* L, lua_CFunction factory,
                                                   const luaL_Reg functions[], void* context)
{
    if (!factory)
    {
        return 0;
    }
    const int base = lua_gettop(L);
    const int n = factory(L);
    const int top = lua_gettop(L);
    if (n < 1 || top < base + 1)
    {
        lua_settop(L, base);
        return 0;
    }
    // The library is the factory's first result: test that one and keep it.
    const int library = top - n + 1 > base ? top - n + 1 : base + 1;
    if (!IsLibrary(L, library))
    {
        lua_settop(L, base);
        return 0;
    }
    RegisterFunctions(L, library, functions, context);
    lua_pushvalue(L, library);
    lua_replace(L, base + 1);
    lua_settop(L, base + 1);
    return 1;
}

// Expects the extension function on top of the stack and passes it to the library's setExtension
// method.
KORVEL_LIBRARY_API void KorvelLibrarySetExtension(lua_State* L, int libraryIndex)
{
    libraryIndex = Qel::Lua::Normalize(L, libraryIndex);
    if (lua_isfunction(L, -1) && IsLibrary(L, libraryIndex))
    {
        lua_getfield(L, libraryIndex, "setExtension");
        lua_pushvalue(L, libraryIndex);
        // Above the extension now lie setExtension and the library, so -3 is the extension; the
        // copy leaves the original for the final pop.
        lua_pushvalue(L, -3);
        Qel::Lua::DoCall(L, 2, 0);
    }
    // The extension is popped even when it is no function or the index names no library, so
    // callers can count on one value being consumed.
    lua_pop(L, 1);
}

// Registers a loader for the library's base provider module; "ads" gives "KorvelProvider.ads". The
// name pushed first becomes the upvalue DefineProvider reads. This has to run before
// KorvelLibraryProviderNew can find that module.
KORVEL_LIBRARY_API void KorvelLibraryProviderDefine(lua_State* L, const char* libraryName)
{
    if (!libraryName)
    {
        return;
    }
    const std::string moduleName = std::string("KorvelProvider.") + libraryName;
    lua_pushstring(L, moduleName.c_str());
    Qel::Lua::RegisterModuleLoader(L, moduleName.c_str(), &DefineProvider, 1);
}

KORVEL_LIBRARY_API int KorvelLibraryProviderNew(lua_State* L, const char* libraryName,
                                                const char* providerName, const char* publisherId)
{
    const int top = lua_gettop(L);
    // A std::string must not be built from a null pointer, so null becomes "" here and is rejected
    // by the test below before any module is looked up.
    const std::string moduleName =
        std::string("KorvelProvider.") + (libraryName ? libraryName : "");
    if (!libraryName || !Qel::Lua::PushModule(L, moduleName.c_str()) || !lua_istable(L, -1))
    {
        lua_settop(L, top);
        KorvelLog("ERROR: Could not create a new provider {name=%s, publisherId=%s} for library "
                  "(%s). The base provider module does not exist.\n",
                  providerName ? providerName : "(null)", publisherId ? publisherId : "(null)",
                  libraryName ? libraryName : "(null)");
        return 0;
    }
    lua_getfield(L, -1, "new");
    lua_insert(L, -2);
    lua_newtable(L);
    // lua_pushstring pushes nil for a null pointer, so a null providerName or publisherId just
    // leaves its field unset.
    lua_pushstring(L, providerName);
    lua_setfield(L, -2, "name");
    lua_pushstring(L, publisherId);
    lua_setfield(L, -2, "publisherId");
    if (Qel::Lua::DoCall(L, 2, 1) != 0)
    {
        lua_settop(L, top);
        KorvelLog("ERROR: Could not create a new provider {name=%s, publisherId=%s} for library "
                  "(%s). There was an error with the base provider.\n",
                  providerName ? providerName : "(null)", publisherId ? publisherId : "(null)",
                  libraryName);
        return 0;
    }
    return 1;
}

// Leaves the property on top, or nil when a name is null, the module cannot be pushed or it is not
// a table. The caller therefore has a value to read and pop on each path.
KORVEL_LIBRARY_API void KorvelLibraryPushProperty(lua_State* L, const char* libraryName,
                                                  const char* key)
{
    if (!libraryName || !key || !Qel::Lua::PushModule(L, libraryName))
    {
        lua_pushnil(L);
        return;
    }
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, key);
        lua_remove(L, -2);
    }
    else
    {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

KORVEL_LIBRARY_API int KorvelLibraryCallFunctionV(lua_State* L, const char* libraryName,
                                                  const char* functionName, const char* signature,
                                                  va_list arguments)
{
    return CallLibrary(L, libraryName, functionName, signature, arguments, false);
}

// Variadic form: owns the va_list and ends it only after the V form has read the arguments.
KORVEL_LIBRARY_API int KorvelLibraryCallFunction(lua_State* L, const char* libraryName,
                                                 const char* functionName, const char* signature,
                                                 ...)
{
    va_list arguments;
    va_start(arguments, signature);
    const int result =
        KorvelLibraryCallFunctionV(L, libraryName, functionName, signature, arguments);
    va_end(arguments);
    return result;
}

KORVEL_LIBRARY_API int KorvelLibraryCallMethodV(lua_State* L, const char* libraryName,
                                                const char* methodName, const char* signature,
                                                va_list arguments)
{
    return CallLibrary(L, libraryName, methodName, signature, arguments, true);
}

KORVEL_LIBRARY_API int KorvelLibraryCallMethod(lua_State* L, const char* libraryName,
                                               const char* methodName, const char* signature, ...)
{
    va_list arguments;
    va_start(arguments, signature);
    const int result = KorvelLibraryCallMethodV(L, libraryName, methodName, signature, arguments);
    va_end(arguments);
    return result;
}

// The event keys below are string literals: they last for the whole process and callers must not
// free them.
KORVEL_LIBRARY_API const char* KorvelEventNameKey(void)
{
    return "name";
}
KORVEL_LIBRARY_API const char* KorvelEventProviderKey(void)
{
    return "provider";
}
KORVEL_LIBRARY_API const char* KorvelEventPhaseKey(void)
{
    return "phase";
}
KORVEL_LIBRARY_API const char* KorvelEventTypeKey(void)
{
    return "type";
}
KORVEL_LIBRARY_API const char* KorvelEventResponseKey(void)
{
    return "response";
}
KORVEL_LIBRARY_API const char* KorvelEventIsErrorKey(void)
{
    return "isError";
}
KORVEL_LIBRARY_API const char* KorvelEventErrorCodeKey(void)
{
    return "errorCode";
}
KORVEL_LIBRARY_API const char* KorvelEventDataKey(void)
{
    return "data";
}
KORVEL_LIBRARY_API const char* KorvelEventAdsRequestName(void)
{
    return "adsRequest";
}
KORVEL_LIBRARY_API const char* KorvelEventGameNetworkName(void)
{
    return "gameNetwork";
}
KORVEL_LIBRARY_API const char* KorvelEventPopupName(void)
{
    return "popup";
}

KORVEL_LIBRARY_API int KorvelVerify(int value)
{
    return value;
}

KORVEL_LIBRARY_API const char* KorvelVersionBuildString(void)
{
    return "2026.3731";
}
