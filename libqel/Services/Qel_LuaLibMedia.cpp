/*
 * Lets Lua scripts play sounds and video, record audio, and pick or capture pictures and video,
 * passing each request to a platform object. Event sounds and recorders live in userdata that hold
 * one pointer and give it up in __gc; the sound player, the pickers and the video player are
 * fetched from the platform at each call. A picker function reads its options into a source and a
 * listener index, then goes through ShowImagePicker or ShowVideoPicker to BeginPicker, and the
 * picker is shown only if that succeeds. Listener indexes point at values on the Lua stack, so the
 * stack is restored only after the picker has been started.
 */
#include "Qel_LuaLibMedia.hpp"

#include "KorvelLua.h"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_PlatformAudioPlayer.hpp"
#include "Qel_PlatformAudioRecorder.hpp"
#include "Qel_PlatformImageProvider.hpp"
#include "Qel_PlatformVideoPlayer.hpp"
#include "Qel_PlatformVideoProvider.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_String.hpp"
#include "Qel_UserdataWrapper.hpp"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace Qel
{

namespace
{
namespace LuaLibMediaLocal
{

// These names are the registry keys of the metatables made in Open. Creation and type checks must
// use the same ones, or a userdata is not recognised as its own kind.
const char kEventSoundType[] = "media.EventSound";
const char kRecorderType[] = "media.AudioRecorder";

// Sample rates a recorder accepts.
constexpr double kMinSampleRate = 1.0;
// The warning in SetSampleRate spells out both limits, so its text has to change with them.
constexpr double kMaxSampleRate = 192000.0;

MPlatform* Platform(lua_State* L)
{
    return LuaContext::GetPlatform(L);
}

const WeakLuaStateRef& Handle(lua_State* L)
{
    return LuaContext::GetContext(L)->GetWeakRef();
}

// ------------------------------------------------------------ event sounds

// Makes an event sound from the file at `fileIndex` (with its optional
// directory) and pushes its userdata, or nil. `next` is the index after the
// path.
void PushNewEventSound(lua_State* L, int fileIndex, int& next)
{
    // Gives the caller a usable index even on the early return; ToFilePath replaces it once there
    // is a path to resolve.
    next = fileIndex + 1;
    const int t = lua_type(L, fileIndex);
    MPlatform* platform = Platform(L);
    // Numbers are let through because Lua converts them to strings, so a file named 12 can be
    // given as 12.
    if ((t != LUA_TSTRING && t != LUA_TNUMBER) || !platform)
    {
        lua_pushnil(L);
        return;
    }
    String path;
    next = Lua::ToFilePath(L, *platform, fileIndex, path);
    // An empty path skips the platform, so an unresolved path and a failed creation end in the
    // same warning and nil.
    PlatformEventSound* sound =
        path.IsEmpty() ? nullptr : platform->CreateEventSound(Handle(L), path.GetString());
    if (!sound)
    {
        KorvelLuaWarning(L, "failed to create event sound '%s'", lua_tostring(L, fileIndex));
        lua_pushnil(L);
        return;
    }
    if (Lua::IsListener(L, next, "completion"))
    {
        sound->SetListener(L, next);
    }
    auto** box = static_cast<PlatformEventSound**>(lua_newuserdata(L, sizeof(PlatformEventSound*)));
    *box = sound;
    // The metatable goes on only after the pointer is stored, so EventSoundGC cannot meet a box
    // with no value in it.
    luaL_getmetatable(L, kEventSoundType);
    lua_setmetatable(L, -2);
}

int NewEventSound(lua_State* L)
{
    int next = 0;
    PushNewEventSound(L, 1, next);
    return 1;
}

// Takes either a userdata from newEventSound or a path. A path creates a new sound on the spot; in
// both cases the userdata is returned, so the script can keep it and play it again.
int PlayEventSound(lua_State* L)
{
    MPlatform* platform = Platform(L);
    if (!platform)
    {
        return 0;
    }
    if (auto** box = static_cast<PlatformEventSound**>(Lua::TestUserdata(L, 1, kEventSoundType)))
    {
        // The box is null once EventSoundGC has run on it. Nothing is played then, but the script
        // still gets its argument back.
        if (*box)
        {
            (*box)->SetListener(L, 2);
            platform->PlayEventSound(*box);
        }
        lua_pushvalue(L, 1);
        return 1;
    }
    int next = 0;
    PushNewEventSound(L, 1, next);
    // On failure a nil was pushed, for which lua_touserdata gives null: nothing is played and the
    // nil is returned.
    if (auto** box = static_cast<PlatformEventSound**>(lua_touserdata(L, -1)))
    {
        platform->PlayEventSound(*box);
    }
    return 1;
}

int EventSoundGC(lua_State* L)
{
    // Only its own kind: through the debug library a script can call this
    // with any value.
    auto** box = static_cast<PlatformEventSound**>(Lua::TestUserdata(L, 1, kEventSoundType));
    if (box && *box)
    {
        // The sound goes back to the platform that made it and is not deleted here. The box is
        // cleared afterwards, so a second call finds nothing to release.
        if (MPlatform* platform = Platform(L))
        {
            platform->ReleaseEventSound(*box);
        }
        *box = nullptr;
    }
    return 0;
}

// ------------------------------------------------------------ the sound player

PlatformAudioPlayer* Player(lua_State* L)
{
    // A null result covers both no platform and no player, so callers need a single test.
    MPlatform* platform = Platform(L);
    return platform ? platform->GetAudioPlayer(Handle(L)) : nullptr;
}

// With a string first, the file is loaded and then played; with anything else, Play acts on what
// the player already holds. So media.playSound(path, true) loads and loops, and media.playSound()
// just plays.
int PlaySound(lua_State* L)
{
    PlatformAudioPlayer* player = Player(L);
    if (!player)
    {
        return 0;
    }
    // Without a path, the loop flag or listener is still looked for in the second argument.
    int next = 2;
    if (lua_type(L, 1) == LUA_TSTRING)
    {
        String path;
        next = Lua::ToFilePath(L, *Platform(L), 1, path);
        if (path.IsEmpty())
        {
            KorvelLuaWarning(L, "media.playSound() could not load sound from path '%s'",
                             lua_tostring(L, 1));
            return 0;
        }
        player->Load(path.GetString());
    }
    // A boolean here sets looping and takes the place of a listener; any other value turns looping
    // off.
    if (lua_isboolean(L, next))
    {
        player->CleanupNotifier();
        player->SetLooping(lua_toboolean(L, next) != 0);
    }
    else
    {
        player->SetLooping(false);
        // With one argument or none, SetListener is not called, so this branch leaves the player's
        // listener as it was.
        if (lua_gettop(L) > 1)
        {
            player->SetListener(L, next);
        }
    }
    player->Play();
    return 0;
}

int PauseSound(lua_State* L)
{
    if (PlatformAudioPlayer* player = Player(L))
    {
        player->Pause();
    }
    return 0;
}

int StopSound(lua_State* L)
{
    if (PlatformAudioPlayer* player = Player(L))
    {
        player->Stop();
    }
    return 0;
}

int GetSoundVolume(lua_State* L)
{
    PlatformAudioPlayer* player = Player(L);
    lua_pushnumber(L, player ? player->GetVolume() : 0.0);
    return 1;
}

int SetSoundVolume(lua_State* L)
{
    const double volume = luaL_checknumber(L, 1);
    PlatformAudioPlayer* player = Player(L);
    // NaN fails both comparisons of the clamp and would come through unchanged, so it is ruled out
    // first. Otherwise 1.7 becomes 1 and -0.2 becomes 0.
    if (player && !std::isnan(volume))
    {
        player->SetVolume(static_cast<float>(volume < 0.0 ? 0.0 : volume > 1.0 ? 1.0 : volume));
    }
    return 0;
}

// ------------------------------------------------------------ the recorder

PlatformAudioRecorder* CheckRecorder(lua_State* L)
{
    // A wrong type raises a Lua error, but the pointer inside can still be null after RecorderGC,
    // which is why the methods test the result.
    auto** box = static_cast<PlatformAudioRecorder**>(luaL_checkudata(L, 1, kRecorderType));
    return *box;
}

int StartRecording(lua_State* L)
{
    if (PlatformAudioRecorder* recorder = CheckRecorder(L))
    {
        recorder->Start();
    }
    return 0;
}

int StopRecording(lua_State* L)
{
    if (PlatformAudioRecorder* recorder = CheckRecorder(L))
    {
        recorder->Stop();
    }
    return 0;
}

int GetSampleRate(lua_State* L)
{
    PlatformAudioRecorder* recorder = CheckRecorder(L);
    lua_pushnumber(L, recorder ? recorder->GetSampleRate() : 0);
    return 1;
}

int SetSampleRate(lua_State* L)
{
    PlatformAudioRecorder* recorder = CheckRecorder(L);
    const double requested = luaL_checknumber(L, 2);
    // Truncated to whole hertz; a rate no recording can use is refused and
    // the recorder keeps its own.
    const double hz = std::isfinite(requested) ? std::trunc(requested) : 0.0;
    // The truncated value is tested, so 44100.9 is accepted as 44100 while 0.7 becomes 0 and is
    // refused. NaN and the infinities were turned into 0 and fail here too. The upper limit also
    // keeps the later cast to an unsigned integer in range.
    if (!(hz >= kMinSampleRate && hz <= kMaxSampleRate))
    {
        KorvelLuaWarning(L,
                         "setSampleRate(): %g is not a sample rate between 1 and 192000 Hz; "
                         "the rate stays %u",
                         requested, recorder ? recorder->GetSampleRate() : 0u);
        return 0;
    }
    if (recorder)
    {
        recorder->SetSampleRate(static_cast<std::uint32_t>(hz));
    }
    return 0;
}

int IsRecording(lua_State* L)
{
    PlatformAudioRecorder* recorder = CheckRecorder(L);
    lua_pushboolean(L, recorder && recorder->IsRecording());
    return 1;
}

int RecorderIndex(lua_State* L)
{
    // Lookup is a function and not a method table, so that a recorder already released can answer
    // nil for every key.
    auto** box = static_cast<PlatformAudioRecorder**>(luaL_checkudata(L, 1, kRecorderType));
    const char* key = luaL_checkstring(L, 2);
    if (!*box)
    {
        return 0;
    }
    static const luaL_Reg kMethods[] = {
        {"startRecording", &StartRecording}, {"stopRecording", &StopRecording},
        {"getSampleRate", &GetSampleRate},   {"setSampleRate", &SetSampleRate},
        {"isRecording", &IsRecording},
    };
    for (const luaL_Reg& method : kMethods)
    {
        if (std::strcmp(key, method.name) == 0)
        {
            Lua::PushFunction(L, method.func);
            return 1;
        }
    }
    return 0;
}

int RecorderGC(lua_State* L)
{
    auto** box = static_cast<PlatformAudioRecorder**>(Lua::TestUserdata(L, 1, kRecorderType));
    if (box && *box)
    {
        // The userdata owns its recorder, which is deleted here directly, unlike an event sound.
        // Clearing the box afterwards makes a repeated call harmless.
        delete *box;
        *box = nullptr;
    }
    return 0;
}

int NewRecording(lua_State* L)
{
    // Only a real string counts as a path. Anything else is passed on as null, and the path is
    // handed over as written, without going through ToFilePath.
    const char* path = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
    MPlatform* platform = Platform(L);
    PlatformAudioRecorder* recorder =
        platform ? platform->CreateAudioRecorder(Handle(L), path) : nullptr;
    if (!recorder)
    {
        KorvelLuaWarning(L, "failed to create audio recorder '%s'", path ? path : "");
        lua_pushnil(L);
        return 1;
    }
    auto** box =
        static_cast<PlatformAudioRecorder**>(lua_newuserdata(L, sizeof(PlatformAudioRecorder*)));
    *box = recorder;
    // As with event sounds, the pointer is already in the box when the metatable brings in
    // RecorderGC.
    luaL_getmetatable(L, kRecorderType);
    lua_setmetatable(L, -2);
    return 1;
}

// ------------------------------------------------------------ pickers

// The picture sources (PhotoLibrary 0, Camera 1, SavedPhotosAlbum 2) and
// the mark of a remote video path.
const unsigned char kSourceTokens[3] = {0, 0, 0};
// As with the sources, the address is the constant and the byte itself is not read.
const unsigned char kRemoteSourceToken[1] = {0};

// These values index kSourceTokens and kNames in SetTokens and are passed on to the providers, so
// the order has to agree in all of these places.
enum
{
    kPhotoLibrary = 0,
    kCamera = 1,
    kSavedPhotosAlbum = 2,
};

int SourceAt(lua_State* L, int index)
{
    // A missing argument or a pointer that is not one of the tokens falls back to the photo
    // library.
    return Lua::EnumForPointer(kSourceTokens, lua_touserdata(L, index), 3, kPhotoLibrary);
}

void NotAvailable(lua_State* L, const char* function)
{
    KorvelLuaWarning(L, "%s() is not available on this device", function);
}

// Reads a destination table ({baseDir =, filename =}) at `index` into
// `path`; false when there is none. A destination the picture may not be
// written to (one in the read-only resource directories, one whose name
// leaves its directory) is logged and given as an empty path: the picker
// then reports `completed` false.
bool ReadDestination(lua_State* L, int index, const char* function, std::string& path)
{
    if (!lua_istable(L, index))
    {
        return false;
    }
    lua_getfield(L, index, "baseDir");
    // Settled now, while baseDir is on the stack. Only light userdata is asked for its directory,
    // so a table without baseDir does not count as read-only.
    const bool readOnly = lua_islightuserdata(L, -1) &&
                          (LuaLibSystem::ToDirectory(L, -1) == LuaLibSystem::kResourceDir ||
                           LuaLibSystem::ToDirectory(L, -1) == LuaLibSystem::kSystemResourceDir);
    lua_pop(L, 1);
    bool isImage = false;
    if (!LuaLibSystem::PathForTable(L, index, isImage))
    {
        return false;
    }
    // PathForTable has left its result on the stack. With the file name pushed over it, the result
    // is at -2, and both are popped at the end.
    lua_getfield(L, index, "filename");
    const char* name = lua_tostring(L, -1);
    if (readOnly)
    {
        KorvelLuaWarning(L,
                         "%s() destination '%s' lies in the resource directory, which is "
                         "read-only; the picture is not written",
                         function, name ? name : "");
        path.clear();
    }
    else if (lua_type(L, -2) != LUA_TSTRING)
    {
        KorvelLuaWarning(L,
                         "%s() destination '%s' leaves its base directory; the picture is not "
                         "written",
                         function, name ? name : "");
        path.clear();
    }
    else
    {
        path = lua_tostring(L, -2);
    }
    lua_pop(L, 2);
    // True even when the path was emptied: the caller then passes "" to the provider, whereas a
    // null pointer means that no destination was given.
    return true;
}

// Index of the listener: `index` itself when it holds one, else the
// "listener" field of a table there pushed on the stack; 0 for none.
int ListenerAt(lua_State* L, int index)
{
    // Tested before the "listener" field, so a table that is itself a listener is used directly.
    if (Lua::IsListener(L, index, "completion"))
    {
        return index;
    }
    if (lua_istable(L, index))
    {
        lua_getfield(L, index, "listener");
        if (Lua::IsListener(L, -1, "completion"))
        {
            // The field stays on the stack to keep its index valid; the caller removes it with
            // lua_settop when it is done.
            return lua_gettop(L);
        }
        lua_pop(L, 1);
    }
    return 0;
}

// Tells the listener at `index` (if any) that nothing was picked.
void AnswerNotCompleted(lua_State* L, int index)
{
    if (index <= 0)
    {
        return;
    }
    const int top = lua_gettop(L);
    lua_pushvalue(L, index);
    int nargs = 1;
    // A table listener is called as a method: from [table] the stack becomes [function, table],
    // and with the event added that makes two arguments. A function listener gets the event alone.
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "completion");
        lua_insert(L, -2);
        nargs = 2;
    }
    lua_createtable(L, 0, 2);
    lua_pushstring(L, "completion");
    lua_setfield(L, -2, "name");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "completed");
    LuaContext::DoCall(L, nargs, 0);
    // Brings the stack back to the height the caller relies on, whatever the call left behind.
    lua_settop(L, top);
}

