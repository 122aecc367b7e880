#pragma once

#include <lua.hpp>

namespace Korvel
{

struct LuaLibraryMetadata;

// Base of a native Lua library built on the engine's library machinery:
// a subclass names itself (or supplies a factory) and its functions; Open
// makes the library table and keeps the object alive as long as the state.
class __attribute__((visibility("default"))) LuaLibrary
{
public:
    typedef int (*Factory)(lua_State* L);

    LuaLibrary();
    virtual ~LuaLibrary();

    LuaLibrary(const LuaLibrary&) = delete;
    LuaLibrary& operator=(const LuaLibrary&) = delete;

    virtual bool Initialize(lua_State* L, void* context);
    virtual const char* GetName() const;
    virtual const char* GetPublisherId() const;
    virtual int GetVersion() const;
    virtual int GetRevision() const;
    // Answers a Lua read of a key the library table lacks: pushes the value
    // and returns 1, or returns 0.
    virtual int ValueForKey(lua_State* L);
    virtual Factory GetFactory() const;
    virtual const luaL_Reg* GetFunctions() const;
    virtual int Open(lua_State* L);

    // Initialize, then Open; on success the library is anchored in the
    // registry under its table, so it lives until the state closes. A
    // library whose Initialize fails is deleted and a Lua error names it;
    // one whose Open makes no table is deleted too.
    static int OpenWrapper(LuaLibrary* library, lua_State* L);
    static int GetProperty(lua_State* L);
    static void InitializeMetatable(lua_State* L);
    static int Finalizer(lua_State* L);
    static LuaLibrary* GetLibrary(lua_State* L);

    static const char kMetatableName[];
    // The engine maker's publisher identifier, the default of GetPublisherId.
    static const char kDefaultPublisherId[];

private:
    LuaLibraryMetadata* fMetadata;
};

} // namespace Korvel
