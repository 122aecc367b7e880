/*
 * Wraps the Lua C API for a host: contexts and references kept in the registry, event dispatch,
 * metatables, native functions, module loaders and table copies between states. Script code is
 * mostly entered through DoCall, which installs the error handler, logs failures the handler does
 * not see and leaves no error object behind. Native functions registered by Register and the
 * module loader calls go through PushFunction, whose trampolines turn C++ exceptions into Lua
 * errors. Most helpers work on the top of the stack, so their effect on its height is part of
 * their contract.
 */
#include "Qel_Lua.hpp"

#include "Qel_Log.hpp"
#include "Qel_LuaChunk.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_Profiling.hpp"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Qel
{
namespace Lua
{

// Registry field names. Whatever stores these pointers must use the same strings, since the
// getters below find them by name alone.
const char kThreadKey[] = "_korvel.thread.libqel/Qel_LuaContext.cpp";
const char kCriticalSectionKey[] = "_korvel.criticalSection.libqel/Qel_LuaContext.cpp";
const char kGlobalContextKey[] = "KorvelGlobalContext";

namespace
{

// One handler for the whole process, shared by all Lua states. Null means that the default passed
// to GetErrorHandler applies.
lua_CFunction sErrorHandler = nullptr;

// Gives null when the registry holds no userdata under the key, which turns CriticalScope into a
// no-op.
const MCriticalSection* GetCriticalSection(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kCriticalSectionKey);
    const MCriticalSection* section = static_cast<const MCriticalSection*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return section;
}

// Holds the state's critical section, if it has one, for the lifetime of the object. Leave ends it
// early and clears the pointer, so the destructor does not call End a second time.
class CriticalScope
{
public:
    explicit CriticalScope(lua_State* L) : fSection(GetCriticalSection(L))
    {
        if (fSection)
        {
            fSection->Begin();
        }
    }
    ~CriticalScope() { Leave(); }
    void Leave()
    {
        if (fSection)
        {
            fSection->End();
            fSection = nullptr;
        }
    }

private:
    const MCriticalSection* fSection;
};

int DefaultErrorHandler(lua_State* L)
{
    return LuaContext::Traceback(L);
}

} // namespace

const char* ErrorKind(int status)
{
    switch (status)
    {
    case LUA_ERRRUN:
        return "Runtime error";
    case LUA_ERRSYNTAX:
        return "Syntax error";
    case LUA_ERRMEM:
        return "Out of Memory error";
    default:
        return "Generic error";
    }
}

// Turns a relative index into an absolute one, which stays right while more values are pushed.
// With five values on the stack, -2 becomes 4. Pseudo-indices such as LUA_REGISTRYINDEX, and
// indices already positive, come back unchanged.
int Normalize(lua_State* L, int index)
{
    return (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(L) + index + 1 : index;
}

lua_State* GetKorvelThread(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kThreadKey);
    lua_State* result = static_cast<lua_State*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return result;
}

// Bit 0 of flags opens the standard libraries. The result is null when Lua cannot allocate the
// state.
lua_State* New(int flags)
{
    lua_State* L = luaL_newstate();
    if (L && (flags & 1))
    {
        luaL_openlibs(L);
    }
    return L;
}

void Delete(lua_State* L)
{
    if (L)
    {
        lua_close(L);
    }
}

// With a metatable name the pointer is boxed in a full userdata, which can carry a metatable of
// its own and so a __gc; light userdata all share one. Without a name the bare pointer is stored.
// A null context leaves the registry as it was.
void InitializeContext(lua_State* L, void* context, const char* metatableName)
{
    if (!context)
    {
        return;
    }
    if (metatableName)
    {
        void** box = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
        *box = context;
        luaL_getmetatable(L, metatableName);
        lua_setmetatable(L, -2);
    }
    else
    {
        lua_pushlightuserdata(L, context);
    }
    lua_setfield(L, LUA_REGISTRYINDEX, kGlobalContextKey);
}

void* GetContext(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kGlobalContextKey);
    void* result = nullptr;
    // This test must come first, because lua_isuserdata is true for both kinds. A light userdata
    // is the pointer itself, while a full one is a box that has to be read through.
    if (lua_islightuserdata(L, -1))
    {
        result = lua_touserdata(L, -1);
    }
    else if (lua_isuserdata(L, -1))
    {
        result = *static_cast<void**>(lua_touserdata(L, -1));
    }
    lua_pop(L, 1);
    return result;
}

// The registry entry keeps the value alive until DeleteRef releases both the entry and the
// malloc'd Ref. The original stays on the stack, since luaL_ref pops the copy pushed here. Null
// means that the allocation failed and nothing was pushed.
Ref* NewRef(lua_State* L, int index)
{
    Ref* ref = static_cast<Ref*>(std::malloc(sizeof(Ref)));
    if (!ref)
    {
        return nullptr;
    }
    lua_pushvalue(L, index);
    ref->fTable = LUA_REGISTRYINDEX;
    ref->fRef = luaL_ref(L, LUA_REGISTRYINDEX);
    return ref;
}

