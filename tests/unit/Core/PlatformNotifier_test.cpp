/*
 * Runs platform notifiers against a real runtime and Lua state, with small subclasses standing in
 * for sounds, pickers and data sources. Lua listeners append to a global table, and the tests read
 * it back as one string to check what was called and in what order. Scheduled events wait for a
 * scheduler run, whereas dismissing a modal interaction calls its listener at once. Deletions are
 * counted in globals, because events and sounds are freed by the code under test and cannot be
 * asked afterwards.
 */
#include "Qel_ListenerCompletionEvent.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_PlatformAudioPlayer.hpp"
#include "Qel_PlatformData.hpp"
#include "Qel_PlatformModalInteraction.hpp"
#include "Qel_RefCounter.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_Scheduler.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Shared by the tests in this process, so SetUp sets both counters back to zero.
int sEventsDeleted = 0;
int sSoundsDeleted = 0;

struct CountedEvent : Qel::MEvent
{
    ~CountedEvent() override { ++sEventsDeleted; }
    const char* Name() const override { return "completion"; }
};

struct Notifier : Qel::PlatformNotifier
{
    Notifier(const Qel::WeakLuaStateRef& handle, bool persistent)
        : Qel::PlatformNotifier(handle, persistent)
    {
    }
};

// A sound without audio: Play marks it as playing, and the test calls Finish where a real player
// would reach the end.
struct Sound : Qel::PlatformEventSound
{
    explicit Sound(const Qel::WeakLuaStateRef& handle) : Qel::PlatformEventSound(handle) {}
    ~Sound() override { ++sSoundsDeleted; }
    bool Load(const char*) override { return true; }
    void Play() override { fPlaying = true; }
    void Stop() override {}
    void Pause() override {}
    void Resume() override {}
    void SetVolume(float v) override { fVolume = v; }
    float GetVolume() const override { return fVolume; }
    // Deleting a playing sound would lose its completion event, so the request is only noted until
    // playback ends. A sound that is not playing is gone when this returns, and the caller's
    // pointer is dead.
    void Release() override
    {
        if (fPlaying)
        {
            fReleaseWhenDone = true;
        }
        else
        {
            delete this;
        }
    }
    void Finish()
    {
        fPlaying = false;
        // This must come last: with a release pending and no listener, the sound is deleted inside
        // the call, so no member may be touched after it.
        DidFinish();
    }
    bool fPlaying = false;
};

struct Picker : Qel::PlatformModalInteraction
{
    explicit Picker(const Qel::WeakLuaStateRef& handle) : Qel::PlatformModalInteraction(handle) {}
};

struct Bytes : Qel::PlatformData
{
    explicit Bytes(size_t n) : fBytes(n, 'x') {}
    // Hands out a pointer into fBytes, not a copy, and moves the position on. At the end it
    // reports a length of 0. With 5000 bytes and a limit of 2048, the lengths are 2048, 2048, 904
    // and 0.
    const unsigned char* Read(size_t maxBytes, size_t& length) override
    {
        length = std::min(maxBytes, fBytes.size() - fPosition);
        const unsigned char* p = fBytes.data() + fPosition;
        fPosition += length;
        return p;
    }
    // Clamping keeps the position within the data, so the subtraction in Read cannot wrap. From
    // position 4096, a relative seek of 2000 lands on 5000, not 6096. Seeking to the end ignores
    // the offset.
    void Seek(Origin origin, long offset) override
    {
        const long base = origin == kFromCurrent ? long(fPosition) : 0;
        fPosition = origin == kToEnd ? fBytes.size()
                                     : size_t(std::clamp(base + offset, 0L, long(fBytes.size())));
    }
    size_t Length() const override { return fBytes.size(); }
    std::vector<unsigned char> fBytes;
    size_t fPosition = 0;
};

