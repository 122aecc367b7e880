#include "Qel_LuaContext.hpp"

#include "KorvelLibrary.h"

#include "Qel_Clock.hpp"
#include "Qel_EmbeddedModules.hpp"
#include "Qel_ExitRequest.hpp"
#include "Qel_Log.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaChunk.hpp"
#include "Qel_LuaCountGuard.hpp"
#include "Qel_LuaLibBase.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_MRuntimeLink.hpp"
#include "Qel_Profiling.hpp"
#include "Qel_RefCounter.hpp"
#include "Qel_String.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <unordered_map>

namespace Qel
{

namespace
{

// ------------------------------------------------------------ interrupt

// The states running a script call or a resumed coroutine, innermost last:
// a call from the engine pushes its state, a resume pushes the coroutine. A
// signal arms every one of them, since a hook belongs to one Lua thread and
// the loop may sit in any of them. Read by the signal handler, hence
// volatile; a chain deeper than the array arms its outermost states only
// (Lua refuses to nest C calls that deep anyway).
constexpr int kMaxRunning = 256;
lua_State* volatile sRunning[kMaxRunning];
volatile sig_atomic_t sRunningCount = 0;

bool sInterruptHandlerInstalled = false;

// Set by StopOnSignals: the host ends the game on SIGINT and SIGTERM.
volatile sig_atomic_t sStopOnSignals = 0;
// The first stop signal received, 0 before.
volatile sig_atomic_t sStopSignal = 0;

// Once a game is asked to stop, the hook stays: a pcall that caught the
// interruption meets it again at its next instruction, and so does every
// coroutine resumed later.
void StickyInterruptHook(lua_State* L, lua_Debug*)
{
    luaL_error(L, "interrupted!");
}

// Without a stop (a SIGINT during a call of a host that keeps running): the
// one script call running is interrupted once.
void InterruptHook(lua_State* L, lua_Debug*)
{
    lua_sethook(L, nullptr, 0, 0);
    luaL_error(L, "interrupted!");
}

void Arm(lua_State* L)
{
    lua_sethook(L, sStopSignal ? StickyInterruptHook : InterruptHook,
                LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

void EndProcess(int signal)
{
    std::signal(signal, SIG_DFL);
    sInterruptHandlerInstalled = false;
    std::raise(signal);
}

// The grace after the first stop signal: a script still running then (a
// loop in native code, where no hook runs) ends with the process.
constexpr unsigned kStopGraceSeconds = 2;

void OnStopGraceOver(int)
{
    EndProcess(sStopSignal ? static_cast<int>(sStopSignal) : SIGTERM);
}

// Installed once: during a script call SIGINT stops the script; at any other
// time it does what it would have done without the engine. Under a host that
// stops on signals, SIGINT and SIGTERM also ask the game to end, and a second
// signal ends the process.
void OnInterrupt(int signal)
{
    if (sStopOnSignals)
    {
        if (sStopSignal)
        {
            EndProcess(signal);
            return;
        }
        sStopSignal = signal;
    }
    const int count = sRunningCount < kMaxRunning ? sRunningCount : kMaxRunning;
    for (int i = 0; i < count; ++i)
    {
        Arm(sRunning[i]);
    }
    if (count > 0 && sStopOnSignals)
    {
        alarm(kStopGraceSeconds);
    }
    else if (count == 0 && !sStopOnSignals)
    {
        EndProcess(signal);
    }
}

void PushRunning(lua_State* L)
{
    if (sRunningCount < kMaxRunning)
    {
        sRunning[sRunningCount] = L;
    }
    sRunningCount = sRunningCount + 1;
    if (sStopSignal)
    {
        Arm(L);
    }
}

void PopRunning()
{
    sRunningCount = sRunningCount - 1;
    if (sRunningCount == 0 && sStopSignal)
    {
        // Lua returned within the grace.
        alarm(0);
    }
}

} // namespace

LuaContext::ResumeScope::ResumeScope(lua_State* co) : fCo(co)
{
    if (fCo)
    {
        PushRunning(fCo);
    }
}

LuaContext::ResumeScope::~ResumeScope()
{
    if (fCo)
    {
        PopRunning();
    }
}

namespace
{

// ------------------------------------------------------------ error log

// An error raised in every frame would repeat its full log each frame: the
// first occurrence of each error is logged in full; its repeats are counted
// and summarised at most once a second (on the engine's clock, so runs with
// a virtual clock log the same lines every time).
struct SeenError
{
    uint64_t lastLogged;
    int repeats;
};

// Errors seen since the last Lua context was made: a new game starts afresh.
std::unordered_map<std::string, SeenError> sSeenErrors;

void LogError(const char* kind, const std::string& message, const std::string& trace)
{
    auto& sSeen = sSeenErrors;
    constexpr uint64_t kSecond = 1000000000u;
    constexpr size_t kMaxRemembered = 256;

    const uint64_t now = Clock::Now();
    std::string key = std::string(kind) + '\n' + message + trace;
    auto it = sSeen.find(key);
    if (it == sSeen.end())
    {
        if (sSeen.size() >= kMaxRemembered)
        {
            sSeen.clear();
        }
        sSeen.emplace(std::move(key), SeenError{now, 0});
        Qel_LogPrintf("ERROR: %s\n%s%s\n", kind, message.c_str(), trace.c_str());
        return;
    }
    SeenError& seen = it->second;
    ++seen.repeats;
    if (now - seen.lastLogged >= kSecond)
    {
        Qel_LogPrintf("ERROR: %s\n%s\n... repeated %d times\n", kind, message.c_str(),
                      seen.repeats);
        seen.repeats = 0;
        seen.lastLogged = now;
    }
}

// ------------------------------------------------------------ allocation

void* Allocate(void* ud, void* block, size_t oldSize, size_t newSize)
{
    return static_cast<LuaAllocatorData*>(ud)->fPool.Reallocate(block, oldSize, newSize);
}

int Panic(lua_State* L)
{
    const char* message = lua_tostring(L, -1);
    std::fprintf(stderr, "PANIC: fatal Lua error: %s\n",
                 message ? message : "(error object is not a string)");
    std::fflush(stderr);
    return 0; // the VM exits with status 1
}

LuaAllocatorData* AllocatorData(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<LuaAllocatorData*>(ud);
}

// The base library's collectgarbage, which also notes whether the script
// left the collector stopped: this VM cannot be asked.
int CollectGarbage(lua_State* L)
{
    static const char* const kOptions[] = {"stop", "restart",  "collect",    "count",
                                           "step", "setpause", "setstepmul", nullptr};
    static const int kWhat[] = {LUA_GCSTOP, LUA_GCRESTART,  LUA_GCCOLLECT,   LUA_GCCOUNT,
                                LUA_GCSTEP, LUA_GCSETPAUSE, LUA_GCSETSTEPMUL};
    const int what = kWhat[luaL_checkoption(L, 1, "collect", kOptions)];
    const int result = lua_gc(L, what, Qel::LuaNumber::ToInt(luaL_optnumber(L, 2, 0)));
    if (what == LUA_GCSTOP || what == LUA_GCRESTART || what == LUA_GCCOLLECT || what == LUA_GCSTEP)
    {
        // A full collection or a step sets the collector's threshold anew,
        // which starts a stopped collector again.
        void* ud = nullptr;
        if (lua_getallocf(L, &ud) == &Allocate)
        {
            static_cast<LuaAllocatorData*>(ud)->fCollectorStopped = what == LUA_GCSTOP;
        }
    }
    switch (what)
    {
    case LUA_GCCOUNT:
        lua_pushnumber(L, result + static_cast<lua_Number>(lua_gc(L, LUA_GCCOUNTB, 0)) / 1024);
        break;
    case LUA_GCSTEP:
        lua_pushboolean(L, result);
        break;
    default:
        lua_pushnumber(L, result);
        break;
    }
    return 1;
}

// ------------------------------------------------------------ modules

// package.preload opener of an embedded module: the module's name is the
// closure's upvalue, the arguments of `require` are passed on.
int OpenEmbeddedModule(lua_State* L)
{
    const char* name = lua_tostring(L, lua_upvalueindex(1));
    const int n = lua_gettop(L);
    LuaContext::LoadModule(L, name);
    lua_insert(L, 1);
    lua_call(L, n, 1);
    return 1;
}

void PreloadEmbedded(lua_State* L, const char* preloadName, const char* moduleName)
{
    if (!FindEmbeddedModule(kEmbeddedModules, moduleName))
    {
        return;
    }
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushstring(L, moduleName);
    lua_pushcclosure(L, &OpenEmbeddedModule, 1);
    lua_setfield(L, -2, preloadName);
    lua_pop(L, 2);
}

// The fixed order in which built-in modules join package.preload. Modules
// that are not part of this build are left out, so `require` of them fails
// with Lua's usual message.
const char* const kPreloadNames[] = {
    "lpeg",
    "re",
    "easing",
    "launchpad",
    "dkjson",
    "json",
    "widget",
    "widget_button",
    "widget_momentumScrolling",
    "widget_pickerWheel",
    "widget_progressView",
    "widget_scrollview",
    "widget_searchField",
    "widget_segmentedControl",
    "widget_slider",
    "widget_spinner",
    "widget_stepper",
    "widget_switch",
    "widget_tabbar",
    "widget_tableview",
    "widget_theme_android",
    "widget_theme_android_sheet",
    "widget_theme_ios",
    "widget_theme_ios_sheet",
    "widget_theme_ios7",
    "widget_theme_ios7_sheet",
    "widget_theme_android_holo_light",
    "widget_theme_android_holo_light_sheet",
    "widget_theme_android_holo_dark",
    "widget_theme_android_holo_dark_sheet",
    "composer",
    "composer_scene",
    "timer",
    "transition",
    "transition-v1",
};

int ExecuteUnavailable(lua_State* L)
{
    return luaL_error(L, "execute() is not available on this platform");
}

int ParserUnavailable(lua_State* L)
{
    const char* name = lua_tostring(L, lua_upvalueindex(1));
    Qel_LogPrintf("Error: %s() is not available because the parser is not loaded",
                  name ? name : "function");
    return 0;
}

std::string PathFor(MPlatform& platform, int directory)
{
    String result(platform.GetAllocator());
    platform.PathForFile(nullptr, directory, 0, result);
    return result.IsEmpty() ? std::string() : std::string(result.GetString());
}

} // namespace

// ------------------------------------------------------------ lifecycle

LuaContext* LuaContext::New(Qel_Allocator* allocator, MPlatform& platform, MRuntimeLink* runtime)
{
    sSeenErrors.clear();
    LuaAllocatorData* data = new LuaAllocatorData();
    data->fAllocator = allocator;
    data->fPlatform = &platform;
    data->fRuntime = runtime;
    lua_State* L = lua_newstate(&Allocate, data);
    if (!L)
    {
        delete data;
        return nullptr;
    }
    lua_pushlightuserdata(L, L);
    lua_setfield(L, LUA_REGISTRYINDEX, Lua::kThreadKey);

    WeakLuaStateRef ref = {nullptr, L, 0};
    RefCounter::NewRetained(ref.fCounter);
    LuaContext* context = new LuaContext(L, ref);
    data->fContext = context;

    lua_pushlightuserdata(L, runtime ? const_cast<MCriticalSection*>(&runtime->CriticalSection())
                                     : nullptr);
    lua_setfield(L, LUA_REGISTRYINDEX, Lua::kCriticalSectionKey);
    return context;
}

void LuaContext::Delete(LuaContext* context)
{
    if (!context)
    {
        return;
    }
    LuaAllocatorData* data = AllocatorData(context->fL);
    lua_close(context->fL);
    context->fWeakRef.fCounter->Invalidate();
    RefCounter::ReleaseWeak(context->fWeakRef.fCounter);
    delete context;
    delete data;
}

Qel_Allocator* LuaContext::GetAllocator(lua_State* L)
{
    LuaAllocatorData* data = AllocatorData(L);
    return data ? data->fAllocator : nullptr;
}

MPlatform* LuaContext::GetPlatform(lua_State* L)
{
    LuaAllocatorData* data = AllocatorData(L);
    return data ? data->fPlatform : nullptr;
}

Runtime* LuaContext::GetRuntime(lua_State* L)
{
    MRuntimeLink* runtime = GetRuntimeLink(L);
    return runtime ? &runtime->LinkedRuntime() : nullptr;
}

MRuntimeLink* LuaContext::GetRuntimeLink(lua_State* L)
{
    LuaAllocatorData* data = AllocatorData(L);
    return data ? data->fRuntime : nullptr;
}

LuaContext* LuaContext::GetContext(lua_State* L)
{
    LuaAllocatorData* data = AllocatorData(L);
    return data ? data->fContext : nullptr;
}

LuaAllocatorData* LuaContext::GetChunkNameCache(lua_State* L)
{
    void* ud = nullptr;
    return lua_getallocf(L, &ud) == &Allocate ? static_cast<LuaAllocatorData*>(ud) : nullptr;
}

bool LuaContext::HasRuntime(lua_State* L)
{
    return GetRuntime(L) != nullptr;
}

void LuaContext::PushStringInPlace(lua_State* L, char* mapping, std::size_t mappedLength,
                                   std::size_t length, bool& adopted)
{
    adopted = false;
    const std::size_t size = kStringHeader + length + 1;
    void* ud = nullptr;
    if (lua_getallocf(L, &ud) != &Allocate || size < LuaBlockPool::kHugeBlock ||
        mappedLength < size)
    {
        lua_pushlstring(L, mapping + kStringHeader, length);
        return;
    }
    // Lua hashes the bytes, looks for an equal string and, finding none,
    // allocates the string's block (the offered mapping) and copies the
    // bytes into it: onto themselves, which the C library's memcpy (a
    // memmove) sees and skips. Nothing else may allocate a block of that
    // size meanwhile, so the collector, whose step the push may run first
    // (finalizers included), waits until the push is over.
    struct Window
    {
        lua_State* fL;
        LuaAllocatorData* fData;
        ~Window()
        {
            fData->fPool.WithdrawOffer();
            if (!fData->fCollectorStopped)
            {
                lua_gc(fL, LUA_GCRESTART, 0);
            }
        }
    };
    LuaAllocatorData* data = static_cast<LuaAllocatorData*>(ud);
    lua_gc(L, LUA_GCSTOP, 0);
    const Window window{L, data};
    data->fPool.Offer(mapping, size, mappedLength, &adopted);
    lua_pushlstring(L, mapping + kStringHeader, length);
}

int LuaContext::LoadModule(lua_State* L, const char* name)
{
    const EmbeddedModule* module = name ? FindEmbeddedModule(kEmbeddedModules, name) : nullptr;
    if (!module)
    {
        lua_pushfstring(L, "built-in module (%s) does not exist", name ? name : "?");
        return LUA_ERRFILE;
    }
    return luaL_loadbuffer(L, reinterpret_cast<const char*>(module->data), module->size, name);
}

void LuaContext::Initialize(LuaContext& context, MPlatform& platform, MRuntimeLink* runtime)
{
    lua_State* L = context.fL;
    lua_atpanic(L, &Panic);
    InitializeSearchPaths(L, platform);

    lua_gc(L, LUA_GCSTOP, 0);
    OpenCoreLibraries(L);
    if (runtime)
    {
        runtime->OpenEngineLibraries(L);
    }
    lua_gc(L, LUA_GCRESTART, 0);

    if (!runtime)
    {
        return;
    }
    runtime->DidOpenLibraries();

    int status = LoadModule(L, "init");
    if (status == 0)
    {
        status = DoCall(L, 0, 0);
    }
    // A runtime error was reported by the message handler during the call;
    // report only load failures here, so nothing is reported twice.
    if (status != 0 && lua_gettop(L) > 0)
    {
        if (status != LUA_ERRRUN)
        {
            ReportError(L, Lua::ErrorKind(status), false);
        }
        lua_pop(L, 1);
    }
    runtime->DidRunInit(context);
}

void LuaContext::InitializeSearchPaths(lua_State* L, MPlatform& platform)
{
    (void)L;
    const std::string resource = PathFor(platform, MPlatform::kResourceDir);
    const std::string bundle = PathFor(platform, MPlatform::kSystemResourceDir);
    const std::string plugins = PathFor(platform, MPlatform::kPluginsDir);

    // Here the game folder is both the resource directory and the bundle's
    // resources, so one entry serves for both.
    std::string path = resource + "/?.lua;";
    if (bundle != resource)
    {
        path += bundle + "/?.lua;";
    }
    // Native modules load from the bundle and the plugins folder only, never
    // from whatever the working directory happens to be.
    std::string cpath = bundle + "/?.so;";
    if (!plugins.empty())
    {
        path = plugins + "/?.lua;" + path;
        cpath = plugins + "/?.so;" + cpath;
    }
    setenv("LUA_PATH", path.c_str(), 1);
    setenv("LUA_CPATH", cpath.c_str(), 1);
}

void LuaContext::OpenCoreLibraries(lua_State* L)
{
    luaL_openlibs(L);
    lua_register(L, "collectgarbage", &CollectGarbage);
    // Code from outside (loadstring, load, loadfile, dofile, require's file
    // searcher) loads binary chunks only through the converter's checks.
    InstallChunkLoaders(L);
    Profiling::Register(L);

    lua_getglobal(L, "os");
    lua_pushcfunction(L, &ExecuteUnavailable);
    lua_setfield(L, -2, "execute");
    lua_pushcfunction(L, &ExecuteUnavailable);
    lua_setfield(L, -2, "execute2");
    lua_pop(L, 1);
    ExitRequest::Install(L);

    lua_pushcfunction(L, &LuaLibBase::Open);
    lua_pushstring(L, "korvelbaselib");
    lua_call(L, 1, 0);

    KorvelLibraryProviderDefine(L, "native.popup");

    for (const char* name : kPreloadNames)
    {
        if (!std::strcmp(name, "lpeg"))
        {
            // Debian's module, its counts guarded.
            Lua::RegisterModuleLoader(L, "lpeg", &LuaCountGuard::OpenLpeg, 0);
        }
        else if (!std::strcmp(name, "transition-v1"))
        {
            PreloadEmbedded(L, name, "transition_v1");
        }
        else
        {
            PreloadEmbedded(L, name, name);
        }
    }
}

// ------------------------------------------------------------ calls

lua_State* LuaContext::BeginInterruptible(lua_State* L)
{
    // Calls nest (a listener called from a script called from the engine):
    // the handler stays armed until the outermost call ends, and arms every
    // state of the chain.
    lua_State* previous =
        sRunningCount > 0 && sRunningCount <= kMaxRunning ? sRunning[sRunningCount - 1] : nullptr;
    PushRunning(L);
    if (!sInterruptHandlerInstalled)
    {
        // Once per process, not per call: a call is two stores.
        std::signal(SIGINT, &OnInterrupt);
        sInterruptHandlerInstalled = true;
    }
    return previous;
}

void LuaContext::EndInterruptible(lua_State*)
{
    PopRunning();
}

void LuaContext::StopOnSignals()
{
    sStopOnSignals = 1;
    struct sigaction action = {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction grace = {};
    grace.sa_handler = &OnStopGraceOver;
    sigemptyset(&grace.sa_mask);
    sigaction(SIGALRM, &grace, nullptr);
    sInterruptHandlerInstalled = true;
}

void LuaContext::DisarmInterrupt(lua_State* L)
{
    lua_Hook hook = lua_gethook(L);
    if (hook == &StickyInterruptHook || hook == &InterruptHook)
    {
        lua_sethook(L, nullptr, 0, 0);
    }
}

int LuaContext::StopSignal()
{
    return sStopSignal;
}

namespace
{

char sTracebackKey;

// The message handler of protected calls, made once per state and kept in
// the registry: pushing a fresh C function would allocate on every call.
void PushTraceback(lua_State* L)
{
    lua_pushlightuserdata(L, &sTracebackKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_type(L, -1) == LUA_TFUNCTION)
    {
        return;
    }
    lua_pop(L, 1);
    lua_pushcfunction(L, &LuaContext::Traceback);
    lua_pushlightuserdata(L, &sTracebackKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

} // namespace

int LuaContext::DoCall(lua_State* L, int nargs, int nresults)
{
    const int base = lua_gettop(L) - nargs;
    PushTraceback(L);
    lua_insert(L, base);
    lua_State* previous = BeginInterruptible(L);
    int status = lua_pcall(L, nargs, nresults, base);
    EndInterruptible(previous);
    lua_remove(L, base);
    if (status != 0)
    {
        // Profiling markers opened inside the failed call end with it.
        Profiling::UnwindMarkers(L);
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    return status;
}

int LuaContext::DoChunk(LuaContext& context, lua_CFunction loader, lua_CFunction pushArgs)
{
    lua_State* L = context.fL;
    int status = loader(L);
    const int nargs = pushArgs ? pushArgs(L) : 0;
    if (status == 0)
    {
        status = DoCall(L, nargs, 0);
        if (status != 0 && lua_gettop(L) > 0)
        {
            if (status != LUA_ERRRUN)
            {
                ReportError(L, Lua::ErrorKind(status), false);
            }
            lua_pop(L, 1);
        }
    }
    return status;
}

namespace
{

// Loads a script file under a chunk name relative to the game folder, so
// errors read "main.lua:12: ..." wherever the game is installed.
int LoadScriptFile(lua_State* L, const char* path)
{
    MPlatform* platform = LuaContext::GetPlatform(L);
    std::string chunkName = std::string("@") + path;
    if (platform)
    {
        const std::string root = PathFor(*platform, MPlatform::kResourceDir) + "/";
        if (root.size() > 1 && std::strncmp(path, root.c_str(), root.size()) == 0)
        {
            chunkName = "@" + std::string(path + root.size());
        }
    }
    // Binary chunks load only in the portable form, through the same checks
    // as the archive's.
    return LoadChunkFile(L, path, chunkName.c_str());
}

} // namespace

int LuaContext::DoFile(lua_State* L, const char* path, int nargs, int nresultsPlusOne)
{
    int status = LoadScriptFile(L, path);
    if (status == 0)
    {
        lua_insert(L, -(nargs + 1));
        status = DoCall(L, nargs, nresultsPlusOne - 1);
    }
    else
    {
        // The arguments were meant for the chunk; drop them with it.
        lua_insert(L, -(nargs + 1));
        lua_pop(L, nargs);
    }
    // Runtime errors were reported by the message handler during the call.
    if (status != 0 && status != LUA_ERRRUN && lua_gettop(L) > 0)
    {
        ReportError(L, Lua::ErrorKind(status == LUA_ERRFILE ? -1 : status), false);
        lua_pop(L, 1);
    }
    else if (status == LUA_ERRRUN)
    {
        lua_pop(L, 1);
    }
    return status;
}

void LuaContext::DisableParserFunctions(LuaContext& context)
{
    lua_State* L = context.fL;
    for (const char* name : {"dofile", "load", "loadfile"})
    {
        lua_pushstring(L, name);
        lua_pushcclosure(L, &ParserUnavailable, 1);
        lua_setglobal(L, name);
    }
}

int LuaContext::Traceback(lua_State* L)
{
    ReportError(L, "Runtime error", true);
    return 1;
}

int LuaContext::ReportError(lua_State* L, const char* kind, bool isRuntimeError)
{
    if (ExitRequest::IsUnwinding())
    {
        return 1; // a script's os.exit unwinding: the end of the game, not a failure
    }
    // Any error value is reported: one that is not a string still gets a
    // message, so `error({})` is never silent.
    const char* message = lua_tostring(L, -1);
    if (!message)
    {
        message = "(error object is not a string)";
    }
    std::string messageText = message;
    std::string trace;

    lua_getglobal(L, "debug");
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "traceback");
        lua_remove(L, -2);
        if (lua_isfunction(L, -1))
        {
            lua_pushstring(L, messageText.c_str());
            lua_pushinteger(L, 2);
            if (lua_pcall(L, 2, 1, 0) == 0 && lua_isstring(L, -1))
            {
                const char* full = lua_tostring(L, -1);
                trace = full;
                if (trace.compare(0, messageText.size(), messageText) == 0)
                {
                    trace.erase(0, messageText.size());
                }
                if (trace == "\nstack traceback:")
                {
                    trace.clear();
                }
                // The traceback text replaces the message as the error value.
                lua_replace(L, -2);
            }
            else
            {
                lua_pop(L, 1);
            }
        }
        else
        {
            lua_pop(L, 1);
        }
    }
    else
    {
        lua_pop(L, 1);
    }

    LogError(kind, messageText, trace);

    MRuntimeLink* runtime = GetRuntimeLink(L);
    if (runtime)
    {
        if (runtime->fIsInErrorHandler)
        {
            Qel_LogPrintf("ERROR: Preventing recursive custom error handler call! Errors in error "
                          "handle will not be handled by itself.\n\n");
            return 1;
        }
        runtime->fIsInErrorHandler = true;
    }

    const bool notHandled =
        isRuntimeError ? DispatchUnhandledError(L, messageText.c_str(), trace.c_str()) : true;
    const bool nativeTrace = messageText.find("\nJava Stack Trace:") != std::string::npos;

    if (!runtime)
    {
        return 1;
    }

    bool show;
    if (runtime->ShowsRuntimeErrors() >= 0)
    {
        show = runtime->ShowsRuntimeErrors() == 1;
    }
    else
    {
        // Inside the message handler, level 1 is whatever raised the error:
        // for error() that is a native function, whose line is -1. Only a
        // Lua function without line information (0) hides the report.
        lua_Debug ar;
        if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "l", &ar) && ar.currentline != 0)
        {
            show = true;
        }
        else
        {
            show = !std::strcmp(kind, "Syntax error");
        }
    }
    if (nativeTrace || (notHandled && show))
    {
        lua_CFunction handler = Lua::GetErrorHandler(nullptr);
        if (handler)
        {
            handler(L);
        }
        else
        {
            runtime->Platform().RuntimeErrorNotification(kind, messageText.c_str(), trace.c_str());
        }
    }

    if (runtime->ExitsOnError())
    {
        if (lua_type(L, 1) == LUA_TSTRING)
        {
            Qel_LogPrintf("%s", lua_tostring(L, 1));
        }
        Qel_LogPrintf("Exiting Application due to trapped Lua script error.");
        std::fflush(stdout);
        std::fflush(stderr);
        // A trapped error that ends the game is a failure, whatever a
        // listener said about it.
        std::_Exit(1);
    }
    runtime->fIsInErrorHandler = false;
    return 1;
}

bool LuaContext::DispatchUnhandledError(lua_State* L, const char* message, const char* stackTrace)
{
    if (!GetRuntime(L))
    {
        return false;
    }
    const int top = lua_gettop(L);
    Lua::NewEvent(L, "unhandledError");
    lua_pushstring(L, message);
    lua_setfield(L, -2, "errorMessage");
    lua_pushstring(L, stackTrace);
    lua_setfield(L, -2, "stackTrace");
    Lua::DispatchRuntimeEvent(L, 1);
    const bool handled = lua_isboolean(L, -1) && lua_toboolean(L, -1);
    lua_settop(L, top);
    return !handled;
}

bool LuaContext::IsBytecodeFile(const char* path)
{
    if (!path)
    {
        return false;
    }
    FILE* f = std::fopen(path, "rb");
    if (!f)
    {
        return false;
    }
    int c = std::fgetc(f);
    if (c == '#')
    {
        while (c != EOF && c != '\n')
        {
            c = std::fgetc(f);
        }
        c = std::fgetc(f);
    }
    std::fclose(f);
    return c == 27;
}

} // namespace Qel