void DeleteRef(lua_State* L, Ref* ref)
{
    if (ref)
    {
        luaL_unref(L, ref->fTable, ref->fRef);
        std::free(ref);
    }
}

bool EqualRef(lua_State* L, const Ref* ref, int index)
{
    if (!ref)
    {
        return false;
    }
    // Made absolute before the referenced value is pushed, or a relative index would then point
    // one slot off. lua_equal may run an __eq metamethod.
    index = Normalize(L, index);
    lua_rawgeti(L, ref->fTable, ref->fRef);
    bool equal = lua_equal(L, -1, index);
    lua_pop(L, 1);
    return equal;
}

void NewEvent(lua_State* L, const char* eventName)
{
    if (!L || !eventName)
    {
        Qel_LogPrintf("ERROR: Lua::NewEvent: missing parameter (L: %p, eventName: %s)\n",
                      static_cast<void*>(L), eventName ? eventName : "(null)");
        return;
    }
    // Room for the name and the few fields most events add, so that filling
    // the table does not grow it step by step.
    lua_createtable(L, 0, 4);
    lua_pushstring(L, eventName);
    lua_setfield(L, -2, "name");
}

// Expects the event table on top of the stack. A function listener is called with the event; a
// table listener is called as a method named after the event, with the table as its first
// argument.
void DispatchEvent(lua_State* L, const Ref* ref, int nresults)
{
    if (!ref)
    {
        return;
    }
    lua_getfield(L, -1, "name");
    // lua_isstring also accepts numbers, so the second test turns them away, along with strings
    // that read as numbers, such as "12".
    if (!lua_isstring(L, -1) || lua_isnumber(L, -1))
    {
        luaL_error(L, "[Lua::DispatchEvent()] ERROR: Attempt to dispatch malformed event. The "
                      "event must have a 'name' string property.\n");
    }
    const char* name = lua_tostring(L, -1);
    // The name stays on the stack above the event, which keeps the string behind `name` alive
    // while it is used below.
    const int eventIndex = lua_gettop(L) - 1;

    // Check the listener before entering the runtime scope, so no error is
    // ever raised while the scope is held.
    lua_rawgeti(L, ref->fTable, ref->fRef);
    int nargs = 0;
    if (lua_isfunction(L, -1))
    {
        lua_pushvalue(L, eventIndex);
        nargs = 1;
    }
    else if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, name);
        if (!lua_isfunction(L, -1))
        {
            luaL_error(L,
                       "[Lua::DispatchEvent()] ERROR: Table listener's property '%s' is not "
                       "a function.\n",
                       name);
        }
        // Moves the method below the listener table, giving method, listener, event: the order of
        // listener:method(event).
        lua_insert(L, -2);
        lua_pushvalue(L, eventIndex);
        nargs = 2;
    }
    else
    {
        luaL_error(L,
                   "[Lua::DispatchEvent()] ERROR: Listener must be a function or a table, "
                   "not a '%s'.\n",
                   luaL_typename(L, -1));
    }
    {
        CriticalScope scope(L);
        DoCall(L, nargs, nresults);
    }
    // Results (if any) sit above the name and the event; callers pass 0.
    if (nresults <= 0)
    {
        lua_pop(L, 2);
    }
}

// Takes the event off the top of the stack and leaves exactly the wanted number of values in its
// place: the results of Runtime:dispatchEvent(event), or nils if the call fails or Runtime is not
// a table. Callers can therefore count on the same stack height either way.
void DispatchRuntimeEvent(lua_State* L, int nresults)
{
    const int t = lua_gettop(L);
    lua_getfield(L, t, "name");
    // Compares the type itself, so a numeric name is refused while a string such as "12" passes.
    const bool named = lua_type(L, -1) == LUA_TSTRING;
    lua_pop(L, 1);
    if (!named)
    {
        lua_pop(L, 1);
        luaL_error(L, "[Lua::DispatchRuntimeEvent()] ERROR: Attempt to dispatch malformed event. "
                      "The event must have a 'name' string property.\n");
    }
    const int wanted = nresults > 0 ? nresults : 0;
    CriticalScope scope(L);
    lua_getglobal(L, "Runtime");
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "dispatchEvent");
        lua_insert(L, t);     // method, event, Runtime
        lua_insert(L, t + 1); // method, Runtime, event
        int status = DoCall(L, 2, wanted);
        scope.Leave();
        if (status == 0)
        {
            return;
        }
    }
    else
    {
        Qel_LogPrintf("[Lua::DispatchRuntimeEvent()] ERROR: 'Runtime' is not valid.\n");
        // Removes whatever Runtime was, and the event, just as a call would have consumed them.
        lua_pop(L, 2);
        scope.Leave();
    }
    for (int i = 0; i < wanted; ++i)
    {
        lua_pushnil(L);
    }
}

