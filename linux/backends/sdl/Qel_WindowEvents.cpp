#include "Qel_WindowEvents.hpp"

#include "KorvelView.hpp"
#include "Qel_Event.hpp"

#include <SDL.h>

#include <cctype>
#include <string>

namespace Qel
{

namespace
{

// Key names as scripts see them: lower-case letters and digits, and the
// usual names for the rest ("space", "enter", "left", "escape", ...).
std::string KeyName(SDL_Keycode key)
{
    switch (key)
    {
    case SDLK_RETURN:
        return "enter";
    case SDLK_ESCAPE:
        return "escape";
    case SDLK_BACKSPACE:
        return "deleteBack";
    case SDLK_DELETE:
        return "deleteForward";
    case SDLK_TAB:
        return "tab";
    case SDLK_SPACE:
        return "space";
    case SDLK_LEFT:
        return "left";
    case SDLK_RIGHT:
        return "right";
    case SDLK_UP:
        return "up";
    case SDLK_DOWN:
        return "down";
    case SDLK_LSHIFT:
        return "leftShift";
    case SDLK_RSHIFT:
        return "rightShift";
    case SDLK_LCTRL:
        return "leftCtrl";
    case SDLK_RCTRL:
        return "rightCtrl";
    case SDLK_LALT:
        return "leftAlt";
    case SDLK_RALT:
        return "rightAlt";
    default:
        break;
    }
    std::string name = SDL_GetKeyName(key);
    for (char& c : name)
    {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

void DispatchKey(KorvelView& view, const SDL_KeyboardEvent& key)
{
    const std::string name = KeyName(key.keysym.sym);
    const Uint16 mod = key.keysym.mod;
    KeyEvent event(key.type == SDL_KEYDOWN ? KeyEvent::kDown : KeyEvent::kUp, name.c_str(),
                   static_cast<int>(key.keysym.scancode), (mod & KMOD_SHIFT) != 0,
                   (mod & KMOD_ALT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_GUI) != 0);
    view.DispatchEvent(event);
}

} // namespace

bool PumpWindowEvents(KorvelView& view)
{
    bool running = true;
    SDL_Event e;
    while (SDL_PollEvent(&e))
    {
        switch (e.type)
        {
        case SDL_QUIT:
            running = false;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (!e.key.repeat)
            {
                DispatchKey(view, e.key);
            }
            break;
        case SDL_TEXTINPUT:
            view.DispatchEvent(CharacterEvent(e.text.text));
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED)
            {
                view.Suspend();
            }
            else if (e.window.event == SDL_WINDOWEVENT_RESTORED)
            {
                view.Resume();
            }
            else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            {
                view.DispatchEvent(ResizeEvent());
            }
            break;
        default:
            break;
        }
    }
    return running;
}

} // namespace Qel
