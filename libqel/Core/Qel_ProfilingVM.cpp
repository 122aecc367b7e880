// The profiling markers of the Lua VM, built over a stock Lua 5.1: the marker
// stacks live in userdata keyed weakly by their thread, and the functions
// that must report them (pcall, xpcall, coroutine.resume/yield/wrap) are
// replaced by equivalents that do. Each keeps the original's behaviour and
// messages and touches the markers only when some are open.

#include "Qel_Lua.hpp"
#include "Qel_Profiling.hpp"

#include "Qel_LuaContext.hpp"

#include <cstdlib>
#include <lua.hpp>

namespace
{

const char kVMKey[] = "_korvel.profiling";
const char kMarkersKey[] = "_korvel.profiling.markers";
const char kMarkerStackMeta[] = "_korvel.profiling.stack";

constexpr int kMaxId = 0xFFFF;
constexpr int kMaxMarkers = 0xFFFF; // the count is 16-bit

struct VMState
{
    lua_ProfileCallback fCallback;
    void* fUserValue;
    // Markers open on all threads together; 0 lets every hook skip its work.
    // Threads collected with markers open leave it high, which only costs speed.
    long fOpenMarkers;
};

// Markers open in every state of the process together: while it is 0 (always,
// unless someone profiles) no hook looks further than this one load.
long gOpenMarkersAnywhere = 0;
// Of those, the ones on threads other than a main thread. Events are
// dispatched, and their profiles opened, on the main thread; while no
// coroutine holds a marker, resuming or yielding one has nothing to report.
long gMarkersOffMainThreads = 0;

// The library's own functions, found when the hooks are installed. While no
// marker is open the hooks hand the whole call to them, so everything but one
// indirect call stays inside the Lua library. Null when a function had
// already been replaced by something that is not a native function: the
// hooks then do the work themselves.
lua_CFunction gLibraryPcall = nullptr;
lua_CFunction gLibraryXpcall = nullptr;
lua_CFunction gLibraryResume = nullptr;
lua_CFunction gLibraryYield = nullptr;
lua_CFunction gLibraryAuxWrap = nullptr; // what the library's wrap returns

// States with a profiling callback set. Every coroutine report needs one, so
// while there is none the coroutine hooks are exactly the library's
// functions. Popping markers on a failed protected call needs no callback
// and is checked separately.
long gStatesWithCallback = 0;

struct MarkerStack
{
    std::uint32_t* fWords;
    int fCapacity;
    std::uint16_t fCount;
    bool fOnMainThread;
};

void CountPushed(VMState* vm, const MarkerStack* stack)
{
    ++vm->fOpenMarkers;
    ++gOpenMarkersAnywhere;
    if (!stack->fOnMainThread)
    {
        ++gMarkersOffMainThreads;
    }
}

void CountPopped(VMState* vm, const MarkerStack* stack)
{
    --vm->fOpenMarkers;
    --gOpenMarkersAnywhere;
    if (!stack->fOnMainThread)
    {
        --gMarkersOffMainThreads;
    }
}

// A stack collected with markers still open (its thread died, or the state
// closed) stops counting towards the process-wide figures.
int MarkerStackGC(lua_State* L)
{
    MarkerStack* stack = static_cast<MarkerStack*>(lua_touserdata(L, 1));
    gOpenMarkersAnywhere -= stack->fCount;
    if (!stack->fOnMainThread)
    {
        gMarkersOffMainThreads -= stack->fCount;
    }
    std::free(stack->fWords);
    stack->fWords = nullptr;
    stack->fCapacity = 0;
    stack->fCount = 0;
    return 0;
}

int VMStateGC(lua_State* L)
{
    VMState* vm = static_cast<VMState*>(lua_touserdata(L, 1));
    if (vm->fCallback)
    {
        --gStatesWithCallback;
        vm->fCallback = nullptr;
    }
    return 0;
}

VMState* GetVM(lua_State* L, bool create)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kVMKey);
    VMState* vm = static_cast<VMState*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (vm || !create)
    {
        return vm;
    }
    vm = static_cast<VMState*>(lua_newuserdata(L, sizeof(VMState)));
    vm->fCallback = nullptr;
    vm->fUserValue = nullptr;
    vm->fOpenMarkers = 0;
    lua_newtable(L);
    lua_pushcfunction(L, VMStateGC);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, kVMKey);

    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, kMarkersKey);

    luaL_newmetatable(L, kMarkerStackMeta);
    lua_pushcfunction(L, MarkerStackGC);
    lua_setfield(L, -2, "__gc");
    Qel::Lua::SealMetatable(L, -1);
    lua_pop(L, 1);
    return vm;
}

