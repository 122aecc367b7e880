/*
 * Builds the engine's parts, loads a game's configuration and main chunk, and then drives frames,
 * events and suspension. LoadApplication must come first: it runs config.lua, sets up the display
 * and queues a LoadMainTask, directly or once the shell reports completion. BeginRunLoop then
 * starts the timer, and a frame runs queued tasks, updates the display and renders. fRunState ties
 * the running code together: -1 before the loop starts, 0 while running, 1 while suspended. Work
 * entering from outside is bracketed by RuntimeGuard, which also collects removed display objects.
 */
#include "Qel_Runtime.hpp"

#include "Display/Qel_Display.hpp"
#include "Qel_Archive.hpp"
#include "Qel_Clock.hpp"
#include "Qel_Event.hpp"
#include "Qel_Log.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_MRuntimeDelegate.hpp"
#include "Qel_PhysicsWorld.hpp"
#include "Qel_PlatformNotifier.hpp"
#include "Qel_PlatformOpenALPlayer.hpp"
#include "Qel_PlatformTimer.hpp"
#include "Qel_Scheduler.hpp"
#include "Qel_String.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace Qel
{

namespace
{
const char kArchiveName[] = "resource.korvel-archive";

// How deep config.lua's tables are copied for the engine to read.
const int kConfigDepth = 16;

// Pushes a copy of the table at `index` made with raw access and without
// metatables. A table met again (a cycle, a shared table) is the same copy
// (`seen` maps originals to copies); tables deeper than kConfigDepth are
// left out. `dropped` collects the paths of tables that had a metatable.
void PushPlainCopy(lua_State* L, int index, int seen, int depth, const std::string& path,
                   std::vector<std::string>& dropped)
{
    // `index` and `seen` must be absolute, because the stack grows while they are in use.
    // Whichever way the function returns, it leaves exactly one new value, the copy, on top.
    luaL_checkstack(L, 6, "config.lua nests too deep");
    lua_pushvalue(L, index);
    lua_rawget(L, seen);
    if (!lua_isnil(L, -1))
    {
        return;
    }
    lua_pop(L, 1);
    lua_newtable(L);
    const int copy = lua_gettop(L);
    lua_pushvalue(L, index);
    lua_pushvalue(L, copy);
    // The copy is registered before its fields are filled, so a table that contains itself finds
    // this entry instead of recursing forever.
    lua_rawset(L, seen);
    if (lua_getmetatable(L, index))
    {
        lua_pop(L, 1);
        dropped.push_back(path);
    }
    lua_pushnil(L);
    while (lua_next(L, index))
    {
        if (lua_istable(L, -1))
        {
            // The top-level table has depth 0, so a table nested 16 levels below it is still
            // copied and one at level 17 is skipped. Popping the value leaves the key that
            // lua_next needs.
            if (depth >= kConfigDepth)
            {
                lua_pop(L, 1);
                continue;
            }
            // The key's type first: lua_tostring would change a number key in
            // place and confuse lua_next.
            const std::string child =
                path + (lua_type(L, -2) == LUA_TSTRING
                            ? "." + std::string(lua_tostring(L, -2))
                            : std::string("[") + lua_typename(L, lua_type(L, -2)) + "]");
            PushPlainCopy(L, lua_gettop(L), seen, depth + 1, child, dropped);
            // Drops the original table from beneath its copy, so the copy takes the place of the
            // value in the store below.
            lua_remove(L, -2);
        }
        // lua_rawset consumes a key and a value, so the key is duplicated first: key, value
        // becomes key, key, value, and one key remains for lua_next.
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, copy);
    }
}

// Replaces the global `application` by its plain copy (a new table when it
// is none), so that no metamethod of the game runs while the engine reads
// its settings. Runs as a protected call.
int CopyApplication(lua_State* L)
{
    // The pointer is taken before the stack is cleared. The vector belongs to the caller, so the
    // collected paths outlive this call.
    auto& dropped = *static_cast<std::vector<std::string>*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    // Fixed positions from here on: the map at 1 and the original `application` at 2, as passed to
    // PushPlainCopy.
    lua_newtable(L); // seen
    lua_pushliteral(L, "application");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, 2))
    {
        PushPlainCopy(L, 2, 1, 0, "application", dropped);
    }
    else
    {
        lua_newtable(L);
    }
    lua_pushliteral(L, "application");
    // The new table is already on top, so the name is moved beneath it to give lua_rawset its key
    // and value order.
    lua_insert(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
    return 0;
}

} // namespace

