// Heap allocation counter for scene benchmarks, loaded with LD_PRELOAD into
// korvel. It replaces malloc and friends with counting forwards to glibc and
// offers the game a module:
//
//   local counter = require "benchalloc"
//   counter.start()            -- count from now on
//   local ours, others, detail = counter.stop()
//
// Each allocation is charged to the first caller on its stack outside the C
// and C++ runtime libraries: "ours" when that is the korvel executable or
// its Lua library, else the library's file name (Mesa, LLVM, SDL, X11...).
// `detail` is a text listing the counts per library. KORVEL_ALLOC_TRACE=1
// prints the return addresses of our allocations (symbolize with addr2line).
#include <lua.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <unwind.h>

// glibc's own entry points. The wrappers below forward to these, since calling malloc by its usual
// name would lead back into the wrapper.
extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void __libc_free(void*);
    void* __libc_memalign(size_t, size_t);
}

namespace
{

std::atomic<bool> sCounting{false};
// Set while this thread is inside Charge(). Unwinding, dladdr and fprintf may allocate themselves;
// without the flag those calls would recurse, or wait for sLock while this thread holds it.
thread_local bool tInside = false;

constexpr int kMaxLibraries = 32;
struct LibraryCount
{
    char name[96];
    unsigned long count;
};
// Guards the table and the two totals, which any allocating thread may update. The table is a
// fixed array so that recording a count needs no heap.
std::mutex sLock;
LibraryCount sLibraries[kMaxLibraries];
int sLibraryCount = 0;
unsigned long sOurs = 0;
unsigned long sOthers = 0;
bool sTrace = false;

// Compares the file name by prefix, so a version suffix does not matter: libc.so.6 matches
// "libc.so". The counter's own library is listed too, or its malloc wrapper would be the first
// caller found on every stack.
bool IsRuntimeLibrary(const char* path)
{
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    return std::strncmp(base, "libc.so", 7) == 0 || std::strncmp(base, "libstdc++", 9) == 0 ||
           std::strncmp(base, "libgcc_s", 8) == 0 || std::strncmp(base, "libm.so", 7) == 0 ||
           std::strstr(base, "alloc_counter") != nullptr || std::strncmp(base, "ld-linux", 8) == 0;
}

// The executable must match exactly, while the Lua library matches by prefix.
bool IsOurs(const char* path)
{
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    return std::strcmp(base, "korvel") == 0 || std::strncmp(base, "liblua5.1", 9) == 0;
}

struct Walk
{
    const char* library = nullptr;
    void* address = nullptr;
    // With tracing: the first frame in the executable, past the Lua library.
    bool findEngine = false;
    void* engineAddress = nullptr;
    int depth = 0;
};

// Called by the unwinder once per frame, innermost first. _URC_NO_REASON asks for the next frame
// and _URC_END_OF_STACK ends the walk.
_Unwind_Reason_Code Step(struct _Unwind_Context* context, void* arg)
{
    Walk& walk = *static_cast<Walk*>(arg);
    // Bounds the cost on deep stacks. If 64 frames name no library, walk.library stays null and
    // Charge() counts the allocation as ours.
    if (++walk.depth > 64)
    {
        return _URC_END_OF_STACK;
    }
    void* ip = reinterpret_cast<void*>(_Unwind_GetIP(context));
    Dl_info info;
    if (!ip || !dladdr(ip, &info) || !info.dli_fname)
    {
        return _URC_NO_REASON;
    }
    if (IsRuntimeLibrary(info.dli_fname))
    {
        return _URC_NO_REASON;
    }
    // An offset from the library's load address stays the same between runs, even when the loader
    // places the library elsewhere.
    void* offset = reinterpret_cast<void*>(reinterpret_cast<char*>(ip) -
                                           reinterpret_cast<char*>(info.dli_fbase));
    if (!walk.library)
    {
        walk.library = info.dli_fname;
        walk.address = offset;
    }
    // The first frame outside the runtime libraries settles who is charged. The walk goes on only
    // when tracing one of our own allocations.
    if (!walk.findEngine || !IsOurs(walk.library))
    {
        return _URC_END_OF_STACK;
    }
    // IsOurs() accepts Lua frames as well, so they are ruled out here. For malloc called by
    // liblua5.1 called by korvel, library names Lua and engineAddress ends up in korvel.
    if (IsOurs(info.dli_fname) &&
        std::strncmp(std::strrchr(info.dli_fname, '/') ? std::strrchr(info.dli_fname, '/') + 1
                                                       : info.dli_fname,
                     "liblua", 6) != 0)
    {
        walk.engineAddress = offset;
        return _URC_END_OF_STACK;
    }
    return _URC_NO_REASON;
}

void Charge()
{
    // Tested before anything costly, so outside a start/stop span an allocation pays for little
    // more than one relaxed load.
    if (!sCounting.load(std::memory_order_relaxed) || tInside)
    {
        return;
    }
    tInside = true;
    Walk walk;
    walk.findEngine = sTrace;
    _Unwind_Backtrace(&Step, &walk);
    {
        std::lock_guard<std::mutex> hold(sLock);
        if (!walk.library || IsOurs(walk.library))
        {
            ++sOurs;
            if (sTrace)
            {
                std::fprintf(stderr, "benchalloc: ours at %s+%p (korvel+%p)\n",
                             walk.library ? walk.library : "?", walk.address, walk.engineAddress);
            }
        }
        else
        {
            ++sOthers;
            if (sTrace)
            {
                std::fprintf(stderr, "benchalloc: other at %s+%p\n", walk.library, walk.address);
            }
            const char* base = std::strrchr(walk.library, '/');
            base = base ? base + 1 : walk.library;
            int i = 0;
            while (i < sLibraryCount && std::strcmp(sLibraries[i].name, base) != 0)
            {
                ++i;
            }
            // Reaching the end of the table means a new name. Once 32 libraries are listed, a
            // further one still adds to sOthers but gets no entry, so the counts in the detail
            // text can sum to less than the total.
            if (i == sLibraryCount && sLibraryCount < kMaxLibraries)
            {
                std::snprintf(sLibraries[i].name, sizeof sLibraries[i].name, "%s", base);
                sLibraries[i].count = 0;
                ++sLibraryCount;
            }
            if (i < sLibraryCount)
            {
                ++sLibraries[i].count;
            }
        }
    }
    tInside = false;
}

int Start(lua_State*)
{
    std::lock_guard<std::mutex> hold(sLock);
    sOurs = 0;
    sOthers = 0;
    // Resetting the length is enough, because a reused slot gets a new name and a zero count.
    // Counting is switched on last, after the totals are cleared.
    sLibraryCount = 0;
    sTrace = std::getenv("KORVEL_ALLOC_TRACE") != nullptr;
    sCounting.store(true);
    return 0;
}

int Stop(lua_State* L)
{
    // Must come before the lock and the Lua calls. Building the results allocates, and a counted
    // allocation would make Charge() wait for sLock, which this thread holds.
    sCounting.store(false);
    std::lock_guard<std::mutex> hold(sLock);
    lua_pushnumber(L, static_cast<lua_Number>(sOurs));
    lua_pushnumber(L, static_cast<lua_Number>(sOthers));
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 0; i < sLibraryCount; ++i)
    {
        char count[32];
        std::snprintf(count, sizeof count, "=%lu", sLibraries[i].count);
        // Entries are separated by one space with none in front, as in "a.so=12 b.so=3".
        luaL_addstring(&b, i ? " " : "");
        luaL_addstring(&b, sLibraries[i].name);
        luaL_addstring(&b, count);
    }
    luaL_pushresult(&b);
    return 3;
}

} // namespace