// Attaches the listener, keeps the game running and begins the session.
// While a picker of the kind is shown, another is refused: its listener
// hears "completion" with completed false at once, and the one shown
// keeps its own listener.
bool BeginPicker(lua_State* L, const char* function, PlatformModalInteraction& picker,
                 int listenerIndex)
{
    Runtime* runtime = LuaContext::GetRuntime(L);
    if (!runtime)
    {
        return false;
    }
    if (picker.IsInSession())
    {
        KorvelLuaWarning(L, "%s() ignored: a picker is already shown", function);
        AnswerNotCompleted(L, listenerIndex);
        return false;
    }
    // Must follow the session test: attaching earlier would displace the listener of the picker on
    // screen.
    if (listenerIndex > 0)
    {
        picker.SetListener(L, listenerIndex);
    }
    // Set before the session begins, so that it is already in force when BeginSession runs.
    picker.SetProperty(PlatformModalInteraction::kDoNotSuspend, true);
    picker.BeginSession(*runtime);
    return true;
}

void ShowImagePicker(lua_State* L, const char* function, int source, const std::string* destination,
                     int listenerIndex)
{
    MPlatform* platform = Platform(L);
    PlatformImageProvider* provider = platform ? platform->GetImageProvider(Handle(L)) : nullptr;
    if (!provider)
    {
        NotAvailable(L, function);
        return;
    }
    if (BeginPicker(L, function, *provider, listenerIndex))
    {
        // Reached only with a session begun. The provider gets null for "no destination", which
        // differs from an empty path.
        provider->Show(source, destination ? destination->c_str() : nullptr, L);
    }
}