// Unlike DispatchRuntimeEvent, this takes the event at any index, passes a copy and leaves the
// original where it was. Failures are logged and not raised.
void RuntimeDispatchEvent(lua_State* L, int index)
{
    index = Normalize(L, index);
    if (!lua_istable(L, index))
    {
        Qel_LogPrintf(
            "[ERROR] Lua::RuntimeDispatchEvent() expected the 'event' at index (%d) to be a "
            "Lua table.\n",
            index);
        return;
    }
    Qel_LogPrintf("[Lua::RuntimeDispatchEvent()] WARNING: This function is deprecated. Use "
                  "Lua::DispatchRuntimeEvent() instead.\n");
    lua_getglobal(L, "Runtime");
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "dispatchEvent");
        lua_insert(L, -2);
        lua_pushvalue(L, index);
        DoCall(L, 2, 0);
    }
    else
    {
        lua_pop(L, 1);
        Qel_LogPrintf("ERROR: no runtime to send event to\n");
    }
}

void PushRuntime(lua_State* L)
{
    lua_getglobal(L, "Runtime");
}

// A function listens to any event; a table does so only if its field named after the event is a
// function. The lookup honors __index, so an inherited method counts too.
bool IsListener(lua_State* L, int index, const char* eventName)
{
    if (lua_isfunction(L, index))
    {
        return true;
    }
    if (!lua_istable(L, index) || !eventName)
    {
        return false;
    }
    lua_getfield(L, index, eventName);
    bool result = lua_isfunction(L, -1);
    lua_pop(L, 1);
    return result;
}

// Hides the metatable from scripts: with __metatable set to false, getmetatable returns false and
// setmetatable raises an error. If __index is the metatable itself, it is replaced by a separate
// table holding the entries without a leading "__", so that object.__gc finds nothing. That table
// is a snapshot: methods added to the metatable after sealing are not visible through objects.
void SealMetatable(lua_State* L, int index)
{
    if (index < 0 && index > LUA_REGISTRYINDEX)
    {
        index = lua_gettop(L) + index + 1;
    }
    if (!lua_istable(L, index))
    {
        return;
    }
    lua_pushliteral(L, "__index");
    lua_rawget(L, index);
    if (lua_rawequal(L, -1, index))
    {
        lua_newtable(L);
        const int methods = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, index))
        {
            std::size_t n = 0;
            // The type is checked first because lua_tolstring would turn a numeric key into a
            // string in place, which confuses lua_next.
            const char* key = lua_type(L, -2) == LUA_TSTRING ? lua_tolstring(L, -2, &n) : nullptr;
            if (key && n >= 2 && key[0] == '_' && key[1] == '_')
            {
                lua_pop(L, 1);
                continue;
            }
            // The stack goes from key, value to key, key, value. The rawset consumes the upper
            // pair and leaves the key that lua_next needs.
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, methods);
        }
        lua_pushliteral(L, "__index");
        lua_pushvalue(L, methods);
        lua_rawset(L, index);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_pushliteral(L, "__metatable");
    lua_pushboolean(L, 0);
    lua_rawset(L, index);
}

// Leaves the metatable on the stack; InitializeGCMetatable is the same without that. If the name
// is already registered, the existing table is fetched and its __gc replaced.
void NewGCMetatable(lua_State* L, const char* name, lua_CFunction gc)
{
    luaL_newmetatable(L, name);
    lua_pushcfunction(L, gc);
    lua_setfield(L, -2, "__gc");
    SealMetatable(L, -1);
}

// The list ends at a null name, and a null list gives a metatable without methods. Sealing comes
// last, so that a self-referring __index is split only after all the methods are in.
void NewMetatable(lua_State* L, const char* name, const luaL_Reg methods[])
{
    luaL_newmetatable(L, name);
    for (const luaL_Reg* m = methods; m && m->name; ++m)
    {
        lua_pushcfunction(L, m->func);
        lua_setfield(L, -2, m->name);
    }
    SealMetatable(L, -1);
}

void InitializeGCMetatable(lua_State* L, const char* name, lua_CFunction gc)
{
    NewGCMetatable(L, name, gc);
    lua_pop(L, 1);
}

void InitializeMetatable(lua_State* L, const char* name, const luaL_Reg methods[])
{
    NewMetatable(L, name, methods);
    lua_pop(L, 1);
}

// Accepts numbers as well, which Lua converts to strings in place on the stack. A string with an
// embedded zero byte gives null: for "a\0b" the length is 3 but strlen stops at 1. The pointer
// belongs to Lua and holds only while the value is reachable.
const char* ToCString(lua_State* L, int index)
{
    std::size_t n = 0;
    const char* s = lua_isstring(L, index) ? lua_tolstring(L, index, &n) : nullptr;
    return s && std::strlen(s) == n ? s : nullptr;
}

