// Events pushed into SDL reach the same listeners as the input player's:
// the left button is a touch with its tap, a key carries the key table's
// name and code. Without a display the test runs itself under xvfb-run.
#include "GameFolder.hpp"
#include "Qel_Clock.hpp"
#include "Qel_Runtime.hpp"
#include "XvfbServer.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "backends/sdl/Qel_WindowEvents.hpp"
#include "backends/sdl/Qel_WindowGLView.hpp"
#include "testing/Qel_InputScript.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

const char kMain[] = R"(
log = {}
local function add(text) log[#log + 1] = text end
local pad = display.newRect(50, 50, 60, 60)
pad:addEventListener("touch", function(e)
    add(string.format("touch %s %d %d %s", e.phase, e.x, e.y, tostring(e.pressure)))
    return true
end)
pad:addEventListener("tap", function(e) add("tap " .. e.numTaps) return true end)
Runtime:addEventListener("key", function(e)
    add(string.format("key %s %s %d %s %s", e.phase, e.keyName, e.nativeKeyCode,
        tostring(e.isShiftDown), tostring(e.isCommandDown)))
end)
Runtime:addEventListener("character", function(e) add("character " .. e.character) end)
pad:addEventListener("mouse", function(e)
    if e.type == "scroll" then
        add(string.format("scroll %d %d %g %g %d %s", e.x, e.y, e.scrollX, e.scrollY, e.clickCount,
            tostring(e.isPrimaryButtonDown)))
    end
    return true
end)
)";

// Starts the game in `folder` in `view`, drawing in `window`, as the host
// does; null when it does not start.
Qel::Runtime* StartGame(KorvelView& view, const GameFolder& folder, Qel::WindowGLView& window,
                        const KorvelView::Parameters& params = KorvelView::Parameters())
{
    const std::string& game = folder.Path();
    auto* platform = new Qel::LinuxPlatform(game.c_str(), (game + "/home").c_str());
    platform->SetGLView(&window);
    view.InitializeRuntime(platform, nullptr);
    Qel::Runtime* runtime = view.GetRuntime();
    if (!runtime)
    {
        return nullptr;
    }
    runtime->SetProperty(Qel::Runtime::kLoadFromFiles, true);
    runtime->SetProperty(Qel::Runtime::kNoInitialFrame, true);
    if (view.Run(game.c_str(), params) != 0)
    {
        return nullptr;
    }
    window.MakeCurrent();
    return runtime;
}

