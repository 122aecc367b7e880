// The runtime's run loop, suspension and clock, on a real runtime that loaded
// a small game from files, with a delegate and a platform that record what
// they are told.

#include "Display/Qel_Display.hpp"
#include "KorvelLua.h"
#include "Qel_Clock.hpp"
#include "Qel_MRuntimeDelegate.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_Scheduler.hpp"
#include "StdoutCapture.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "app/Qel_LinuxTimer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{

// What the platform, the delegate, the renderer and the scripts saw, in
// order. Everyone logs a line; the fixture collects the lines.
struct Journal
{
    std::string text;
    // Prints the entry as a log line and leaves text alone; the entry gets into text when Do()
    // captures the output and calls Collect(). This keeps entries from C++ and from the scripts in
    // one true order. The "%s" keeps percent signs in an error message from being read as a
    // format.
    void Add(const std::string& entry) { Qel_LogPrintf("%s", entry.c_str()); }
    // The separator goes in front of each entry but the first, so "WillSuspend" followed by
    // "DidSuspend" gives "WillSuspend; DidSuspend".
    void Collect(const std::string& entry) { text += (text.empty() ? "" : "; ") + entry; }
    // The swap leaves text empty, so each expectation sees just what was collected since the
    // previous Take().
    std::string Take()
    {
        std::string result;
        result.swap(text);
        return result;
    }
};

class RecordingPlatform : public Qel::LinuxPlatform
{
public:
    RecordingPlatform(const char* game, Journal& journal)
        : Qel::LinuxPlatform(game, game), fJournal(journal)
    {
    }
    // The entry is logged before the base class acts, so anything the base class logs comes after
    // it. The method is const but can still log, because fJournal is a reference.
    void Suspend() const override
    {
        fJournal.Add("platform suspend");
        Qel::LinuxPlatform::Suspend();
    }
    void Resume() const override
    {
        fJournal.Add("platform resume");
        Qel::LinuxPlatform::Resume();
    }
    // Does not call the base class: an alert becomes a journal entry and nothing else. The third
    // argument is left out of the entry.
    void RuntimeErrorNotification(const char* kind, const char* message, const char*) const override
    {
        fJournal.Add(std::string("alert ") + kind + ": " + message);
    }

private:
    Journal& fJournal;
};

class RecordingDelegate : public Qel::MRuntimeDelegate
{
public:
    explicit RecordingDelegate(Journal& journal) : fJournal(journal) {}
    void WillSuspend(const Qel::Runtime&) const override { fJournal.Add("WillSuspend"); }
    void DidSuspend(const Qel::Runtime&) const override { fJournal.Add("DidSuspend"); }
    void WillResume(const Qel::Runtime&) const override { fJournal.Add("WillResume"); }
    void DidResume(const Qel::Runtime&) const override { fJournal.Add("DidResume"); }

private:
    Journal& fJournal;
};

// Stands in for drawing: a rendered frame is one "render" entry, so tests can check whether and
// when rendering happened within a frame.
class RecordingRenderer : public Qel::Display::MRenderer
{
public:
    explicit RecordingRenderer(Journal& journal) : fJournal(journal) {}
    void RenderFrame(const Qel::Display&) override { fJournal.Add("render"); }

private:
    Journal& fJournal;
};

// The game's scripts log their events; the fixture turns those log lines into
// journal entries.
const char kMain[] = "Runtime:addEventListener('system', function(e) print('event', e.type) end)\n"
                     "Runtime:addEventListener('enterFrame', function(e) print('frame', e.frame) "
                     "end)\n";

// Load() writes a game to a temporary folder and builds a runtime on it, Begin() or Start() enters
// the run loop, and Frame() advances the clock and runs one more frame. Anything whose log lines
// should reach the journal has to run inside Do(), and Take() then hands over the entries.
// Unload() allows several games in one test.
class RuntimeTest : public ::testing::Test
{
protected:
    // With the virtual clock, tests decide how much time passes through AdvanceFrame(), so elapsed
    // times can be compared with exact values.
    void SetUp() override { Qel::Clock::SetVirtual(true); }

