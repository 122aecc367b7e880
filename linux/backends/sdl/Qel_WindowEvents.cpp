/*
 * Drains SDL's event queue once per call and turns each event into view events, touch phases,
 * overlay text or window state. Controllers see an event first, and what they take goes no
 * further. Positions are scaled from window coordinates to drawable pixels on the way. Finger
 * events are gathered in a FingerSet, which is flushed before an event of another kind is handled
 * and when the pass ends, so the view receives them in order. PrepareWindowInput sets the SDL
 * hints that keep mouse and touch input apart.
 */
#include "Qel_WindowEvents.hpp"

#include "Display/Qel_Display.hpp"
#include "Display/Qel_HitEvent.hpp"
#include "Qel_Event.hpp"
#include "Qel_GameControllerListener.hpp"
#include "Qel_Runtime.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "input/Qel_KeyNames.hpp"
#include "input/Qel_TouchInput.hpp"
#include "services/Qel_DesktopNotifications.hpp"
#include "widgets/Qel_OverlayLayer.hpp"

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Qel
{

namespace
{

void DispatchKey(KorvelView& view, const SDL_KeyboardEvent& key)
{
    // Scancodes are the keyboard's usage codes, whatever the layout.
    const int code = static_cast<int>(key.keysym.scancode);
    // Caps lock counts as shift for keys, while mouse events look at the shift keys alone.
    const Uint16 mod = key.keysym.mod;
    KeyEvent event(key.type == SDL_KEYDOWN ? KeyEvent::kDown : KeyEvent::kUp,
                   KeyNames::NameForCode(code), code, (mod & (KMOD_SHIFT | KMOD_CAPS)) != 0,
                   (mod & KMOD_ALT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_GUI) != 0);
    view.DispatchEvent(event);
}

// Window coordinates to drawable pixels (they differ on high-density screens).
void ToPixels(Uint32 windowId, float& x, float& y)
{
    // A window that is already gone leaves the coordinates as they are.
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    if (!window)
    {
        return;
    }
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GL_GetDrawableSize(window, &pw, &ph);
    // Guards the divisions. With an 800 by 600 window and a 1600 by 1200 drawable, the point 100,
    // 50 becomes 200, 100.
    if (w > 0 && h > 0)
    {
        x *= static_cast<float>(pw) / static_cast<float>(w);
        y *= static_cast<float>(ph) / static_cast<float>(h);
    }
}

// The finger events of one phase that arrive in one poll pass go to the
// touch path as one set.
class FingerSet
{
public:
    explicit FingerSet(KorvelView& view) : fView(view) {}
    // Sends what the pass gathered last; without it fingers at the end of the queue would be lost.
    ~FingerSet() { Flush(); }

    void Add(int phase, const TouchInput::Point& point)
    {
        // A set has a single phase. Two fingers going down and then one moving give a began set of
        // two points followed by a moved set of one. Points are not merged, so a finger that moves
        // twice in a pass appears twice, in order.
        if (!fPoints.empty() && phase != fPhase)
        {
            Flush();
        }
        fPhase = phase;
        fPoints.push_back(point);
    }

    void Flush()
    {
        if (!fPoints.empty())
        {
            std::vector<TouchInput::Point> points;
            // Emptied before the call, so a Flush or Add made while the touch handlers run starts
            // from an empty set and does not send these points again.
            points.swap(fPoints);
            fView.GetTouchInput().Dispatch(fPhase, points.data(), static_cast<int>(points.size()));
        }
    }

private:
    KorvelView& fView;
    int fPhase = TouchEvent::kBegan;
    std::vector<TouchInput::Point> fPoints;
};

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

// Sends the mouse event first and then, for the left button, the matching touch as finger
// kMouseFinger. Wheel events end early, as they have no touch counterpart.
void DispatchMouse(KorvelView& view, const SDL_Event& e)
{
    if (e.type == SDL_MOUSEWHEEL)
    {
        if (e.wheel.which == SDL_TOUCH_MOUSEID)
        {
            return;
        }
        int wx = 0, wy = 0;
        // The wheel event is reported at the pointer, so the position and the held buttons come
        // from SDL's current mouse state.
        const Uint32 buttons = SDL_GetMouseState(&wx, &wy);
        float scrollX = 0.f, scrollY = 0.f;
        TouchInput::WheelToScroll(static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y),
                                  e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED, scrollX, scrollY);
        DispatchMouseEvent(view, MouseEvent::kScroll, e.wheel.windowID, wx, wy, buttons, scrollX,
                           scrollY, 0);
        return;
    }
    if (e.type == SDL_MOUSEMOTION && e.motion.which != SDL_TOUCH_MOUSEID)
    {
        // motion.state is the mask of held buttons: nonzero makes the move a drag, whichever
        // button it is.
        DispatchMouseEvent(view, e.motion.state ? MouseEvent::kDrag : MouseEvent::kMove,
                           e.motion.windowID, e.motion.x, e.motion.y, e.motion.state, 0.f, 0.f, 0);
    }
    else if (e.type != SDL_MOUSEMOTION && e.button.which != SDL_TOUCH_MOUSEID)
    {
        // button.button names just the button that changed, so the mask of held buttons is asked
        // from SDL.
        DispatchMouseEvent(view,
                           e.type == SDL_MOUSEBUTTONDOWN ? MouseEvent::kDown : MouseEvent::kUp,
                           e.button.windowID, e.button.x, e.button.y,
                           SDL_GetMouseState(nullptr, nullptr), 0.f, 0.f, e.button.clicks);
    }
    // The left button is a finger of its own; touch screens' emulated mouse
    // is ignored (their fingers arrive as such).
    if (e.type == SDL_MOUSEMOTION)
    {
        // A drag moves the touch only while the touch path counts the mouse finger as down. A
        // press that never reached it as began therefore produces no moved phase.
        if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK) ||
            !view.GetTouchInput().IsDown(TouchInput::kMouseFinger))
        {
            return;
        }
        float x = static_cast<float>(e.motion.x);
        float y = static_cast<float>(e.motion.y);
        ToPixels(e.motion.windowID, x, y);
        view.GetTouchInput().Dispatch(TouchEvent::kMoved,
                                      TouchInput::Point{TouchInput::kMouseFinger, x, y, -1.f});
        return;
    }
    // Only button events get this far. The right and middle buttons have had their mouse event
    // above and make no touch.
    if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
    {
        return;
    }
    float x = static_cast<float>(e.button.x);
    float y = static_cast<float>(e.button.y);
    ToPixels(e.button.windowID, x, y);
    view.GetTouchInput().Dispatch(e.type == SDL_MOUSEBUTTONDOWN ? TouchEvent::kBegan
                                                                : TouchEvent::kEnded,
                                  TouchInput::Point{TouchInput::kMouseFinger, x, y, -1.f});
}

