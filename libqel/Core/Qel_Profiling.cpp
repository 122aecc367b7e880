/*
 * Records timed entries for named profiles and hands the last finished frame to Lua.
 * ProfilingState owns the profiles and links the open ones into a stack through fBelow, with
 * fActive on top. Begin pushes a profile, Add stamps entries into its current list, and End swaps
 * its two lists and pops it. Both native scopes and Lua markers drive this stack, so a profile
 * must be on top to be ended.
 */
#include "Qel_Profiling.hpp"

#include "Qel_Time.hpp"

#include <cstring>
#include <lua.hpp>

namespace Qel
{

Profiling::Profiling(Qel_Allocator* allocator, const char* name)
    : fListA(allocator), fListB(allocator), fCurrent(&fListA), fPrevious(&fListB),
      fName(allocator, name), fSuppressName(false), fBelow(nullptr)
{
}

void Profiling::Add(const ProfilingEntry& entry)
{
    // A copy is stamped, so the caller's entry keeps its own time.
    ProfilingEntry stamped = entry;
    stamped.fTime = Qel_GetAbsoluteTime();
    fCurrent->Append(stamped);
}

// The profile must be the active one, which End checks, because the stack top is set to whatever
// lies below it.
void Profiling::Finish(Profiling* profile, ProfilingState& state)
{
    Array<ProfilingEntry>* finished = profile->fCurrent;
    profile->fCurrent = profile->fPrevious;
    profile->fPrevious = finished;
    // The list reused here held the frame before last, so its entries are dropped and the one just
    // finished stays readable.
    profile->fCurrent->Empty();

    Profiling* below = profile->fBelow;
    // The entry skips Add and so keeps kNoTime. A suppressed name makes its label null, which
    // GetTimings turns into nil.
    if (below)
    {
        // Where the nested profile ended, in the timeline of the one below.
        below->fCurrent->Append(ProfilingEntry(profile->GetName()));
    }
    state.SetActive(below);
    profile->fBelow = nullptr;
}

// Label "a" at 100 and then a table listener at 150, in microseconds, give "a", 0,
// "@tableListeners", false, the listener's pointer, 50; the pushed result is 6.
int Profiling::GetTimings(Profiling* profile, lua_State* L)
{
    if (!lua_istable(L, 1) || !profile)
    {
        lua_pushinteger(L, 0);
        return 1;
    }
    const Array<ProfilingEntry>& entries = *profile->fPrevious;
    // Times count from the first timed entry: an untimed marker may open the list.
    std::uint64_t base = 0;
    for (std::int32_t i = 0; i < entries.Length(); ++i)
    {
        if (entries[i].fTime != ProfilingEntry::kNoTime)
        {
            base = entries[i].fTime;
            break;
        }
    }
    int c = 1;
    int last = 0;
    int rememberedKind = -1;
    for (std::int32_t i = 0; i < entries.Length(); ++i)
    {
        const ProfilingEntry& e = entries[i];
        bool isListener = e.fKind == ProfilingEntry::kTableListener ||
                          e.fKind == ProfilingEntry::kFunctionListener;
        if (isListener && e.fPointer)
        {
            // A heading pair is written when the listener kind differs from the last one seen.
            // Labels in between do not reset it, and the initial -1 matches no kind.
            if (e.fKind != rememberedKind)
            {
                lua_pushstring(L, e.fKind == ProfilingEntry::kTableListener ? "@tableListeners"
                                                                            : "@functionListeners");
                lua_rawseti(L, 1, c);
                lua_pushboolean(L, 0);
                lua_rawseti(L, 1, c + 1);
                c += 2;
                rememberedKind = e.fKind;
            }
            // The address serves only as an identity, so the listener is not kept alive by the
            // table.
            lua_pushlightuserdata(L, const_cast<void*>(e.fPointer));
        }
        else if (e.fKind == ProfilingEntry::kLabel && e.fPointer)
        {
            lua_pushstring(L, static_cast<const char*>(e.fPointer));
        }
        else
        {
            lua_pushnil(L);
        }
        lua_rawseti(L, 1, c);
        if (e.fTime == ProfilingEntry::kNoTime)
        {
            // False marks a missing time, as 0 is the valid time of the first timed entry.
            lua_pushboolean(L, 0);
        }
        else
        {
            lua_pushnumber(L, static_cast<lua_Number>(Qel_AbsoluteToMicroseconds(e.fTime - base)));
        }
        lua_rawseti(L, 1, c + 1);
        last = c + 1;
        c += 2;
    }
    lua_pushinteger(L, last);
    return 1;
}

int Profiling::GetSums(lua_State* L)
{
    lua_pushinteger(L, 0);
    return 1;
}

void Profiling::ResetSums() {}

ProfilingState::ProfilingState(Qel_Allocator* allocator)
    : fAllocator(allocator), fProfiles(allocator), fActive(nullptr), fUpdateIndex(0),
      fRenderIndex(1)
{
    // Creation order fixes the indexes: "update" gets 0 and "render" 1, so their marker ids are 1
    // and 2.
    fUpdateIndex = Create("update");
    fRenderIndex = Create("render");
}

ProfilingState::~ProfilingState() = default;

int ProfilingState::Create(const char* name)
{
    if (fProfiles.Length() >= kMaxProfiles)
    {
        return -1;
    }
    fProfiles.Append(new Profiling(fAllocator, name));
    return fProfiles.Length() - 1;
}

Profiling* ProfilingState::GetByIndex(int index) const
{
    return index >= 0 && index < fProfiles.Length() ? fProfiles[index] : nullptr;
}

Profiling* ProfilingState::GetByName(const char* name) const
{
    if (!name)
    {
        return nullptr;
    }
    for (std::int32_t i = 0; i < fProfiles.Length(); ++i)
    {
        // Null while the name is suppressed, so such a profile cannot be found by name.
        const char* own = fProfiles[i]->GetName();
        if (own && std::strcmp(own, name) == 0)
        {
            return fProfiles[i];
        }
    }
    return nullptr;
}

bool ProfilingState::IsOnStack(const Profiling* profile) const
{
    for (const Profiling* p = fActive; p; p = p->fBelow)
    {
        if (p == profile)
        {
            return true;
        }
    }
    return false;
}

Profiling* ProfilingState::Begin(int id)
{
    Profiling* profile = GetByIndex(id - 1);
    // Each profile has a single fBelow link, so pushing one twice would close the chain into a
    // loop and IsOnStack might never finish.
    if (!profile || IsOnStack(profile))
    {
        return nullptr;
    }
    profile->fBelow = fActive;
    fActive = profile;
    return profile;
}

void ProfilingState::AddEntry(Profiling* profile, const ProfilingEntry& entry)
{
    if (profile && profile == fActive)
    {
        profile->Add(entry);
    }
}

void ProfilingState::End(Profiling* profile)
{
    // Ending a profile that others still cover is ignored, which keeps the stack in order.
    if (profile && profile == fActive)
    {
        Profiling::Finish(profile, *this);
    }
}

void ProfilingState::OnLuaMarker(int id, int flag, void* userValue)
{
    ProfilingState* state = static_cast<ProfilingState*>(userValue);
    if (!state)
    {
        return;
    }
    if (flag)
    {
        state->Begin(id);
        return;
    }
    // Marker ids start at 1 and indexes at 0. An unknown id gives null, which End ignores.
    Profiling* profile = state->GetByIndex(id - 1);
    state->End(profile);
}

ProfilingScope::ProfilingScope(ProfilingState& state, int index)
    : fState(state), fProfile(state.GetByIndex(index))
{
    // An already active profile is used as it is, since Begin would refuse it.
    if (fProfile && fState.GetActive() != fProfile)
    {
        fState.Begin(index + 1);
    }
}

ProfilingScope::~ProfilingScope()
{
    // Does nothing for an index without a profile, or when another profile is on top.
    fState.End(fProfile);
}

void ProfilingScope::Add(const ProfilingEntry& entry)
{
    if (fProfile)
    {
        fProfile->Add(entry);
    }
}

} // namespace Qel
