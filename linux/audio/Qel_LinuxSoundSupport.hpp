#pragma once

#include <functional>
#include <memory>

namespace Qel
{

class PlatformNotifier;

// Starts the mixing kit for the platform's own sounds (through the audio
// player when there is one, so they share one OpenAL context).
bool StartSoundMixer();

// Runs `work` on the main thread at the next scheduler run of the runtime
// that owns the notifier's Lua state, unless `alive` has been cleared by
// then; without a runtime it runs at once, on the calling thread.
void RunOnMainThread(PlatformNotifier& notifier, const std::shared_ptr<bool>& alive,
                     std::function<void()> work);

} // namespace Qel