// The userdata holds just the pointer, not the object. If no metatable is registered under the
// name, the value is still pushed, without one.
void PushUserdata(lua_State* L, void* pointer, const char* metatableName)
{
    void** box = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
    *box = pointer;
    if (metatableName)
    {
        luaL_getmetatable(L, metatableName);
        if (lua_istable(L, -1))
        {
            lua_setmetatable(L, -2);
        }
        else
        {
            lua_pop(L, 1);
        }
    }
}

// Refuses light userdata, whose address is no box to read through. The metatable is not checked,
// so the block must be known to begin with a pointer; ToUserdataOf checks the type as well.
void* ToUserdata(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA)
    {
        return nullptr;
    }
    void** box = static_cast<void**>(lua_touserdata(L, index));
    return box ? *box : nullptr;
}

void* CheckUserdata(lua_State* L, int index, const char* metatableName)
{
    void** box = static_cast<void**>(luaL_checkudata(L, index, metatableName));
    return *box;
}

// Returns the userdata block itself, not a pointer stored in it; ToUserdataOf does that last step.
// Where CheckUserdata raises an error, a mismatch here gives null. lua_getmetatable pushes nothing
// when there is no metatable, so the early return leaves the stack level.
void* TestUserdata(lua_State* L, int index, const char* metatableName)
{
    void* block = lua_touserdata(L, index);
    if (!block || lua_islightuserdata(L, index) || !lua_getmetatable(L, index))
    {
        return nullptr;
    }
    luaL_getmetatable(L, metatableName);
    bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same ? block : nullptr;
}

void* ToUserdataOf(lua_State* L, int index, const char* metatableName)
{
    void** box = static_cast<void**>(TestUserdata(L, index, metatableName));
    return box ? *box : nullptr;
}

// Stricter than ToCString: a number gives null and is not converted, so a key can be tested during
// lua_next without upsetting the walk.
const char* ToKey(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TSTRING)
    {
        return nullptr;
    }
    size_t length = 0;
    const char* key = lua_tolstring(L, index, &length);
    return std::strlen(key) == length ? key : nullptr;
}

namespace
{

// A boundary closure keeps the wrapped function's own upvalues first, where
// the function reads them, nil after them up to a padded count, and the
// function itself in the upvalue after those: a function reads nil past its
// own upvalues as a plain C function does (up to the padded count, which is
// at least kMaxBoundaryUpvalues). The counts pad to 4, 8, 16 ... 128 and
// kMaxFunctionUpvalues, one trampoline each.
template <int Slot> int BoundaryClosure(lua_State* L)
{
    // The text is copied out of the exception, cut to 255 bytes, so that luaL_error can be called
    // after the catch block has ended. Its jump must not leave the handler while the exception
    // object is still alive. Exceptions not derived from std::exception pass through.
    char message[256];
    try
    {
        auto f = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(Slot)));
        return f(L);
    }
    catch (const std::exception& e)
    {
        snprintf(message, sizeof(message), "%s", e.what());
    }
    return luaL_error(L, "%s", message);
}

// This array and kTrampolines match by position: the trampoline at i reads the wrapped function
// from upvalue kPaddedCounts[i] + 1. The counts must ascend, as PushFunction takes the first one
// that is large enough.
constexpr std::array<int, 7> kPaddedCounts = {
    {kMaxBoundaryUpvalues, 8, 16, 32, 64, 128, kMaxFunctionUpvalues}};
constexpr std::array<lua_CFunction, 7> kTrampolines = {
    {&BoundaryClosure<kMaxBoundaryUpvalues + 1>, &BoundaryClosure<9>, &BoundaryClosure<17>,
     &BoundaryClosure<33>, &BoundaryClosure<65>, &BoundaryClosure<129>,
     &BoundaryClosure<kMaxFunctionUpvalues + 1>}};

} // namespace

// Consumes the top nupvalues values and pushes one closure over them. The range check also
// guarantees that the search for a tier ends inside the array.
void PushFunction(lua_State* L, lua_CFunction f, int nupvalues)
{
    if (nupvalues < 0 || nupvalues > kMaxFunctionUpvalues || lua_gettop(L) < nupvalues)
    {
        luaL_error(L, "upvalue count out of range for a library function (%d, at most %d)",
                   nupvalues, kMaxFunctionUpvalues);
        return;
    }
    // With 5 upvalues the search stops at 8: three nils fill the gap, the function goes into
    // upvalue 9, and the closure is made with 9 upvalues.
    size_t tier = 0;
    while (kPaddedCounts[tier] < nupvalues)
    {
        ++tier;
    }
    const int slots = kPaddedCounts[tier];
    luaL_checkstack(L, slots - nupvalues + 1, "pushing a library function");
    for (int i = nupvalues; i < slots; ++i)
    {
        lua_pushnil(L);
    }
    lua_pushlightuserdata(L, reinterpret_cast<void*>(f));
    lua_pushcclosure(L, kTrampolines[tier], slots + 1);
}