void PushButton(Uint32 type, Uint32 window, int x, int y)
{
    SDL_Event e{};
    e.type = type;
    e.button.windowID = window;
    e.button.which = 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void PushKey(Uint32 type, SDL_Scancode code, Uint16 mod)
{
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

void PushFinger(Uint32 type, Uint32 window, SDL_FingerID finger, float x, float y, float pressure)
{
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = pressure;
    e.tfinger.windowID = window;
    SDL_PushEvent(&e);
}

} // namespace

// Without a display the first test runs every test of this file again under
// one xvfb-run and reports that run; the others are then skipped.
TEST(WindowEvents, PushedEventsReachListeners)
{
    RUN_UNDER_XVFB("WindowEvents.PushedEventsReachListeners");
    const GameFolder game("events");
    ASSERT_TRUE(game.Made());
    game.Write("main.lua", kMain);
    game.Write("config.lua", "application = { content = { width = 100, height = 100 } }\n");

    auto window = Qel::WindowGLView::Create("korvel test", 100, 100);
    ASSERT_NE(window, nullptr);
    Qel::PrepareWindowInput();
    const Uint32 id = SDL_GetWindowID(window->GetWindow());
    // Time stands still, so the finger's tap repeats the mouse's.
    Qel::Clock::SetVirtual(true);
    std::string log;
    {
        KorvelView view;
        Qel::Runtime* runtime = StartGame(view, game, *window);
        ASSERT_NE(runtime, nullptr);
        view.DrawView(); // runs main.lua
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

        PushButton(SDL_MOUSEBUTTONDOWN, id, 40, 45);
        PushButton(SDL_MOUSEBUTTONUP, id, 42, 46);
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LSHIFT);
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        text.text.windowID = id;
        text.text.text[0] = 'A';
        SDL_PushEvent(&text);
        PushKey(SDL_KEYUP, SDL_SCANCODE_A, KMOD_NONE);
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK, KMOD_CAPS);
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_RGUI, KMOD_RGUI);
        // Two fingers without multitouch: only the first is followed.
        PushFinger(SDL_FINGERDOWN, id, 7, 0.5f, 0.5f, 0.25f);
        PushFinger(SDL_FINGERDOWN, id, 8, 0.6f, 0.6f, 0.25f);
        PushFinger(SDL_FINGERUP, id, 8, 0.6f, 0.6f, 0.f);
        PushFinger(SDL_FINGERUP, id, 7, 0.5f, 0.5f, 0.f);
        EXPECT_TRUE(Qel::PumpWindowEvents(view));
        // A wheel turned one notch away, and two to the right, over the pad
        // (at the pointer): the same "mouse" event as the script's line.
        SDL_WarpMouseInWindow(window->GetWindow(), 60, 55);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.windowID = id;
        wheel.wheel.x = 2;
        wheel.wheel.y = 1;
        wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&wheel);
        EXPECT_TRUE(Qel::PumpWindowEvents(view));
        game.Write("input.txt", "1 mouse scroll 60 55 wheelX=2 wheelY=1\n");
        Qel::InputScript script;
        std::string error;
        ASSERT_TRUE(script.Load((game.Path() + "/input.txt").c_str(), error)) << error;
        script.Apply(1, view);

        lua_State* L = runtime->VMContext();
        ASSERT_EQ(luaL_dostring(L, "return table.concat(log, '|')"), 0);
        log = lua_tostring(L, -1);
        lua_pop(L, 1);
        view.Terminate();
    }
    Qel::Clock::SetVirtual(false);
    EXPECT_EQ(log, "touch began 40 45 nil|touch ended 42 46 nil|tap 1|"
                   "key down a 4 true false|character A|key up a 4 false false|"
                   "key down capsLock 57 true false|key down rightCommand 231 false true|"
                   "touch began 50 50 0.25|touch ended 50 50 0|tap 2|"
                   "scroll 60 55 2 -1 0 false|scroll 60 55 2 -1 0 false");
}

