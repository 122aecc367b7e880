/*
 * Turns a native library object into a Lua table and ties the object's lifetime to the Lua state.
 * OpenWrapper takes ownership of the object, runs Initialize and Open, then either anchors it in
 * the registry or deletes it. Reads that reach the table's extension go through GetProperty to
 * ValueForKey, using a plain pointer that is good only while the anchor holds. Finalizer deletes
 * the object when its userdata is collected.
 */
#include "KorvelLuaLibrary.hpp"

#include "KorvelLibrary.h"
#include "KorvelLua.h"
#include "Qel_LuaNumber.hpp"

#include <cstdlib>
#include <cstring>
#include <string>

namespace Korvel
{

// Filled by Open from the table a factory made. The strings are copies, so the pointers GetName
// and GetPublisherId return do not depend on Lua keeping its own strings.
struct LuaLibraryMetadata
{
    std::string name;
    std::string publisherId;
    int version;
    int revision;
};

const char LuaLibrary::kMetatableName[] = "plugins/shared/KorvelLuaLibrary";
const char LuaLibrary::kDefaultPublisherId[] = "org.korvel";

LuaLibrary::LuaLibrary() : fMetadata(nullptr) {}

LuaLibrary::~LuaLibrary()
{
    delete fMetadata;
}

bool LuaLibrary::Initialize(lua_State*, void*)
{
    return true;
}

const char* LuaLibrary::GetName() const
{
    return fMetadata ? fMetadata->name.c_str() : nullptr;
}

const char* LuaLibrary::GetPublisherId() const
{
    return fMetadata ? fMetadata->publisherId.c_str() : kDefaultPublisherId;
}

int LuaLibrary::GetVersion() const
{
    return fMetadata ? fMetadata->version : 0;
}

int LuaLibrary::GetRevision() const
{
    return fMetadata ? fMetadata->revision : 0;
}

int LuaLibrary::ValueForKey(lua_State*)
{
    return 0;
}

LuaLibrary::Factory LuaLibrary::GetFactory() const
{
    return nullptr;
}

const luaL_Reg* LuaLibrary::GetFunctions() const
{
    return nullptr;
}

int LuaLibrary::Open(lua_State* L)
{
    Factory factory = GetFactory();
    const luaL_Reg* functions = GetFunctions();
    int result;
    if (!factory)
    {
        result = KorvelLibraryNew(L, GetName(), GetPublisherId(), GetVersion(), GetRevision(),
                                  functions, this);
    }
    else
    {
        result = KorvelLibraryNewWithFactory(L, factory, functions, this);
        if (result > 0)
        {
            LuaLibraryMetadata* metadata = new LuaLibraryMetadata{"", "", 0, 0};
            // Each value read stays on the stack and pushes the table one place deeper, hence the
            // indexes -1 to -4 and the single pop of four. A name or publisherId that is neither
            // string nor number becomes empty.
            lua_getfield(L, -1, "name");
            metadata->name = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
            lua_getfield(L, -2, "publisherId");
            metadata->publisherId = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
            lua_getfield(L, -3, "version");
            metadata->version = Qel::LuaNumber::ToInt(L, -1);
            lua_getfield(L, -4, "revision");
            metadata->revision = Qel::LuaNumber::ToInt(L, -1);
            lua_pop(L, 4);
            delete fMetadata;
            fMetadata = metadata;
        }
    }
    if (result > 0)
    {
        lua_getfield(L, -1, "usesProviders");
        // Only nil counts as unset: a table with usesProviders = false also goes without the
        // extension.
        const bool usesProviders = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!usesProviders)
        {
            // A light userdata does not keep the object alive; the registry entry made in
            // OpenWrapper does.
            lua_pushlightuserdata(L, this);
            lua_pushcclosure(L, &GetProperty, 1);
            KorvelLibrarySetExtension(L, -2);
        }
    }
    return result;
}

int LuaLibrary::OpenWrapper(LuaLibrary* library, lua_State* L)
{
    if (!library->Initialize(L, KorvelLuaGetContext(L)))
    {
        const char* name = library->GetName();
        // The message is put together before the delete, since GetName may return a pointer into
        // the object. Without a name, the opener's first argument is used if it is a string.
        std::string message = "could not initialize the native library ";
        message += name ? name : (lua_isstring(L, 1) ? lua_tostring(L, 1) : "(unnamed)");
        delete library;
        return luaL_error(L, "%s", message.c_str());
    }
    const int result = library->Open(L);
    if (result > 0)
    {
        // Anchor the object to its own library table, so a second library
        // opened under the same name cannot release this one while its
        // closures still point at it.
        const int table = lua_gettop(L);
        KorvelLuaPushUserdata(L, library, kMetatableName);
        lua_pushvalue(L, table);
        lua_insert(L, -2);
        // The stack holds table, table, userdata here. The call takes the upper two as key and
        // value, leaving the library table on top as the result.
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    else
    {
        // Nothing holds a library whose Open made no table.
        delete library;
    }
    return result;
}

int LuaLibrary::GetProperty(lua_State* L)
{
    LuaLibrary* library = GetLibrary(L);
    return library ? library->ValueForKey(L) : 0;
}

void LuaLibrary::InitializeMetatable(lua_State* L)
{
    KorvelLuaInitializeGCMetatable(L, kMetatableName, &Finalizer);
}

int LuaLibrary::Finalizer(lua_State* L)
{
    // Checked: a script can reach this function through the metatable and
    // hand it any value.
    void** box = static_cast<void**>(luaL_checkudata(L, 1, kMetatableName));
    // Clearing the box afterwards makes a second call delete a null pointer, which does nothing.
    delete static_cast<LuaLibrary*>(*box);
    *box = nullptr;
    return 0;
}

// Meaningful only inside a closure whose first upvalue is the library pointer, as Open makes it.
// Called without such an upvalue it gives null, which GetProperty answers with no value.
LuaLibrary* LuaLibrary::GetLibrary(lua_State* L)
{
    return static_cast<LuaLibrary*>(lua_touserdata(L, lua_upvalueindex(1)));
}

} // namespace Korvel