// Undoes PushFunction: a closure made there yields the function it wraps, any other C function
// yields itself, and other values give null. The upvalue pushed by lua_getupvalue is popped again.
lua_CFunction ToFunction(lua_State* L, int index)
{
    lua_CFunction f = lua_tocfunction(L, index);
    for (size_t tier = 0; f && tier < kTrampolines.size(); ++tier)
    {
        if (f == kTrampolines[tier] && lua_getupvalue(L, index, kPaddedCounts[tier] + 1))
        {
            f = reinterpret_cast<lua_CFunction>(lua_touserdata(L, -1));
            lua_pop(L, 1);
            break;
        }
    }
    return f;
}

// Leaves the library table on the stack. The functions are set one at a time, because
// luaL_register would push them directly, without the trampoline.
void Register(lua_State* L, const char* name, const luaL_Reg functions[])
{
    // luaL_register with no functions makes or finds the table alone.
    static const luaL_Reg kNone[] = {{nullptr, nullptr}};
    luaL_register(L, name, kNone);
    for (const luaL_Reg* f = functions; f && f->name; ++f)
    {
        PushFunction(L, f->func);
        lua_setfield(L, -2, f->name);
    }
}

void RegisterModuleLoader(lua_State* L, const char* name, lua_CFunction loader, int nupvalues)
{
    const ModuleLoader list[] = {{name, loader}, {nullptr, nullptr}};
    RegisterModuleLoaders(L, list, nupvalues);
}

// Stores each loader in package.preload, where require looks for it by name. The top nupvalues
// values are shared out as copies, one set for each loader, and the originals are popped at the
// end. The list ends at a null loader.
void RegisterModuleLoaders(lua_State* L, const ModuleLoader list[], int nupvalues)
{
    if (nupvalues < 0 || nupvalues > kMaxFunctionUpvalues || lua_gettop(L) < nupvalues)
    {
        luaL_error(L, "upvalue count out of range for module loaders (%d, at most %d)", nupvalues,
                   kMaxFunctionUpvalues);
        return;
    }
    luaL_checkstack(L, nupvalues + 4, "registering module loaders");
    // With five values on the stack and two upvalues, the first one is at 4. The index is
    // absolute, so it holds while package and preload are pushed.
    const int first = lua_gettop(L) - nupvalues + 1;
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    for (const ModuleLoader* entry = list; entry->loader; ++entry)
    {
        for (int i = 0; i < nupvalues; ++i)
        {
            lua_pushvalue(L, first + i);
        }
        PushFunction(L, entry->loader, nupvalues);
        lua_setfield(L, -2, entry->name);
    }
    lua_pop(L, 2 + nupvalues);
}

// Runs the loader in the current frame, where it must leave one callable value on top. That value
// is moved below the n arguments already there and called with them, giving one result. The call
// is unprotected, so errors reach the caller.
int OpenModule(lua_State* L, lua_CFunction loader)
{
    const int n = lua_gettop(L);
    loader(L);
    lua_insert(L, 1);
    lua_call(L, n, 1);
    return 1;
}

// Performs table.insert(package.loaders, index, loader). An index below 1 leaves the position out,
// which appends; otherwise the loaders from that position on move up by one. A non-null userdata
// reaches the loader as its first upvalue.
void InsertPackageLoader(lua_State* L, lua_CFunction loader, int index, void* userdata)
{
    lua_getglobal(L, "table");
    lua_getfield(L, -1, "insert");
    lua_remove(L, -2);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    lua_remove(L, -2);
    int nargs = 2;
    if (index >= 1)
    {
        lua_pushinteger(L, index);
        nargs = 3;
    }
    if (userdata)
    {
        lua_pushlightuserdata(L, userdata);
        lua_pushcclosure(L, loader, 1);
    }
    else
    {
        lua_pushcfunction(L, loader);
    }
    lua_call(L, nargs, 0);
}

lua_CFunction GetErrorHandler(lua_CFunction defaultHandler)
{
    return sErrorHandler ? sErrorHandler : defaultHandler;
}

void SetErrorHandler(lua_CFunction handler)
{
    sErrorHandler = handler;
}

