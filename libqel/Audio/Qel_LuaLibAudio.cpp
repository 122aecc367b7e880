/*
 * Turns `audio` calls from Lua into calls on the shared player. Scripts count channels from 1 and
 * the player from 0, so numbers are shifted on the way in and out; scripts see 0 where the player
 * has no channel to give. Sounds travel as light userdata, bare pointers that are checked with the
 * player before use. Without a player, the calls that need one return no values. Open also
 * attaches a metatable that serves the channel counts as fields, and opens the `al` library along
 * the way.
 */
#include "Qel_LuaLibAudio.hpp"
#include "Qel_Lua.hpp"

#include "KorvelLua.h"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibAL.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_PlatformAudioSessionManager.hpp"
#include "Qel_PlatformOpenALPlayer.hpp"
#include "Qel_String.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Qel
{

namespace
{
namespace LuaLibAudioLocal
{

using Player = PlatformOpenALPlayer;

// Can be null, so each caller tests the result, usually through NEED_PLAYER.
Player* P()
{
    return Player::SharedInstance();
}

// luaL_error does not return. The int result only lets callers write `return InvalidObject(...)`
// and make the end of the path plain.
int InvalidObject(lua_State* L, const char* function, void* handle)
{
    return luaL_error(L, "Warning: %s: invalid sound object %p (previously disposed?)\n", function,
                      handle);
}

// A channel selector table: `channel` (1-based), overridden by `source`.
int SelectorChannel(lua_State* L, int index, Player& player)
{
    // Stays -1 when neither field holds a number. What that means is up to the caller: Play picks
    // a free channel, while StopChannelArg refuses it.
    int channel = -1;
    lua_getfield(L, index, "channel");
    // Tests the exact type and not lua_isnumber, so a numeric string such as "3" counts as no
    // channel.
    if (lua_type(L, -1) == LUA_TNUMBER)
    {
        channel = LuaNumber::ToZeroBased(lua_tonumber(L, -1));
    }
    lua_pop(L, 1);
    lua_getfield(L, index, "source");
    if (lua_type(L, -1) == LUA_TNUMBER)
    {
        // Replaces the channel whatever the lookup gives, so a numeric `source` decides the result
        // even when `channel` was valid too.
        channel = player.GetChannelFromSource(LuaNumber::ToUInt32(lua_tonumber(L, -1)));
    }
    lua_pop(L, 1);
    return channel;
}

// A channel number or selector table at index; anything else is every channel.
int ChannelArg(lua_State* L, int index, Player& player)
{
    // Channel 3 in the script becomes index 2 here.
    if (lua_type(L, index) == LUA_TNUMBER)
    {
        return LuaNumber::ToZeroBased(lua_tonumber(L, index));
    }
    if (lua_istable(L, index))
    {
        return SelectorChannel(L, index, player);
    }
    return -1;
}

// Falls back for a missing field and also for one of another type, numeric strings included. The
// stack is left as it was found.
double NumberField(lua_State* L, int index, const char* key, double fallback)
{
    lua_getfield(L, index, key);
    const double value = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : fallback;
    lua_pop(L, 1);
    return value;
}

// Accepts light userdata only; a full userdata or any other value gives null, which callers treat
// as no handle.
void* HandleField(lua_State* L, int index)
{
    lua_getfield(L, index, "handle");
    void* handle = lua_islightuserdata(L, -1) ? lua_touserdata(L, -1) : nullptr;
    lua_pop(L, 1);
    return handle;
}

// Raises a negative result from the player to 0, so scripts only see counts. Returns 1 so that
// callers can return it directly as their number of results.
int PushCount(lua_State* L, int count)
{
    lua_pushinteger(L, count < 0 ? 0 : count);
    return 1;
}

// Declares `player` and leaves the calling function with no Lua results when there is none. It
// expands to a declaration followed by an if, so it must stand as statements of its own at the top
// of a function that returns an int, not under an unbraced condition.
#define NEED_PLAYER(player)                                                                        \
    Player* player = P();                                                                          \
    if (!player)                                                                                   \
    {                                                                                              \
        return 0;                                                                                  \
    }

// Does the work of both loadSound and loadStream. A first argument that is not a string gives nil
// without a word; a failed load gives nil and a warning that names the file.
int Load(lua_State* L, bool stream)
{
    NEED_PLAYER(player);
    if (lua_type(L, 1) != LUA_TSTRING)
    {
        lua_pushnil(L);
        return 1;
    }
    const char* filename = lua_tostring(L, 1);
    int next = 2;
    const int baseDir = LuaLibSystem::ToDirectoryOr(L, next, MPlatform::kResourceDir);
    // A light userdata in this place is stepped over and not used, so that a table of stream sizes
    // after it is still found.
    if (lua_islightuserdata(L, next))
    {
        ++next;
    }
    String path;
    // Without a platform the path stays empty, no load is tried, and the failure branch below
    // warns and returns nil.
    if (MPlatform* platform = LuaContext::GetPlatform(L))
    {
        platform->PathForFile(filename, baseDir, MPlatform::kDefaultPathFlags, path);
    }
    void* data = nullptr;
    if (!path.IsEmpty())
    {
        if (stream)
        {
            // 0 marks a size the script did not give or gave out of range.
            uint32_t sizes[4] = {0, 0, 0, 0};
            if (lua_istable(L, next))
            {
                const char* keys[4] = {"bufferSize", "maxQueueBuffers", "startupBuffers",
                                       "buffersQueuedPerUpdate"};
                for (int i = 0; i < 4; ++i)
                {
                    const double v = NumberField(L, next, keys[i], 0);
                    // The range is tested before the cast because converting a negative or too
                    // large double to uint32_t is undefined; NaN fails the comparisons as well. So
                    // 4096.7 becomes 4096, while -5 and 2e9 become 0.
                    sizes[i] = v > 0 && v < 1e9 ? static_cast<uint32_t>(v) : 0;
                }
            }
            data = player->LoadStream(path.GetString(), sizes[0], sizes[1], sizes[2], sizes[3]);
        }
        else
        {
            data = player->LoadSound(path.GetString());
        }
    }
    if (!data)
    {
        KorvelLuaWarning(L,
                         stream ? "audio.loadStream() failed to create stream '%s'"
                                : "audio.loadSound() failed to create sound '%s'",
                         filename);
        lua_pushnil(L);
        return 1;
    }
    // Lua does not collect what a light userdata points to, so dropping the last reference in a
    // script frees nothing; the sound stays until the player frees it, as Dispose asks it to.
    lua_pushlightuserdata(L, data);
    return 1;
}

int LoadSound(lua_State* L)
{
    return Load(L, false);
}
int LoadStream(lua_State* L)
{
    return Load(L, true);
}

// Anything that is not light userdata, nil included, is ignored. A pointer the player does not
// recognise raises a Lua error.
int Dispose(lua_State* L)
{
    NEED_PLAYER(player);
    if (!lua_islightuserdata(L, 1))
    {
        return 0;
    }
    void* data = lua_touserdata(L, 1);
    // Has to come before FreeSound, as the script can hold on to the pointer after the sound is
    // gone.
    if (!player->IsValidData(data))
    {
        return InvalidObject(L, "audio.dispose", data);
    }
    player->FreeSound(data);
    return 0;
}

// Returns the 1-based channel and its source, or 0 and 0 when nothing started. The options table
// at index 2 may be left out, and the defaults below then stand.
int Play(lua_State* L)
{
    NEED_PLAYER(player);
    void* data = nullptr;
    if (lua_islightuserdata(L, 1))
    {
        data = lua_touserdata(L, 1);
        if (!player->IsValidData(data))
        {
            return InvalidObject(L, "audio.playChannelTimed", data);
        }
    }
    // -1 asks for a free channel to be picked further down.
    int channel = -1;
    int loops = 0;
    int duration = -1;
    int fade = 0;
    // LUA_REFNIL stands for "no listener", so the swaps below need no separate case for plays
    // without onComplete.
    int ref = LUA_REFNIL;
    if (lua_istable(L, 2))
    {
        channel = SelectorChannel(L, 2, *player);
        loops = LuaNumber::ToInt(NumberField(L, 2, "loops", 0));
        duration = LuaNumber::ToInt(NumberField(L, 2, "duration", -1), -1);
        fade = LuaNumber::ToInt(NumberField(L, 2, "fadein", 0));
        // The value read from `fadein` serves as the fallback for `fadeIn`, so the latter wins:
        // {fadein = 200, fadeIn = 500} gives 500, and {fadein = 200} alone gives 200.
        fade = LuaNumber::ToInt(NumberField(L, 2, "fadeIn", fade));
        lua_getfield(L, 2, "onComplete");
        if (lua_isfunction(L, -1))
        {
            // luaL_ref pops the function it stores, which is why only the other branch pops.
            ref = luaL_ref(L, LUA_REGISTRYINDEX);
        }
        else
        {
            lua_pop(L, 1);
        }
    }
    // The channel is chosen here and its listener stored before it starts,
    // so a sound that ends at once still finds its listener. Only this
    // thread starts channels, so the choice holds until the play.
    if (channel < 0 && data)
    {
        // Reserved channels are left to plays that name them.
        channel = player->FindFreeChannel(std::max(0, player->CountReservedChannels()));
    }
    // Stays -1 unless a channel really starts, and both results are worked out from it.
    int played = -1;
    // A named channel that is already active is not interrupted: the play is dropped and the
    // script gets 0 and 0. The range test comes first, so the player is not asked about an index
    // outside its channels.
    if (channel >= 0 && channel < Player::kNumChannels && player->IsChannelActive(channel) == 0)
    {
        // The old listener is held back until the outcome is known, so that a failed start can
        // restore it.
        const int previous = player->SwapChannelListener(channel, ref);
        played = fade >= 1 ? player->PlayChannelWithFadeIn(channel, data, loops, fade, duration)
                           : player->PlayChannel(channel, data, loops, duration);
        // Of the two references, one stays on the channel and the other is handed over with
        // channel -1: the new one after a failed start, the old one after a successful one. Mixing
        // them up would drop a listener still in use.
        if (played < 0)
        {
            player->SwapChannelListener(channel, previous);
            player->ReplaceChannelListener(L, -1, ref);
        }
        else
        {
            player->ReplaceChannelListener(L, -1, previous);
        }
    }
    else
    {
        // The new listener was not attached to a channel, so it is handed over in the same way as
        // after a failed start.
        player->ReplaceChannelListener(L, -1, ref);
    }
    // Shifts back to the script's numbering: index 4 is reported as 5, and -1 as 0.
    lua_pushinteger(L, played + 1);
    lua_pushinteger(L, played >= 0 ? player->GetSourceFromChannel(played) : 0);
    return 2;
}

// With no argument ChannelArg gives -1, so pause() reaches every channel. Resume works the same
// way.
int Pause(lua_State* L)
{
    NEED_PLAYER(player);
    return PushCount(L, player->PauseChannel(ChannelArg(L, 1, *player)));
}

int Resume(lua_State* L)
{
    NEED_PLAYER(player);
    return PushCount(L, player->ResumeChannel(ChannelArg(L, 1, *player)));
}

// The channel argument of stop and stopWithDelay; false when the call must
// stop nothing (it was warned about) or return nothing (`noResult`).
bool StopChannelArg(lua_State* L, int index, bool delayed, Player& player, int& channel,
                    bool& noResult)
{
    // Both outputs are set before any return, so the caller can read them on each path.
    noResult = false;
    channel = -1;
    const char* name = delayed ? "audio.stopWithDelay()" : "audio.stop()";
    switch (lua_type(L, index))
    {
    case LUA_TTABLE:
    case LUA_TNUMBER:
        channel = ChannelArg(L, index, player);
        // Stop uses -1 to mean every channel, so a selector that names none, such as stop({}),
        // must be caught here or it would silence everything.
        if (channel < 0)
        {
            KorvelLuaWarning(L,
                             "%s called with 0, negative, or no channel/source. To stop all "
                             "channels, call %s with no parameters",
                             name, name);
            return false;
        }
        return true;
    // An explicit nil is refused, unlike an absent argument. Callers tell the two apart with
    // lua_gettop before they come here, so a script variable that happens to be nil does not stop
    // all channels.
    case LUA_TNIL:
        KorvelLuaWarning(L, delayed
                                ? "audio.stopWithDelay() called with nil. To stop all channels, "
                                  "call audio.stopWithDelay() with no second parameter"
                                : "audio.stop() called with nil. To stop all channels, call "
                                  "audio.stop() with no parameters");
        return false;
    default:
        KorvelLuaError(L, delayed ? "audio.stopWithDelay() called with unexpected second "
                                    "parameter type"
                                  : "audio.stop() called with unexpected parameter type");
        noResult = true;
        return false;
    }
}

// stop() with no arguments skips the argument check and keeps -1, which stops every channel. A
// refused argument returns a count of 0 or, for an unexpected type, no value.
int Stop(lua_State* L)
{
    NEED_PLAYER(player);
    int channel = -1;
    if (lua_gettop(L) >= 1)
    {
        bool noResult = false;
        if (!StopChannelArg(L, 1, false, *player, channel, noResult))
        {
            return noResult ? 0 : PushCount(L, 0);
        }
    }
    return PushCount(L, player->StopChannel(channel));
}

int StopWithDelay(lua_State* L)
{
    NEED_PLAYER(player);
    // The delay comes first and must be given, which moves the channel argument to index 2.
    const int ms = LuaNumber::CheckInt(L, 1);
    int channel = -1;
    if (lua_gettop(L) == 2)
    {
        bool noResult = false;
        if (!StopChannelArg(L, 2, true, *player, channel, noResult))
        {
            return noResult ? 0 : PushCount(L, 0);
        }
    }
    return PushCount(L, player->StopChannelWithDelay(channel, ms));
}

// Selects which of three volumes the shared setter and getter work on.
enum class VolumeKind
{
    kVolume,
    kMax,
    kMin,
};

// Returns the player's success flag as a boolean. With no selector table, the plain volume means
// the master volume, while the maximum and minimum go to the player with channel -1.
int SetVolumeOf(lua_State* L, VolumeKind kind)
{
    NEED_PLAYER(player);
    const float volume = static_cast<float>(luaL_checknumber(L, 1));
    // Kept apart from the channel number on purpose: a table that names no channel still goes to
    // SetVolume, with -1, and does not change the master volume.
    const bool oneChannel = lua_gettop(L) == 2 && lua_istable(L, 2);
    const int channel = oneChannel ? SelectorChannel(L, 2, *player) : -1;
    bool ok = false;
    switch (kind)
    {
    case VolumeKind::kVolume:
        ok = oneChannel ? player->SetVolume(channel, volume) : player->SetMasterVolume(volume);
        break;
    case VolumeKind::kMax:
        ok = player->SetMaxVolume(channel, volume);
        break;
    case VolumeKind::kMin:
        ok = player->SetMinVolume(channel, volume);
        break;
    }
    lua_pushboolean(L, ok);
    return 1;
}

// Mirrors SetVolumeOf, but the selector is the first argument, as there is no volume before it.
int GetVolumeOf(lua_State* L, VolumeKind kind)
{
    NEED_PLAYER(player);
    const bool oneChannel = lua_gettop(L) == 1 && lua_istable(L, 1);
    const int channel = oneChannel ? SelectorChannel(L, 1, *player) : -1;
    float volume = 0.0f;
    switch (kind)
    {
    case VolumeKind::kVolume:
        volume = oneChannel ? player->GetVolume(channel) : player->GetMasterVolume();
        break;
    case VolumeKind::kMax:
        volume = player->GetMaxVolume(channel);
        break;
    case VolumeKind::kMin:
        volume = player->GetMinVolume(channel);
        break;
    }
    lua_pushnumber(L, volume);
    return 1;
}

int SetVolume(lua_State* L)
{
    return SetVolumeOf(L, VolumeKind::kVolume);
}
int GetVolume(lua_State* L)
{
    return GetVolumeOf(L, VolumeKind::kVolume);
}
int SetMaxVolume(lua_State* L)
{
    return SetVolumeOf(L, VolumeKind::kMax);
}
int GetMaxVolume(lua_State* L)
{
    return GetVolumeOf(L, VolumeKind::kMax);
}
int SetMinVolume(lua_State* L)
{
    return SetVolumeOf(L, VolumeKind::kMin);
}
int GetMinVolume(lua_State* L)
{
    return GetVolumeOf(L, VolumeKind::kMin);
}

// With no options table, the player gets channel -1 and a time of 1000.
int FadeOut(lua_State* L)
{
    NEED_PLAYER(player);
    int channel = -1;
    int time = 1000;
    if (lua_istable(L, 1))
    {
        channel = SelectorChannel(L, 1, *player);
        time = LuaNumber::ToInt(NumberField(L, 1, "time", 1000), 1000);
    }
    return PushCount(L, player->FadeOutChannel(channel, time));
}

int Fade(lua_State* L)
{
    NEED_PLAYER(player);
    int channel = -1;
    int time = 1000;
    // The target is silence unless `volume` is given, so fade{channel = 2} aims at 0, taking a
    // time of 1000.
    float volume = 0.0f;
    if (lua_istable(L, 1))
    {
        channel = SelectorChannel(L, 1, *player);
        time = LuaNumber::ToInt(NumberField(L, 1, "time", 1000), 1000);
        volume = static_cast<float>(NumberField(L, 1, "volume", 0.0));
    }
    return PushCount(L, player->FadeChannel(channel, time, volume));
}

// Tests the player by hand, not through NEED_PLAYER, so that it can warn before it returns
// nothing.
int ReserveChannels(lua_State* L)
{
    Player* player = P();
    if (!player)
    {
        KorvelLuaWarning(L, "audio.reserveChannels() called with no valid audio player");
        return 0;
    }
    // With no argument, -1 goes to the player; a negative answer reaches the script as 0.
    return PushCount(L, player->ReserveChannels(LuaNumber::OptInt(L, 1, -1)));
}

int FindFreeChannel(lua_State* L)
{
    NEED_PLAYER(player);
    const int start = LuaNumber::ToZeroBased(luaL_optnumber(L, 1, 0));
    // Folds all negative starts into -1, so the player sees a single value for them.
    const int channel = player->FindFreeChannel(start < 0 ? -1 : start);
    // Index 4 is returned as channel 5 along with its source; when nothing is free, both results
    // are 0.
    lua_pushinteger(L, channel + 1 > 0 ? channel + 1 : 0);
    lua_pushinteger(L, channel >= 0 ? player->GetSourceFromChannel(channel) : 0);
    return 2;
}

int GetSourceFromChannel(lua_State* L)
{
    NEED_PLAYER(player);
    const int channel = LuaNumber::ToZeroBased(luaL_optnumber(L, 1, 0));
    lua_pushinteger(L, player->GetSourceFromChannel(channel));
    return 1;
}

int GetChannelFromSource(lua_State* L)
{
    NEED_PLAYER(player);
    const int channel = player->GetChannelFromSource(LuaNumber::ToUInt32(luaL_optnumber(L, 1, 0)));
    // The first channel, index 0, is reported as 1, which leaves 0 free to mean that no channel
    // uses the source.
    lua_pushinteger(L, channel >= 0 ? channel + 1 : 0);
    return 1;
}

int GetDuration(lua_State* L)
{
    NEED_PLAYER(player);
    void* data = lua_islightuserdata(L, 1) ? lua_touserdata(L, 1) : nullptr;
    // Demands exactly one argument: an extra one raises the same error as a handle the player does
    // not know.
    if (lua_gettop(L) != 1 || !player->IsValidData(data))
    {
        return InvalidObject(L, "audio.getDuration", data);
    }
    lua_pushinteger(L, player->GetDuration(data));
    return 1;
}

// The target of seek and rewind at index: a handle, or else a channel.
bool SeekTarget(lua_State* L, int index, Player& player, void*& handle, int& channel)
{
    // A table can fill in both outputs. Seek and Rewind look at the handle first, so it wins over
    // a channel in the same table.
    handle = nullptr;
    channel = -1;
    switch (lua_type(L, index))
    {
    case LUA_TTABLE:
        channel = SelectorChannel(L, index, player);
        handle = HandleField(L, index);
        return true;
    case LUA_TNUMBER:
        channel = LuaNumber::ToZeroBased(lua_tonumber(L, index));
        return true;
    case LUA_TLIGHTUSERDATA:
        handle = lua_touserdata(L, index);
        return true;
    // Nil and an absent argument are accepted and leave no handle and channel -1.
    case LUA_TNIL:
    case LUA_TNONE:
        return true;
    default:
        return false;
    }
}

// The position in milliseconds comes first and the target second. The result is a boolean whether
// a sound or a channel was asked for.
int Seek(lua_State* L)
{
    NEED_PLAYER(player);
    if (lua_gettop(L) == 0)
    {
        KorvelLuaError(L, "audio.seek() requires parameters");
        return 0;
    }
    const int ms = LuaNumber::CheckInt(L, 1);
    void* handle = nullptr;
    int channel = -1;
    if (lua_gettop(L) == 2)
    {
        SeekTarget(L, 2, *player, handle, channel);
    }
    if (handle)
    {
        // Checked before SeekData, since the pointer comes straight from the script.
        if (!player->IsValidData(handle))
        {
            return InvalidObject(L, "audio.seek", handle);
        }
        lua_pushboolean(L, player->SeekData(handle, ms));
        return 1;
    }
    // The channel call returns a number, so success here means that it is above 0.
    lua_pushboolean(L, player->SeekChannel(channel, ms) > 0);
    return 1;
}

int Rewind(lua_State* L)
{
    NEED_PLAYER(player);
    void* handle = nullptr;
    int channel = -1;
    // rewind() with no argument gets through, because SeekTarget accepts a missing value, and goes
    // on with channel -1. Two or more arguments, or an unsupported type such as a string, are
    // reported.
    if (lua_gettop(L) >= 2 || !SeekTarget(L, 1, *player, handle, channel))
    {
        KorvelLuaError(L, "audio.rewind() called with unexpected parameter type");
        return 0;
    }
    if (handle)
    {
        if (!player->IsValidData(handle))
        {
            return InvalidObject(L, "audio.rewind", handle);
        }
        lua_pushboolean(L, player->RewindData(handle));
        return 1;
    }
    lua_pushboolean(L, player->RewindChannel(channel) > 0);
    return 1;
}

using ChannelQuery = int (Player::*)(int);
using SourceQuery = int (Player::*)(uint32_t);

// Shares one range check among the channel queries, with the player method passed in. The check is
// made on the script's number before 1 is taken off, so 0 and kNumChannels + 1 give false without
// asking the player. Only an answer of exactly 1 counts as true.
int AskChannel(lua_State* L, ChannelQuery query)
{
    NEED_PLAYER(player);
    const int channel = LuaNumber::ToInt(L, 1);
    lua_pushboolean(L, channel >= 1 && channel <= Player::kNumChannels &&
                           (player->*query)(channel - 1) == 1);
    return 1;
}

int AskSource(lua_State* L, SourceQuery query)
{
    NEED_PLAYER(player);
    // lua_tonumber gives 0 for a missing or non-numeric argument, and the test below turns that
    // into false without a query.
    const double source = lua_tonumber(L, 1);
    lua_pushboolean(L, source >= 1 && (player->*query)(LuaNumber::ToUInt32(source)) == 1);
    return 1;
}

int IsChannelActive(lua_State* L)
{
    return AskChannel(L, &Player::IsChannelActive);
}
int IsChannelPlaying(lua_State* L)
{
    return AskChannel(L, &Player::IsChannelPlaying);
}
int IsChannelPaused(lua_State* L)
{
    return AskChannel(L, &Player::IsChannelPaused);
}
int IsSourceActive(lua_State* L)
{
    return AskSource(L, &Player::IsSourceActive);
}
int IsSourcePlaying(lua_State* L)
{
    return AskSource(L, &Player::IsSourcePlaying);
}
int IsSourcePaused(lua_State* L)
{
    return AskSource(L, &Player::IsSourcePaused);
}

using Counter = int (Player::*)();

// Ties the field name a script reads to the player method that works out the value.
struct CountEntry
{
    const char* key;
    Counter counter;
};

// The order matters: Open binds Count<0> to Count<5> by position, so Count<4> has to remain
// totalChannels. Index searches by key and does not depend on it. Moving an entry means changing
// the numbers in Open as well.
const CountEntry kCounts[] = {
    {"freeChannels", &Player::CountFreeChannels},
    {"unreservedFreeChannels", &Player::CountUnreservedFreeChannels},
    {"usedChannels", &Player::CountUsedChannels},
    {"unreservedUsedChannels", &Player::CountUnreservedUsedChannels},
    {"totalChannels", &Player::CountTotalChannels},
    {"reservedChannels", &Player::CountReservedChannels},
};

template <int I> int Count(lua_State* L)
{
    NEED_PLAYER(player);
    return PushCount(L, (player->*kCounts[I].counter)());
}

std::uint32_t PropertyCode(lua_State* L)
{
    return LuaNumber::ToUInt32(luaL_checknumber(L, 1));
}

// A session value as an integer: a boolean counts as itself (true is 1).
std::uint32_t UInt32Value(lua_State* L, int index)
{
    if (lua_isboolean(L, index))
    {
        return lua_toboolean(L, index) ? 1u : 0u;
    }
    return LuaNumber::ToUInt32(luaL_checknumber(L, index));
}

// The floating-point partner of UInt32Value. Booleans are dealt with first because
// luaL_checknumber would raise an error on them.
double NumberValue(lua_State* L, int index)
{
    if (lua_isboolean(L, index))
    {
        return lua_toboolean(L, index) ? 1.0 : 0.0;
    }
    return luaL_checknumber(L, index);
}

// Compares without regard to case. The loop ends at the shorter text, and the last test is true
// only if both ended there, so "BOOL" matches "bool" but "boolean" does not. The casts are needed
// because tolower is undefined for negative char values.
bool SameText(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
    {
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
        {
            return false;
        }
    }
    return *a == *b;
}

// Takes a property code, a value and an optional type name. The type decides which setter is
// called and how the value is converted.
int SetSessionProperty(lua_State* L)
{
    const int n = lua_gettop(L);
    if (n != 2 && n != 3)
    {
        KorvelLuaError(L, "audio.setSessionProperty() called with incorrect number of arguments");
        return 0;
    }
    PlatformAudioSessionManager* session = PlatformAudioSessionManager::SharedInstance();
    const std::uint32_t code = PropertyCode(L);
    char type = 'I';
    if (n == 3)
    {
        const char* name = lua_tostring(L, 3);
        // lua_tostring gives null for a value such as nil or a boolean; the type then ends up as
        // 'I', as it does for a name not listed below.
        name = name ? name : "";
        type = SameText(name, "Float32")   ? 'f'
               : SameText(name, "Float64") ? 'd'
               : SameText(name, "bool")    ? 'B'
                                           : 'I';
    }
    else
    {
        // With two arguments, the session itself says how the property is stored.
        type = session->GetPropertyType(code);
    }
    switch (type)
    {
    case 'B':
        // A Lua boolean is itself; a number is true when it is not 0.
        session->SetPropertyBool(code, lua_isboolean(L, 2) ? lua_toboolean(L, 2) != 0
                                                           : NumberValue(L, 2) != 0.0);
        break;
    case 'f':
        session->SetPropertyFloat32(code, static_cast<float>(NumberValue(L, 2)));
        break;
    case 'd':
        session->SetPropertyFloat64(code, NumberValue(L, 2));
        break;
    // Takes 'I' and also any type letter without a case of its own.
    default:
        session->SetPropertyUInt32(code, UInt32Value(L, 2));
        break;
    }
    return 0;
}

// The type always comes from the session here; there is no argument to override it as there is in
// the setter.
int GetSessionProperty(lua_State* L)
{
    PlatformAudioSessionManager* session = PlatformAudioSessionManager::SharedInstance();
    const std::uint32_t code = PropertyCode(L);
    switch (session->GetPropertyType(code))
    {
    case 'B':
        lua_pushboolean(L, session->GetPropertyBool(code));
        break;
    case 'f':
        lua_pushnumber(L, session->GetPropertyFloat32(code));
        break;
    case 'd':
        lua_pushnumber(L, session->GetPropertyFloat64(code));
        break;
    default:
        lua_pushinteger(L, static_cast<lua_Integer>(session->GetPropertyUInt32(code)));
        break;
    }
    return 1;
}

// Lua calls this only for keys the table itself lacks, so functions and constants do not pass
// through it. A count such as audio.freeChannels is worked out afresh on each read.
int Index(lua_State* L)
{
    const char* key = lua_tostring(L, 2);
    // A key that is neither a string nor a number reads as nil, since returning no values from
    // __index gives nil.
    if (!key)
    {
        return 0;
    }
    for (const CountEntry& entry : kCounts)
    {
        if (std::strcmp(key, entry.key) == 0)
        {
            Player* player = P();
            // Without a player the count reads as nil and not as 0.
            return player ? PushCount(L, (player->*entry.counter)()) : 0;
        }
    }
    if (std::strcmp(key, "supportsSessionProperty") == 0)
    {
        lua_pushboolean(L, 1);
        return 1;
    }
    // An unknown key is reported, so a misspelt name does not just turn into a quiet nil.
    KorvelLuaError(L, "Unsupported key: %s in audio library", key);
    return 0;
}

struct Constant
{
    const char* name;
    lua_Integer value;
};

// Open stores these as real fields of the library, so reading one does not reach Index.
const Constant kConstants[] = {
    {"ActiveMode", 2004384122},
    {"MixMode", 1633902964},
    {"OverrideMixWithOthers", 1668114808},
    {"OtherAudioIsPlaying", 1869899890},
    {"OtherMixableAudioShouldDuck", 1685414763},
    {"AmbientMixMode", 1634558569},
    {"SoloAmbientMixMode", 1936682095},
    {"MediaPlaybackMixMode", 1835361385},
    {"RecordAudioMixMode", 1919247201},
    {"PlayAndRecordMixMode", 1886151026},
    {"AudioProcessingMixMode", 1886547811},
};

} // namespace LuaLibAudioLocal
} // namespace

// Leaves only the library table on the stack, as its single result.
int LuaLibAudio::Open(lua_State* L)
{
    using namespace LuaLibAudioLocal;
    const luaL_Reg functions[] = {
        {"loadSound", &LoadSound},
        {"loadStream", &LoadStream},
        {"dispose", &Dispose},
        {"play", &Play},
        {"pause", &Pause},
        {"resume", &Resume},
        {"stop", &Stop},
        {"stopWithDelay", &StopWithDelay},
        {"setVolume", &SetVolume},
        {"getVolume", &GetVolume},
        {"setMaxVolume", &SetMaxVolume},
        {"getMaxVolume", &GetMaxVolume},
        {"setMinVolume", &SetMinVolume},
        {"getMinVolume", &GetMinVolume},
        {"fadeOut", &FadeOut},
        {"fade", &Fade},
        {"reserveChannels", &ReserveChannels},
        {"findFreeChannel", &FindFreeChannel},
        {"getSourceFromChannel", &GetSourceFromChannel},
        {"getChannelFromSource", &GetChannelFromSource},
        {"getDuration", &GetDuration},
        {"seek", &Seek},
        {"rewind", &Rewind},
        {"isChannelActive", &IsChannelActive},
        {"isSourceActive", &IsSourceActive},
        {"isChannelPlaying", &IsChannelPlaying},
        {"isSourcePlaying", &IsSourcePlaying},
        {"isChannelPaused", &IsChannelPaused},
        {"isSourcePaused", &IsSourcePaused},
        {"countFreeChannels", &Count<0>},
        {"countUnreservedFreeChannels", &Count<1>},
        {"countUsedChannels", &Count<2>},
        {"countUnreservedUsedChannels", &Count<3>},
        {"countTotalChannels", &Count<4>},
        {"countReservedChannels", &Count<5>},
        {"setSessionProperty", &SetSessionProperty},
        {"getSessionProperty", &GetSessionProperty},
        {nullptr, nullptr},
    };
    Qel::Lua::Register(L, "audio", functions);
    // Kept as an absolute index because the pushes below would shift a relative one.
    const int library = lua_gettop(L);
    // Leaves the metatable on top whether it was created now or already in the registry, so the
    // next lines can address it relative to the top.
    luaL_newmetatable(L, "metatable.audio");
    lua_pushcfunction(L, &Index);
    lua_setfield(L, -2, "__index");
    // Done while the metatable is still on top, as lua_setmetatable pops it.
    Lua::SealMetatable(L, -1);
    lua_setmetatable(L, library);
    for (const Constant& c : kConstants)
    {
        lua_pushinteger(L, c.value);
        lua_setfield(L, library, c.name);
    }
    LuaLibAL::Open(L, "al");
    // LuaLibAL::Open leaves its own table on the stack. Without this pop, `al` would be on top and
    // be returned in place of `audio`.
    lua_pop(L, 1);
    return 1;
}

} // namespace Qel
