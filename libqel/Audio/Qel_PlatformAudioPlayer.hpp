#pragma once

#include "Qel_PlatformNotifier.hpp"

namespace Qel
{

// The platform's sound player: one sound at a time, reporting "completion".
class PlatformAudioPlayer : public PlatformNotifier
{
public:
    explicit PlatformAudioPlayer(const WeakLuaStateRef& handle);

    virtual bool Load(const char* path) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void SetVolume(float volume) = 0;
    virtual float GetVolume() const = 0;
    // Queues a plain "completion" event for the listener.
    virtual void NotifyCompletion();

    bool IsLooping() const { return fIsLooping; }
    void SetLooping(bool looping) { fIsLooping = looping; }

protected:
    float fVolume;
    bool fIsLooping;
};

// A short system sound. Releasing one that still plays defers its deletion
// until it completes.
class PlatformEventSound : public PlatformAudioPlayer
{
public:
    explicit PlatformEventSound(const WeakLuaStateRef& handle);

    // Deletes the sound at once when it is silent, otherwise marks it to be
    // deleted when it completes.
    virtual void Release() = 0;

    bool IsReleaseWhenDone() const { return fReleaseWhenDone; }
    void SetReleaseWhenDone(bool value) { fReleaseWhenDone = value; }

    // For the platform when the sound has finished playing: queues its
    // completion for the listener (the event then owns a released sound), or
    // deletes a released sound nobody listens to. `this` may be gone after.
    void DidFinish();

    // A completion queued and not yet delivered counts as playing: a release
    // then waits for the delivery.
    bool IsCompletionPending() const { return fPendingCompletions > 0; }
    // For the completion event when it goes (delivered or dropped): deletes
    // a released sound that has nothing left to do. `this` may be gone after.
    void CompletionDone();

protected:
    // Whether the platform's sound is still audible.
    virtual bool IsSounding() const { return false; }

    bool fReleaseWhenDone;
    int fPendingCompletions;
};

} // namespace Qel
