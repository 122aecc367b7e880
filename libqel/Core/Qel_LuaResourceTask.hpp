#pragma once

#include "Qel_Scheduler.hpp"

#include <memory>

namespace Qel
{

class MEvent;
class PlatformNotifier;

// Delivers one event to a notifier's listener on the next frame. Owns the
// event. A notifier destroyed before the task runs is simply skipped.
class LuaResourceTask : public Task
{
public:
    // listenerRef: a registry reference to call instead of the notifier's own
    // listener, or PlatformNotifier::kNoListener.
    LuaResourceTask(PlatformNotifier& notifier, MEvent* event, int listenerRef);
    ~LuaResourceTask() override;

    void operator()(Scheduler& sender) override;

private:
    PlatformNotifier* fNotifier;
    std::shared_ptr<bool> fNotifierAlive;
    MEvent* fEvent;
    int fListenerRef;
};

} // namespace Qel
