/*
 * Runs one full-screen clip as an overlay item: Load puts the item up, Play silences the game's
 * sound and starts the clip, and the overlay's Advance and Touch calls decide when it is over. A
 * clip that ends or fails, a press on Done and Close() meet in PlaybackDone, which takes the item
 * down before it calls the Lua listener. Dismiss does the teardown without telling Lua, so Load
 * and the destructor use it directly. fPresenting and fSuspendedSound record what has to be
 * undone, which makes a second teardown harmless.
 */
#include "media/Qel_LinuxVideoPlayer.hpp"

#include "Qel_HitEvent.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_PlatformAudioSessionManager.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "backends/gl/Qel_LinuxGLView.hpp"
#include "backends/gl/Qel_OverlayCanvas.hpp"

#include <lua.hpp>

namespace Qel
{

namespace
{

// The Done button, in pixels from the top-left corner.
constexpr float kDoneX = 10.f;
constexpr float kDoneY = 10.f;
constexpr float kDoneWidth = 64.f;
constexpr float kDoneHeight = 28.f;

// The far edges are exclusive: x from 10 up to but not including 74, and y from 10 up to but not
// including 38, count as inside.
bool InDone(float x, float y)
{
    return x >= kDoneX && x < kDoneX + kDoneWidth && y >= kDoneY && y < kDoneY + kDoneHeight;
}

} // namespace

LinuxVideoPlayer::LinuxVideoPlayer(const WeakLuaStateRef& handle, const LinuxPlatform& platform)
    : PlatformVideoPlayer(handle), fPlatform(platform), fPlayback(platform.GetOverlay())
{
}

LinuxVideoPlayer::~LinuxVideoPlayer()
{
    // The overlay holds a pointer to this item and the game's sound may still be held back, so
    // both are undone while fPlayback still exists.
    Dismiss();
}

bool LinuxVideoPlayer::Load(const char* pathOrUrl, bool isUrl)
{
    // A new clip replaces one still up, without a "completion" for it.
    if (fPresenting)
    {
        Dismiss();
        PlatformVideoPlayer::SetProperty(kDoNotSuspend, false);
    }
    fPlayback.Load(pathOrUrl, isUrl);
    // Set even when the clip failed to open: the item has to be up for Advance to pick up kFailed
    // and for PlaybackDone to get past its fPresenting check.
    fPresenting = true;
    fPlatform.GetOverlay().AddItem(this);
    // A clip that cannot be opened ends the playback on the next frame.
    return fPlayback.IsLoaded();
}

void LinuxVideoPlayer::SetProperty(std::uint32_t mask, bool flag)
{
    PlatformVideoPlayer::SetProperty(mask, flag);
    if ((mask & kShowControls) && fPresenting)
    {
        fPlatform.GetOverlay().Invalidate(this);
    }
}

void LinuxVideoPlayer::Play()
{
    if (!fPresenting)
    {
        return;
    }
    if (!fSuspendedSound)
    {
        if (PlatformAudioSessionManager* session = PlatformAudioSessionManager::SharedInstance())
        {
            session->PrepareAudioSystemForMoviePlayback();
        }
        // Set with or without a session, so a repeated Play does not prepare the audio system
        // twice; Dismiss looks the session up again before restoring it.
        fSuspendedSound = true;
    }
    fPlayback.Play();
}

bool LinuxVideoPlayer::Close()
{
    if (!fPresenting)
    {
        return false;
    }
    PlaybackDone();
    return true;
}

void LinuxVideoPlayer::PlaybackDone()
{
    if (!fPresenting)
    {
        return;
    }
    // The session ends before the listener runs: it may start the next clip.
    const int listener = TakeListener();
    Dismiss();
    EndSession();
    PlatformVideoPlayer::SetProperty(kDoNotSuspend, false);
    lua_State* L = GetLuaState();
    if (!L || listener == kNoListener)
    {
        return;
    }
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, listener);
    // The registry slot can go before the call because the listener's value is still on the stack,
    // which keeps it from being collected.
    luaL_unref(L, LUA_REGISTRYINDEX, listener);
    int nargs = 0;
    if (lua_isfunction(L, -1))
    {
        nargs = 1;
    }
    else if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "completion");
        // Swaps the two so that the method lies under its table, which becomes the self argument:
        // two arguments with the event, against one for a plain function.
        lua_insert(L, -2);
        nargs = lua_isfunction(L, -2) ? 2 : 0;
    }
    if (nargs > 0)
    {
        lua_newtable(L);
        lua_pushstring(L, "completion");
        lua_setfield(L, -2, "name");
        LuaContext::DoCall(L, nargs, 0);
    }
    // Drops whatever is left, including a listener that was neither a function nor a table with a
    // "completion" function.
    lua_settop(L, top);
}