// Calls the function lying below nargs arguments, in protected mode. On success the results take
// the place of function and arguments; on failure nothing does, since the error object is popped
// here, so callers that promised results must supply them. Returns the lua_pcall status.
int DoCall(lua_State* L, int nargs, int nresults)
{
    // The function's own slot. With the function at 3 and two arguments the top is 5, so base is
    // 3; the handler goes in there and the function moves up to 4.
    const int base = lua_gettop(L) - nargs;
    lua_pushcfunction(L, GetErrorHandler(&DefaultErrorHandler));
    lua_insert(L, base);
    // The previous state is kept and handed back after the call, so that nested calls restore it
    // in turn.
    lua_State* previous = LuaContext::BeginInterruptible(L);
    int status = lua_pcall(L, nargs, nresults, base);
    LuaContext::EndInterruptible(previous);
    // With the handler gone, the results or the error object begin at base again.
    lua_remove(L, base);
    if (status != 0)
    {
        Profiling::UnwindMarkers(L);
        lua_gc(L, LUA_GCCOLLECT, 0);
        if (lua_gettop(L) >= base)
        {
            // Runtime errors have already been through the handler. Lua does not run it for memory
            // errors, so those and the other kinds are logged here.
            if (status != LUA_ERRRUN)
            {
                const char* message = lua_tostring(L, -1);
                Qel_LogPrintf("ERROR: %s\n%s\n", ErrorKind(status),
                              message ? message : "(error object is not a string)");
            }
            lua_pop(L, 1);
        }
    }
    return status;
}

// The loader must push a chunk and return 0, or return an error status. pushArgs, which may be
// null, then pushes the arguments above the chunk and returns their number. The results of the
// chunk are dropped.
int DoBuffer(lua_State* L, lua_CFunction loader, lua_CFunction pushArgs)
{
    int status = loader(L);
    int nargs = pushArgs ? pushArgs(L) : 0;
    if (status == 0)
    {
        status = DoCall(L, nargs, 0);
    }
    return status;
}

// The caller pushes the arguments first. With clear set the results are dropped, otherwise all of
// them stay on the stack. The "@" in front of the chunk name tells Lua that it is a file name, for
// use in messages.
int DoFile(lua_State* L, const char* path, int nargs, bool clear)
{
    // Binary chunks load only in the portable form, through the converter.
    int status = LoadChunkFile(L, path, (std::string("@") + (path ? path : "")).c_str());
    if (status == 0)
    {
        // The chunk was loaded on top of its arguments and has to lie below them: with two
        // arguments, a, b, chunk becomes chunk, a, b.
        lua_insert(L, -(nargs + 1));
        status = DoCall(L, nargs, clear ? 0 : LUA_MULTRET);
    }
    else if (lua_gettop(L) > 0)
    {
        const char* message = lua_tostring(L, -1);
        Qel_LogPrintf("ERROR: %s\n%s\n", ErrorKind(status),
                      message ? message : "(error object is not a string)");
        lua_pop(L, 1);
    }
    return status;
}

// Leaves the module's value on the stack when it returns true, and nothing when it returns false.
bool PushModule(lua_State* L, const char* name)
{
    if (!name)
    {
        return false;
    }
    lua_getglobal(L, "require");
    lua_pushstring(L, name);
    return DoCall(L, 1, 1) == 0;
}

// Calls a method of the table on top of the stack, or the function there if it is no table.
// Letters before '>' say which C arguments to read, and each character after it stands for one
// result: "ds>b" passes an int and a string and asks for one value. Result letters are counted,
// not checked against types. Returns the number of results on the stack, so 0 means a failure or a
// call that asked for none.
int CallObjectMethod(lua_State* L, const char* signature, va_list arguments, const char* methodName)
{
    if (!L || !signature)
    {
        return 0;
    }
    const int t = lua_gettop(L);
    int nargs = 0;
    if (lua_istable(L, t) && methodName)
    {
        lua_getfield(L, t, methodName);
        if (!lua_isfunction(L, -1))
        {
            Qel_LogPrintf("Could not call object method (%s): No method with that name exists "
                          "in table at top of stack.",
                          methodName);
            lua_pop(L, 1);
            return 0;
        }
        // Puts the method below the table, which thereby becomes the first argument and is counted
        // as such.
        lua_insert(L, t);
        nargs = 1;
    }
    else if (!lua_istable(L, t))
    {
        if (methodName)
        {
            Qel_LogPrintf("Could not call object method (%s): Table expected at top of stack.",
                          methodName);
        }
        if (!lua_isfunction(L, t))
        {
            Qel_LogPrintf("Function expected at top of stack.");
            return 0;
        }
    }
    const char* p = signature;
    for (; *p && *p != '>'; ++p)
    {
        luaL_checkstack(L, 1, "too many arguments");
        switch (*p)
        {
        case 'b':
            // A bool is promoted to int when passed through variable arguments, so it has to be
            // read as one.
            lua_pushboolean(L, va_arg(arguments, int));
            ++nargs;
            break;
        case 'd':
            lua_pushinteger(L, va_arg(arguments, int));
            ++nargs;
            break;
        case 'f':
            lua_pushnumber(L, va_arg(arguments, double));
            ++nargs;
            break;
        case 'l':
            lua_pushlightuserdata(L, va_arg(arguments, void*));
            ++nargs;
            break;
        case 's':
            lua_pushstring(L, va_arg(arguments, const char*));
            ++nargs;
            break;
        case 'p':
        case 't':
            // The argument is a stack index and the value there is copied. A relative index is
            // resolved at this moment, with the function and earlier arguments already in place.
            lua_pushvalue(L, va_arg(arguments, int));
            ++nargs;
            break;
        // Other letters are skipped and take no argument from the list.
        default:
            break;
        }
    }
    int nresults = 0;
    if (*p == '>')
    {
        nresults = static_cast<int>(std::strlen(p + 1));
    }
    return DoCall(L, nargs, nresults) == 0 ? nresults : 0;
}