    // The runtime is destroyed while the clock is still virtual; the real clock comes back
    // afterwards.
    void TearDown() override
    {
        Unload();
        Qel::Clock::SetVirtual(false);
    }

    // Can be called with nothing loaded or twice in a row, as happens when a test unloads its last
    // game and TearDown() follows: each step checks for, or tolerates, an empty member.
    void Unload()
    {
        if (runtime)
        {
            StdoutCapture quiet;
            // The runtime was built on a reference to the platform, so it has to go first. What it
            // prints while shutting down is captured and dropped.
            runtime.reset();
        }
        platform.reset();
        if (!game.empty())
        {
            std::system(("rm -rf '" + game + "'").c_str());
            // Clearing the name keeps a later Unload() from running the removal again.
            game.clear();
        }
        // Drops entries that the test did not take, so the next game starts with an empty journal.
        journal.Take();
    }

    // Loads a game whose config.lua asks for `fps` frames a second, without
    // starting the run loop.
    void Load(int fps, const char* main = kMain, const char* application = "")
    {
        // mkdtemp() writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/korvel-runtime-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        game = pattern;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the runtime reads it. The application text is pasted in front of the content field and
        // has to bring its own comma: "showRuntimeErrors = false, " gives "application =
        // {showRuntimeErrors = false, content = {...}}".
        std::ofstream(game + "/config.lua")
            << "application = {" << application
            << "content = {width = 320, height = 480, fps = " << fps << "}}\n";
        std::ofstream(game + "/main.lua") << main;

        platform.reset(new RecordingPlatform(game.c_str(), journal));
        runtime.reset(new Qel::Runtime(*platform));
        // The delegate, the file loading property and the renderer are all set before
        // LoadApplication(), so they are in place for anything loading does.
        runtime->SetDelegate(&delegate);
        runtime->SetProperty(Qel::Runtime::kLoadFromFiles, true);
        runtime->GetDisplay().SetRenderer(&renderer);
        Qel::Runtime::LoadParameters load;
        load.flags = 0; // straight to main.lua, no shell
        // Loading has its own capture, whose text is discarded, so the journal begins with the
        // first Do().
        StdoutCapture quiet;
        ASSERT_EQ(Qel::Runtime::kLoaded, runtime->LoadApplication(load));
        quiet.Take();
    }

    // Runs `step` and adds what the scripts printed meanwhile to the journal.
    template <typename Step> void Do(Step step)
    {
        StdoutCapture capture;
        step();
        std::istringstream lines(capture.Take());
        for (std::string line; std::getline(lines, line);)
        {
            // Log lines carry this prefix; other output is ignored, and so are the platform's own
            // messages, which go on with "Platform:" (the 9 characters compared above the body).
            const std::string prefix = "korvel: ";
            if (line.compare(0, prefix.size(), prefix) == 0 &&
                line.compare(prefix.size(), 9, "Platform:") != 0)
            {
                // Multi-line entries (error reports) are kept to their first line.
                std::string entry = line.substr(prefix.size());
                // Without a carriage return find() gives npos, and substr(0, npos) keeps the whole
                // entry.
                entry = entry.substr(0, entry.find('\r'));
                for (char& c : entry)
                {
                    // Lua's print puts a tab between its arguments, so "event\tapplicationStart"
                    // is stored as "event applicationStart".
                    c = c == '\t' ? ' ' : c;
                }
                journal.Collect(entry);
            }
        }
    }

    // The clock moves by one frame at the configured rate before the runtime runs, so the frame
    // sees that time as passed. At 30 frames a second this is about 33.3 ms.
    void Frame()
    {
        Qel::Clock::AdvanceFrame(runtime->GetFPS());
        Do([this] { (*runtime)(); });
    }

    // Begins the run loop (which runs main.lua in its first frame); returns
    // what that frame did.
    std::string Begin()
    {
        Do([this] { runtime->BeginRunLoop(); });
        return journal.Take();
    }