// Runs main.lua on the first frame after loading.
class LoadMainTask : public Task
{
public:
    void operator()(Scheduler& sender) override { sender.GetOwner().RunMain(); }
};

void Runtime::RuntimeCriticalSection::Begin() const
{
    // Uses the same platform pair as RuntimeGuard, but without collecting display objects at the
    // end.
    fOwner.Platform().BeginRuntime(fOwner);
}

void Runtime::RuntimeCriticalSection::End() const
{
    fOwner.Platform().EndRuntime(fOwner);
}

// A failed Lua context or timer is reported to the platform but does not stop construction;
// IsValid then returns false and LoadApplication refuses to run. The -2 in fLaunchArgsRef means no
// launch table is registered yet.
Runtime::Runtime(MPlatform& platform, MCallback* timerCallback)
    : fAllocator(platform.GetAllocator()), fPlatform(platform), fClockStart(Clock::Now()),
      fSuspendedTime(0), fSuspendStart(0), fDisplay(nullptr), fPhysicsWorld(nullptr),
      fLuaContext(nullptr), fTimer(nullptr), fScheduler(nullptr), fArchive(nullptr),
      fCriticalSection(*this), fFPS(30), fRunState(-1), fProperties(0), fSuspendOverrides(0),
      fFrame(0), fLaunchArgsRef(-2), fDelegate(nullptr)
{
    fDisplay = new Display(*this);
    fPhysicsWorld = new PhysicsWorld(fAllocator);
    fLuaContext = LuaContext::New(fAllocator, platform, this);
    // Without a callback of the caller's, the timer calls this runtime, so a tick runs operator()
    // and thereby one frame.
    fTimer = platform.CreateTimerWithCallback(timerCallback ? *timerCallback : *this);
    fScheduler = new Scheduler(*this);
    if (!fLuaContext || !fTimer)
    {
        platform.ReportRuntimeInitFailure(0, 0);
    }
}

// The order of teardown matters. The delegate and the exit event come first, while the Lua
// context, display and scheduler still exist for them to use.
Runtime::~Runtime()
{
    if (fDelegate)
    {
        fDelegate->WillDestroy(*this);
    }
    DispatchSystemEvent(SystemEvent::kOnAppExit);

    // Bodies point at display objects: the world goes before the scene does.
    fPhysicsWorld->DetachContactListener();
    delete fPhysicsWorld;
    fPhysicsWorld = nullptr;
    if (fAudioPlayer)
    {
        // Listeners are detached before the retain is given back, as the player is shared by the
        // process and may live on after this runtime.
        fAudioPlayer->ClearChannelListeners();
        PlatformOpenALPlayer::ReleaseInstance();
        fAudioPlayer = nullptr;
    }

    delete fArchive;
    fArchive = nullptr;
    delete fScheduler;
    fScheduler = nullptr;
    if (fTimer)
    {
        fTimer->Stop();
        delete fTimer;
        fTimer = nullptr;
    }
    if (fDisplay)
    {
        // The display is taken down in two steps: Teardown runs while the Lua context still
        // exists, and the object itself is deleted after the context is gone.
        fDisplay->Teardown();
    }
    LuaContext::Delete(fLuaContext);
    fLuaContext = nullptr;
    SetProperty(kMainStarted, false);
    delete fDisplay;
    fDisplay = nullptr;
}

lua_State* Runtime::VMContext() const
{
    return fLuaContext ? fLuaContext->L() : nullptr;
}