void AddFinger(FingerSet& set, const SDL_TouchFingerEvent& f)
{
    // An event without a window id is placed in the window that has the mouse focus.
    SDL_Window* window = f.windowID ? SDL_GetWindowFromID(f.windowID) : SDL_GetMouseFocus();
    int pw = 0, ph = 0;
    if (window)
    {
        SDL_GL_GetDrawableSize(window, &pw, &ph);
    }
    // SDL gives finger positions as fractions of the window, so they are multiplied by the
    // drawable size directly, without ToPixels: 0.5 across 1600 pixels is 800. With no window
    // found the size is 0 and so are both coordinates.
    const float x = f.x * static_cast<float>(pw);
    const float y = f.y * static_cast<float>(ph);
    const int phase = f.type == SDL_FINGERDOWN ? TouchEvent::kBegan
                      : f.type == SDL_FINGERUP ? TouchEvent::kEnded
                                               : TouchEvent::kMoved;
    // Each finger keeps its own number; the mouse's is taken.
    const std::int64_t finger = static_cast<std::int64_t>(f.fingerId & 0x3fffffffffffffffLL);
    // The mask above clears the top two bits, so a finger number is never negative and stays below
    // 2 to the power 62, even when SDL's own id is negative.
    set.Add(phase, TouchInput::Point{finger, x, y, f.pressure});
}