    // Fits games that use kMain, whose listeners print the "event" and "frame" entries. In these
    // tests the run state is 0 while running, 1 while suspended and -1 before the run loop begins.
    void Start()
    {
        ASSERT_EQ("event applicationStart; frame 0; render", Begin());
        ASSERT_EQ(0, runtime->GetRunState());
    }

    // Declared before the delegate and the renderer, which bind references to it. Members are
    // destroyed in reverse order, so the runtime goes first and the journal last.
    Journal journal;
    RecordingDelegate delegate{journal};
    RecordingRenderer renderer{journal};
    std::string game;
    std::unique_ptr<RecordingPlatform> platform;
    std::unique_ptr<Qel::Runtime> runtime;
};

TEST_F(RuntimeTest, SuspensionWithoutEventsStopsTheClockQuietly)
{
    Load(30);
    Start();
    Frame();
    journal.Take();
    const double before = runtime->GetElapsedMS();

    Do([this] { runtime->Suspend(false); });
    EXPECT_EQ("WillSuspend; platform suspend; DidSuspend", journal.Take());
    EXPECT_EQ(1, runtime->GetRunState());
    EXPECT_FALSE(runtime->GetTimer()->IsRunning());
    // Five frames of virtual time, about 167 ms, pass while suspended; none of it may show up in
    // the elapsed time.
    for (int i = 0; i < 5; ++i)
    {
        Qel::Clock::AdvanceFrame(30);
    }
    EXPECT_DOUBLE_EQ(before, runtime->GetElapsedMS());

    Do([this] { runtime->Resume(false); });
    EXPECT_EQ("WillResume; platform resume; DidResume", journal.Take());
    EXPECT_TRUE(runtime->GetTimer()->IsRunning());
    EXPECT_DOUBLE_EQ(before, runtime->GetElapsedMS());
    Frame();
    // The first frame after resuming adds its own 33.3 ms and no part of the suspension.
    EXPECT_NEAR(before + 1000.0 / 30, runtime->GetElapsedMS(), 0.001);
}

TEST_F(RuntimeTest, ASecondSuspensionFindsTheRuntimeSuspended)
{
    Load(30);
    Start();
    const double before = runtime->GetElapsedMS();

    Do([this] { runtime->Suspend(true); });
    EXPECT_EQ("WillSuspend; event applicationSuspend; platform suspend; DidSuspend",
              journal.Take());
    Qel::Clock::AdvanceFrame(30);
    // The platform is told again although the runtime is already suspended, while the delegate and
    // the scripts hear nothing.
    Do([this] { runtime->Suspend(true); });
    EXPECT_EQ("platform suspend", journal.Take()); // no events, no hooks
    Qel::Clock::AdvanceFrame(30);

    Do([this] { runtime->Resume(true); });
    EXPECT_EQ("WillResume; platform resume; DidResume; event applicationResume", journal.Take());
    // The suspension counts from the first call: both frames are left out,
    // even when no time at all passed outside the suspension.
    EXPECT_DOUBLE_EQ(before, runtime->GetElapsedMS());
    Frame();
    EXPECT_NEAR(before + 1000.0 / 30, runtime->GetElapsedMS(), 0.001);
}

TEST_F(RuntimeTest, BeforeTheRunLoopResumingDoesNothingAndSuspendingIsSilent)
{
    Load(30);
    // Before the run loop the platform still gets the call, but the state stays at -1 and neither
    // delegate hooks nor script events follow.
    Do([this] { runtime->Resume(true); });
    EXPECT_EQ("platform resume", journal.Take());
    EXPECT_EQ(-1, runtime->GetRunState());

    Do([this] { runtime->Suspend(true); });
    EXPECT_EQ("platform suspend", journal.Take());
    EXPECT_EQ(1, runtime->GetRunState());

    // Beginning the run loop keeps it suspended, with the interval set.
    Do([this] { runtime->BeginRunLoop(); });
    EXPECT_EQ(1, runtime->GetRunState());
    EXPECT_FALSE(runtime->GetTimer()->IsRunning());
    journal.Take();
}