void Runtime::SetProperty(uint16_t mask, bool value)
{
    // A mask may combine several bits, which are set or cleared together; IsProperty, in contrast,
    // is true if any bit of its mask is set.
    fProperties = value ? (fProperties | mask) : (fProperties & ~mask);
}

std::string Runtime::PathForResource(const char* name, int directory, int flags) const
{
    String result(fAllocator);
    fPlatform.PathForFile(name, directory, flags, result);
    // An unresolved path comes back as an empty string, which is what the callers test for.
    return result.IsEmpty() ? std::string() : std::string(result.GetString());
}

int Runtime::PushLaunchArgs(lua_State* L, bool create)
{
    // One value is pushed in each case: the registered table, a new one, or nil when none exists
    // and `create` is false.
    if (fLaunchArgsRef != -2)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fLaunchArgsRef);
    }
    else if (create)
    {
        lua_newtable(L);
        // luaL_ref pops what it registers, so a second reference to the table stays on the stack
        // for the caller.
        lua_pushvalue(L, -1);
        fLaunchArgsRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    else
    {
        lua_pushnil(L);
    }
    return 1;
}

// Returns kLoaded when the main chunk has been queued or the shell has run without error. The main
// chunk itself has not run by then; its failure shows later through DidMainFailToLoad.
int Runtime::LoadApplication(const LoadParameters& params)
{
    if (!IsValid())
    {
        return kNotLoaded;
    }
    lua_State* L = VMContext();

    const std::string archivePath = PathForResource(kArchiveName, MPlatform::kSystemResourceDir, 0);

    LuaContext::Initialize(*fLuaContext, fPlatform, this);
    if (!IsProperty(kKeepParserFunctions))
    {
        LuaContext::DisableParserFunctions(*fLuaContext);
    }

    if (!IsProperty(kLoadFromFiles))
    {
        if (archivePath.empty())
        {
            return kNotLoaded;
        }
        fArchive = new Archive(fAllocator, archivePath.c_str());
        if (!fArchive->IsMapped())
        {
            // A game without its archive cannot run: say so, and do not
            // pretend the load succeeded.
            Qel_LogPrintf("ERROR: could not open the resource archive (%s)\n", archivePath.c_str());
            return kNotLoaded;
        }
        // The archive's loader is installed before config.lua runs.
        fArchive->InstallLoader(L);
    }

    // Either branch leaves a content table on top of the stack, so the display gets one even when
    // there is no usable configuration.
    if (LoadConfig(L))
    {
        if (fDelegate)
        {
            fDelegate->DidLoadContentConfig(*this, L);
        }
        ReadContentConfig(L);
    }
    else
    {
        lua_newtable(L);
    }

    const int contentIndex = lua_gettop(L);
    // The caller's size replaces the configured one only as a pair: 320 by 480 overrides both
    // fields, while 320 with the default height of -1 overrides neither.
    if (params.contentWidth >= 1 && params.contentHeight >= 1)
    {
        lua_pushinteger(L, params.contentWidth);
        lua_setfield(L, contentIndex, "width");
        lua_pushinteger(L, params.contentHeight);
        lua_setfield(L, contentIndex, "height");
    }

    int result = kNotLoaded;
    {
        RuntimeGuard guard(*this);
        fDisplay->Initialize(L, contentIndex, params.orientation);
        if (fDelegate)
        {
            fDelegate->DidInitDisplay(*this, L);
        }

        // The global is called without checking that it exists. If the call fails, the result is
        // ignored and the lua_settop below removes what is left.
        lua_getglobal(L, "sendLaunchAnalytics");
        if (Lua::DoCall(L, 0, 1) == 0)
        {
            if (lua_type(L, -1) == LUA_TSTRING)
            {
                fLaunchAnalytics = lua_tostring(L, -1);
            }
            lua_pop(L, 1);
        }
        lua_settop(L, contentIndex - 1);

        // The settings have been read by now, so `application` is removed before the shell or
        // main.lua gets to run.
        lua_pushnil(L);
        lua_setglobal(L, "application");

        // The null check keeps this runtime to a single retain, matching the single release in the
        // destructor. ReadContentConfig has already set the frequency when there was a content
        // table.
        if (!(params.flags & kLaunchWithoutAudio) && !fAudioPlayer)
        {
            fAudioPlayer = PlatformOpenALPlayer::RetainInstance();
            fAudioPlayer->SetNotifier(new PlatformNotifier(fLuaContext->GetWeakRef(), false));
        }

        // A delegate is required to go further: without one the result is kNotLoaded, although the
        // display has been initialized.
        if (!fDelegate)
        {
            result = kNotLoaded;
        }
        else if (!fDelegate->ShouldRunMain(*this))
        {
            result = kRefused;
        }
        else if (!(params.flags & kLaunchShellFirst))
        {
            fScheduler->Append(new LoadMainTask);
            result = kLoaded;
        }
        else
        {
            // The shell module gets the table from PushShellArguments. Main is not queued here;
            // that happens when the shell calls onShellComplete.
            lua_CFunction shell = [](lua_State* S) -> int
            { return LuaContext::LoadModule(S, "shell"); };
            result = LuaContext::DoChunk(*fLuaContext, shell, &PushShellArguments) == 0
                         ? kLoaded
                         : kNotLoaded;
        }
    }

    if (result == kLoaded)
    {
        // From here on DispatchSystemEvent lets events through; before this it drops them.
        SetProperty(kApplicationLoaded, true);
    }
    return result;
}