// Given no size, the window opens at config.lua's content size turned to the
// launch orientation (here landscape from build.settings), reduced to fit
// the screen with its proportions kept; the display starts at that size and
// no "resize" follows.
TEST(WindowEvents, WindowOpensAtTheContentSize)
{
    RUN_UNDER_XVFB("WindowEvents.WindowOpensAtTheContentSize");
    const GameFolder game("size");
    ASSERT_TRUE(game.Made());
    game.Write("main.lua",
               "resized = 0\n"
               "Runtime:addEventListener('resize', function() resized = resized + 1 end)\n"
               "size = display.pixelWidth .. 'x' .. display.pixelHeight .. ' ' .. "
               "display.contentWidth .. 'x' .. display.contentHeight\n");
    game.Write("build.settings",
               "settings = { iphone = { plist = { KorvelViewSupportedInterfaceOrientations = "
               "{ 'UIInterfaceOrientationLandscapeRight' } } } }\n");
    const struct
    {
        int contentWidth, contentHeight;
        bool sizeToContent;
        const char* expected;
    } kCases[] = {
        {120, 200, false, "100x100 100x100 200x120 0 100x100"}, // --size given: kept
        {120, 200, true, "200x120 200x120 200x120 0 200x120"},
        {480, 640, true, "320x240 320x240 640x480 0 320x240"}, // larger than the screen
    };
    for (const auto& c : kCases)
    {
        // A window of its own for each case, opened at 100x100 as --size would
        // give: a window shared by the cases could still have the last case's
        // resize on its way from the X server.
        auto window = Qel::WindowGLView::Create("korvel test", 100, 100);
        ASSERT_NE(window, nullptr);
        game.Write("config.lua",
                   "application = { content = { width = " + std::to_string(c.contentWidth) +
                       ", height = " + std::to_string(c.contentHeight) +
                       ", scale = 'letterbox' } }\n");
        std::string result;
        {
            KorvelView view;
            KorvelView::Parameters params;
            params.sizeWindowToContent = c.sizeToContent;
            Qel::Runtime* runtime = StartGame(view, game, *window, params);
            ASSERT_NE(runtime, nullptr);
            view.DrawView();
            EXPECT_TRUE(Qel::PumpWindowEvents(view));
            view.DrawView();
            lua_State* L = runtime->VMContext();
            ASSERT_EQ(luaL_dostring(L, "return size .. ' ' .. resized .. ' ' .. "
                                       "display.pixelWidth .. 'x' .. display.pixelHeight"),
                      0);
            // window; pixels and content at main.lua; resizes; pixels then
            result = std::to_string(window->PointWidth()) + "x" +
                     std::to_string(window->PointHeight()) + " " + lua_tostring(L, -1);
            view.Terminate();
        }
        EXPECT_EQ(result, std::string(c.expected)) << c.contentWidth << "x" << c.contentHeight;
    }
}

// A window frame in which nothing changed has no new picture (the host then
// presents nothing); a change in the scene, the window system losing the
// picture (exposed) and the window coming back each bring one, a new size
// two (the drawable may take the size one presented frame late).
// An exposed window redraws even while hidden has the runtime suspended.
TEST(WindowEvents, UnchangedFramesHaveNoNewPictureUntilSomethingAsks)
{
    RUN_UNDER_XVFB("WindowEvents.UnchangedFramesHaveNoNewPictureUntilSomethingAsks");
    const GameFolder game("frames");
    ASSERT_TRUE(game.Made());
    game.Write("main.lua", "box = display.newRect(50, 50, 20, 20)\n");
    game.Write("config.lua", "application = { content = { width = 100, height = 100 } }\n");
    auto window = Qel::WindowGLView::Create("korvel test", 100, 100);
    ASSERT_NE(window, nullptr);
    const Uint32 id = SDL_GetWindowID(window->GetWindow());
    std::string pictures;
    {
        KorvelView view;
        Qel::Runtime* runtime = StartGame(view, game, *window);
        ASSERT_NE(runtime, nullptr);
        // What the window system said on opening is not part of the test.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        auto push = [id](Uint8 what)
        {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = id;
            e.window.event = what;
            e.window.data1 = 100;
            e.window.data2 = 100;
            SDL_PushEvent(&e);
        };
        auto frames = [&](int count)
        {
            for (int i = 0; i < count; ++i)
            {
                EXPECT_TRUE(Qel::PumpWindowEvents(view));
                view.DrawView();
                pictures += view.DrawOverlay() ? 'D' : '.';
            }
            pictures += ' ';
        };
        frames(3); // main.lua's frame, then nothing changes
        ASSERT_EQ(luaL_dostring(runtime->VMContext(), "box.x = 60"), 0);
        frames(2);
        push(SDL_WINDOWEVENT_EXPOSED);
        frames(2);
        push(SDL_WINDOWEVENT_SIZE_CHANGED); // the size the display already has
        frames(2);
        push(SDL_WINDOWEVENT_HIDDEN);
        frames(2);
        push(SDL_WINDOWEVENT_EXPOSED);
        frames(2);
        push(SDL_WINDOWEVENT_SHOWN);
        frames(2);
        view.Terminate();
    }
    EXPECT_EQ(pictures, "D.. D. D. DD .. D. D. ");
}
