/*
 * KorvelLua.h: the Lua host interface the engine exports to native plugins.
 *
 * Every function takes the lua_State to work on first and works on its stack
 * ("index" is a Lua stack index; negative values count from the top). A plugin
 * keeps only opaque pointers: references, contexts and userdata pointers.
 * Strings passed in are borrowed for the call; the engine copies what it keeps.
 */
#ifndef KORVEL_LUA_H
#define KORVEL_LUA_H

#include <stdarg.h>

#include <lauxlib.h>
#include <lua.h>

#ifndef KORVEL_EXPORT
#ifdef __cplusplus
#define KORVEL_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define KORVEL_EXPORT extern __attribute__((visibility("default")))
#endif
#endif

/* A reference to a Lua value (usually a listener); owned by whoever made it
 * with KorvelLuaNewRef and freed with KorvelLuaDeleteRef. */
typedef struct KorvelLuaRefRecord* KorvelLuaRef;

/* A null-terminated list of module openers for KorvelLuaRegisterModuleLoaders. */
typedef struct KorvelLuaModuleLoader
{
    const char* name;     /* may not be null, except in the terminating entry */
    lua_CFunction loader; /* null ends the list */
} KorvelLuaModuleLoader;

/* The main state of the engine's VM (coroutines map back to it). */
KORVEL_EXPORT lua_State* KorvelLuaGetKorvelThread(lua_State* L);
/* A private state with the standard allocator; bit 0 of flags opens the
 * standard libraries. Close it with KorvelLuaDelete. */
KORVEL_EXPORT lua_State* KorvelLuaNew(int flags);
KORVEL_EXPORT void KorvelLuaDelete(lua_State* L);
KORVEL_EXPORT int KorvelLuaNormalize(lua_State* L, int index);

/* Stores a plugin context pointer (borrowed) for KorvelLuaGetContext; with a
 * metatable name it is held by a full userdata with that registry metatable. */
KORVEL_EXPORT void KorvelLuaInitializeContext(lua_State* L, void* context,
                                              const char* metatableName);
KORVEL_EXPORT void* KorvelLuaGetContext(lua_State* L);

KORVEL_EXPORT KorvelLuaRef KorvelLuaNewRef(lua_State* L, int index);
/* ref may be null. */
KORVEL_EXPORT void KorvelLuaDeleteRef(lua_State* L, KorvelLuaRef ref);
KORVEL_EXPORT int KorvelLuaEqualRef(lua_State* L, KorvelLuaRef ref, int index);

/* Pushes a new event table {name = eventName}. */
KORVEL_EXPORT void KorvelLuaNewEvent(lua_State* L, const char* eventName);
/* Calls the listener behind ref with the event table on the top of the stack,
 * then pops the event. A null ref does nothing. */
KORVEL_EXPORT void KorvelLuaDispatchEvent(lua_State* L, KorvelLuaRef ref, int nresults);
/* Runtime:dispatchEvent(event) with the event on the top; always leaves
 * nresults values. */
KORVEL_EXPORT void KorvelLuaDispatchRuntimeEvent(lua_State* L, int nresults);
KORVEL_EXPORT int KorvelLuaIsListener(lua_State* L, int index, const char* eventName);
KORVEL_EXPORT void KorvelLuaPushRuntime(lua_State* L);
/* Deprecated: use KorvelLuaDispatchRuntimeEvent. */
KORVEL_EXPORT void KorvelLuaRuntimeDispatchEvent(lua_State* L, int index);

KORVEL_EXPORT void KorvelLuaNewGCMetatable(lua_State* L, const char* name, lua_CFunction gc);
KORVEL_EXPORT void KorvelLuaNewMetatable(lua_State* L, const char* name, const luaL_Reg methods[]);
KORVEL_EXPORT void KorvelLuaInitializeGCMetatable(lua_State* L, const char* name, lua_CFunction gc);
KORVEL_EXPORT void KorvelLuaInitializeMetatable(lua_State* L, const char* name,
                                                const luaL_Reg methods[]);