// Expects nargs arguments on the stack. On failure the error value is popped here, so callers need
// to look only at the status.
int Runtime::DoArchiveResource(lua_State* L, const char* name, int nargs)
{
    int status = fArchive->DoResource(L, name, nargs, &LuaContext::DoCall);
    if (status != 0)
    {
        // Runtime errors were reported while the chunk ran; a resource that
        // is missing, corrupted or not a chunk is reported here.
        if (status != LUA_ERRRUN)
        {
            const char* message = lua_tostring(L, -1);
            Qel_LogPrintf("ERROR: %s\n%s\n", Lua::ErrorKind(status),
                          message ? message : "(error object is not a string)");
        }
        lua_pop(L, 1);
    }
    return status;
}

// On true, the `content` table is left on top of the stack. On false nothing is left for the
// caller, and a config that failed to run or to be copied clears the whole stack.
bool Runtime::LoadConfig(lua_State* L)
{
    int status;
    if (!IsProperty(kLoadFromFiles))
    {
        status = DoArchiveResource(L, "config.lu", 0);
    }
    else
    {
        const std::string path = PathForResource("config.lua", MPlatform::kResourceDir, 2);
        if (path.empty())
        {
            status = 6;
            lua_pushnil(L);
        }
        else
        {
            status = LuaContext::DoFile(L, path.c_str(), 0, 1);
        }
    }
    if (status != 0)
    {
        lua_settop(L, 0);
        return false;
    }
    std::vector<std::string> dropped;
    // The protected call turns a Lua error during copying, such as nesting that exhausts the
    // stack, into a status that can be logged.
    if (lua_cpcall(L, &CopyApplication, &dropped) != 0)
    {
        const char* message = lua_tostring(L, -1);
        Qel_LogPrintf("ERROR: config.lua: its settings could not be read: %s\n",
                      message ? message : "(error object is not a string)");
        lua_settop(L, 0);
        return false;
    }
    for (const std::string& path : dropped)
    {
        Qel_LogPrintf("WARNING: config.lua: %s has a metatable; its own values are read "
                      "without it\n",
                      path.c_str());
    }
    if (fDelegate)
    {
        // The delegate runs before the global is fetched, so changes it makes to `application`
        // take effect. That is also why the type is checked again.
        fDelegate->DidLoadConfig(*this, L);
    }
    lua_pushliteral(L, "application");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        return false;
    }
    lua_getfield(L, -1, "showRuntimeErrors");
    // Two bits tell "not configured" from "configured as false": an explicit false sets just
    // kShowRuntimeErrorsSet, while true sets both.
    SetProperty(kShowRuntimeErrorsSet, !lua_isnil(L, -1));
    if (lua_isboolean(L, -1) && lua_toboolean(L, -1))
    {
        SetProperty(kShowRuntimeErrors, true);
    }
    lua_pop(L, 1);
    lua_getfield(L, -1, "content");
    if (lua_istable(L, -1))
    {
        // Removes `application` from beneath `content`, leaving the single value the caller
        // expects.
        lua_remove(L, -2);
        return true;
    }
    lua_pop(L, 2);
    return false;
}