void ShowVideoPicker(lua_State* L, const char* function, int source, int maxDuration, int quality,
                     int listenerIndex)
{
    MPlatform* platform = Platform(L);
    PlatformVideoProvider* provider = platform ? platform->GetVideoProvider(Handle(L)) : nullptr;
    if (!provider)
    {
        NotAvailable(L, function);
        return;
    }
    if (BeginPicker(L, function, *provider, listenerIndex))
    {
        provider->Show(source, L, maxDuration, quality);
    }
}

int Show(lua_State* L)
{
    // ListenerAt may leave a value on the stack, so the height is noted here and restored once the
    // picker has taken the listener.
    const int top = lua_gettop(L);
    const int source = SourceAt(L, 1);
    const int listener = ListenerAt(L, 2);
    std::string destination;
    const bool hasDestination = ReadDestination(L, 3, "media.show", destination);
    ShowImagePicker(L, "media.show", source, hasDestination ? &destination : nullptr, listener);
    lua_settop(L, top);
    return 0;
}

int CapturePhoto(lua_State* L)
{
    const int top = lua_gettop(L);
    std::string destination;
    bool hasDestination = false;
    int listener = 0;
    // The options table is the last argument, wherever that is. The test for zero comes first
    // because 0 is not a valid stack index.
    if (top > 0 && lua_istable(L, top))
    {
        lua_getfield(L, top, "destination");
        // An absolute index is needed: ReadDestination pushes values of its own, after which -1
        // would name something else.
        hasDestination = ReadDestination(L, lua_gettop(L), "media.capturePhoto", destination);
        lua_getfield(L, top, "listener");
        listener = Lua::IsListener(L, -1, "completion") ? lua_gettop(L) : 0;
    }
    ShowImagePicker(L, "media.capturePhoto", kCamera, hasDestination ? &destination : nullptr,
                    listener);
    lua_settop(L, top);
    return 0;
}

