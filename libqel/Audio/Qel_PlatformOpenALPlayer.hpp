/*
 * Gives the whole program one set of numbered sound channels through static accessors, with the
 * state of each channel kept in fixed arrays that share the channel number as index. Setup can
 * wait until it is needed: Ready() answers from a flag and runs Initialize() when the flag is
 * still false. Sounds travel as untyped pointers, from the load calls through PlayChannel() to
 * FreeSound().
 */
#pragma once

#include <atomic>
#include <cstdint>

// Forward declarations are enough because the header uses these types only through pointers, so
// including it does not pull in the Lua headers.
struct LuaStateMap;
struct lua_State;

namespace Qel
{

class PlatformNotifier;

// The process-wide audio player: 32 channels of the mixing kit, a cache that
// shares one decoded sound between loads of the same file, and per channel
// the Lua listener to call when the channel stops. Sound data is handed out
// as an opaque pointer (the scripts' sound handle).
class PlatformOpenALPlayer
{
public:
    // Sizes each per-channel array below, so a channel number used as an index must lie in 0 to
    // 31.
    static constexpr int kNumChannels = 32;
    // Has the same value as Lua's LUA_NOREF. luaL_ref() does not return it for a stored value, so
    // it cannot be mistaken for a real listener reference.
    static constexpr int kNoListener = -2;

    static PlatformOpenALPlayer* RetainInstance();
    static void ReleaseInstance();
    static PlatformOpenALPlayer* SharedInstance();
    static void SetFrequency(uint32_t hz);

    void SetNotifier(PlatformNotifier* notifier);
    PlatformNotifier* GetNotifier() const { return fNotifier; }
    void ClearChannelListeners();
    int SwapChannelListener(int channel, int ref);
    void ReplaceChannelListener(lua_State* L, int channel, int ref);
    bool Initialize();
    void Shutdown();
    // Whether data is a live sound of this player.
    bool IsValidData(void* data) const;

    virtual ~PlatformOpenALPlayer();
    virtual void* LoadSound(const char* path);
    virtual void* LoadStream(const char* path, uint32_t bufferSize, uint32_t maxQueueBuffers,
                             uint32_t startupBuffers, uint32_t buffersQueuedPerUpdate);
    virtual void FreeSound(void* data);
    virtual int PlayChannel(int channel, void* data, int loops, int ticks);
    virtual int PauseChannel(int channel);
    virtual int ResumeChannel(int channel);
    virtual int StopChannel(int channel);
    virtual int ReserveChannels(int n);
    virtual uint32_t GetSourceFromChannel(int channel);
    virtual int GetChannelFromSource(uint32_t source);
    virtual int FindFreeChannel(int startChannel);
    virtual int GetDuration(void* data);
    virtual bool RewindData(void* data);
    virtual bool SeekData(void* data, int ms);
    virtual int SeekChannel(int channel, int ms);
    virtual int RewindChannel(int channel);
    virtual int IsChannelActive(int channel);
    virtual int IsSourceActive(uint32_t source);
    virtual int IsChannelPlaying(int channel);
    virtual int IsSourcePlaying(uint32_t source);
    virtual int IsChannelPaused(int channel);
    virtual int IsSourcePaused(uint32_t source);
    virtual int CountFreeChannels();
    virtual int CountUnreservedFreeChannels();
    virtual int CountUsedChannels();
    virtual int CountUnreservedUsedChannels();
    virtual int CountTotalChannels();
    virtual int CountReservedChannels();
    virtual int StopChannelWithDelay(int channel, int ms);
    virtual int PlayChannelWithFadeIn(int channel, void* data, int loops, int fadeMs, int ticks);
    virtual int FadeOutChannel(int channel, int ms);
    virtual int FadeChannel(int channel, int ms, float volume);
    virtual bool SetVolume(int channel, float volume);
    virtual float GetVolume(int channel);
    virtual bool SetMaxVolume(int channel, float volume);
    virtual float GetMaxVolume(int channel);
    virtual bool SetMinVolume(int channel, float volume);
    virtual float GetMinVolume(int channel);
    virtual bool SetMasterVolume(float volume);
    virtual float GetMasterVolume();
    virtual void Suspend();
    virtual void Resume();
    virtual bool IsSuspended() const { return fSuspended; }
    virtual void SuspendPlayback();
    virtual void ResumePlayback();
    virtual bool IsPlaybackSuspended() const;
    virtual void OnChannelFinished(int channel, uint32_t source, void* data, bool completed);
    // Only stores the flag; setting it does not itself suspend or resume anything.
    virtual void SetAbortResumeOnSessionFailure(bool value)
    {
        fAbortResumeOnSessionFailure = value;
    }
    virtual bool AbortsResumeOnSessionFailure() const { return fAbortResumeOnSessionFailure; }

    // Pause every playing channel and remember it; resume the remembered.
    void PausePlayingChannels();
    void ResumePausedChannels();

protected:
    // Protected, so outside code has to go through the static accessors, while a derived class can
    // still construct the player and override the virtual methods.
    PlatformOpenALPlayer();

private:
    void Lock(int channel);
    void Unlock(int channel);
    // The short circuit skips Initialize() once the flag is set. While it is false, each call
    // tries again and returns the result of that attempt.
    bool Ready() { return fInitialized || Initialize(); }

    int fListenerRef[kNumChannels];
    bool fInitialized;
    bool fSuspended;
    // These three maps describe the same cached sounds, by path, by data pointer and by number of
    // uses, so a change to one entry has to keep the others in step.
    LuaStateMap* fPathToData;
    LuaStateMap* fDataToPath;
    LuaStateMap* fDataUseCount;
    int fWasPlaying[kNumChannels];
    bool fAbortResumeOnSessionFailure;
    PlatformNotifier* fNotifier;
    // One lock byte per channel, matching the channel argument of Lock() and Unlock(). The atomics
    // also make the player non-copyable.
    std::atomic<uint8_t> fLock[kNumChannels];
};

} // namespace Qel