TEST_F(RuntimeTest, SuspendOverridesKeepThePlatformOutUntilTheNextResume)
{
    Load(30);
    Start();
    runtime->SetSuspendFlags(0x1, true);
    runtime->SetSuspendFlags(0x4, true);
    // Setting and then clearing 0x4 must leave 0x1 in force; the expectation below has no
    // "platform suspend" entry.
    runtime->SetSuspendFlags(0x4, false);
    Do([this] { runtime->Suspend(true); });
    EXPECT_EQ("WillSuspend; event applicationSuspend; DidSuspend", journal.Take());
    EXPECT_FALSE(runtime->GetTimer()->IsRunning());

    Do([this] { runtime->Resume(true); });
    EXPECT_EQ("WillResume; platform resume; DidResume; event applicationResume", journal.Take());
    // The resume has dropped the override, so this suspension reaches the platform again without
    // another SetSuspendFlags() call.
    Do([this] { runtime->Suspend(false); });
    EXPECT_EQ("WillSuspend; platform suspend; DidSuspend", journal.Take());
}

// Suspends the runtime from inside the frame's task run.
class SuspendTask : public Qel::Task
{
public:
    // Passes false, so the scripts get no applicationSuspend event and the journal shows just the
    // hooks and the platform.
    void operator()(Qel::Scheduler& sender) override { sender.GetOwner().Suspend(false); }
};

TEST_F(RuntimeTest, ATaskThatSuspendsSkipsTheUpdateButNotTheRender)
{
    Load(30);
    Start();
    const uint32_t frames = runtime->GetFrame();
    runtime->GetScheduler().Append(new SuspendTask);
    Frame();
    // There is no "frame" entry: the suspension came before enterFrame was sent, so the frame
    // counter stays as it was, yet the frame still rendered.
    EXPECT_EQ("WillSuspend; platform suspend; DidSuspend; render", journal.Take());
    EXPECT_EQ(frames, runtime->GetFrame());

    // Suspended from the start of a frame, the frame updates as usual.
    Frame();
    EXPECT_EQ(frames + 1, runtime->GetFrame());
    journal.Take();

    runtime->SetProperty(Qel::Runtime::kRenderSuppressed, true);
    Frame();
    // npos means that no entry contains "render"; the other entries of the frame do not matter
    // here.
    EXPECT_EQ(std::string::npos, journal.Take().find("render"));
}

TEST_F(RuntimeTest, TheTimerPacesAtTheConfiguredFrameRate)
{
    for (int fps : {30, 60})
    {
        Load(fps);
        Start();
        auto* timer = dynamic_cast<Qel::LinuxTimer*>(runtime->GetTimer());
        ASSERT_NE(nullptr, timer);
        EXPECT_EQ(fps, runtime->GetFPS());
        // The interval is in milliseconds: 1000 / 30 is about 33.33 and 1000 / 60 about 16.67.
        EXPECT_DOUBLE_EQ(1000.0 / fps, timer->GetInterval());
        Unload();
    }
}

TEST_F(RuntimeTest, TrappedErrorsAreShownUnlessHandledOrSwitchedOff)
{
    const char* const kHandled =
        "Runtime:addEventListener('unhandledError', function(e) print('handler', "
        "e.errorMessage) return true end)\n";
    const struct
    {
        const char* what;
        const char* application; // config.lua's application fields
        // Used as a format string with kHandled as its one argument: "%s" marks where the handler
        // goes, and any other percent sign in a script would have to be doubled.
        const char* main;
        const char* journal;
    } cases[] = {
        {"error() in main.lua", "", "error('boom')",
         "ERROR: Runtime error; alert Runtime error: main.lua:1: boom; render"},
        {"an error inside the chunk's own code", "", "local x = nil + 1",
         "ERROR: Runtime error; alert Runtime error: main.lua:1: attempt to perform arithmetic "
         "on a nil value; render"},
        {"handled by a listener", "", "%serror('boom')",
         "ERROR: Runtime error; handler main.lua:2: boom; render"},
        {"only true counts as handled", "",
         "Runtime:addEventListener('unhandledError', function() return 'yes' end)\n"
         "error('boom')",
         "ERROR: Runtime error; alert Runtime error: main.lua:2: boom; render"},
        {"switched off", "showRuntimeErrors = false, ", "error('boom')",
         "ERROR: Runtime error; render"},
        {"switched on but handled", "showRuntimeErrors = true, ", "%serror('boom')",
         "ERROR: Runtime error; handler main.lua:2: boom; render"},
        {"a listener that fails itself", "",
         "Runtime:addEventListener('unhandledError', function() error('again') end)\n"
         "error('boom')",
         "ERROR: Runtime error; ERROR: Runtime error; ERROR: Preventing recursive custom error "
         "handler call! Errors in error handle will not be handled by itself.; alert Runtime "
         "error: main.lua:2: boom; render"},
        {"a syntax error", "", "local x = = 1",
         "ERROR: Syntax error; alert Syntax error: main.lua:1: unexpected symbol near '='; "
         "render"},
    };
    for (const auto& c : cases)
    {
        char main[512];
        std::snprintf(main, sizeof(main), c.main, kHandled);
        Load(30, main, c.application);
        // main.lua runs in the first frame, so its failure shows here and not in Load(). The frame
        // still ends with "render" in each case.
        EXPECT_EQ(c.journal, Begin()) << c.what;
        // The game goes on.
        Frame();
        EXPECT_EQ("render", journal.Take()) << c.what;
        Unload();
    }
}

