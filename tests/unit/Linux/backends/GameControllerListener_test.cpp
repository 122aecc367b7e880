// A game pad as the window's event loop sees it, made with SDL's virtual
// joystick: plugged in, its buttons and sticks, pulled out and plugged in
// again as the same player. Needs no display: only SDL's joystick and event
// subsystems run (the video driver is SDL's dummy one).
#include "GameFolder.hpp"
#include "Qel_Clock.hpp"
#include "Qel_Runtime.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "backends/sdl/Qel_GameControllerListener.hpp"
#include "backends/sdl/Qel_WindowEvents.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

namespace
{

const char kMain[] = R"(
log = {}
local frame = 0
Runtime:addEventListener("enterFrame", function() frame = frame + 1 end)
local function add(...)
    local words = {}
    for i = 1, select("#", ...) do words[i] = tostring((select(i, ...))) end
    log[#log + 1] = table.concat(words, " ")
end
local first
Runtime:addEventListener("inputDeviceStatus", function(e)
    first = first or e.device
    add(frame, "status", e.device.descriptor, e.device.playerNumber, e.device.displayName,
        e.device.isConnected, e.device == first)
end)
Runtime:addEventListener("key", function(e)
    add(frame, "key", e.phase, e.keyName, e.device and e.device.descriptor)
end)
Runtime:addEventListener("axis", function(e)
    add(frame, "axis", e.axis.type, string.format("%.2f", e.normalizedValue))
end)
)";

// A pad with every button and axis of SDL's game controller layout, which
// SDL maps as a game controller of its own accord.
int AttachPad()
{
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = 0x1234;
    desc.product_id = 0x5678;
    desc.name = "Korvel Test Pad";
    return SDL_JoystickAttachVirtualEx(&desc);
}

class Game
{
public:
    Game() : fFolder("pad")
    {
        fFolder.Write("main.lua", kMain);
        fFolder.Write("config.lua", "application = { content = { width = 100, height = 100 } }\n");
        const std::string& path = fFolder.Path();
        auto* platform = new Qel::LinuxPlatform(path.c_str(), (path + "/home").c_str());
        platform->UseNullRenderer(100, 100);
        fView.InitializeRuntime(platform, nullptr);
        fRuntime = fView.GetRuntime();
        if (fRuntime)
        {
            fRuntime->SetProperty(Qel::Runtime::kLoadFromFiles, true);
            fRuntime->SetProperty(Qel::Runtime::kNoInitialFrame, true);
            fLoaded = fView.Run(path.c_str(), KorvelView::Parameters()) == 0;
        }
    }
    ~Game() { fView.Terminate(); }

    bool Loaded() const { return fLoaded; }
    KorvelView& View() { return fView; }

    // One turn of the window's loop: its events, then a frame.
    void Frame(Qel::GameControllerListener& pads)
    {
        Qel::PumpWindowEvents(fView, &pads);
        fView.ServicePendingInput();
        fView.DrawView();
    }

    // The log lines since the last call, joined by '|'.
    std::string TakeLog()
    {
        lua_State* L = fRuntime->VMContext();
        if (luaL_dostring(L, "local t = table.concat(log, '|') log = {} return t") != 0)
        {
            return lua_tostring(L, -1);
        }
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }

private:
    GameFolder fFolder;
    KorvelView fView;
    Qel::Runtime* fRuntime = nullptr;
    bool fLoaded = false;
};

} // namespace

TEST(GameControllerListener, VirtualPadPlugsPlaysAndComesBackAsTheSamePlayer)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    Qel::Clock::SetVirtual(true);
    {
        Game game;
        ASSERT_TRUE(game.Loaded());
        Qel::GameControllerListener pads(game.View().GetControllerInput());
        game.View().DrawView(); // runs main.lua: frame 1
        pads.Start();

        int index = AttachPad();
        ASSERT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* stick = SDL_JoystickOpen(index);
        ASSERT_NE(stick, nullptr) << SDL_GetError();
        game.Frame(pads); // frame 2
        EXPECT_EQ(game.TakeLog(), "1 status gamepad 1 1 Korvel Test Pad true true");

        SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
        game.Frame(pads);
        SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED);
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, 16384);
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, 32767);
        game.Frame(pads);
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
        game.Frame(pads);
        // SDL reports a pad's axes before its buttons.
        EXPECT_EQ(game.TakeLog(), "2 key down buttonA gamepad 1|"
                                  "3 axis leftX 0.50|3 axis leftY -1.00|3 key up buttonA gamepad 1|"
                                  "4 axis rightTrigger 1.00|"
                                  "4 key down rightShoulderButton2 gamepad 1");

        // The start button is a press: "down", then "up" after one frame,
        // as the input player's menu lines give it.
        SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
        game.Frame(pads);
        SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_START, SDL_RELEASED);
        game.Frame(pads);
        game.Frame(pads);
        EXPECT_EQ(game.TakeLog(), "5 key down menu gamepad 1|6 key up menu gamepad 1");

        SDL_JoystickClose(stick);
        ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
        game.Frame(pads);
        const std::string removed = game.TakeLog();
        EXPECT_NE(removed.find("status gamepad 1 1 Korvel Test Pad false true"), std::string::npos)
            << removed;

        index = AttachPad();
        ASSERT_GE(index, 0) << SDL_GetError();
        stick = SDL_JoystickOpen(index);
        ASSERT_NE(stick, nullptr) << SDL_GetError();
        game.Frame(pads);
        SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
        game.Frame(pads);
        const std::string back = game.TakeLog();
        EXPECT_NE(back.find("status gamepad 1 1 Korvel Test Pad true true|"), std::string::npos)
            << back;
        EXPECT_NE(back.find("key down buttonB gamepad 1"), std::string::npos) << back;
        SDL_JoystickClose(stick);
        SDL_JoystickDetachVirtual(index);
        pads.Stop();
    }
    Qel::Clock::SetVirtual(false);
}
