#pragma once

#include <lua.hpp>

namespace Qel
{

class MPlatform;
class RefCounter;
class String;
class WeakLuaStateRef;

// Binds a native object (a physics joint, a collision contact) to a Lua
// userdata that native code can push again later without keeping it alive:
// the registry table "userdataWrapper" maps the wrapper to its userdata
// weakly, so the script alone decides the userdata's life.
class UserdataWrapper
{
public:
    UserdataWrapper(const WeakLuaStateRef& handle, void* object, const char* metatableName);
    ~UserdataWrapper();

    UserdataWrapper(const UserdataWrapper&) = delete;
    UserdataWrapper& operator=(const UserdataWrapper&) = delete;

    // Pushes the userdata (nil once collected) and returns 1; 0 when the Lua
    // state is gone.
    int Push() const;
    void* GetObject() const { return fObject; }
    void SetObject(void* object) { fObject = object; }

    static void PushWrapperTable(lua_State* L);
    static UserdataWrapper* FinalizedSentinel();

private:
    UserdataWrapper();

    RefCounter* fCounter;
    lua_State* fL;
    void* fObject;
};

namespace Lua
{

void SetFieldNumber(lua_State* L, const char* key, size_t keyLength, float value);

// Enumerations scripts see as opaque constants: the token of value i is the
// address of byte i of a static block, pushed as a light userdata.
inline const void* PointerForEnum(const void* base, int index)
{
    return static_cast<const unsigned char*>(base) + index;
}
bool IsEnumPointer(const void* base, const void* token, int count);
int EnumForPointer(const void* base, const void* token, int count, int defaultValue);

// The block of the directory constants (system.DocumentsDirectory, ...).
const void* DirectoryTokenBase();

// Reads a file name at i and an optional directory token after it, and
// resolves it through the platform; returns the index of the first argument
// it did not consume.
int ToFilePath(lua_State* L, MPlatform& platform, int i, String& path);

} // namespace Lua

} // namespace Qel
