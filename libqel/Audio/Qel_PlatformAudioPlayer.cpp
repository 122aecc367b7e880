/*
 * Turns the end of a sound into an event queued for the listener, and counts the completions not
 * yet delivered to decide when a released sound may delete itself.
 */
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
    : PlatformAudioPlayer(handle), fReleaseWhenDone(false), fPendingCompletions(0)
{
}

void PlatformEventSound::DidFinish()
{
    if (HasListener() && GetLuaState())
    {
        // Raised before scheduling, so a CompletionDone reached from within ScheduleDispatch finds
        // the count above zero.
        ++fPendingCompletions;
        ScheduleDispatch(new ListenerCompletionEvent(this)); // may delete this
    }
    else if (fReleaseWhenDone && fPendingCompletions == 0)
    {
        delete this;
    }
}

void PlatformEventSound::CompletionDone()
{
    if (fPendingCompletions > 0)
    {
        --fPendingCompletions;
    }
    // With two completions queued, the first call leaves one and keeps the sound; the second may
    // delete it.
    if (fReleaseWhenDone && fPendingCompletions == 0 && !IsSounding())
    {
        delete this;
    }
}

} // namespace Qel
