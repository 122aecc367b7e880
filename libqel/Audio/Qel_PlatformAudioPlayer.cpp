#include "Qel_PlatformAudioPlayer.hpp"

#include "Qel_ListenerCompletionEvent.hpp"

namespace Qel
{

PlatformAudioPlayer::PlatformAudioPlayer(const WeakLuaStateRef& handle)
    : PlatformNotifier(handle, false), fVolume(1.0f), fIsLooping(false)
{
}

void PlatformAudioPlayer::NotifyCompletion()
{
    if (GetLuaState())
    {
        ScheduleDispatch(new ListenerCompletionEvent());
    }
}

PlatformEventSound::PlatformEventSound(const WeakLuaStateRef& handle)
    : PlatformAudioPlayer(handle), fReleaseWhenDone(false)
{
}

void PlatformEventSound::DidFinish()
{
    if (HasListener() && GetLuaState())
    {
        ScheduleDispatch(new ListenerCompletionEvent(this));
    }
    else if (fReleaseWhenDone)
    {
        delete this;
    }
}

} // namespace Qel
