/*
 * Calls a notifier's listener with one owned event when the scheduler runs the task, swapping in
 * another listener reference for that call if one was given.
 */
#include "Qel_LuaResourceTask.hpp"

#include "Qel_Event.hpp"
#include "Qel_PlatformNotifier.hpp"

namespace Qel
{

LuaResourceTask::LuaResourceTask(PlatformNotifier& notifier, MEvent* event, int listenerRef)
    : fNotifier(&notifier), fNotifierAlive(notifier.fAlive), fEvent(event),
      fListenerRef(listenerRef)
{
}

LuaResourceTask::~LuaResourceTask()
{
    delete fEvent;
}

void LuaResourceTask::operator()(Scheduler&)
{
    if (!fEvent || !*fNotifierAlive)
    {
        return;
    }
    PlatformNotifier& notifier = *fNotifier;
    const int saved = notifier.fListenerRef;
    const bool substitute = fListenerRef != PlatformNotifier::kNoListener;
    if (substitute)
    {
        notifier.fListenerRef = fListenerRef;
    }
    notifier.CallListener(fEvent->Name(), *fEvent);
    // The listener may destroy the notifier during the call, so the flag is read again before the
    // old reference is put back.
    if (substitute && *fNotifierAlive)
    {
        notifier.fListenerRef = saved;
        fListenerRef = PlatformNotifier::kNoListener;
    }
}

} // namespace Qel