class PlatformObjects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sEventsDeleted = 0;
        sSoundsDeleted = 0;
        runtime.reset(new Qel::Runtime(platform));
        // A fatal failure in SetUp makes the test framework skip the test body, so tests may use L
        // and handle unchecked.
        ASSERT_TRUE(runtime->IsValid());
        L = runtime->VMContext();
        handle = runtime->GetLuaContext()->GetWeakRef();
        luaL_openlibs(L);
        Lua("calls = {}");
    }

    // Notifiers that are locals of a test body are destroyed before this runs, so they still have
    // a live runtime in their destructors.
    void TearDown() override { runtime.reset(); }

    // A failed chunk ends this helper but not the calling test, which goes on with its next line.
    void Lua(const char* chunk) { ASSERT_EQ(0, luaL_dostring(L, chunk)) << lua_tostring(L, -1); }

    // Pushes the global `name` and sets it as the notifier's listener.
    void Listen(Qel::PlatformNotifier& notifier, const char* name)
    {
        lua_getglobal(L, name);
        notifier.SetListener(L, -1);
        // Popping keeps the stack level; the notifier has to hold its own reference to the
        // listener by now.
        lua_pop(L, 1);
    }

    std::string Calls()
    {
        luaL_dostring(L, "return table.concat(calls, ',')");
        // The text is copied before the pop, since Lua may collect the string once it leaves the
        // stack.
        std::string calls = lua_tostring(L, -1);
        lua_pop(L, 1);
        return calls;
    }

    void RunFrame() { runtime->GetScheduler().Run(); }

    // Declared before the runtime, which is built on it, so that it is destroyed after it.
    Qel::LinuxPlatform platform;
    std::unique_ptr<Qel::Runtime> runtime;
    lua_State* L = nullptr;
    Qel::WeakLuaStateRef handle{};
};

} // namespace

TEST_F(PlatformObjects, ListenersHearEventsOnTheNextFrameOnlyOnceUnlessPersistent)
{
    // A listener may be a function or a table. For a table, the method named after the event is
    // called with the table as self, which the logged `true` confirms.
    Lua("function f(e) calls[#calls+1] = 'f:' .. e.name end "
        "t = {completion = function(self, e) calls[#calls+1] = tostring(self == t) .. ':' .. "
        "e.name end}");
    Notifier once(handle, false), table(handle, false), persistent(handle, true);
    Listen(once, "f");
    Listen(table, "t");
    Listen(persistent, "f");
    once.ScheduleDispatch(new CountedEvent());
    table.ScheduleDispatch(new CountedEvent());
    persistent.ScheduleDispatch(new CountedEvent());
    EXPECT_EQ("", Calls()); // nothing before the frame
    RunFrame();
    EXPECT_EQ("f:completion,true:completion,f:completion", Calls());
    EXPECT_EQ(3, sEventsDeleted);
    EXPECT_FALSE(once.HasListener());
    EXPECT_TRUE(persistent.HasListener());

    // The spent listener queues nothing; the persistent one hears it again.
    once.ScheduleDispatch(new CountedEvent());
    // The count rises from 3 to 4 before a frame runs, so the event was deleted inside
    // ScheduleDispatch.
    EXPECT_EQ(4, sEventsDeleted);
    persistent.ScheduleDispatch(new CountedEvent());
    RunFrame();
    EXPECT_EQ("f:completion,true:completion,f:completion,f:completion", Calls());
}

TEST_F(PlatformObjects, UndeliverableEventsAreDeletedWithoutACall)
{
    Lua("function f(e) calls[#calls+1] = 'f' end");
    {
        // The notifier dies with its event still queued.
        Notifier gone(handle, false);
        Listen(gone, "f");
        gone.ScheduleDispatch(new CountedEvent());
    }
    RunFrame();
    EXPECT_EQ("", Calls());
    EXPECT_EQ(1, sEventsDeleted);

    // A closed Lua state is never touched.
    Qel::WeakLuaStateRef closed{nullptr, L, 0};
    // L is in fact still open here. Only the invalidated counter says it is closed, so the
    // refusals below must come from the counter and not from the state pointer.
    Qel::RefCounter::NewRetained(closed.fCounter);
    closed.fCounter->Invalidate();
    Notifier late(closed, false);
    late.SetListener(L, LUA_GLOBALSINDEX); // a table, but the state counts as closed
    EXPECT_FALSE(late.HasListener());
    EXPECT_EQ(nullptr, late.GetLuaState());
    late.ScheduleDispatch(new CountedEvent());
    EXPECT_EQ(2, sEventsDeleted);
    Qel::RefCounter::ReleaseWeak(closed.fCounter);
}

