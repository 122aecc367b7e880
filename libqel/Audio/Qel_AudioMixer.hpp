#pragma once

// The mixing kit under the audio player: a fixed set of channels, each one
// OpenAL source, playing decoded sounds with loops, expiries and fades. A
// bookkeeping thread runs every ~10 ms (on the virtual clock, the host's
// render runs it every few samples); it refills queued loops, applies fades
// and expiries and reports channels that finished. Sound data is handed out
// as a handle that is never reused. Channel -1 means every channel
// (or, to play, the first free unreserved one).

#include <cstdint>

namespace Qel
{

struct AudioMixerData;
struct AudioMixerVoice;

class AudioMixer
{
public:
    // Called with the channel, its source, the data that played, whether it
    // ended by itself and the registered user data: from the bookkeeping
    // thread, or from the caller of a halting operation. Must not call back
    // into the mixer.
    using FinishedCallback = void (*)(int channel, uint32_t source, AudioMixerData* data,
                                      bool finishedNaturally, void* userData);

    static bool Init(uint32_t frequency, int channels);
    static void Quit();
    static bool IsInitialized();
    static void SetFinishedCallback(FinishedCallback callback, void* userData);

    // Decodes the file. bufferSize, maxQueueBuffers, startupBuffers and
    // buffersPerUpdate describe a stream; a stream whose whole sound fits in
    // its start-up buffers reports itself as fully decoded.
    static AudioMixerData* LoadSample(const char* path, uint32_t bufferSize, bool decodeAll,
                                      uint32_t maxQueueBuffers, uint32_t startupBuffers,
                                      uint32_t buffersPerUpdate);
    static bool IsDecodedAll(const AudioMixerData* data);
    // Refuses (with a message on standard error) data that a channel plays.
    // False, and nothing freed, while a channel still uses the data.
    static bool FreeData(AudioMixerData* data);
    static int32_t GetTotalTime(const AudioMixerData* data);
    // Whether data came from LoadSample and was not freed since.
    static bool IsValidData(const AudioMixerData* data);

    static int PlayChannelTimed(int channel, AudioMixerData* data, int loops, int ticks);
    static int FadeInChannelTimed(int channel, AudioMixerData* data, int loops, int fadeTicks,
                                  int expireTicks);
    static int PauseChannel(int channel);
    static int ResumeChannel(int channel);
    static int HaltChannel(int channel);
    static int ExpireChannel(int channel, int ticks);
    static int FadeOutChannel(int channel, int ticks);
    static int FadeChannel(int channel, int ticks, float volume);
    static int RewindChannel(int channel);
    static int SeekChannel(int channel, int msec);
    static bool RewindData(AudioMixerData* data);
    static bool SeekData(AudioMixerData* data, int msec);

    static int ReserveChannels(int count);
    static int AllocatedChannels();
    static uint32_t GetSource(int channel);
    static int GetChannel(uint32_t source);
    static int FindFreeChannel(int start);

    // 1 yes, 0 no, -1 error; channel -1 counts the channels that are.
    static int IsActiveChannel(int channel);
    static int IsPlayingChannel(int channel);
    static int IsPausedChannel(int channel);

    static int CountAllFreeChannels();
    static int CountUnreservedFreeChannels();
    static int CountAllUsedChannels();
    static int CountUnreservedUsedChannels();

    static bool SetVolumeChannel(int channel, float volume);
    static float GetVolumeChannel(int channel);
    static bool SetMaxVolumeChannel(int channel, float volume);
    static float GetMaxVolumeChannel(int channel);
    static bool SetMinVolumeChannel(int channel, float volume);
    static float GetMinVolumeChannel(int channel);
    static bool SetMasterVolume(float volume);
    static float GetMasterVolume();

    // Interruption: the bookkeeping thread stops and the context is released
    // until it ends.
    static void BeginInterruption();
    static void EndInterruption();
    static bool IsInInterruption();

    // Voices play outside the channels, for the platform's own sounds. The
    // done callback runs on the bookkeeping thread when a voice ends by
    // itself (never after StopVoice); it may destroy the voice.
    using VoiceDone = void (*)(void* userData);
    static AudioMixerVoice* CreateVoice(VoiceDone done, void* userData);
    static void DestroyVoice(AudioMixerVoice* voice);
    // Plays data from its start.
    static bool PlayVoice(AudioMixerVoice* voice, AudioMixerData* data, bool loop);
    static void StopVoice(AudioMixerVoice* voice);
    // Whether the voice is paused after the call: one that is not playing
    // (ended, stopped, never started) does not pause.
    static bool PauseVoice(AudioMixerVoice* voice);
    static void ResumeVoice(AudioMixerVoice* voice);
    static void SetVoiceGain(AudioMixerVoice* voice, float gain);
    // A voice its owner feeds with stereo 16-bit sound, a buffer at a time,
    // instead of PlayVoice (a clip's sound): FreeVoiceBuffers takes back the
    // buffers played and answers how many can be queued now; QueueVoice
    // queues one and plays it unless the voice is paused (a voice that ran
    // dry starts again); FlushVoice drops what is queued. Pause, resume and
    // gain as for other voices; no done callback.
    static int FreeVoiceBuffers(AudioMixerVoice* voice);
    static bool QueueVoice(AudioMixerVoice* voice, const int16_t* stereo, int frames,
                           uint32_t rate);
    static void FlushVoice(AudioMixerVoice* voice);

    // While held (a full-screen clip plays), channels that played are
    // paused, channels started or resumed meanwhile wait, and all of them
    // go on when the hold ends; voices play on.
    static void HoldChannels(bool hold);
    static bool ChannelsHeld();

    // For tests: runs one bookkeeping pass now.
    static void Update();

    // The virtual clock (chosen before Init): the kit mixes into OpenAL
    // Soft's loopback device, its thread makes no passes, and the host calls
    // RenderFrame after each frame. Fades, expiries and pauses are timed by
    // the samples rendered.
    static void UseVirtualClock(bool enabled);
    static bool UsesVirtualClock();
    // Renders one frame interval at `fps` (stereo 16-bit at the kit's rate,
    // carrying the fraction) and hands it to the sink, in small blocks with
    // a bookkeeping pass after each, split where a channel expires or ends a
    // fade: loops, fades, expiries and completions fall on their sample.
    // Nothing while interrupted. Frames before Init are owed to the sink as
    // silence (at the kit's rate), so the sink's time 0 is the first frame.
    static void RenderFrame(int fps);
    // Hands the sink the silence still owed (a game that never started the
    // kit: at 44100 Hz); the host calls it before closing the sink.
    static void FinishRender();
    using RenderSink = void (*)(const int16_t* stereo, int frames, uint32_t rate, void* userData);
    static void SetRenderSink(RenderSink sink, void* userData);
    static int64_t SamplesRendered();
    // The open device's mixing rate; 0 before Init.
    static uint32_t DeviceFrequency();

    // For `al.GetError`: the script's pending OpenAL error, kept apart from
    // the kit's own checks.
    static int TakeScriptError();
    // Held around a script's own OpenAL calls, so the bookkeeping thread
    // cannot take their errors for its own.
    class ScriptLock
    {
    public:
        ScriptLock();
        ~ScriptLock();
        ScriptLock(const ScriptLock&) = delete;
        ScriptLock& operator=(const ScriptLock&) = delete;
    };
};

} // namespace Qel
