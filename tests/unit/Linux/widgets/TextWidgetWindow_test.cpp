// Typing into a focused text field through real SDL events: text input is
// on while a widget has the focus, committed text and editing keys change
// the field, ctrl with a, c and v go through the SDL clipboard, and no
// "key" or "character" listener hears any of it. Without a display the
// test runs itself under xvfb-run (skipped when that is missing too).
#include "Qel_Clock.hpp"
#include "Qel_Runtime.hpp"
#include "XvfbServer.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "backends/sdl/Qel_WindowEvents.hpp"
#include "backends/sdl/Qel_WindowGLView.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

const char kMain[] = R"(
heard = {}
field = native.newTextField(50, 20, 90, 20)
Runtime:addEventListener("key", function(e) heard[#heard + 1] = "key " .. e.keyName end)
Runtime:addEventListener("character", function(e) heard[#heard + 1] = "character " .. e.character end)
native.setKeyboardFocus(field)
)";

void PushKey(SDL_Scancode code, Uint16 mod)
{
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)})
    {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
}

void PushText(Uint32 type, Uint32 window, const char* text)
{
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTINPUT)
    {
        e.text.windowID = window;
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    }
    else
    {
        e.edit.windowID = window;
        std::strncpy(e.edit.text, text, sizeof e.edit.text - 1);
    }
    SDL_PushEvent(&e);
}

std::string Evaluate(lua_State* L, const char* chunk)
{
    if (luaL_dostring(L, chunk) != 0)
    {
        return lua_tostring(L, -1);
    }
    std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return out;
}

} // namespace

TEST(TextWidgetWindow, TypingReachesTheFocusedField)
{
    RUN_UNDER_XVFB("TextWidgetWindow.TypingReachesTheFocusedField");
    char dir[] = "/tmp/korvel-text-widget-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string game = dir;
    std::ofstream(game + "/main.lua") << kMain;
    std::ofstream(game + "/config.lua")
        << "application = { content = { width = 100, height = 100 } }\n";

    auto window = Qel::WindowGLView::Create("korvel test", 100, 100);
    ASSERT_NE(window, nullptr);
    Qel::PrepareWindowInput();
    const Uint32 id = SDL_GetWindowID(window->GetWindow());
    std::string text, heard;
    bool textInput = false;
    {
        auto* platform = new Qel::LinuxPlatform(game.c_str(), (game + "/home").c_str());
        platform->SetGLView(window.get());
        KorvelView view;
        view.InitializeRuntime(platform, nullptr);
        Qel::Runtime* runtime = view.GetRuntime();
        ASSERT_NE(runtime, nullptr);
        runtime->SetProperty(Qel::Runtime::kLoadFromFiles, true);
        runtime->SetProperty(Qel::Runtime::kNoInitialFrame, true);
        ASSERT_EQ(view.Run(game.c_str(), KorvelView::Parameters()), 0);
        window->MakeCurrent();
        view.DrawView(); // runs main.lua, which focuses the field
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        EXPECT_TRUE(Qel::PumpWindowEvents(view)); // the host takes the window's text input
        textInput = SDL_IsTextInputActive() == SDL_TRUE;

        PushText(SDL_TEXTEDITING, id, "h");          // shown, not yet text
        PushText(SDL_TEXTINPUT, id, "h\xC3\xA9llo"); // committed
        PushKey(SDL_SCANCODE_BACKSPACE, KMOD_NONE);
        PushKey(SDL_SCANCODE_A, KMOD_LCTRL); // select all
        PushKey(SDL_SCANCODE_C, KMOD_LCTRL); // copy
        PushKey(SDL_SCANCODE_RIGHT, KMOD_NONE);
        PushKey(SDL_SCANCODE_V, KMOD_LCTRL); // paste
        EXPECT_TRUE(Qel::PumpWindowEvents(view));

        lua_State* L = runtime->VMContext();
        text = Evaluate(L, "return field.text");
        heard = Evaluate(L, "return table.concat(heard, '|')");
        view.Terminate();
    }
    EXPECT_TRUE(textInput);
    EXPECT_EQ(text, "h\xC3\xA9llh\xC3\xA9ll");
    EXPECT_EQ(heard, "");
    std::system(("rm -rf '" + game + "'").c_str());
}
