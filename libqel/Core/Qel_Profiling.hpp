#pragma once

#include "Qel_Array.hpp"
#include "Qel_String.hpp"

#include <cstdint>

struct lua_State;
struct Qel_Allocator;

// Profiling markers of the Lua VM. Each thread keeps a stack of open markers
// (id | call depth << 16); the global state's callback hears about them when
// a coroutine resumes (flag 1, outermost first), yields (flag 0, innermost
// first), ends with an error (flag 0), and when a protected call unwinds past
// markers opened inside it (flag 0, popped). Ids are 1..65535.
extern "C"
{
    typedef void (*lua_ProfileCallback)(int id, int flag, void* userValue);

    // A null callback switches reporting off.
    void lua_setprofilecallback(lua_State* L, lua_ProfileCallback callback, void* userValue);
    // id >= 1 pushes a marker (ids above 65535 are refused and 0 returned);
    // id <= 0 pops the top one. Returns 1 when the stack changed.
    int lua_profileentry(lua_State* L, int id);
    // The thread inspected is argument 1 when that is a thread, else L.
    void lua_getprofiledepth(lua_State* L, int* depth, int* count);
    // The id of marker i (-1 outside 0..count-1); its depth goes to *depth.
    int lua_getprofileentry(lua_State* L, int i, int* depth);
}

namespace Qel
{

class ProfilingState;

// One timed step of a profile: a label, or a Lua listener's identity.
struct ProfilingEntry
{
    enum Kind
    {
        kLabel = 0,
        kTableListener = 1,
        kFunctionListener = 2,
    };
    static constexpr std::uint64_t kNoTime = ~std::uint64_t(0);

    ProfilingEntry() : fPointer(nullptr), fKind(kLabel), fTime(kNoTime) {}
    explicit ProfilingEntry(const char* label) : fPointer(label), fKind(kLabel), fTime(kNoTime) {}
    ProfilingEntry(const void* listener, bool isTable)
        : fPointer(listener), fKind(isTable ? kTableListener : kFunctionListener), fTime(kNoTime)
    {
    }

    const void* fPointer;
    int fKind;
    std::uint64_t fTime;
};

// One named profile: the entries of the frame being recorded and those of the
// previous, finished one.
class Profiling
{
public:
    Profiling(Qel_Allocator* allocator, const char* name);

    Profiling(const Profiling&) = delete;
    Profiling& operator=(const Profiling&) = delete;

    // Null while the name is suppressed.
    const char* GetName() const { return fSuppressName ? nullptr : fName.GetString(); }
    void SetNameSuppressed(bool suppressed) { fSuppressName = suppressed; }

    const Array<ProfilingEntry>& GetCurrent() const { return *fCurrent; }
    const Array<ProfilingEntry>& GetPrevious() const { return *fPrevious; }
    Profiling* GetBelow() const { return fBelow; }

    // Stamps the entry with the clock and appends it to the current list.
    void Add(const ProfilingEntry& entry);

    // Ends the frame: the current list becomes the previous one, the profile
    // below (if any) records where this one ended, and it becomes active.
    static void Finish(Profiling* profile, ProfilingState& state);

    // Fills the table at index 1 with label/time pairs of the previous frame
    // and pushes the last index written.
    static int GetTimings(Profiling* profile, lua_State* L);
    // No summed timers exist in this engine: pushes 0 (the table is untouched).
    static int GetSums(lua_State* L);
    static void ResetSums();

    // Opens the VM side in a state whose standard libraries are open: replaces
    // pcall, xpcall, coroutine.resume, coroutine.yield and coroutine.wrap by
    // versions that report markers. Without markers they cost what the
    // originals cost.
    static void Register(lua_State* L);
    // After a failed lua_pcall made from native code: ends and pops the
    // markers opened inside the failed call.
    static void UnwindMarkers(lua_State* L);

private:
    friend class ProfilingState;

    Array<ProfilingEntry> fListA;
    Array<ProfilingEntry> fListB;
    Array<ProfilingEntry>* fCurrent;
    Array<ProfilingEntry>* fPrevious;
    String fName;
    bool fSuppressName;
    Profiling* fBelow;
};

// The display's set of profiles and the stack of active ones.
class ProfilingState
{
public:
    static constexpr int kMaxProfiles = 0xFFFF; // 1-based ids must fit a marker

    explicit ProfilingState(Qel_Allocator* allocator);
    ~ProfilingState();

    ProfilingState(const ProfilingState&) = delete;
    ProfilingState& operator=(const ProfilingState&) = delete;

    // 0-based index of the new profile; -1 when no id is left for it.
    int Create(const char* name);
    Profiling* GetByIndex(int index) const;
    Profiling* GetByName(const char* name) const;
    int GetCount() const { return fProfiles.Length(); }

    // Pushes the profile with 1-based index id on the active stack; null when
    // there is no such profile or it is already on the stack.
    Profiling* Begin(int id);
    // Appends only while profile is the active one.
    void AddEntry(Profiling* profile, const ProfilingEntry& entry);
    // Finishes profile when it is the active one.
    void End(Profiling* profile);
    bool IsOnStack(const Profiling* profile) const;

    Profiling* GetActive() const { return fActive; }
    void SetActive(Profiling* profile) { fActive = profile; }
    int GetUpdateIndex() const { return fUpdateIndex; }
    int GetRenderIndex() const { return fRenderIndex; }

    // The callback installed with lua_setprofilecallback; state is a ProfilingState.
    static void OnLuaMarker(int id, int flag, void* state);

private:
    Qel_Allocator* fAllocator;
    PtrArray<Profiling> fProfiles;
    Profiling* fActive;
    int fUpdateIndex;
    int fRenderIndex;
};

// Keeps one profile open for the lifetime of a block.
class ProfilingScope
{
public:
    ProfilingScope(ProfilingState& state, int index);
    ~ProfilingScope();

    ProfilingScope(const ProfilingScope&) = delete;
    ProfilingScope& operator=(const ProfilingScope&) = delete;

    void Add(const ProfilingEntry& entry);
    void Add(const char* label) { Add(ProfilingEntry(label)); }
    Profiling* GetProfile() const { return fProfile; }

private:
    ProfilingState& fState;
    Profiling* fProfile;
};

} // namespace Qel