void Runtime::ReadContentConfig(lua_State* L)
{
    // The content table must be on top at entry and is again after each block, because every
    // lua_getfield is matched by a pop.
    lua_getfield(L, -1, "multisample");
    if (lua_toboolean(L, -1))
    {
        fDisplay->SetMultisample(true);
    }
    lua_pop(L, 1);

    lua_getfield(L, -1, "fps");
    // 60 is the one value that has an effect; 120 or a missing field leaves fFPS at the 30 set by
    // the constructor.
    if (Qel::LuaNumber::ToInt64(lua_tonumber(L, -1)) == 60)
    {
        fFPS = 60;
    }
    lua_pop(L, 1);

    lua_getfield(L, -1, "audioPlayFrequency");
    {
        // A rate no device can open would make every sound call fail: the
        // device's own rate serves instead.
        const double hz = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0.0;
        uint32_t frequency = 0;
        if (hz >= 8000.0 && hz <= 192000.0)
        {
            frequency = static_cast<uint32_t>(hz);
        }
        else if (hz != 0.0)
        {
            Qel_LogPrintf("WARNING: audioPlayFrequency %g is outside 8000..192000 Hz; the "
                          "device's default rate is used\n",
                          hz);
        }
        PlatformOpenALPlayer::SetFrequency(frequency);
    }
    lua_pop(L, 1);

    lua_getfield(L, -1, "exitOnError");
    if (lua_toboolean(L, -1))
    {
        SetProperty(kExitOnError, true);
    }
    lua_pop(L, 1);
}

int Runtime::PushShellArguments(lua_State* L)
{
    lua_newtable(L);
    lua_pushcfunction(L, &OnShellComplete);
    lua_setfield(L, -2, "onShellComplete");
    return 1;
}

int Runtime::OnShellComplete(lua_State* L)
{
    Runtime* runtime = LuaContext::GetRuntime(L);
    if (runtime)
    {
        // Main is queued rather than run here, so it starts from the scheduler in a frame and not
        // inside the shell's own call.
        runtime->GetScheduler().Append(new LoadMainTask);
    }
    return 0;
}

// Called by LoadMainTask from within a frame, so the display update that follows in that frame
// already sees what main.lua created.
void Runtime::RunMain()
{
    lua_State* L = VMContext();
    SetProperty(kMainStarted, true);
    if (fDelegate)
    {
        LuaStackGuard guard(L, "WillLoadMain()");
        fDelegate->WillLoadMain(*this);
    }

    // The main chunk gets one argument, the launch table or nil, which is why both loaders below
    // are told to expect 1.
    PushLaunchArgs(L, false);
    int status;
    if (!IsProperty(kLoadFromFiles))
    {
        status = DoArchiveResource(L, "main.lu", 1);
    }
    else
    {
        const std::string path = PathForResource("main.lua", MPlatform::kResourceDir, 0);
        if (path.empty())
        {
            // No chunk will consume the launch argument on this path, so it has to be removed
            // here.
            lua_pop(L, 1);
            Qel_LogPrintf("ERROR: main.lua does not exist in the resource directory\n");
            status = LUA_ERRFILE;
        }
        else
        {
            status = LuaContext::DoFile(L, path.c_str(), 1, 1);
        }
    }
    // A main chunk that never ran (missing, unreadable, damaged, a syntax
    // error) leaves a game that can do nothing; the host ends it.
    fMainLoadFailed = status != 0 && status != LUA_ERRRUN;

    DispatchSystemEvent(SystemEvent::kOnAppStart);

    if (fDelegate)
    {
        LuaStackGuard guard(L, "DidLoadMain()");
        fDelegate->DidLoadMain(*this);
    }
}

