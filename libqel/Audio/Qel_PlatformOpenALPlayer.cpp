/*
 * Plays sounds on a fixed number of AudioMixer channels through one reference-counted player. Most
 * methods call Ready() and forward to the mixer. Loading also keeps three maps in one Lua state,
 * from path to data, data to path and data to use count, so that LoadSound can hand out the same
 * decoded data again and FreeSound can tell the last user. When a channel finishes, the mixer's
 * callback takes the channel's listener reference under a per-channel lock and queues an event
 * through the notifier. Suspending records which channels were playing, and resuming restarts just
 * those.
 */
#include "Qel_PlatformOpenALPlayer.hpp"

#include "Qel_AudioCompletionEvent.hpp"
#include "Qel_AudioMixer.hpp"
#include "Qel_LuaStateMap.hpp"
#include "Qel_PlatformAudioSessionManager.hpp"
#include "Qel_PlatformNotifier.hpp"

#include <lua.hpp>

#include <cstring>
#include <thread>

namespace Qel
{

namespace
{

PlatformOpenALPlayer* sOpenALPlayer = nullptr;
int32_t sRetainCount = 0;
// Zero means no rate was configured; Initialize then reports the device's own rate to the session.
uint32_t sFrequency = 0;
constexpr uint32_t kPreferredSampleRate = FourCharCode("hwsr");

// 0 would mute the listener in a way some mixers treat as "off"; the smallest
// normal float is as silent and reads back as 0.
float SmallestNormal()
{
    // Exponent field 1 and mantissa 0 give 2^-126, about 1.18e-38.
    const uint32_t bits = 0x00800000u;
    float f;
    // Copying the bytes reinterprets the bits without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

AudioMixerData* Data(void* data)
{
    return static_cast<AudioMixerData*>(data);
}

// The mixer calls a plain function, so the player travels as `user`: it is the `this` that
// Initialize passes to SetFinishedCallback.
void Finished(int channel, uint32_t source, AudioMixerData* data, bool completed, void* user)
{
    static_cast<PlatformOpenALPlayer*>(user)->OnChannelFinished(channel, source, data, completed);
}

void ReleaseRef(lua_State* L, int ref)
{
    // Neither of the two marker values stands for a registry slot, so there is nothing to give
    // back for them.
    if (L && ref != LUA_REFNIL && ref != PlatformOpenALPlayer::kNoListener)
    {
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
    }
}

} // namespace

PlatformOpenALPlayer* PlatformOpenALPlayer::RetainInstance()
{
    if (!sOpenALPlayer)
    {
        sOpenALPlayer = new PlatformOpenALPlayer;
    }
    // Each retain needs its own ReleaseInstance. After two retains, the first release leaves the
    // count at 1 and the player alive; the second deletes it.
    ++sRetainCount;
    return sOpenALPlayer;
}

void PlatformOpenALPlayer::ReleaseInstance()
{
    if (!sOpenALPlayer)
    {
        return;
    }
    if (--sRetainCount <= 0)
    {
        delete sOpenALPlayer;
        sOpenALPlayer = nullptr;
        sRetainCount = 0;
    }
}

// Neither creates nor retains: the result is null before the first RetainInstance and after the
// last release.
PlatformOpenALPlayer* PlatformOpenALPlayer::SharedInstance()
{
    return sOpenALPlayer;
}

void PlatformOpenALPlayer::SetFrequency(uint32_t hz)
{
    // Only stored here. Initialize reads it, so a change made while the player is running waits
    // for the next start.
    sFrequency = hz;
}

PlatformOpenALPlayer::PlatformOpenALPlayer()
    : fInitialized(false), fSuspended(false), fPathToData(nullptr), fDataToPath(nullptr),
      fDataUseCount(nullptr), fAbortResumeOnSessionFailure(true), fNotifier(nullptr)
{
    for (int i = 0; i < kNumChannels; ++i)
    {
        fListenerRef[i] = kNoListener;
        fWasPlaying[i] = 0;
        fLock[i].store(0);
    }
}

PlatformOpenALPlayer::~PlatformOpenALPlayer()
{
    Shutdown();
    // The notifier goes even when the kit never started.
    delete fNotifier;
    fNotifier = nullptr;
}

void PlatformOpenALPlayer::Lock(int channel)
{
    // exchange returns the earlier value, so 1 means another holder and the loop tries again.
    // Acquire here pairs with the release in Unlock, which makes the last holder's writes visible.
    // The lock is not recursive: taking it twice on one thread spins forever, so hold it only for
    // a few plain assignments.
    while (fLock[channel].exchange(1, std::memory_order_acquire) == 1)
    {
    }
}

void PlatformOpenALPlayer::Unlock(int channel)
{
    fLock[channel].store(0, std::memory_order_release);
}

void PlatformOpenALPlayer::SetNotifier(PlatformNotifier* notifier)
{
    // The player owns its notifier. Without this test, setting the same one again would delete it
    // and keep a dangling pointer.
    if (fNotifier != notifier)
    {
        delete fNotifier;
    }
    fNotifier = notifier;
}

void PlatformOpenALPlayer::ClearChannelListeners()
{
    for (int ch = 0; ch < kNumChannels; ++ch)
    {
        // The listener is taken out before the channel stops, so a finish reported because of the
        // stop finds none and queues no event. Channels without a listener play on.
        if (SwapChannelListener(ch, kNoListener) != kNoListener)
        {
            StopChannel(ch);
        }
    }
}

// Reads the old reference and stores the new one under one lock, so a finishing channel and a
// caller replacing the listener can never both receive the same reference. Whoever gets the
// returned value is responsible for it. A channel out of range stores nothing and returns
// kNoListener.
int PlatformOpenALPlayer::SwapChannelListener(int channel, int ref)
{
    if (channel < 0 || channel >= kNumChannels)
    {
        return kNoListener;
    }
    Lock(channel);
    const int old = fListenerRef[channel];
    fListenerRef[channel] = ref;
    Unlock(channel);
    return old;
}

void PlatformOpenALPlayer::ReplaceChannelListener(lua_State* L, int channel, int ref)
{
    if (channel >= 0 && channel < kNumChannels)
    {
        ReleaseRef(L, SwapChannelListener(channel, ref));
    }
    else
    {
        // There is no slot to keep the new reference in, so it is released here instead of holding
        // its registry entry for good.
        ReleaseRef(L, ref);
    }
}

bool PlatformOpenALPlayer::Initialize()
{
    if (fInitialized)
    {
        return true;
    }
    PlatformAudioSessionManager* session = PlatformAudioSessionManager::SharedInstance();
    session->SetPropertyFloat64(kPreferredSampleRate, sFrequency);
    session->SetAudioSessionActive(true);
    fInitialized = AudioMixer::Init(sFrequency, kNumChannels);
    if (!fInitialized)
    {
        // fInitialized is still false and no maps exist yet, so a later call starts over from the
        // top.
        return false;
    }
    if (sFrequency == 0)
    {
        // No rate configured: the device's own is the one preferred.
        session->SetPropertyFloat64(kPreferredSampleRate, AudioMixer::DeviceFrequency());
    }
    AudioMixer::SetFinishedCallback(&Finished, this);
    for (int i = 0; i < kNumChannels; ++i)
    {
        fListenerRef[i] = kNoListener;
        fLock[i].store(0);
        fWasPlaying[i] = 0;
    }
    fPathToData = LuaStateMap_Create();
    // Sharing the first map's state lets Shutdown end all three by closing a single Lua state.
    fDataToPath = LuaStateMap_CreateSharingState(fPathToData);
    fDataUseCount = LuaStateMap_CreateSharingState(fPathToData);
    return true;
}

void PlatformOpenALPlayer::Shutdown()
{
    if (!fInitialized)
    {
        return;
    }
    PlatformAudioSessionManager::ReleaseInstance();
    // The mixer stops before the maps and the notifier go, because a finish callback reads
    // fNotifier.
    AudioMixer::Quit();
    LuaStateMap_Free(fPathToData);
    LuaStateMap_Free(fDataToPath);
    // Must come last of the three: it closes the state in which the other two maps have their
    // tables.
    LuaStateMap_FreeAndCloseState(fDataUseCount);
    fPathToData = fDataToPath = fDataUseCount = nullptr;
    delete fNotifier;
    fNotifier = nullptr;
    fInitialized = false;
}

bool PlatformOpenALPlayer::IsValidData(void* data) const
{
    // Looks at fInitialized instead of calling Ready(), and answers false for any data until
    // Initialize has succeeded.
    return fInitialized && AudioMixer::IsValidData(Data(data));
}

void* PlatformOpenALPlayer::LoadSound(const char* path)
{
    if (!Ready() || !path)
    {
        return nullptr;
    }
    LuaStateMapIterator it = LuaStateMap_FindString(fPathToData, path);
    void* data =
        LuaStateMap_IteratorIsNotFound(&it) ? nullptr : LuaStateMap_GetCachedValuePointer(&it);
    if (!data)
    {
        data = AudioMixer::LoadSample(path, 32768, true, 0, 0, 0);
        if (!data)
        {
            return nullptr;
        }
        // Both directions are written together: LoadSound finds data by path, and FreeSound needs
        // the path back from the data.
        LuaStateMap_SetPointerForString(fPathToData, data, path);
        LuaStateMap_SetStringForPointer(fDataToPath, path, data);
    }
    // Relies on a missing count reading as 0. The first load of a file stores 1; a second load of
    // the same path returns the same pointer and stores 2, so two FreeSound calls are needed.
    LuaStateMap_SetIntegerForPointer(
        fDataUseCount, LuaStateMap_GetIntegerForPointer(fDataUseCount, data) + 1, data);
    return data;
}

void* PlatformOpenALPlayer::LoadStream(const char* path, uint32_t bufferSize,
                                       uint32_t maxQueueBuffers, uint32_t startupBuffers,
                                       uint32_t buffersQueuedPerUpdate)
{
    if (!Ready() || !path)
    {
        return nullptr;
    }
    // Zero selects the default for each setting on its own: 0, 0, 0, 0 becomes 8192, 12, 4, 2,
    // while 4096, 0, 0, 0 becomes 4096, 12, 4, 2.
    bufferSize = bufferSize ? bufferSize : 8192;
    maxQueueBuffers = maxQueueBuffers ? maxQueueBuffers : 12;
    startupBuffers = startupBuffers ? startupBuffers : 4;
    buffersQueuedPerUpdate = buffersQueuedPerUpdate ? buffersQueuedPerUpdate : 2;
    AudioMixerData* data = AudioMixer::LoadSample(path, bufferSize, false, maxQueueBuffers,
                                                  startupBuffers, buffersQueuedPerUpdate);
    // Data the mixer has decoded completely is filed and counted like a sound from LoadSound. Data
    // that still streams stays out of the maps, so each load gives its own data with no use count.
    if (data && AudioMixer::IsDecodedAll(data))
    {
        LuaStateMap_SetPointerForString(fPathToData, data, path);
        LuaStateMap_SetStringForPointer(fDataToPath, path, data);
        LuaStateMap_SetIntegerForPointer(
            fDataUseCount, LuaStateMap_GetIntegerForPointer(fDataUseCount, data) + 1, data);
    }
    return data;
}

void PlatformOpenALPlayer::FreeSound(void* data)
{
    if (!data || !Ready())
    {
        return;
    }
    // Streaming data was never counted, so it goes straight to the mixer.
    if (!AudioMixer::IsDecodedAll(Data(data)))
    {
        AudioMixer::FreeData(Data(data));
        return;
    }
    // The maps record what was loaded here; data without a path entry is left alone.
    if (!LuaStateMap_ExistsPointer(fDataToPath, data))
    {
        return;
    }
    const ptrdiff_t count = LuaStateMap_GetIntegerForPointer(fDataUseCount, data);
    // A count of 3 is stored as 2 and the data stays loaded. A count of 1 passes on to the actual
    // free, with the stored count still 1 until the mixer agrees.
    if (count - 1 != 0)
    {
        LuaStateMap_SetIntegerForPointer(fDataUseCount, count - 1, data);
        return;
    }
    // The kit refuses data a channel still plays: then the bookkeeping stays
    // as it is, so a dispose after the sound stops still frees it.
    if (!AudioMixer::FreeData(Data(data)))
    {
        return;
    }
    const char* path = LuaStateMap_GetStringForPointer(fDataToPath, data);
    // Only a path that still leads to this data is forgotten: a stream of
    // the same file may have replaced the entry since.
    if (path && LuaStateMap_GetPointerForString(fPathToData, path) == data)
    {
        LuaStateMap_RemoveString(fPathToData, path);
    }
    // Removed only after the path has been used, since `path` may point at the string this entry
    // holds, and Lua may collect a string once nothing refers to it.
    LuaStateMap_RemovePointer(fDataToPath, data);
    LuaStateMap_RemovePointer(fDataUseCount, data);
}

int PlatformOpenALPlayer::PlayChannel(int channel, void* data, int loops, int ticks)
{
    Ready();
    // The result of Ready() is not looked at here or in the similar methods below; the caller gets
    // the mixer's own answer.
    return AudioMixer::PlayChannelTimed(channel, Data(data), loops, ticks);
}

int PlatformOpenALPlayer::PauseChannel(int channel)
{
    Ready();
    return AudioMixer::PauseChannel(channel);
}

int PlatformOpenALPlayer::ResumeChannel(int channel)
{
    Ready();
    return AudioMixer::ResumeChannel(channel);
}

int PlatformOpenALPlayer::StopChannel(int channel)
{
    Ready();
    return AudioMixer::HaltChannel(channel);
}

int PlatformOpenALPlayer::ReserveChannels(int n)
{
    Ready();
    return AudioMixer::ReserveChannels(n);
}

uint32_t PlatformOpenALPlayer::GetSourceFromChannel(int channel)
{
    if (channel < 0)
    {
        return 0;
    }
    Ready();
    return AudioMixer::GetSource(channel);
}

int PlatformOpenALPlayer::GetChannelFromSource(uint32_t source)
{
    // Mirrors GetSourceFromChannel: source 0 and channel -1 are the values for "none", answered
    // without asking the mixer.
    if (source == 0)
    {
        return -1;
    }
    Ready();
    return AudioMixer::GetChannel(source);
}

int PlatformOpenALPlayer::FindFreeChannel(int startChannel)
{
    Ready();
    return AudioMixer::FindFreeChannel(startChannel);
}

int PlatformOpenALPlayer::GetDuration(void* data)
{
    Ready();
    return AudioMixer::GetTotalTime(Data(data));
}

bool PlatformOpenALPlayer::RewindData(void* data)
{
    Ready();
    return AudioMixer::RewindData(Data(data));
}

bool PlatformOpenALPlayer::SeekData(void* data, int ms)
{
    Ready();
    return AudioMixer::SeekData(Data(data), ms);
}

int PlatformOpenALPlayer::SeekChannel(int channel, int ms)
{
    Ready();
    return AudioMixer::SeekChannel(channel, ms);
}

int PlatformOpenALPlayer::RewindChannel(int channel)
{
    Ready();
    return AudioMixer::RewindChannel(channel);
}

int PlatformOpenALPlayer::IsChannelActive(int channel)
{
    Ready();
    return AudioMixer::IsActiveChannel(channel);
}

int PlatformOpenALPlayer::IsSourceActive(uint32_t source)
{
    Ready();
    const int channel = AudioMixer::GetChannel(source);
    // A source without a channel gives -1, which callers can tell from an inactive one. Without
    // the test, the negative number would go on to the mixer as a channel.
    return channel < 0 ? -1 : AudioMixer::IsActiveChannel(channel);
}

int PlatformOpenALPlayer::IsChannelPlaying(int channel)
{
    Ready();
    return AudioMixer::IsPlayingChannel(channel);
}

int PlatformOpenALPlayer::IsSourcePlaying(uint32_t source)
{
    Ready();
    const int channel = AudioMixer::GetChannel(source);
    return channel < 0 ? -1 : AudioMixer::IsPlayingChannel(channel);
}

int PlatformOpenALPlayer::IsChannelPaused(int channel)
{
    Ready();
    return AudioMixer::IsPausedChannel(channel);
}

int PlatformOpenALPlayer::IsSourcePaused(uint32_t source)
{
    Ready();
    const int channel = AudioMixer::GetChannel(source);
    return channel < 0 ? -1 : AudioMixer::IsPausedChannel(channel);
}

int PlatformOpenALPlayer::CountFreeChannels()
{
    Ready();
    return AudioMixer::CountAllFreeChannels();
}

int PlatformOpenALPlayer::CountUnreservedFreeChannels()
{
    Ready();
    return AudioMixer::CountUnreservedFreeChannels();
}

int PlatformOpenALPlayer::CountUsedChannels()
{
    Ready();
    return AudioMixer::CountAllUsedChannels();
}

int PlatformOpenALPlayer::CountUnreservedUsedChannels()
{
    Ready();
    return AudioMixer::CountUnreservedUsedChannels();
}

int PlatformOpenALPlayer::CountTotalChannels()
{
    Ready();
    return AudioMixer::AllocatedChannels();
}

int PlatformOpenALPlayer::CountReservedChannels()
{
    Ready();
    // Uses the same mixer call as ReserveChannels, with -1 in place of a number to reserve.
    return AudioMixer::ReserveChannels(-1);
}

int PlatformOpenALPlayer::StopChannelWithDelay(int channel, int ms)
{
    Ready();
    return AudioMixer::ExpireChannel(channel, ms);
}

int PlatformOpenALPlayer::PlayChannelWithFadeIn(int channel, void* data, int loops, int fadeMs,
                                                int ticks)
{
    Ready();
    return AudioMixer::FadeInChannelTimed(channel, Data(data), loops, fadeMs, ticks);
}

int PlatformOpenALPlayer::FadeOutChannel(int channel, int ms)
{
    Ready();
    return AudioMixer::FadeOutChannel(channel, ms);
}

int PlatformOpenALPlayer::FadeChannel(int channel, int ms, float volume)
{
    Ready();
    return AudioMixer::FadeChannel(channel, ms, volume);
}

bool PlatformOpenALPlayer::SetVolume(int channel, float volume)
{
    Ready();
    return AudioMixer::SetVolumeChannel(channel, volume);
}

float PlatformOpenALPlayer::GetVolume(int channel)
{
    Ready();
    return AudioMixer::GetVolumeChannel(channel);
}

bool PlatformOpenALPlayer::SetMaxVolume(int channel, float volume)
{
    Ready();
    return AudioMixer::SetMaxVolumeChannel(channel, volume);
}

float PlatformOpenALPlayer::GetMaxVolume(int channel)
{
    Ready();
    return AudioMixer::GetMaxVolumeChannel(channel);
}

bool PlatformOpenALPlayer::SetMinVolume(int channel, float volume)
{
    Ready();
    return AudioMixer::SetMinVolumeChannel(channel, volume);
}

float PlatformOpenALPlayer::GetMinVolume(int channel)
{
    Ready();
    return AudioMixer::GetMinVolumeChannel(channel);
}

bool PlatformOpenALPlayer::SetMasterVolume(float volume)
{
    Ready();
    return AudioMixer::SetMasterVolume(volume == 0.0f ? SmallestNormal() : volume);
}

float PlatformOpenALPlayer::GetMasterVolume()
{
    Ready();
    const float v = AudioMixer::GetMasterVolume();
    // An exact comparison works because both sides come from the same bit pattern, as long as the
    // mixer hands the value back unchanged. After SetMasterVolume(0) the mixer holds 2^-126 and
    // callers read 0.
    return v == SmallestNormal() ? 0.0f : v;
}

void PlatformOpenALPlayer::Suspend()
{
    SuspendPlayback();
    fSuspended = true;
}

void PlatformOpenALPlayer::Resume()
{
    // Without a Suspend before it this does nothing, so a second Resume in a row does not touch
    // the channels.
    if (fSuspended)
    {
        ResumePlayback();
        fSuspended = false;
    }
}

void PlatformOpenALPlayer::PausePlayingChannels()
{
    for (int ch = 0; ch < kNumChannels; ++ch)
    {
        // Every entry is rewritten, so no mark survives from an earlier pass. Only channels that
        // answer 1 are paused here and restarted by ResumePausedChannels; the others are left as
        // they were.
        fWasPlaying[ch] = AudioMixer::IsPlayingChannel(ch);
        if (fWasPlaying[ch] == 1)
        {
            AudioMixer::PauseChannel(ch);
        }
    }
}

void PlatformOpenALPlayer::ResumePausedChannels()
{
    for (int ch = 0; ch < kNumChannels; ++ch)
    {
        if (fWasPlaying[ch] == 1)
        {
            AudioMixer::ResumeChannel(ch);
        }
    }
}

void PlatformOpenALPlayer::SuspendPlayback()
{
    // A second suspend must stop here: the channels are already paused, and a new pass would
    // overwrite the record of which ones to restart.
    if (!fInitialized || AudioMixer::IsInInterruption())
    {
        return;
    }
    PausePlayingChannels();
    // Blocks the calling thread for 20 ms between pausing the channels and interrupting the mixer.
    std::this_thread::sleep_for(std::chrono::microseconds(20000));
    AudioMixer::BeginInterruption();
    PlatformAudioSessionManager::SharedInstance()->SetAudioSessionActive(false);
}

void PlatformOpenALPlayer::ResumePlayback()
{
    if (!fInitialized)
    {
        return;
    }
    PlatformAudioSessionManager* session = PlatformAudioSessionManager::SharedInstance();
    // When the session refuses and the flag is set, as it is by default, the mixer stays
    // interrupted and fWasPlaying is kept, so IsPlaybackSuspended still answers true. With the
    // flag off, playback resumes despite the refusal.
    if (!session->SetAudioSessionActive(true) && fAbortResumeOnSessionFailure)
    {
        session->SetAudioSessionActive(false);
        return;
    }
    // Undoes SuspendPlayback in reverse: session first, then the mixer, then the channels.
    AudioMixer::EndInterruption();
    ResumePausedChannels();
}

bool PlatformOpenALPlayer::IsPlaybackSuspended() const
{
    return fInitialized && AudioMixer::IsInInterruption();
}

void PlatformOpenALPlayer::OnChannelFinished(int channel, uint32_t source, void* data,
                                             bool completed)
{
    // Taking the reference also empties the slot, so one listener hears of one finish and a new
    // one must be set for the next sound.
    const int ref = SwapChannelListener(channel, kNoListener);
    if (ref == LUA_REFNIL || ref == kNoListener)
    {
        return;
    }
    if (!fNotifier || !fNotifier->GetLuaState())
    {
        return;
    }
    // The mixer counts channels from 0 and the event from 1, so channel 0 is reported as 1. The
    // reference goes along with the event, as the slot no longer holds it.
    fNotifier->ScheduleDispatch(new AudioCompletionEvent(channel + 1, source, data, completed),
                                ref);
}

} // namespace Qel