// The marker stack of the thread at index (on L's stack), or null.
MarkerStack* GetStack(lua_State* L, int index, bool create, bool onMainThread = false)
{
    if (index < 0 && index > LUA_REGISTRYINDEX)
    {
        index = lua_gettop(L) + index + 1;
    }
    lua_getfield(L, LUA_REGISTRYINDEX, kMarkersKey);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        return nullptr;
    }
    lua_pushvalue(L, index);
    lua_rawget(L, -2);
    MarkerStack* stack = static_cast<MarkerStack*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (!stack && create)
    {
        lua_pushvalue(L, index);
        stack = static_cast<MarkerStack*>(lua_newuserdata(L, sizeof(MarkerStack)));
        stack->fWords = nullptr;
        stack->fCapacity = 0;
        stack->fCount = 0;
        stack->fOnMainThread = onMainThread;
        luaL_getmetatable(L, kMarkerStackMeta);
        lua_setmetatable(L, -2);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    return stack;
}

MarkerStack* GetOwnStack(lua_State* L, bool create)
{
    bool isMain = lua_pushthread(L) == 1;
    MarkerStack* stack = GetStack(L, -1, create, isMain);
    lua_pop(L, 1);
    return stack;
}

// The number of call records in use on T: lua_getstack succeeds exactly for
// the levels below it. Each probe walks the records, so search by doubling.
int CallDepth(lua_State* T)
{
    lua_Debug ar;
    if (!lua_getstack(T, 0, &ar))
    {
        return 0;
    }
    int known = 0; // a level that exists
    int step = 1;
    while (lua_getstack(T, known + step, &ar))
    {
        known += step;
        step *= 2;
    }
    // known exists, known + step does not
    int low = known, high = known + step;
    while (high - low > 1)
    {
        int mid = low + (high - low) / 2;
        if (lua_getstack(T, mid, &ar))
        {
            low = mid;
        }
        else
        {
            high = mid;
        }
    }
    return high;
}

// Ids are reported as the unsigned 16-bit values they were pushed as: read as
// signed, ids from 32768 up would reach the callback negative and name no
// profile.
int MarkerId(std::uint32_t word)
{
    return static_cast<int>(word & 0xFFFF);
}

int MarkerDepth(std::uint32_t word)
{
    return static_cast<std::int16_t>(word >> 16);
}

void Report(VMState* vm, std::uint32_t word, int flag)
{
    if (vm->fCallback)
    {
        vm->fCallback(MarkerId(word), flag, vm->fUserValue);
    }
}

void ReportAll(VMState* vm, const MarkerStack* stack, int flag, bool innermostFirst)
{
    if (!stack || !vm->fCallback)
    {
        return;
    }
    int n = stack->fCount;
    for (int i = 0; i < n; ++i)
    {
        Report(vm, stack->fWords[innermostFirst ? n - 1 - i : i], flag);
    }
}

// Ends and pops the markers of L deeper than L's current call depth.
void Unwind(lua_State* L, VMState* vm)
{
    if (!vm || vm->fOpenMarkers == 0)
    {
        return;
    }
    MarkerStack* stack = GetOwnStack(L, false);
    if (!stack || stack->fCount == 0)
    {
        return;
    }
    int depth = CallDepth(L);
    while (stack->fCount > 0 && MarkerDepth(stack->fWords[stack->fCount - 1]) > depth)
    {
        std::uint32_t word = stack->fWords[--stack->fCount];
        CountPopped(vm, stack);
        Report(vm, word, 0);
    }
}