TEST_F(PlatformObjects, ReleasedEventSoundsLiveUntilTheirCompletionIsDelivered)
{
    Lua("function f(e) calls[#calls+1] = e.name end");
    // Sounds delete themselves, so they have to be allocated with new.
    Sound* heard = new Sound(handle);
    Listen(*heard, "f");
    heard->Play();
    heard->Release(); // still playing: kept
    EXPECT_EQ(0, sSoundsDeleted);
    heard->Finish();
    // The finished sound is still the notifier of a queued event; freeing it now would lose the
    // delivery. The frame below delivers the event and then deletes the sound.
    EXPECT_EQ(0, sSoundsDeleted);
    RunFrame();
    EXPECT_EQ("completion", Calls());
    EXPECT_EQ(1, sSoundsDeleted);

    // Nobody listening: deleted as soon as it ends.
    Sound* unheard = new Sound(handle);
    unheard->Play();
    unheard->Release();
    unheard->Finish();
    EXPECT_EQ(2, sSoundsDeleted);

    // A silent sound goes at once.
    (new Sound(handle))->Release();
    EXPECT_EQ(3, sSoundsDeleted);
}

TEST_F(PlatformObjects, ModalInteractionsSuspendUnlessAskedNotTo)
{
    Lua("function f(e) calls[#calls+1] = e.name .. ':' .. tostring(e.completed) end");
    Picker picker(handle);
    Listen(picker, "f");
    picker.BeginSession(*runtime);
    EXPECT_TRUE(runtime->IsSuspended());
    // The callback can add fields to the event before the listener sees it. The event table is on
    // top of the stack when it starts, so after the push it sits at -2.
    picker.DidDismiss(
        [](lua_State* L, void*)
        {
            lua_pushboolean(L, 1);
            lua_setfield(L, -2, "completed");
        },
        nullptr);
    EXPECT_EQ("completion:true", Calls());
    EXPECT_FALSE(runtime->IsSuspended());
    EXPECT_FALSE(picker.HasListener());

    Picker quiet(handle);
    // Set before BeginSession, which is where the decision to suspend is made.
    quiet.SetProperty(Qel::PlatformModalInteraction::kDoNotSuspend, true);
    Listen(quiet, "f");
    // The test suspends the runtime itself, so a resume by EndSession would show. EndSession also
    // drops the listener without calling it, which is why the log stays unchanged.
    runtime->Suspend(false);
    quiet.BeginSession(*runtime);
    quiet.EndSession(); // must not resume what it did not suspend
    EXPECT_TRUE(runtime->IsSuspended());
    EXPECT_FALSE(quiet.HasListener());
    EXPECT_EQ("completion:true", Calls());
}

// A listener that starts the next interaction on the same object (a second
// picker from the first one's "completion") keeps the listener it gave.
TEST_F(PlatformObjects, ModalInteractionListenerCanStartTheNext)
{
    Picker picker(handle);
    // The closure carries the bare address of picker, so picker must outlive any call to `again`.
    lua_pushlightuserdata(L, &picker);
    lua_pushcclosure(
        L,
        [](lua_State* L) -> int
        {
            auto* p = static_cast<Picker*>(lua_touserdata(L, lua_upvalueindex(1)));
            lua_getglobal(L, "f");
            p->SetListener(L, lua_gettop(L));
            return 0;
        },
        1);
    lua_setglobal(L, "again");
    Lua("function f(e) calls[#calls+1] = e.name end "
        "function first(e) calls[#calls+1] = 'first' again() end");
    Listen(picker, "first");
    // `first` installs `f` while it is being called. The old listener must therefore be let go
    // before the call; clearing it afterwards would throw away the new one.
    picker.DidDismiss(nullptr, nullptr);
    EXPECT_TRUE(picker.HasListener());
    picker.DidDismiss(nullptr, nullptr);
    EXPECT_EQ("first,completion", Calls());
    EXPECT_FALSE(picker.HasListener());
}

TEST_F(PlatformObjects, PlatformDataReadsInChunksOf2048Bytes)
{
    Qel::PlatformData::Initialize(L);
    Qel::PlatformData::Push(new Bytes(5000), L);
    lua_setglobal(L, "read");
    // Lua treats 0 as true, so an empty string would be logged as 0; `none` proves that the fourth
    // read returned nil.
    Lua("local n = {} for i = 1, 4 do local s = read() n[#n+1] = s and #s or 'none' end "
        "calls = n");
    EXPECT_EQ("2048,2048,904,none", Calls());
    // Collecting the reader deletes the data (LeakSanitizer would notice).
    Lua("read = nil collectgarbage()");
}