// ----------------------------------------------------------------- running

void Runtime::BeginRunLoop()
{
    // The physics step is given in seconds, about 0.0333 at 30 fps; the fallback to 30 avoids a
    // division by zero.
    fPhysicsWorld->SetFrameInterval(1.0 / static_cast<double>(fFPS ? fFPS : 30));
    fDisplay->Start();
    if (fTimer)
    {
        // The interval stays fractional (33.3 ms at 30 fps, 16.7 at 60), so
        // the timer paces at exactly the configured rate.
        fTimer->SetInterval(PlatformTimer::IntervalForFrameRate(fFPS));
    }
    // The timer is started just once from here. Later starts belong to Resume, so calling this
    // while suspended does not wake the runtime.
    if (fRunState == -1)
    {
        if (fTimer)
        {
            fTimer->Start();
        }
        fRunState = 0;
    }
    // Runs a frame at once instead of waiting for the first timer tick, which also gives a queued
    // LoadMainTask its turn.
    if (!IsProperty(kNoInitialFrame))
    {
        (*this)();
    }
}

void Runtime::operator()()
{
    RuntimeGuard guard(*this);
    // Remembered because a scheduled task may suspend the runtime. In that case the update is
    // skipped for this frame, but a frame requested while already suspended still updates.
    const bool wasSuspended = IsSuspended();
    fScheduler->Run();
    if (wasSuspended || !IsSuspended())
    {
        fDisplay->Update();
        ++fFrame;
    }
    // Rendering does not depend on the run state, so a suspended runtime can still be redrawn.
    if (!IsProperty(kRenderSuppressed))
    {
        fDisplay->Render();
    }
}

void Runtime::DispatchEvent(const MEvent& e)
{
    lua_State* L = VMContext();
    if (!L)
    {
        return;
    }
    // Guards nest: RunMain executes inside the frame's guard and reaches this one through its
    // start event, so the platform's begin and end calls must tolerate nesting.
    RuntimeGuard guard(*this);
    e.Dispatch(L, *this);
}

void Runtime::DispatchSystemEvent(int type)
{
    if (IsProperty(kApplicationLoaded))
    {
        DispatchEvent(SystemEvent(static_cast<SystemEvent::Type>(type)));
    }
}

void Runtime::DispatchInternalSystemEvent(int type)
{
    // Unlike DispatchSystemEvent, this does not wait for kApplicationLoaded.
    DispatchEvent(InternalSystemEvent(static_cast<SystemEvent::Type>(type)));
}

void Runtime::Suspend(bool sendEvents)
{
    // fRunState is read again after each callback, because the delegate or a listener may itself
    // suspend or resume. The state at entry decides whether the delegate is told.
    const int entryState = fRunState;
    if (entryState == 0 && fDelegate)
    {
        fDelegate->WillSuspend(*this);
    }
    if (sendEvents && fRunState == 0)
    {
        // Events go out before the state changes and the timer stops, so listeners still see a
        // running engine.
        DispatchSystemEvent(SystemEvent::kOnAppSuspend);
        DispatchInternalSystemEvent(SystemEvent::kOnAppSuspend);
    }
    if (fRunState == 0 && fTimer)
    {
        fTimer->Stop();
    }
    // A repeated call keeps the first fSuspendStart, so the whole span is measured. Suspensions
    // are not counted: one Resume ends several Suspend calls.
    if (fRunState <= 0)
    {
        fRunState = 1;
        fSuspendStart = Clock::Now();
    }
    // Suspend-override bit 0x1 keeps sound playing in the background.
    if (PlatformOpenALPlayer* player = PlatformOpenALPlayer::SharedInstance())
    {
        if (!(fSuspendOverrides & 0x1))
        {
            player->Suspend();
        }
    }
    // Any override bit keeps the platform itself from being suspended, whereas sound depends on
    // bit 0x1 alone.
    if (!fSuspendOverrides)
    {
        fPlatform.Suspend();
    }
    if (entryState == 0 && fDelegate && fRunState >= 1)
    {
        fDelegate->DidSuspend(*this);
    }
}