extern "C"
{

    __attribute__((visibility("default"))) void* malloc(size_t n)
    {
        Charge();
        return __libc_malloc(n);
    }

    __attribute__((visibility("default"))) void* calloc(size_t n, size_t size)
    {
        Charge();
        return __libc_calloc(n, size);
    }

    // Each call counts as one allocation, whether the block grows, shrinks or stays in place.
    __attribute__((visibility("default"))) void* realloc(void* p, size_t n)
    {
        Charge();
        return __libc_realloc(p, n);
    }

    __attribute__((visibility("default"))) void free(void* p)
    {
        __libc_free(p);
    }

    __attribute__((visibility("default"))) void* memalign(size_t alignment, size_t n)
    {
        Charge();
        return __libc_memalign(alignment, n);
    }

    __attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment,
                                                              size_t n)
    {
        Charge();
        void* p = __libc_memalign(alignment, n);
        if (!p)
        {
            // posix_memalign reports failure through its return value, so out is left unwritten.
            return 12; // ENOMEM
        }
        *out = p;
        return 0;
    }

    __attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t n)
    {
        Charge();
        return __libc_memalign(alignment, n);
    }

    // require builds this symbol from the module name, so renaming the module means renaming the
    // function.
    __attribute__((visibility("default"))) int luaopen_benchalloc(lua_State* L)
    {
        static const luaL_Reg kFunctions[] = {
            {"start", &Start}, {"stop", &Stop}, {nullptr, nullptr}};
        luaL_register(L, "benchalloc", kFunctions);
        return 1;
    }
}