// Keeps one closure for each C function in the registry, under the function's address. Repeated
// pushes give the same Lua value, which compares equal and needs no new allocation.
void PushCachedFunction(lua_State* L, lua_CFunction f)
{
    void* key = reinterpret_cast<void*>(f);
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isfunction(L, -1))
    {
        lua_pop(L, 1);
        lua_pushcfunction(L, f);
        lua_pushlightuserdata(L, key);
        // The stack is now function, key, function; the rawset takes the upper two and leaves the
        // function for the caller.
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
}

namespace
{

// Also limits the C recursion, as CheckCopy calls itself for each level of nesting.
const int kMaxCopyDepth = 100;
// A table reached along several paths is copied once; the walk is bounded
// all the same, counting every value it copies and every string byte.
const unsigned long kMaxCopyValues = 1ul << 20;
// 64 MiB, which is 67108864 bytes.
const unsigned long kMaxCopyBytes = 64ul << 20;

enum class CopyCheck
{
    kOK,
    kTooDeep,
    kTooLarge,
};

// Passed by reference through the whole walk, so the bounds apply to the full tree and not to each
// table.
struct CopyBudget
{
    unsigned long fValues = 0;
    unsigned long fBytes = 0;

    // Counts the value at index; false once either bound is passed.
    bool Take(lua_State* source, int index)
    {
        ++fValues;
        if (lua_type(source, index) == LUA_TSTRING)
        {
            fBytes += lua_objlen(source, index);
        }
        return fValues <= kMaxCopyValues && fBytes <= kMaxCopyBytes;
    }
};

// Walks a source table before anything is copied: refuses one that nests
// deeper than kMaxCopyDepth or would copy more than the budget allows. A table
// met again (shared, or containing itself) is walked once, as the copy makes
// it once.
CopyCheck CheckCopy(lua_State* source, int index, int seen, int depth, CopyBudget& budget)
{
    // The outermost table has depth 0, so 100 levels below it are accepted. The four slots cover
    // the key and value of lua_next and the pairs pushed for `seen`.
    if (depth > kMaxCopyDepth || !lua_checkstack(source, 4))
    {
        return CopyCheck::kTooDeep;
    }
    lua_pushvalue(source, index);
    lua_rawget(source, seen);
    const bool met = lua_toboolean(source, -1);
    lua_pop(source, 1);
    if (met)
    {
        return CopyCheck::kOK;
    }
    // Marked before its contents are walked, so a table that contains itself is found as met and
    // the recursion ends.
    lua_pushvalue(source, index);
    lua_pushboolean(source, 1);
    lua_rawset(source, seen);
    CopyCheck result = CopyCheck::kOK;
    lua_pushnil(source);
    while (result == CopyCheck::kOK && lua_next(source, index))
    {
        const int top = lua_gettop(source);
        // Visits the key, then the value, since a table can be either. Both indices are absolute,
        // as the recursion needs.
        for (int i = top - 1; result == CopyCheck::kOK && i <= top; ++i)
        {
            if (!budget.Take(source, i))
            {
                result = CopyCheck::kTooLarge;
            }
            else if (lua_type(source, i) == LUA_TTABLE)
            {
                result = CheckCopy(source, i, seen, depth + 1, budget);
            }
        }
        // While the walk goes on the key stays for lua_next. After a refusal the key goes too, so
        // that every level leaves the stack as it found it.
        lua_pop(source, result == CopyCheck::kOK ? 1 : 2);
    }
    return result;
}

bool CopyValue(lua_State* destination, lua_State* source, int index, int memo);

// Copies the table at `index` of `source` onto `destination`'s stack. `memo`
// (a destination stack index) maps each source table already copied to its
// copy, so a table reached twice is one copy reached twice.
void CopyTableChecked(lua_State* destination, lua_State* source, int index, int memo)
{
    index = Normalize(source, index);
    lua_checkstack(destination, 4);
    lua_checkstack(source, 4);
    // A table's address identifies it across the two states, where the table itself cannot serve
    // as a key.
    lua_pushlightuserdata(destination, const_cast<void*>(lua_topointer(source, index)));
    lua_rawget(destination, memo);
    if (lua_istable(destination, -1))
    {
        return;
    }
    lua_pop(destination, 1);
    lua_newtable(destination);
    // Recorded before the table is filled, so that a reference back to it, even from its own
    // contents, finds this copy.
    lua_pushlightuserdata(destination, const_cast<void*>(lua_topointer(source, index)));
    lua_pushvalue(destination, -2);
    lua_rawset(destination, memo);
    lua_pushnil(source);
    while (lua_next(source, index))
    {
        // A pair is copied only if both halves can be. CopyValue pushes nothing when it refuses,
        // so a refused key needs no cleanup, while a refused value leaves the key's copy to be
        // popped.
        if (CopyValue(destination, source, -2, memo))
        {
            if (CopyValue(destination, source, -1, memo))
            {
                lua_settable(destination, -3);
            }
            else
            {
                lua_pop(destination, 1);
            }
        }
        lua_pop(source, 1);
    }
}

bool CopyValue(lua_State* destination, lua_State* source, int index, int memo)
{
    switch (lua_type(source, index))
    {
    case LUA_TNIL:
        lua_pushnil(destination);
        return true;
    case LUA_TBOOLEAN:
        lua_pushboolean(destination, lua_toboolean(source, index));
        return true;
    case LUA_TNUMBER:
        lua_pushnumber(destination, lua_tonumber(source, index));
        return true;
    case LUA_TSTRING:
    {
        size_t length = 0;
        const char* s = lua_tolstring(source, index, &length);
        // The explicit length keeps zero bytes inside the string.
        lua_pushlstring(destination, s, length);
        return true;
    }
    case LUA_TTABLE:
        CopyTableChecked(destination, source, index, memo);
        return true;
    // Functions, userdata and threads belong to their own state and are not copied; the caller
    // leaves out the pair.
    default:
        return false;
    }
}

} // namespace