VMState* UpvalueVM(lua_State* L)
{
    return static_cast<VMState*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int OwnPcall(lua_State* L)
{
    luaL_checkany(L, 1);
    int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    if (status != 0 && gOpenMarkersAnywhere > 0)
    {
        Unwind(L, UpvalueVM(L));
    }
    lua_pushboolean(L, status == 0);
    lua_insert(L, 1);
    return lua_gettop(L);
}

int OwnXpcall(lua_State* L)
{
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_insert(L, 1); // handler below the function
    int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    if (status != 0 && gOpenMarkersAnywhere > 0)
    {
        Unwind(L, UpvalueVM(L));
    }
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

// Both leave the status at index 1 and the call records as they were before
// the call, so the markers of a failed call can be unwound afterwards.
int Pcall(lua_State* L)
{
    if (!gLibraryPcall)
    {
        return OwnPcall(L);
    }
    int n = gLibraryPcall(L);
    if (gOpenMarkersAnywhere > 0 && !lua_toboolean(L, 1))
    {
        Unwind(L, UpvalueVM(L));
    }
    return n;
}

int Xpcall(lua_State* L)
{
    if (!gLibraryXpcall)
    {
        return OwnXpcall(L);
    }
    int n = gLibraryXpcall(L);
    if (gOpenMarkersAnywhere > 0 && !lua_toboolean(L, 1))
    {
        Unwind(L, UpvalueVM(L));
    }
    return n;
}

enum CoStatus
{
    kRunning,
    kSuspended,
    kNormal,
    kDead
};
const char* const kStatusNames[] = {"running", "suspended", "normal", "dead"};

CoStatus StatusOf(lua_State* L, lua_State* co)
{
    if (L == co)
    {
        return kRunning;
    }
    switch (lua_status(co))
    {
    case LUA_YIELD:
        return kSuspended;
    case 0:
    {
        lua_Debug ar;
        if (lua_getstack(co, 0, &ar))
        {
            return kNormal;
        }
        return lua_gettop(co) == 0 ? kDead : kSuspended;
    }
    default:
        return kDead;
    }
}

// Resumes co (whose value sits at coIndex on L) with narg arguments from L's
// top; returns the number of results moved to L, or -1 with the error on top.
int AuxResume(lua_State* L, VMState* vm, lua_State* co, int coIndex, int narg)
{
    CoStatus status = StatusOf(L, co);
    if (!lua_checkstack(co, narg))
    {
        luaL_error(L, "too many arguments to resume");
    }
    if (status != kSuspended)
    {
        lua_pushfstring(L, "cannot resume %s coroutine", kStatusNames[status]);
        return -1;
    }
    if (vm && vm->fCallback && vm->fOpenMarkers > 0)
    {
        ReportAll(vm, GetStack(L, coIndex, false), 1, false);
    }
    lua_xmove(L, co, narg);
    lua_setlevel(L, co);
    int result = lua_resume(co, narg);
    if (result == 0 || result == LUA_YIELD)
    {
        int nres = lua_gettop(co);
        if (!lua_checkstack(L, nres + 1))
        {
            luaL_error(L, "too many results to resume");
        }
        lua_xmove(co, L, nres);
        return nres;
    }
    // Markers may have been opened since the resume began.
    if (vm && vm->fCallback && vm->fOpenMarkers > 0)
    {
        ReportAll(vm, GetStack(L, coIndex, false), 0, false);
    }
    lua_xmove(co, L, 1);
    return -1;
}

int OwnResume(lua_State* L)
{
    lua_State* co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "coroutine expected");
    int r = AuxResume(L, UpvalueVM(L), co, 1, lua_gettop(L) - 1);
    if (r < 0)
    {
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    lua_pushboolean(L, 1);
    lua_insert(L, -(r + 1));
    return r + 1;
}

// After the library's resume failed: the markers the coroutine at coIndex
// opened while it ran end with it.
void ReportFailedCoroutine(lua_State* L, VMState* vm, int coIndex)
{
    if (vm && vm->fCallback && vm->fOpenMarkers > 0)
    {
        ReportAll(vm, GetStack(L, coIndex, false), 0, false);
    }
}

// True when resuming or yielding a coroutine cannot have anything to report
// on the way in: no callback anywhere, or no coroutine holding a marker.
bool NothingToReport()
{
    return gStatesWithCallback == 0 || gMarkersOffMainThreads == 0;
}

int Resume(lua_State* L)
{
    // A stop signal during the resume reaches the coroutine's own loop.
    Qel::LuaContext::ResumeScope running(lua_tothread(L, 1));
    if (!gLibraryResume || !NothingToReport())
    {
        return OwnResume(L);
    }
    // The library's resume keeps the coroutine at index 1 and leaves the
    // status first among the values on top.
    int r = gLibraryResume(L);
    if (gMarkersOffMainThreads > 0 && gStatesWithCallback > 0 && !lua_toboolean(L, -r))
    {
        ReportFailedCoroutine(L, UpvalueVM(L), 1);
    }
    return r;
}

int Yield(lua_State* L)
{
    if (gLibraryYield && NothingToReport())
    {
        return gLibraryYield(L);
    }
    VMState* vm = gOpenMarkersAnywhere > 0 ? UpvalueVM(L) : nullptr;
    if (vm && vm->fCallback && vm->fOpenMarkers > 0)
    {
        // The main thread cannot yield; lua_yield raises the error for it.
        bool isMain = lua_pushthread(L) == 1;
        lua_pop(L, 1);
        if (!isMain)
        {
            ReportAll(vm, GetOwnStack(L, false), 0, true);
        }
    }
    return gLibraryYield ? gLibraryYield(L) : lua_yield(L, lua_gettop(L));
}

void RaiseFromWrap(lua_State* L)
{
    if (lua_isstring(L, -1))
    {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    lua_error(L);
}

// Upvalues: the thread (where the library's own wrap function keeps it),
// then the profiling state.
int AuxWrap(lua_State* L)
{
    Qel::LuaContext::ResumeScope running(lua_tothread(L, lua_upvalueindex(1)));
    if (gLibraryAuxWrap && gStatesWithCallback == 0)
    {
        return gLibraryAuxWrap(L);
    }
    if (gLibraryResume && NothingToReport())
    {
        // Through the library's resume, so a failure can still be reported
        // before it is raised.
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_insert(L, 1);
        int r = gLibraryResume(L); // the top r values: status, then results or the error
        if (lua_toboolean(L, -r))
        {
            return r - 1;
        }
        if (gMarkersOffMainThreads > 0)
        {
            ReportFailedCoroutine(L, static_cast<VMState*>(lua_touserdata(L, lua_upvalueindex(2))),
                                  1);
        }
        RaiseFromWrap(L);
        return 0;
    }
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    VMState* vm = static_cast<VMState*>(lua_touserdata(L, lua_upvalueindex(2)));
    int r = AuxResume(L, vm, co, lua_upvalueindex(1), lua_gettop(L));
    if (r < 0)
    {
        RaiseFromWrap(L);
    }
    return r;
}

int Wrap(lua_State* L)
{
    luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushcclosure(L, AuxWrap, 2);
    return 1;
}

void SetClosure(lua_State* L, VMState* vm, int table, const char* name, lua_CFunction f)
{
    lua_pushlightuserdata(L, vm);
    lua_pushcclosure(L, f, 1);
    lua_setfield(L, table, name);
}

// The thread named by argument 1 of the running native function, else L.
lua_State* InspectedThread(lua_State* L)
{
    if (lua_gettop(L) >= 1 && lua_type(L, 1) == LUA_TTHREAD)
    {
        return lua_tothread(L, 1);
    }
    return L;
}

MarkerStack* InspectedStack(lua_State* L)
{
    if (lua_gettop(L) >= 1 && lua_type(L, 1) == LUA_TTHREAD)
    {
        return GetStack(L, 1, false);
    }
    return GetOwnStack(L, false);
}

} // namespace

extern "C" void lua_setprofilecallback(lua_State* L, lua_ProfileCallback callback, void* userValue)
{
    VMState* vm = GetVM(L, true);
    gStatesWithCallback += (callback != nullptr) - (vm->fCallback != nullptr);
    vm->fCallback = callback;
    vm->fUserValue = userValue;
}

extern "C" int lua_profileentry(lua_State* L, int id)
{
    if (id > kMaxId)
    {
        return 0; // would not fit the marker word beside the depth
    }
    VMState* vm = GetVM(L, id >= 1);
    if (!vm)
    {
        return 0;
    }
    MarkerStack* stack = GetOwnStack(L, id >= 1);
    if (!stack)
    {
        return 0;
    }
    if (id <= 0)
    {
        if (stack->fCount == 0)
        {
            return 0;
        }
        --stack->fCount;
        CountPopped(vm, stack);
        return 1;
    }
    if (stack->fCount >= kMaxMarkers)
    {
        return 0;
    }
    if (stack->fCount >= stack->fCapacity)
    {
        // One word at a time: markers nest shallowly in practice.
        std::uint32_t* words = static_cast<std::uint32_t*>(
            std::realloc(stack->fWords, sizeof(std::uint32_t) * (stack->fCapacity + 1)));
        if (!words)
        {
            return 0;
        }
        stack->fWords = words;
        ++stack->fCapacity;
    }
    // Tail calls count as levels, so a depth can exceed what the word holds:
    // keep the largest that fits rather than wrap round.
    int callDepth = CallDepth(L);
    std::uint32_t depth = static_cast<std::uint32_t>(callDepth < 0x7FFF ? callDepth : 0x7FFF);
    stack->fWords[stack->fCount++] = static_cast<std::uint32_t>(id) | (depth << 16);
    CountPushed(vm, stack);
    return 1;
}

extern "C" void lua_getprofiledepth(lua_State* L, int* depth, int* count)
{
    MarkerStack* stack = InspectedStack(L);
    if (depth)
    {
        *depth = CallDepth(InspectedThread(L));
    }
    if (count)
    {
        *count = stack ? stack->fCount : 0;
    }
}

extern "C" int lua_getprofileentry(lua_State* L, int i, int* depth)
{
    MarkerStack* stack = InspectedStack(L);
    if (!stack || i < 0 || i >= stack->fCount)
    {
        return -1;
    }
    std::uint32_t word = stack->fWords[i];
    if (depth)
    {
        *depth = MarkerDepth(word);
    }
    return static_cast<int>(word & 0xFFFF);
}

namespace Qel
{

void Profiling::Register(lua_State* L)
{
    VMState* vm = GetVM(L, true);
    // Remember the library's functions (the same in every state) unless they
    // are already the hooks.
    lua_getglobal(L, "pcall");
    lua_CFunction f = lua_tocfunction(L, -1);
    if (f != Pcall)
    {
        gLibraryPcall = f;
    }
    lua_getglobal(L, "xpcall");
    f = lua_tocfunction(L, -1);
    if (f != Xpcall)
    {
        gLibraryXpcall = f;
    }
    lua_pop(L, 2);
    lua_getglobal(L, "coroutine");
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "resume");
        f = lua_tocfunction(L, -1);
        if (f != Resume)
        {
            gLibraryResume = f;
        }
        lua_getfield(L, -2, "yield");
        f = lua_tocfunction(L, -1);
        if (f != Yield)
        {
            gLibraryYield = f;
        }
        lua_pop(L, 2);
        // The library's wrap returns its resuming function; make one to learn it.
        int top = lua_gettop(L);
        lua_getfield(L, -1, "wrap");
        if (lua_tocfunction(L, -1) != Wrap && luaL_loadstring(L, "return") == 0 &&
            lua_pcall(L, 1, 1, 0) == 0)
        {
            f = lua_tocfunction(L, -1);
            if (f && f != AuxWrap)
            {
                gLibraryAuxWrap = f;
            }
        }
        lua_settop(L, top);
    }
    lua_pop(L, 1);

    SetClosure(L, vm, LUA_GLOBALSINDEX, "pcall", Pcall);
    SetClosure(L, vm, LUA_GLOBALSINDEX, "xpcall", Xpcall);
    lua_getglobal(L, "coroutine");
    if (lua_istable(L, -1))
    {
        int table = lua_gettop(L);
        SetClosure(L, vm, table, "resume", Resume);
        SetClosure(L, vm, table, "yield", Yield);
        SetClosure(L, vm, table, "wrap", Wrap);
    }
    lua_pop(L, 1);
}

void Profiling::UnwindMarkers(lua_State* L)
{
    Unwind(L, GetVM(L, false));
}

} // namespace Qel
