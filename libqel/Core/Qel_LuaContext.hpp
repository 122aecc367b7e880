#pragma once

#include "Core/Qel_LuaBlockPool.hpp"

#include <lua.hpp>

#include <cstddef>

struct Qel_Allocator;

namespace Qel
{

class MPlatform;
class MRuntimeLink;
class Runtime;
class LuaContext;
class RefCounter;

// A handle on a Lua state that stays safe to hold after the state closes:
// every holder shares the counter, which the context invalidates on close.
class WeakLuaStateRef
{
public:
    RefCounter* fCounter;
    lua_State* fL;
    int fReserved;
};

// What lua_newstate's user data holds: the way back from any lua_State of
// the VM (coroutines included) to the engine objects that own it.
struct LuaAllocatorData
{
    Qel_Allocator* fAllocator;
    MPlatform* fPlatform;
    MRuntimeLink* fRuntime;
    LuaContext* fContext;
    LuaBlockPool fPool;
    // Whether scripts left the collector stopped (collectgarbage "stop";
    // "restart", "collect" and "step" start it again).
    bool fCollectorStopped = false;
    // The last function whose chunk name a script position looked up, and
    // that name (see LuaContext::GetChunkNameCache).
    const void* fNamedFunction = nullptr;
    const char* fFunctionChunkName = nullptr;
};

class LuaContext
{
public:
    // `runtime` is null for a bare state (core libraries only).
    static LuaContext* New(Qel_Allocator* allocator, MPlatform& platform, MRuntimeLink* runtime);
    static void Delete(LuaContext* context);

    static Qel_Allocator* GetAllocator(lua_State* L);
    static MPlatform* GetPlatform(lua_State* L);
    static Runtime* GetRuntime(lua_State* L);
    static MRuntimeLink* GetRuntimeLink(lua_State* L);
    static LuaContext* GetContext(lua_State* L);
    static bool HasRuntime(lua_State* L);
    // The state's one-entry cache of a function and its chunk's name (null
    // for a state this class did not make). Whoever fills it keeps the
    // function from being collected while it is cached.
    static LuaAllocatorData* GetChunkNameCache(lua_State* L);

    static void Initialize(LuaContext& context, MPlatform& platform, MRuntimeLink* runtime);

    // Protected call of the function below the nargs arguments, with the
    // traceback reporter as message handler. The error value stays on the
    // stack on failure.
    static int DoCall(lua_State* L, int nargs, int nresults);
    static int DoChunk(LuaContext& context, lua_CFunction loader, lua_CFunction pushArgs);
    static int DoFile(lua_State* L, const char* path, int nargs, int nresultsPlusOne);

    static void DisableParserFunctions(LuaContext& context);
    static int Traceback(lua_State* L);
    static int ReportError(lua_State* L, const char* kind, bool isRuntimeError);
    static bool DispatchUnhandledError(lua_State* L, const char* message, const char* stackTrace);
    static lua_CFunction GetTracebackFunction() { return &Traceback; }
    static bool IsBytecodeFile(const char* path);

    // The room Lua keeps before a string's bytes in the string's block.
    static constexpr std::size_t kStringHeader = sizeof(void*) + 8 + sizeof(std::size_t);

    // Pushes the `length` bytes at `mapping + kStringHeader` as a Lua string,
    // where `mapping` is a writable mmap of `mappedLength` bytes, at least
    // kStringHeader + length + 1, that nothing else uses. Lua adopts the
    // mapping as the string's own block when it can (it then already holds
    // the bytes, so nothing is copied): `adopted` becomes true at that moment
    // and the mapping is Lua's, unmapped when the string is collected.
    // Otherwise the bytes are copied and the mapping stays the caller's.
    static void PushStringInPlace(lua_State* L, char* mapping, std::size_t mappedLength,
                                  std::size_t length, bool& adopted);

    // Loads a module compiled into the binary by name (e.g. "init", "shell"):
    // pushes its function, or an error message and returns a non-zero status.
    static int LoadModule(lua_State* L, const char* name);

    // Arms the SIGINT handler around a call on L: a SIGINT during the call
    // raises "interrupted!" in that state. Returns what EndInterruptible
    // takes back when the call is over.
    static lua_State* BeginInterruptible(lua_State* L);
    static void EndInterruptible(lua_State* previous);

    // For a host with its own run loop: from now on SIGINT and SIGTERM ask
    // the game to stop. The first one raises "interrupted!" in the script
    // running at that moment (so a script that never returns still ends)
    // and is remembered for the host to read between frames; a second one
    // ends the process at once.
    static void StopOnSignals();
    // The stop signal received (SIGINT or SIGTERM), 0 when none.
    static int StopSignal();
    // After a stop the interruption stays armed on every state that runs
    // (a pcall that caught it meets it again) until the game has ended: the
    // host then takes it off the main state before the orderly end. When
    // Lua has not returned 2 s after the first signal (a loop in native
    // code), the process ends with that signal.
    static void DisarmInterrupt(lua_State* L);

    // Marks a coroutine as running for the time of a resume, so that a stop
    // signal reaches the loop inside it as well.
    class ResumeScope
    {
    public:
        explicit ResumeScope(lua_State* co);
        ~ResumeScope();
        ResumeScope(const ResumeScope&) = delete;
        ResumeScope& operator=(const ResumeScope&) = delete;

    private:
        lua_State* fCo;
    };

    lua_State* L() const { return fL; }
    const WeakLuaStateRef& GetWeakRef() const { return fWeakRef; }

private:
    LuaContext(lua_State* L, const WeakLuaStateRef& ref) : fL(L), fWeakRef(ref) {}
    ~LuaContext() = default;

    static void InitializeSearchPaths(lua_State* L, MPlatform& platform);
    static void OpenCoreLibraries(lua_State* L);

    lua_State* fL;
    WeakLuaStateRef fWeakRef;
};

} // namespace Qel
