/*
 * Signals the carried sound from the event's destructor, so even an undispatched event must be
 * deleted.
 */
#include "Qel_ListenerCompletionEvent.hpp"

#include "Qel_PlatformAudioPlayer.hpp"

namespace Qel
{

ListenerCompletionEvent* ListenerCompletionEvent::New(Qel_Allocator* allocator,
                                                      PlatformEventSound* sound)
{
    // The allocator is only tested for null; it allocates nothing here.
    return allocator ? new ListenerCompletionEvent(sound) : nullptr;
}

ListenerCompletionEvent::~ListenerCompletionEvent()
{
    if (fSound)
    {
        fSound->CompletionDone(); // deletes a released sound
    }
}

} // namespace Qel