void LinuxVideoPlayer::Dismiss()
{
    if (fSuspendedSound)
    {
        fSuspendedSound = false;
        if (PlatformAudioSessionManager* session = PlatformAudioSessionManager::SharedInstance())
        {
            session->RestoreAudioSystemFromMoviePlayback();
        }
    }
    if (fPresenting)
    {
        fPresenting = false;
        fPressingDone = false;
        fPlatform.GetOverlay().RemoveItem(this);
        fPlayback.Unload();
    }
}

bool LinuxVideoPlayer::GetPlacement(Placement& out) const
{
    const LinuxGLView* view = fPlatform.GetGLView();
    if (!fPresenting || !view)
    {
        return false;
    }
    out.width = float(view->PixelWidth());
    out.height = float(view->PixelHeight());
    out.centerX = out.width / 2.f;
    out.centerY = out.height / 2.f;
    return true;
}

void LinuxVideoPlayer::Paint(OverlayImage& image)
{
    image.Clear(MakeOverlayColor(0, 0, 0));
    if (GetProperties() & kShowControls)
    {
        image.FillRoundRect(kDoneX, kDoneY, kDoneWidth, kDoneHeight, 6,
                            MakeOverlayColor(fPressingDone ? 120 : 70, 70, 70));
        const LinuxFont& font = OverlayLayer::SystemFont(15.f, true);
        image.DrawText(font, "Done", kDoneX + 14, kDoneY + 19, MakeOverlayColor(255, 255, 255));
    }
}

void LinuxVideoPlayer::DrawOver(OverlayCanvas& canvas, const Placement& placement)
{
    // Below the controls' bar, the clip fits the surface.
    const float top = (GetProperties() & kShowControls) ? kDoneY * 2 + kDoneHeight : 0.f;
    // With controls the bar takes 10 * 2 + 28 = 48 pixels, so a surface 600 high leaves 552 for
    // the clip. On a surface no higher than the bar the height is not positive and Draw returns at
    // once.
    fPlayback.Draw(canvas, placement, VideoPlayback::kLetterbox, 0.f, top, placement.width,
                   placement.height - top);
}

void LinuxVideoPlayer::Touch(int phase, float x, float y)
{
    if (!(GetProperties() & kShowControls))
    {
        return;
    }
    const bool inside = InDone(x, y);
    if (phase == TouchEvent::kBegan)
    {
        fPressingDone = inside;
        fPlatform.GetOverlay().Invalidate(this);
    }
    else if (phase == TouchEvent::kEnded || phase == TouchEvent::kCancelled)
    {
        // A press counts when it both began and ended on the button; a finger that slid off, or a
        // cancelled touch, just restores the button's colour.
        const bool pressed = fPressingDone && inside && phase == TouchEvent::kEnded;
        fPressingDone = false;
        fPlatform.GetOverlay().Invalidate(this);
        if (pressed)
        {
            PlaybackDone();
        }
    }
}

void LinuxVideoPlayer::Advance()
{
    const VideoPlayback::Event e = fPlayback.Advance();
    if (e == VideoPlayback::kFailed || e == VideoPlayback::kEnded)
    {
        PlaybackDone();
    }
}

} // namespace Qel