void Runtime::Resume(bool sendEvents)
{
    const int entryState = fRunState;
    if (entryState >= 1)
    {
        if (fDelegate)
        {
            fDelegate->WillResume(*this);
        }
        if (fRunState == 1)
        {
            const uint64_t now = Clock::Now();
            // The comparison guards the unsigned subtraction, which would wrap to a huge span if
            // the clock had not advanced.
            if (now > fSuspendStart)
            {
                fSuspendedTime += now - fSuspendStart;
            }
            fSuspendStart = 0;
            if (fTimer)
            {
                fTimer->Start();
            }
            fRunState = 0;
        }
    }
    if (PlatformOpenALPlayer* player = PlatformOpenALPlayer::SharedInstance())
    {
        if (player->IsSuspended())
        {
            player->Resume();
        }
        else if (player->IsPlaybackSuspended())
        {
            player->ResumePlayback();
        }
    }
    fPlatform.Resume();
    if (entryState >= 1 && fDelegate && fRunState == 0)
    {
        fDelegate->DidResume(*this);
    }
    // Overrides last for one suspension and must be set again before the next one.
    fSuspendOverrides = 0;
    if (sendEvents && fRunState == 0)
    {
        // The internal event comes first here and last in Suspend, so the two orders mirror each
        // other.
        DispatchInternalSystemEvent(SystemEvent::kOnAppResume);
        DispatchSystemEvent(SystemEvent::kOnAppResume);
    }
}

void Runtime::SetSuspendFlags(uint32_t mask, bool value)
{
    fSuspendOverrides = value ? (fSuspendOverrides | mask) : (fSuspendOverrides & ~mask);
}

uint64_t Runtime::GetElapsedTime() const
{
    // While suspended the clock stands still at fSuspendStart. With a start at 100, a suspension
    // at 400 and a resume at 600, it reads 300 throughout the pause, and at 700 it reads 600 - 200
    // = 400.
    const uint64_t t = fRunState == 1 ? fSuspendStart : Clock::Now();
    uint64_t d = t - fClockStart;
    // Equal spans mean all the time so far was spent suspended: the clock
    // still reads 0 then, it must not jump forward by the suspension.
    if (d >= fSuspendedTime)
    {
        d -= fSuspendedTime;
    }
    return d;
}

double Runtime::GetElapsedMS() const
{
    // Dividing as a double keeps the fraction: 16667 microseconds become 16.667 ms.
    return static_cast<double>(Clock::TicksToMicroseconds(GetElapsedTime())) / 1000.0;
}

void Runtime::StepPhysics()
{
    // Physics uses the elapsed time without suspensions, so a pause does not appear to it as one
    // long step.
    fPhysicsWorld->StepWorld(*this, GetElapsedMS());
}

void Runtime::HandleMemoryWarning()
{
    lua_State* L = VMContext();
    if (L)
    {
        // A full Lua collection runs first, followed by the display's removed objects.
        lua_gc(L, LUA_GCCOLLECT, 0);
        fDisplay->Collect(L);
    }
}

void Runtime::UpdateOrientation(int orientation)
{
    // With a fixed content orientation, changes reported by the host are ignored.
    if (!IsProperty(kFixedContentOrientation))
    {
        fDisplay->SetContentOrientation(orientation);
    }
}

RuntimeGuard::RuntimeGuard(Runtime& runtime) : fRuntime(runtime)
{
    fRuntime.Platform().BeginRuntime(fRuntime);
}

RuntimeGuard::~RuntimeGuard()
{
    // The context can be null, either because it could not be created or because it was already
    // deleted; collection is then skipped, but the platform's end call is still made.
    lua_State* L = fRuntime.VMContext();
    if (L)
    {
        // Collection happens before EndRuntime, so it stays inside the bracket opened by the
        // constructor.
        fRuntime.GetDisplay().Collect(L);
    }
    fRuntime.Platform().EndRuntime(fRuntime);
}

} // namespace Qel