int SelectPhoto(lua_State* L)
{
    const int top = lua_gettop(L);
    std::string destination;
    bool hasDestination = false;
    int listener = 0;
    int source = kPhotoLibrary;
    // Unlike capturePhoto, the options are read from the first argument, and without a table the
    // photo library is shown with no listener.
    if (lua_istable(L, 1))
    {
        lua_getfield(L, 1, "mediaSource");
        source = SourceAt(L, -1);
        lua_getfield(L, 1, "destination");
        hasDestination = ReadDestination(L, lua_gettop(L), "media.selectPhoto", destination);
        lua_getfield(L, 1, "listener");
        listener = Lua::IsListener(L, -1, "completion") ? lua_gettop(L) : 0;
    }
    ShowImagePicker(L, "media.selectPhoto", source, hasDestination ? &destination : nullptr,
                    listener);
    lua_settop(L, top);
    return 0;
}

int CaptureVideo(lua_State* L)
{
    const int top = lua_gettop(L);
    int listener = 0;
    // These defaults are the same values that selectVideo passes.
    int maxDuration = -1;
    int quality = 0;
    if (lua_istable(L, 1))
    {
        lua_getfield(L, 1, "preferredMaxDuration");
        if (lua_type(L, -1) == LUA_TNUMBER)
        {
            const double seconds = lua_tonumber(L, -1);
            // Converting a double outside the range of int is undefined, so such values are
            // settled first. 10.9 gives 10, 1e12 and positive infinity give 2147483647, and NaN or
            // a large negative number gives -1.
            maxDuration = std::isfinite(seconds) && std::fabs(seconds) < 2147483647.0
                              ? int(seconds)
                              : (seconds > 0 ? 2147483647 : -1);
        }
        lua_getfield(L, 1, "preferredQuality");
        if (lua_type(L, -1) == LUA_TSTRING)
        {
            const char* name = lua_tostring(L, -1);
            if (!std::strcmp(name, "high"))
            {
                quality = 2;
            }
            else if (!std::strcmp(name, "medium"))
            {
                quality = 1;
            }
            else if (std::strcmp(name, "low") != 0)
            {
                // An unknown name only warns: quality keeps its initial 0, the value for "low". An
                // absent or non-string setting does the same without a warning.
                KorvelLuaWarning(
                    L, "media.captureVideo() quality '%s' is not recognized.  Defaulting to 'low'",
                    name);
            }
        }
        lua_getfield(L, 1, "listener");
        listener = Lua::IsListener(L, -1, "completion") ? lua_gettop(L) : 0;
    }
    ShowVideoPicker(L, "media.captureVideo", kCamera, maxDuration, quality, listener);
    lua_settop(L, top);
    return 0;
}

