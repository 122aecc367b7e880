#include "Qel_WindowEvents.hpp"

#include "Display/Qel_Display.hpp"
#include "Display/Qel_HitEvent.hpp"
#include "KorvelView.hpp"
#include "Qel_Event.hpp"
#include "Qel_Runtime.hpp"

#include <SDL.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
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

// Where each pointer went down, in drawable pixels. The mouse is pointer 0;
// fingers use their SDL finger id plus one.
struct Pointer
{
    float xStart;
    float yStart;
    bool moved;
};

std::map<std::int64_t, Pointer>& Pointers()
{
    static std::map<std::int64_t, Pointer> sPointers;
    return sPointers;
}

// A touch id scripts see as an opaque light userdata; never null.
const void* TouchId(std::int64_t pointer)
{
    static const char kBase[1] = {0};
    return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(kBase) + 1 +
                                         static_cast<std::uintptr_t>(pointer));
}

// Window coordinates to drawable pixels (they differ on high-density screens).
void ToPixels(Uint32 windowId, float& x, float& y)
{
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    if (!window)
    {
        return;
    }
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GL_GetDrawableSize(window, &pw, &ph);
    if (w > 0 && h > 0)
    {
        x *= static_cast<float>(pw) / static_cast<float>(w);
        y *= static_cast<float>(ph) / static_cast<float>(h);
    }
}

// Moves shorter than this (pixels) still count as a tap.
constexpr float kTapSlop = 10.f;

void DispatchPointer(KorvelView& view, std::int64_t pointer, int phase, float x, float y,
                     int clicks)
{
    auto& pointers = Pointers();
    if (phase == TouchEvent::kBegan)
    {
        pointers[pointer] = Pointer{x, y, false};
    }
    auto it = pointers.find(pointer);
    if (it == pointers.end())
    {
        return; // a release or move whose press the window never saw
    }
    Pointer p = it->second;
    if (std::fabs(x - p.xStart) > kTapSlop || std::fabs(y - p.yStart) > kTapSlop)
    {
        it->second.moved = p.moved = true;
    }
    TouchEvent touch(phase, x, y, p.xStart, p.yStart);
    touch.SetId(TouchId(pointer));
    if (Runtime* runtime = view.GetRuntime())
    {
        MultitouchEvent::DispatchTouch(*runtime, touch);
    }
    if (phase == TouchEvent::kMoved)
    {
        view.DispatchEvent(DragEvent(p.xStart, p.yStart, x, y));
    }
    else if (phase == TouchEvent::kEnded || phase == TouchEvent::kCancelled)
    {
        Pointers().erase(pointer);
        if (phase == TouchEvent::kEnded && !p.moved)
        {
            view.DispatchEvent(TapEvent(clicks > 0 ? clicks : 1, x, y));
        }
    }
}

// Every mouse change is also a "mouse" event at the pointer.
void DispatchMouseEvent(KorvelView& view, int type, Uint32 windowId, int wx, int wy, Uint32 buttons,
                        float scrollX, float scrollY, int clicks)
{
    float x = static_cast<float>(wx);
    float y = static_cast<float>(wy);
    ToPixels(windowId, x, y);
    const SDL_Keymod mod = SDL_GetModState();
    view.DispatchEvent(
        MouseEvent(type, x, y, scrollX, scrollY, clicks, (buttons & SDL_BUTTON_LMASK) != 0,
                   (buttons & SDL_BUTTON_RMASK) != 0, (buttons & SDL_BUTTON_MMASK) != 0,
                   (mod & KMOD_SHIFT) != 0, (mod & KMOD_ALT) != 0, (mod & KMOD_CTRL) != 0,
                   (mod & KMOD_GUI) != 0));
}

void DispatchMouse(KorvelView& view, const SDL_Event& e)
{
    if (e.type == SDL_MOUSEWHEEL)
    {
        if (e.wheel.which == SDL_TOUCH_MOUSEID)
        {
            return;
        }
        int wx = 0, wy = 0;
        const Uint32 buttons = SDL_GetMouseState(&wx, &wy);
        // Wheel up scrolls the content up: negative y, as on other desktops.
        const float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? 1.f : -1.f;
        DispatchMouseEvent(view, MouseEvent::kScroll, e.wheel.windowID, wx, wy, buttons,
                           -sign * static_cast<float>(e.wheel.x),
                           sign * static_cast<float>(e.wheel.y), 0);
        return;
    }
    if (e.type == SDL_MOUSEMOTION && e.motion.which != SDL_TOUCH_MOUSEID)
    {
        DispatchMouseEvent(view, e.motion.state ? MouseEvent::kDrag : MouseEvent::kMove,
                           e.motion.windowID, e.motion.x, e.motion.y, e.motion.state, 0.f, 0.f, 0);
    }
    else if (e.type != SDL_MOUSEMOTION && e.button.which != SDL_TOUCH_MOUSEID)
    {
        DispatchMouseEvent(view,
                           e.type == SDL_MOUSEBUTTONDOWN ? MouseEvent::kDown : MouseEvent::kUp,
                           e.button.windowID, e.button.x, e.button.y,
                           SDL_GetMouseState(nullptr, nullptr), 0.f, 0.f, e.button.clicks);
    }
    // Touch screens also report as a mouse; their fingers are handled as such.
    if (e.type == SDL_MOUSEMOTION)
    {
        if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK))
        {
            return;
        }
        float x = static_cast<float>(e.motion.x);
        float y = static_cast<float>(e.motion.y);
        ToPixels(e.motion.windowID, x, y);
        DispatchPointer(view, 0, TouchEvent::kMoved, x, y, 0);
        return;
    }
    if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
    {
        return;
    }
    float x = static_cast<float>(e.button.x);
    float y = static_cast<float>(e.button.y);
    ToPixels(e.button.windowID, x, y);
    DispatchPointer(view, 0,
                    e.type == SDL_MOUSEBUTTONDOWN ? TouchEvent::kBegan : TouchEvent::kEnded, x, y,
                    e.button.clicks);
}

void DispatchFinger(KorvelView& view, const SDL_TouchFingerEvent& f)
{
    SDL_Window* window = SDL_GetMouseFocus();
    int pw = 0, ph = 0;
    if (window)
    {
        SDL_GL_GetDrawableSize(window, &pw, &ph);
    }
    const float x = f.x * static_cast<float>(pw);
    const float y = f.y * static_cast<float>(ph);
    const int phase = f.type == SDL_FINGERDOWN ? TouchEvent::kBegan
                      : f.type == SDL_FINGERUP ? TouchEvent::kEnded
                                               : TouchEvent::kMoved;
    DispatchPointer(view, static_cast<std::int64_t>(f.fingerId) + 1, phase, x, y, 1);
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
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
            DispatchMouse(view, e);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            DispatchFinger(view, e.tfinger);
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
                // The content scale follows the new surface before scripts hear of it.
                if (Runtime* runtime = view.GetRuntime())
                {
                    if (runtime->GetDisplay().HasWindowSizeChanged())
                    {
                        runtime->GetDisplay().WindowSizeChanged();
                    }
                }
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