int sCustomHandlerCalls = 0;

// Returning 1 hands the value on top of the Lua stack back as the handler's result.
int CustomHandler(lua_State*)
{
    ++sCustomHandlerCalls;
    return 1;
}

TEST_F(RuntimeTest, ACustomErrorHandlerReplacesTheAlert)
{
    Load(30, "error('boom')");
    // Has to happen before Begin(), which runs main.lua. The call names no runtime, so the handler
    // is taken out again below to keep it from later tests.
    KorvelLuaSetErrorHandler(&CustomHandler);
    const std::string journal = Begin();
    KorvelLuaSetErrorHandler(nullptr);
    EXPECT_EQ(1, sCustomHandlerCalls);
    // The error is still logged; what the custom handler replaces is the "alert" entry.
    EXPECT_EQ("ERROR: Runtime error; render", journal);
}

// The start-up chunk runs after the libraries are open; when it fails, the
// failure is reported once (by the message handler), not again by the caller.
class BreakingInitDelegate : public Qel::MRuntimeDelegate
{
public:
    void DidInitLuaLibraries(const Qel::Runtime& sender) const override
    {
        lua_State* L = sender.VMContext();
        // With the global set to nil, a later chunk that calls setmetatable fails with a message
        // naming it, which is the word the test counts.
        lua_pushnil(L);
        lua_setglobal(L, "setmetatable");
    }
};

TEST(RuntimeInit, AFailingStartUpChunkIsReportedOnce)
{
    Qel::Clock::SetVirtual(true);
    char pattern[] = "/tmp/korvel-init-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string game = pattern;
    std::ofstream(game + "/main.lua") << "print('main ran')\n";
    std::string log;
    {
        Qel::LinuxPlatform platform(game.c_str());
        // Captures from before the runtime exists until after it is destroyed, so a second report
        // during shutdown would be counted too.
        StdoutCapture capture;
        {
            BreakingInitDelegate delegate; // outlives the runtime, which tells it
            Qel::Runtime runtime(platform);
            runtime.SetDelegate(&delegate);
            runtime.SetProperty(Qel::Runtime::kLoadFromFiles, true);
            Qel::Runtime::LoadParameters load;
            load.flags = 0;
            runtime.LoadApplication(load);
        }
        log = capture.Take();
    }
    std::system(("rm -rf '" + game + "'").c_str());
    Qel::Clock::SetVirtual(false);
    size_t reports = 0;
    // Each search starts one character past the last hit, so every occurrence in the log is
    // counted once.
    for (size_t at = log.find("setmetatable"); at != std::string::npos;
         at = log.find("setmetatable", at + 1))
    {
        ++reports;
    }
    EXPECT_EQ(1u, reports) << log;
    EXPECT_NE(std::string::npos, log.find("ERROR: Runtime error")) << log;
}

} // namespace