int SelectVideo(lua_State* L)
{
    const int top = lua_gettop(L);
    int listener = 0;
    int source = kPhotoLibrary;
    if (lua_istable(L, 1))
    {
        lua_getfield(L, 1, "mediaSource");
        source = SourceAt(L, -1);
        lua_getfield(L, 1, "listener");
        listener = Lua::IsListener(L, -1, "completion") ? lua_gettop(L) : 0;
    }
    ShowVideoPicker(L, "media.selectVideo", source, -1, 0, listener);
    lua_settop(L, top);
    return 0;
}

int Save(lua_State* L)
{
    MPlatform* platform = Platform(L);
    const int t = lua_type(L, 1);
    if (!platform || (t != LUA_TSTRING && t != LUA_TNUMBER))
    {
        return 0;
    }
    String path;
    Lua::ToFilePath(L, *platform, 1, path);
    struct stat info;
    // The empty test comes first so that stat gets a real path, and stat must succeed before info
    // is read. Directories and devices fail the last test and are reported like a missing file.
    if (path.IsEmpty() || stat(path.GetString(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        KorvelLuaWarning(L, "media.save() file '%s' does not exist", lua_tostring(L, 1));
        return 0;
    }
    platform->SaveImageToPhotoLibrary(path.GetString());
    return 0;
}

int HasSource(lua_State* L)
{
    const int source = SourceAt(L, 1);
    MPlatform* platform = Platform(L);
    PlatformImageProvider* provider = platform ? platform->GetImageProvider(Handle(L)) : nullptr;
    // Scripts get two booleans in any case, access first and then availability, so a device
    // without a provider answers false, false.
    if (!provider)
    {
        NotAvailable(L, "media.hasSource");
        lua_pushboolean(L, false);
        lua_pushboolean(L, false);
        return 2;
    }
    lua_pushboolean(L, provider->HasAccessToSource(source));
    lua_pushboolean(L, provider->IsSourceAvailable(source));
    return 2;
}

void SetTokens(lua_State* L)
{
    static const char* const kNames[3] = {"PhotoLibrary", "Camera", "SavedPhotosAlbum"};
    for (int i = 0; i < 3; ++i)
    {
        // Expects the library table on top of the stack. The address pushed here is what SourceAt
        // later maps back to i.
        lua_pushlightuserdata(L, const_cast<void*>(Lua::PointerForEnum(kSourceTokens, i)));
        lua_setfield(L, -2, kNames[i]);
    }
    lua_pushlightuserdata(L, const_cast<unsigned char*>(kRemoteSourceToken));
    lua_setfield(L, -2, "RemoteSource");
}

const luaL_Reg kPickerFunctions[] = {
    {"show", &Show},
    {"capturePhoto", &CapturePhoto},
    {"selectPhoto", &SelectPhoto},
    {"captureVideo", &CaptureVideo},
    {"selectVideo", &SelectVideo},
    {"save", &Save},
    {"hasSource", &HasSource},
    {nullptr, nullptr},
};

// ------------------------------------------------------------ video

// media.playVideo(path [, baseDir or media.RemoteSource], showControls [, listener])
int PlayVideo(lua_State* L)
{
    MPlatform* platform = Platform(L);
    if (lua_type(L, 1) != LUA_TSTRING || !platform)
    {
        return 0;
    }
    PlatformVideoPlayer* player = platform->GetVideoPlayer(Handle(L));
    if (!player)
    {
        KorvelLuaWarning(L, "media.playVideo() is not available on this device");
        return 0;
    }
    String path;
    bool isUrl = false;
    // A light userdata in second place is a base directory or the remote mark and moves the rest
    // along by one: the controls flag is then at 3 and the listener at 4, otherwise at 2 and 3.
    const int next = lua_type(L, 2) == LUA_TLIGHTUSERDATA ? 3 : 2;
    if (!LuaLibMedia::ToPathOrURL(L, 1, path, isUrl))
    {
        // The listener still hears the end, on a later frame: a game waiting
        // for it to go on must not wait for ever.
        KorvelLuaWarning(L, "media.playVideo() could not load video from path '%s'",
                         lua_tostring(L, 1));
    }
    // A failed lookup leaves the string cleared, and the player is then given an empty path in
    // place of null.
    player->Load(path.GetString() ? path.GetString() : "", isUrl);
    player->SetProperty(PlatformVideoPlayer::kShowControls, lua_toboolean(L, next) != 0);
    if (Lua::IsListener(L, next + 1, "completion"))
    {
        player->SetListener(L, next + 1);
    }
    player->SetProperty(PlatformModalInteraction::kDoNotSuspend, true);
    // Without a runtime there is no session, but Play is still called.
    if (Runtime* runtime = LuaContext::GetRuntime(L))
    {
        player->BeginSession(*runtime);
    }
    player->Play();
    return 0;
}

void OpenVideo(lua_State* L)
{
    // Expects the library table on top of the stack, as SetTokens does.
    lua_pushcfunction(L, &PlayVideo);
    lua_setfield(L, -2, "playVideo");
}

} // namespace LuaLibMediaLocal
} // namespace

