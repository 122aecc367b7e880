/*
 * KorvelLibrary.h: how a native plugin publishes a Lua library or provider,
 * the event key and name constants, and the engine's version.
 *
 * A library is a Lua table made an instance of the engine's "KorvelLibrary"
 * class; its functions may carry one light-userdata upvalue, the context the
 * plugin passes (borrowed: the plugin keeps it alive while the library lives).
 * All functions run on the main thread and fail by their return value.
 */
#ifndef KORVEL_LIBRARY_H
#define KORVEL_LIBRARY_H

#include <stdarg.h>

#include <lauxlib.h>
#include <lua.h>

#ifdef __cplusplus
#define KORVEL_LIBRARY_API extern "C" __attribute__((visibility("default")))
#else
#define KORVEL_LIBRARY_API extern __attribute__((visibility("default")))
#endif

/* "KorvelLibrary" */
KORVEL_LIBRARY_API const char* KorvelLibraryClassName(void);
/* Registers the class modules "KorvelPrototype", "KorvelLibrary" and
 * "KorvelProvider" in package.preload; returns 0. */
KORVEL_LIBRARY_API int KorvelLibraryInitialize(lua_State* L);
/* Pushes a new library table; functions may be null (a list ended by a null
 * name). Always returns 1. */
KORVEL_LIBRARY_API int KorvelLibraryNew(lua_State* L, const char* name, const char* publisherId,
                                        int version, int revision, const luaL_Reg functions[],
                                        void* context);
/* Calls the factory (which pushes a library); keeps exactly the library it
 * made and returns 1, or pops everything and returns 0. */
KORVEL_LIBRARY_API int KorvelLibraryNewWithFactory(lua_State* L, lua_CFunction factory,
                                                   const luaL_Reg functions[], void* context);
/* With a function on the top: library:setExtension(function). Pops the top. */
KORVEL_LIBRARY_API void KorvelLibrarySetExtension(lua_State* L, int libraryIndex);
KORVEL_LIBRARY_API void KorvelLibraryProviderDefine(lua_State* L, const char* libraryName);
KORVEL_LIBRARY_API int KorvelLibraryProviderNew(lua_State* L, const char* libraryName,
                                                const char* providerName, const char* publisherId);
KORVEL_LIBRARY_API void KorvelLibraryPushProperty(lua_State* L, const char* libraryName,
                                                  const char* key);
/* Signature characters: b boolean (int), d integer (int), f number (double),
 * l light userdata, s string, p/t a copy of the value at a stack index (int);
 * the characters after '>' count the results. Returns the number of results
 * left on the stack, 0 on failure. */
KORVEL_LIBRARY_API int KorvelLibraryCallFunction(lua_State* L, const char* libraryName,
                                                 const char* functionName, const char* signature,
                                                 ...);
KORVEL_LIBRARY_API int KorvelLibraryCallFunctionV(lua_State* L, const char* libraryName,
                                                  const char* functionName, const char* signature,
                                                  va_list arguments);
KORVEL_LIBRARY_API int KorvelLibraryCallMethod(lua_State* L, const char* libraryName,
                                               const char* methodName, const char* signature, ...);
KORVEL_LIBRARY_API int KorvelLibraryCallMethodV(lua_State* L, const char* libraryName,
                                                const char* methodName, const char* signature,
                                                va_list arguments);

/* Event table keys and names. */
KORVEL_LIBRARY_API const char* KorvelEventNameKey(void);
KORVEL_LIBRARY_API const char* KorvelEventProviderKey(void);
KORVEL_LIBRARY_API const char* KorvelEventPhaseKey(void);
KORVEL_LIBRARY_API const char* KorvelEventTypeKey(void);
KORVEL_LIBRARY_API const char* KorvelEventResponseKey(void);
KORVEL_LIBRARY_API const char* KorvelEventIsErrorKey(void);
KORVEL_LIBRARY_API const char* KorvelEventErrorCodeKey(void);
KORVEL_LIBRARY_API const char* KorvelEventDataKey(void);
KORVEL_LIBRARY_API const char* KorvelEventAdsRequestName(void);
KORVEL_LIBRARY_API const char* KorvelEventGameNetworkName(void);
KORVEL_LIBRARY_API const char* KorvelEventPopupName(void);

/* Returns its argument; lets a plugin check that the interface is present. */
KORVEL_LIBRARY_API int KorvelVerify(int value);
KORVEL_LIBRARY_API const char* KorvelVersionBuildString(void);

#endif /* KORVEL_LIBRARY_H */
