#pragma once

#include <lua.hpp>

#include <exception>

namespace Qel
{

// The runtime scope that listener dispatch enters: the runtime's begin/end
// pair around every entry into the engine.
class MCriticalSection
{
public:
    virtual void Begin() const = 0;
    virtual void End() const = 0;

protected:
    ~MCriticalSection() = default;
};

namespace Lua
{

// A listener reference handed to native code; opaque to plugins.
struct Ref
{
    int fTable; // always LUA_REGISTRYINDEX
    int fRef;
};

typedef int (*LoaderFunction)(lua_State* L);
typedef int (*PushArgsFunction)(lua_State* L);

struct ModuleLoader
{
    const char* name;
    lua_CFunction loader;
};

// Registry keys private to the engine.
extern const char kThreadKey[];
extern const char kCriticalSectionKey[];
extern const char kGlobalContextKey[];

// The text for a protected-call status: "Runtime error", "Syntax error", ...
const char* ErrorKind(int status);

int Normalize(lua_State* L, int index);
lua_State* GetKorvelThread(lua_State* L);
lua_State* New(int flags);
void Delete(lua_State* L);

void InitializeContext(lua_State* L, void* context, const char* metatableName);
void* GetContext(lua_State* L);

Ref* NewRef(lua_State* L, int index);
void DeleteRef(lua_State* L, Ref* ref);
bool EqualRef(lua_State* L, const Ref* ref, int index);

void NewEvent(lua_State* L, const char* eventName);
void DispatchEvent(lua_State* L, const Ref* ref, int nresults);
void DispatchRuntimeEvent(lua_State* L, int nresults);
void RuntimeDispatchEvent(lua_State* L, int index);
void PushRuntime(lua_State* L);
bool IsListener(lua_State* L, int index, const char* eventName);

// Closes the metatable at `index` to scripts: getmetatable answers false,
// and an __index that is the metatable itself becomes a separate table of
// its methods (the entries whose names do not start with "__"), so no script
// reaches __gc or another metamethod through an object. Every metatable of a
// userdata the engine hands to Lua is sealed once it is filled.
void SealMetatable(lua_State* L, int index);
// The metatables these make are sealed.
void NewGCMetatable(lua_State* L, const char* name, lua_CFunction gc);
void NewMetatable(lua_State* L, const char* name, const luaL_Reg methods[]);
void InitializeGCMetatable(lua_State* L, const char* name, lua_CFunction gc);
void InitializeMetatable(lua_State* L, const char* name, const luaL_Reg methods[]);
void PushUserdata(lua_State* L, void* pointer, const char* metatableName);
void* ToUserdata(lua_State* L, int index);
// The string at index for a C API: null when the value is not a string (or
// a number) or holds an embedded NUL, which a C string would silently cut.
const char* ToCString(lua_State* L, int index);
void* CheckUserdata(lua_State* L, int index, const char* metatableName);
void* TestUserdata(lua_State* L, int index, const char* metatableName);
// The pointer held by the full userdata at index when its metatable is the
// registry entry of that name; null for any other value, a userdata of
// another kind included. The engine reads its own userdata back with this
// (never with ToUserdata, which trusts any userdata). Raises nothing.
void* ToUserdataOf(lua_State* L, int index, const char* metatableName);
// The string at index as a property name: null unless the value is a string
// without an embedded NUL (so "a\0b" never reads as "a"). Never converts a
// number in place.
const char* ToKey(lua_State* L, int index);

void RegisterModuleLoader(lua_State* L, const char* name, lua_CFunction loader, int nupvalues);
void RegisterModuleLoaders(lua_State* L, const ModuleLoader list[], int nupvalues);
int OpenModule(lua_State* L, lua_CFunction loader);
void InsertPackageLoader(lua_State* L, lua_CFunction loader, int index, void* userdata);

lua_CFunction GetErrorHandler(lua_CFunction defaultHandler);
void SetErrorHandler(lua_CFunction handler);

int DoCall(lua_State* L, int nargs, int nresults);
int DoBuffer(lua_State* L, lua_CFunction loader, lua_CFunction pushArgs);
int DoFile(lua_State* L, const char* path, int nargs, bool clear);
bool PushModule(lua_State* L, const char* name);
int CallObjectMethod(lua_State* L, const char* signature, va_list arguments,
                     const char* methodName);
void PushCachedFunction(lua_State* L, lua_CFunction f);
// Copies the table at `index` of `source` onto `destination`'s stack: nil,
// booleans, numbers, strings and tables (a table met again, itself included,
// is the same copy); other values are left out. Raises a Lua error in
// `destination` for a table nesting too deep or holding too much.
void CopyTable(lua_State* destination, lua_State* source, int index);
void AddKorvelViewListener(lua_State* L, lua_CFunction f, void* pointer);
void Warning(lua_State* L, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The boundary between engine C++ and Lua: runs a native function and turns
// a C++ exception it throws into an ordinary Lua error, raised only after the
// exception has been destroyed. Lua's own errors pass through untouched.
template <lua_CFunction F> int Boundary(lua_State* L)
{
    char message[256];
    try
    {
        return F(L);
    }
    catch (const std::exception& e)
    {
        snprintf(message, sizeof(message), "%s", e.what());
    }
    return luaL_error(L, "%s", message);
}

// The boundary as a closure, for functions known at run time: pushes `f`
// wrapped in the boundary, with the `nupvalues` values on top of the stack
// as its upvalues (taken as lua_pushcclosure takes them). `f` sees them as
// its upvalues 1..nupvalues, as if pushed with lua_pushcclosure, and nil
// past them (at least up to kMaxBoundaryUpvalues). At most
// kMaxFunctionUpvalues: a Lua
// 5.1 C closure holds 255 upvalues and the boundary takes one; a count
// outside 0..kMaxFunctionUpvalues (or more than the stack holds) raises a
// Lua error. RegisterModuleLoaders takes the same counts.
constexpr int kMaxBoundaryUpvalues = 4;
constexpr int kMaxFunctionUpvalues = 254;
void PushFunction(lua_State* L, lua_CFunction f, int nupvalues = 0);
// The native function that the function at `index` runs: the wrapped one for
// a boundary closure, lua_tocfunction's answer otherwise (null for a Lua
// function or another value).
lua_CFunction ToFunction(lua_State* L, int index);

// luaL_register for the engine's libraries: the same table (created or
// reused under `name`, or the table on top when name is null), with every
// function registered inside the boundary. Engine code registers library
// functions only through this (scripts/check-layers checks it), so no C++
// exception of a library function crosses into Lua.
void Register(lua_State* L, const char* name, const luaL_Reg functions[]);

} // namespace Lua

// Checks on destruction that the Lua stack is where it was.
class LuaStackGuard
{
public:
    LuaStackGuard(lua_State* L, const char* label, int delta = 0);
    ~LuaStackGuard();

private:
    lua_State* fL;
    int fExpectedTop;
    const char* fLabel;
};

} // namespace Qel
