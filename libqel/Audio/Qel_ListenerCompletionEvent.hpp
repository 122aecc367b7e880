#pragma once

#include "Qel_Event.hpp"

struct Qel_Allocator;

namespace Qel
{

class PlatformEventSound;

// The "completion" event of sounds, recorders and pickers. When it carries a
// sound that was released while playing, the event deletes the sound with it.
class ListenerCompletionEvent : public MEvent
{
public:
    // Null when there is no allocator.
    static ListenerCompletionEvent* New(Qel_Allocator* allocator, PlatformEventSound* sound);

    explicit ListenerCompletionEvent(PlatformEventSound* sound = nullptr) : fSound(sound) {}
    ~ListenerCompletionEvent() override;

    const char* Name() const override { return "completion"; }
    PlatformEventSound* GetSound() const { return fSound; }

private:
    PlatformEventSound* fSound;
};

} // namespace Qel