int LuaLibMedia::Open(lua_State* L)
{
    using namespace LuaLibMediaLocal;
    // The metatables come before the functions, so that no event sound or recorder can be created
    // without one.
    luaL_newmetatable(L, kEventSoundType);
    lua_pushcfunction(L, &EventSoundGC);
    lua_setfield(L, -2, "__gc");
    Lua::SealMetatable(L, -1);
    lua_pop(L, 1);

    luaL_newmetatable(L, kRecorderType);
    lua_pushcfunction(L, &RecorderGC);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, &RecorderIndex);
    lua_setfield(L, -2, "__index");
    // Sealed last, after both handlers are in place.
    Lua::SealMetatable(L, -1);
    lua_pop(L, 1);

    const luaL_Reg functions[] = {
        {"newEventSound", &NewEventSound},
        {"playEventSound", &PlayEventSound},
        {"playSound", &PlaySound},
        {"pauseSound", &PauseSound},
        {"stopSound", &StopSound},
        {"getSoundVolume", &GetSoundVolume},
        {"setSoundVolume", &SetSoundVolume},
        {"newRecording", &NewRecording},
        {nullptr, nullptr},
    };
    Qel::Lua::Register(L, "media", functions);
    // With a null name the functions go into the table on top, which is the media table just
    // registered. SetTokens and OpenVideo add to the same table, so it must stay there until the
    // pop.
    Qel::Lua::Register(L, nullptr, kPickerFunctions);
    SetTokens(L);
    OpenVideo(L);
    lua_pop(L, 1);
    // Nothing is left on the stack, unlike LuaLibCrypto::Open, which returns its table.
    return 0;
}

bool LuaLibMedia::ToPathOrURL(lua_State* L, int index, String& result, bool& isUrl)
{
    using namespace LuaLibMediaLocal;
    // Cleared up front, so every failure leaves an empty result and isUrl false, even if the
    // caller reuses its variables.
    result.Set(nullptr);
    isUrl = false;
    const char* text = lua_tostring(L, index);
    MPlatform* platform = Platform(L);
    if (!text || !platform)
    {
        return false;
    }
    // Only the remote mark makes the text a URL. It is then taken as written and is not looked up
    // as a file.
    if (lua_type(L, index + 1) == LUA_TLIGHTUSERDATA &&
        Lua::IsEnumPointer(kRemoteSourceToken, lua_touserdata(L, index + 1), 1))
    {
        isUrl = true;
        result.Set(text);
        return true;
    }
    const int directory = LuaLibSystem::ToDirectory(L, index + 1);
    platform->PathForFile(text, directory, MPlatform::kDefaultPathFlags, result);
    // Success is judged by the result alone: an empty one means the platform found no path for the
    // file.
    return !result.IsEmpty();
}

} // namespace Qel