/* Pushes a userdata holding the pointer (borrowed) with the named metatable. */
KORVEL_EXPORT void KorvelLuaPushUserdata(lua_State* L, void* pointer, const char* metatableName);
KORVEL_EXPORT void* KorvelLuaToUserdata(lua_State* L, int index);
KORVEL_EXPORT void* KorvelLuaCheckUserdata(lua_State* L, int index, const char* metatableName);

/* Puts each loader in package.preload under its name, inside the engine's boundary (a C++
 * exception becomes a Lua error), with the `nupvalues` values on top of the stack as the
 * upvalues of each (then popped). 0 to 254 upvalues; another count raises a Lua error. */
KORVEL_EXPORT void KorvelLuaRegisterModuleLoader(lua_State* L, const char* name,
                                                 lua_CFunction loader, int nupvalues);
KORVEL_EXPORT void KorvelLuaRegisterModuleLoaders(lua_State* L, const KorvelLuaModuleLoader list[],
                                                  int nupvalues);
KORVEL_EXPORT int KorvelLuaOpenModule(lua_State* L, lua_CFunction loader);
KORVEL_EXPORT void KorvelLuaInsertPackageLoader(lua_State* L, lua_CFunction loader, int index);

/* The custom error handler run for unhandled script errors; null when none. */
KORVEL_EXPORT lua_CFunction KorvelLuaGetErrorHandler(void);
KORVEL_EXPORT void KorvelLuaSetErrorHandler(lua_CFunction handler);

/* Protected calls. Status values are Lua's: 0 success, 2 runtime error,
 * 3 syntax error, 4 out of memory, 5 error in the error handler, 6 file or
 * foreign exception. Errors are reported and removed from the stack. */
KORVEL_EXPORT int KorvelLuaDoCall(lua_State* L, int nargs, int nresults);
KORVEL_EXPORT int KorvelLuaDoBuffer(lua_State* L, lua_CFunction loader, lua_CFunction pushArgs);
KORVEL_EXPORT int KorvelLuaDoFile(lua_State* L, const char* path, int nargs, int clear);
KORVEL_EXPORT int KorvelLuaPushModule(lua_State* L, const char* name);

/* Log lines prefixed with the calling script's position ("main.lua:12: "). */
KORVEL_EXPORT void KorvelLuaLog(lua_State* L, const char* format, ...);
KORVEL_EXPORT void KorvelLuaLogV(lua_State* L, const char* format, va_list arguments);
KORVEL_EXPORT void KorvelLuaLogPrefix(lua_State* L, const char* prefix, const char* format, ...);
KORVEL_EXPORT void KorvelLuaLogPrefixV(lua_State* L, const char* prefix, const char* format,
                                       va_list arguments);
/* Writes one property as JSON text at buffer + position, at most size bytes;
 * returns the number of characters written. */
KORVEL_EXPORT int KorvelLuaPropertyToJSON(lua_State* L, int index, const char* key, char* buffer,
                                          int size, int position);
KORVEL_EXPORT void KorvelLuaWarning(lua_State* L, const char* format, ...);

/* Pushes a new image object (on the current stage) showing width x height
 * pixels, `stride` bytes a row, in a KorvelExternalFormatBPP format (1: one
 * grey byte, 2: RGB, else RGBA with straight alpha). Returns 1 when it was
 * pushed, 0 (and nothing pushed) otherwise. */
KORVEL_EXPORT int KorvelLuaPushImage(lua_State* L, const void* pixels, int width, int height,
                                     int stride, int format);
KORVEL_EXPORT void KorvelLuaError(lua_State* L, const char* format, ...);

/* The engine log sink. Writes nothing while logging is switched off. */
KORVEL_EXPORT void KorvelLog(const char* format, ...);
KORVEL_EXPORT void KorvelLogV(const char* format, va_list arguments);

#endif /* KORVEL_LUA_H */
