/*
 * Starts the mixer and hands work from sound callbacks to the main thread by wrapping it in a
 * scheduler task. Each task shares ownership of its owner's alive flag, so the flag can still be
 * read after the owner is destroyed.
 */
#include "audio/Qel_LinuxSoundSupport.hpp"

#include "Qel_AudioMixer.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_PlatformNotifier.hpp"
#include "Qel_PlatformOpenALPlayer.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_Scheduler.hpp"

namespace Qel
{

namespace
{
class MainThreadTask : public Task
{
public:
    MainThreadTask(std::shared_ptr<bool> alive, std::function<void()> work)
        : fAlive(std::move(alive)), fWork(std::move(work))
    {
    }
    void operator()(Scheduler&) override
    {
        // Checked when the task runs, not when it is queued, since the owner may die in between.
        if (*fAlive)
        {
            fWork();
        }
    }

private:
    std::shared_ptr<bool> fAlive;
    std::function<void()> fWork;
};
} // namespace

bool StartSoundMixer()
{
    if (PlatformOpenALPlayer* player = PlatformOpenALPlayer::SharedInstance())
    {
        return player->Initialize();
    }
    return AudioMixer::Init(0, PlatformOpenALPlayer::kNumChannels);
}

void RunOnMainThread(PlatformNotifier& notifier, const std::shared_ptr<bool>& alive,
                     std::function<void()> work)
{
    lua_State* L = notifier.GetLuaState();
    Runtime* runtime = L ? LuaContext::GetRuntime(L) : nullptr;
    if (!runtime)
    {
        // This path does not look at the alive flag.
        work();
        return;
    }
    runtime->GetScheduler().Append(new MainThreadTask(alive, std::move(work)));
}

} // namespace Qel