// Leaves the copy on top of the destination stack. The source is measured in full beforehand, so a
// refusal raises its error in the destination before any part of the copy exists there.
void CopyTable(lua_State* destination, lua_State* source, int index)
{
    index = Normalize(source, index);
    lua_newtable(source);
    CopyBudget budget;
    const CopyCheck check = lua_istable(source, index)
                                ? CheckCopy(source, index, lua_gettop(source), 0, budget)
                                : CopyCheck::kTooDeep;
    // Drops the table of visited tables before an error can be raised, leaving the source stack
    // balanced.
    lua_pop(source, 1);
    if (check == CopyCheck::kTooLarge)
    {
        luaL_error(destination,
                   "cannot copy a table holding more than %d values or %d MiB of strings",
                   int(kMaxCopyValues), int(kMaxCopyBytes >> 20));
    }
    if (check != CopyCheck::kOK)
    {
        luaL_error(destination, "cannot copy a table that nests more than %d levels",
                   kMaxCopyDepth);
    }
    lua_newtable(destination);
    const int memo = lua_gettop(destination);
    CopyTableChecked(destination, source, index, memo);
    // The memo lies just below the finished copy, which moves down into its place.
    lua_remove(destination, memo);
}

// Amounts to Runtime:addEventListener("korvelView", f), with Runtime counted among the three
// arguments. The listener finds the pointer in its first upvalue.
void AddKorvelViewListener(lua_State* L, lua_CFunction f, void* pointer)
{
    lua_getglobal(L, "Runtime");
    lua_getfield(L, -1, "addEventListener");
    lua_insert(L, -2);
    lua_pushstring(L, "korvelView");
    lua_pushlightuserdata(L, pointer);
    lua_pushcclosure(L, f, 1);
    DoCall(L, 3, 0);
}

// With a state, the line starts with "Warning: " and the position luaL_where reports for level 1;
// without one, just the message is logged. If formatting fails, the message part is empty.
void Warning(lua_State* L, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char* message = nullptr;
    if (Qel_VASPrintf(&message, format, arguments) < 0)
    {
        message = nullptr;
    }
    va_end(arguments);
    std::string line;
    if (L)
    {
        luaL_where(L, 1);
        line = "Warning: ";
        line += lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    line += message ? message : "";
    std::free(message);
    // Passed as an argument and not as the format, so percent signs in the finished text are
    // printed as they are.
    Qel_LogPrintf("%s", line.c_str());
}

} // namespace Lua

// Notes the height the stack should have when the guard goes out of scope. With three values now
// and a delta of 1, it expects four.
LuaStackGuard::LuaStackGuard(lua_State* L, const char* label, int delta)
    : fL(L), fExpectedTop(lua_gettop(L) + delta), fLabel(label)
{
}

// Reports a mismatch but does not correct it. The state must still be open at this point.
LuaStackGuard::~LuaStackGuard()
{
    const int top = lua_gettop(fL);
    if (top != fExpectedTop)
    {
        Qel_LogPrintf("ERROR: %s Unbalanced Lua stack: expectedTop(%d) != newTop(%d)\n", fLabel,
                      fExpectedTop, top);
    }
}

} // namespace Qel