// The window's text input and clipboard for the overlay's text widgets.
class WindowOverlayHost : public MOverlayHost
{
public:
    // Text input stays on once started: games without a focused widget
    // hear typed text as "character" events too.
    void SetTextInput(bool on) override
    {
        // Turning it off does nothing, and turning it on while it is active is skipped.
        if (on && !SDL_IsTextInputActive())
        {
            SDL_StartTextInput();
        }
    }
    std::string GetClipboardText() override
    {
        char* text = SDL_GetClipboardText();
        // The buffer belongs to the caller and is released with SDL_free, so the text is copied
        // first. A null result reads as empty text.
        std::string copy = text ? text : "";
        SDL_free(text);
        return copy;
    }
    void SetClipboardText(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }
};

} // namespace

// Takes effect for events SDL produces from then on, so it belongs before the first
// PumpWindowEvents. The checks for SDL_TOUCH_MOUSEID in DispatchMouse drop emulated mouse events
// that arrive all the same.
void PrepareWindowInput()
{
    // The mouse is a touch of its own and fingers are fingers: neither is
    // dressed up as the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
}

// Returns false once SDL_QUIT has been seen. The loop still runs until the queue is empty, so
// events behind the quit are delivered too.
bool PumpWindowEvents(KorvelView& view, GameControllerListener* controllers)
{
    bool running = true;
    static WindowOverlayHost sOverlayHost;
    // The host is static because the overlay keeps a pointer to it beyond this call. Comparing
    // that pointer limits the setup to the first pass with a platform, or to one where another
    // host has been set.
    if (view.GetPlatform() && view.GetPlatform()->GetOverlay().GetHost() != &sOverlayHost)
    {
        view.GetPlatform()->GetOverlay().SetHost(&sOverlayHost);
        DesktopNotifications::Get().SetWindow(true);
    }
    FingerSet fingers(view);
    SDL_Event e;
    while (SDL_PollEvent(&e))
    {
        if (e.type != SDL_FINGERDOWN && e.type != SDL_FINGERUP && e.type != SDL_FINGERMOTION)
        {
            // Keeps the order between fingers and the rest: a finger that went down just before
            // the focus was lost is sent as began first and then meets CancelAll.
            fingers.Flush();
        }
        if (controllers && controllers->HandleEvent(e))
        {
            continue;
        }
        switch (e.type)
        {
        case SDL_QUIT:
            running = false;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Auto-repeat is dropped for key events. A held key still repeats as typed text, which
            // arrives separately as SDL_TEXTINPUT.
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
            AddFinger(fingers, e.tfinger);
            break;
        case SDL_TEXTINPUT:
            // A focused text widget takes it as typed text (KorvelView).
            view.DispatchEvent(CharacterEvent(e.text.text));
            break;
        case SDL_TEXTEDITING:
            if (view.GetPlatform())
            {
                // Text still being composed by an input method goes to the overlay alone; the
                // finished text follows as SDL_TEXTINPUT.
                view.GetPlatform()->GetOverlay().TakeComposition(e.edit.text);
            }
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event)
            {
            case SDL_WINDOWEVENT_FOCUS_LOST:
                // The release of a held button or finger may go to another window, so touches are
                // ended here rather than left down.
                view.GetTouchInput().CancelAll();
                DesktopNotifications::Get().SetFocused(false);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                DesktopNotifications::Get().SetFocused(true);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
                // Minimizing or hiding need not come with a loss of focus, so touches are
                // cancelled here as well.
                view.GetTouchInput().CancelAll();
                view.SetWindowVisible(false);
                break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
                view.SetWindowVisible(true);
                // Asked for after the view is marked visible, so that the returning window gets a
                // frame even if nothing in the scene changed.
                view.RequestRedraw();
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                // Unchanged frames are not presented: what the window system
                // lost is drawn again.
                view.RequestRedraw();
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                // Asked for even when the display already has this size or there is no runtime
                // yet; only the resize event depends on those.
                view.RequestResizeRedraw();
                // The content scale follows the new surface before scripts
                // hear of it; a size the display already has (the window took
                // the content size before the display was made) is no change.
                if (Runtime* runtime = view.GetRuntime())
                {
                    if (runtime->GetDisplay().HasWindowSizeChanged())
                    {
                        runtime->GetDisplay().WindowSizeChanged();
                        view.DispatchEvent(ResizeEvent());
                    }
                }
                break;
            default:
                break;
            }
            break;
        default:
            break;
        }
    }
    return running;
}

} // namespace Qel
