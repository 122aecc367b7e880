/*
 * Plays sounds through OpenAL on a fixed set of channels and on separately owned voices. A sound
 * is either decoded whole into one buffer or streamed through a queue of buffers, and callers know
 * it by a handle looked up in Mixer::live. One recursive mutex guards the single Mixer: public
 * calls take it and change state, while UpdateLocked refills queues, applies fades and expiries
 * and reports what ended. A thread runs that pass on the real clock; on the virtual clock
 * RenderFrame runs it after each block of samples. Init must come before loading or playing.
 */
#include "Qel_AudioMixer.hpp"

#include "Qel_Log.hpp"

#include "Qel_SoundDecoder.hpp"
#include "Qel_SoundStream.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace Qel
{

// A sound too long to decode at once: a queue of buffers refilled from the
// file while it plays, on one channel at a time.
struct AudioStream
{
    SoundStream file;
    ALenum format = AL_FORMAT_MONO16;
    // How much QueueStream reads for one buffer, set by OpenStream from a size in bytes.
    int64_t framesPerBuffer = 0;
    // Buffers queued before playback starts; buffersPerUpdate limits the refill in one bookkeeping
    // pass.
    uint32_t startupBuffers = 0;
    uint32_t buffersPerUpdate = 0;
    // Owns all the buffer names of the stream. Detaching the source makes them all idle again,
    // which is why idle is simply copied from here.
    std::vector<ALuint> buffers;
    std::vector<ALuint> idle; // not queued
    std::vector<int16_t> pcm;
    // The file has nothing more to give and no loops are left. Queued buffers may still be
    // playing.
    bool atEnd = false;
    // The channel playing the stream, or -1. Play refuses a stream whose channel is set, since
    // there is one file position and one set of buffers.
    int channel = -1;
};

// Decoded sound data. Callers hold it through a handle (`AudioMixerData*`)
// that is never handed out twice, so a freed sound's handle stays invalid
// whatever is loaded after it.
struct Sample
{
    // Stays 0 for a streamed sound, whose buffers belong to stream.
    ALuint buffer = 0;
    int32_t durationMs = 0;
    int64_t frames = 0; // of a decoded sound, at `rate`
    int rate = 0;
    bool decodedAll = true;
    std::unique_ptr<AudioStream> stream;
    AudioMixerData* handle = nullptr;
};

struct AudioMixerVoice
{
    ALuint source = 0;
    bool playing = false; // started and not yet seen to end
    bool paused = false;
    // Called from UpdateLocked when the voice plays to its end, not when it is stopped.
    AudioMixer::VoiceDone done = nullptr;
    void* userData = nullptr;
    Sample* data = nullptr; // what it plays
    int loopsLeft = 0;      // a stream's: -1 forever
    // Taken from Mixer::voiceStarts at each start, so voices ending in the same pass are reported
    // in a fixed order.
    uint64_t startOrder = 0;
    // A voice its owner feeds (QueueVoice): its buffers, and those of them
    // not queued on the source.
    bool fed = false;
    std::vector<ALuint> feedBuffers;
    std::vector<ALuint> feedIdle;
};

namespace
{

enum class ChannelState
{
    kFree,
    kPlaying,
    kPaused,
};

// Times are in sample frames of the kit's clock (see NowTicks).
struct Channel
{
    ALuint source = 0;
    Sample* data = nullptr;
    ChannelState state = ChannelState::kFree;
    // Repetitions still to queue: -1 forever (a stream's, or a decoded
    // sound looping on its own). A decoded sound's finite loops are queued
    // a few repetitions ahead, so one follows the other without a gap.
    int loopsLeft = 0;
    // True while a decoded sound with finite loops plays from a queue; seeking and refilling then
    // work on the queue, not on a single attached buffer.
    bool queuedLoops = false;
    // Tick at which the channel finishes, or -1 for none.
    int64_t expireAt = -1;
    // Tells the two kinds of expiry apart: a play length given at the start ends as completed, one
    // set by ExpireChannel ends as stopped.
    bool expiryIsStop = false;
    bool fading = false;
    // Looked at only while fading is set, so clearing fading also calls off the halt.
    bool haltAfterFade = false;
    // Fades are stored as start and length in ticks, and the gain is computed from the clock at
    // each pass, so uneven passes do not change their speed.
    int64_t fadeStart = 0;
    int64_t fadeDuration = 0;
    float fadeFrom = 0.0f;
    float fadeTo = 0.0f;
    // Tick at which the pause began; ResumeOn moves expiry and fade forward by the time since.
    int64_t pausedAt = 0;
    // Belongs to the channel rather than the sound: Finish leaves it alone, so it also applies to
    // the next sound played here.
    float volume = 1.0f;
    float minVolume = 0.0f;
    float maxVolume = 1.0f;
    bool held = false; // paused by HoldChannels, resumed when it ends
};

struct Mixer
{
    // Recursive because callbacks run while it is held and may call back into the mixer.
    std::recursive_mutex mutex;
    std::condition_variable_any wake;
    std::thread thread;
    bool stopThread = false;
    bool initialized = false;
    // True between BeginInterruption and EndInterruption, when no context is current and the
    // thread is stopped.
    bool interrupted = false;
    bool channelsHeld = false;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    // Clock time in milliseconds up to which the loopback device has been rendered when the thread
    // paces it.
    int64_t renderedUntil = 0;
    uint32_t frequency = 44100;
    std::vector<int16_t> scratch;
    std::vector<float> floatScratch;
    std::vector<Channel> channels;
    // Channels below this index are passed over when Play picks a channel itself.
    int reserved = 0;
    AudioMixer::FinishedCallback callback = nullptr;
    void* userData = nullptr;
    // The virtual clock: the host renders each frame's samples and the
    // kit's time is the count of samples rendered.
    bool virtualClock = false;
    int64_t samplesRendered = 0;
    // Remainder left over by FrameSamples, in units of 1/fps of a sample.
    uint32_t frameCarry = 0;
    AudioMixer::RenderSink sink = nullptr;
    void* sinkUserData = nullptr;
    // An OpenAL error a script caused, found pending when the kit took over
    // the context; `al.GetError` reads it before the context's own.
    ALenum scriptError = AL_NO_ERROR;
    // Live sounds by handle; handles count up and are never reused.
    std::map<const AudioMixerData*, Sample*> live;
    // Quit does not reset it, so handles from before a restart stay invalid after it.
    uintptr_t lastHandle = 0;
    std::set<AudioMixerVoice*> voices;
    uint64_t voiceStarts = 0;
    // Frames the host ran before the kit started, owed to the render sink as
    // silence so its time 0 is the first frame.
    int64_t silentFrames = 0;
    int silentFps = 0;
    // Filled and cleared by UpdateLocked; as a member it keeps its storage from pass to pass.
    std::vector<AudioMixerVoice*> endedVoices;
};

Mixer& M()
{
    static Mixer* mixer = new Mixer; // lives to the end of the process
    return *mixer;
}

// The kit's OpenAL calls keep apart from the scripts' (`al`): whatever error
// is pending when the kit starts work is the script's and is kept for
// `al.GetError`; whatever the kit leaves pending is its own and is dropped.
thread_local int tKitDepth = 0;

// OpenAL calls need a current context, which exists only after Init and outside an interruption.
bool ContextUsable()
{
    return M().initialized && !M().interrupted;
}

// Only the outermost scope on a thread acts. A nested one, as when a callback calls a public
// method, would otherwise take an error of the kit for one of the script's.
struct KitScope
{
    KitScope()
    {
        Mixer& m = M();
        if (tKitDepth++ == 0 && ContextUsable())
        {
            const ALenum error = alGetError();
            // An older script error is kept over a newer one, the way OpenAL keeps its first.
            if (error != AL_NO_ERROR && m.scriptError == AL_NO_ERROR)
            {
                m.scriptError = error;
            }
        }
    }
    ~KitScope()
    {
        if (--tKitDepth == 0 && ContextUsable())
        {
            alGetError();
        }
    }
    KitScope(const KitScope&) = delete;
    KitScope& operator=(const KitScope&) = delete;
};

// The order of the members matters: the mutex is taken before the scope touches the context, and
// the scope ends before the mutex is released.
struct Lock
{
    explicit Lock(std::recursive_mutex& mutex) : guard(mutex) {}
    std::lock_guard<std::recursive_mutex> guard;
    // Also clears the pending error, so an alGetError after the kit's own calls tells about those
    // calls.
    KitScope scope;
};

// The kit's clock in milliseconds: the samples rendered on the virtual
// clock, else the monotonic clock.
int64_t NowMs()
{
    Mixer& m = M();
    if (m.virtualClock)
    {
        return m.samplesRendered * 1000 / std::max<uint32_t>(1, m.frequency);
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The kit's clock in sample frames at its rate: the samples rendered on the
// virtual clock, else the monotonic clock.
int64_t NowTicks()
{
    Mixer& m = M();
    if (m.virtualClock)
    {
        return m.samplesRendered;
    }
    using namespace std::chrono;
    const int64_t us = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    // Whole seconds and the rest are scaled apart, which keeps the products small. At 44100,
    // 2500000 microseconds give 2 * 44100 + 500000 * 44100 / 1000000 = 110250.
    return us / 1000000 * m.frequency + us % 1000000 * m.frequency / 1000000;
}

// Milliseconds from a caller as the kit's ticks; negative stays negative.
int64_t Ticks(int ms)
{
    // 250 ms at 44100 are 11025 ticks. The product is taken in 64 bits.
    return static_cast<int64_t>(ms) * M().frequency / 1000;
}

// Stops a voice without calling its done callback; the caller holds the mutex.
void StopVoiceLocked(AudioMixerVoice* voice)
{
    // Quit sets source to 0 and deletes the sound data while voice->data stays set, so a voice
    // without a source has to return before that pointer is followed.
    if (!voice->source)
    {
        return;
    }
    voice->playing = false;
    voice->paused = false;
    alSourceStop(voice->source);
    if (voice->fed)
    {
        // Attaching buffer 0 takes the whole queue off the stopped source, so all feed buffers can
        // be filled again.
        alSourcei(voice->source, AL_BUFFER, 0);
        voice->feedIdle = voice->feedBuffers;
    }
    if (voice->data && voice->data->stream)
    {
        alSourcei(voice->source, AL_BUFFER, 0);
        voice->data->stream->idle = voice->data->stream->buffers;
    }
}

// The handle is only compared as a key and not dereferenced, so a stale or made-up one gives null.
Sample* Resolve(const AudioMixerData* handle)
{
    Mixer& m = M();
    const auto it = handle ? m.live.find(handle) : m.live.end();
    return it == m.live.end() ? nullptr : it->second;
}

// Handles are the counter times 16: 0x10, then 0x20. The counter is raised before use, so no
// handle is null.
AudioMixerData* Register(Sample* sample)
{
    Mixer& m = M();
    // Aligned like a pointer, far from any address a script could hold.
    sample->handle = reinterpret_cast<AudioMixerData*>(++m.lastHandle << 4);
    m.live[sample->handle] = sample;
    return sample->handle;
}

bool ValidChannel(int channel)
{
    return channel >= 0 && channel < static_cast<int>(M().channels.size());
}

// Sets the source's gain only; c.volume is up to the caller.
void ApplyGain(Channel& c, float gain)
{
    alSourcef(c.source, AL_GAIN, std::max(0.0f, gain));
}

// A fading channel's volume at tick `at`.
float FadeGain(const Channel& c, int64_t at)
{
    if (c.fadeDuration <= 0 || at >= c.fadeStart + c.fadeDuration)
    {
        return c.fadeTo;
    }
    const double t = static_cast<double>(std::max<int64_t>(0, at - c.fadeStart)) /
                     static_cast<double>(c.fadeDuration);
    return c.fadeFrom + static_cast<float>((c.fadeTo - c.fadeFrom) * t);
}

// Fills idle buffers from the file and queues them, at most `count`; loops
// the file while the channel has loops left.
void QueueStream(ALuint source, int& loopsLeft, AudioStream& st, uint32_t count)
{
    for (uint32_t n = 0; n < count && !st.idle.empty() && !st.atEnd;)
    {
        // Zero frames mean the end of the file. With loops left the file is rewound and read again
        // into the same buffer, so the seam falls between two queued buffers.
        if (st.file.Read(st.framesPerBuffer, st.pcm) == 0)
        {
            if (loopsLeft != 0 && st.file.Seek(0))
            {
                // A count of -1 is not touched and so repeats forever.
                if (loopsLeft > 0)
                {
                    --loopsLeft;
                }
                // A file that yields nothing even after the rewind ends the stream, or this would
                // loop without end.
                if (st.file.Read(st.framesPerBuffer, st.pcm) == 0)
                {
                    st.atEnd = true;
                    break;
                }
            }
            else
            {
                st.atEnd = true;
                break;
            }
        }
        // The buffer leaves the idle list only now, when there is data for it.
        const ALuint buffer = st.idle.back();
        st.idle.pop_back();
        alBufferData(buffer, st.format, st.pcm.data(),
                     static_cast<ALsizei>(st.pcm.size() * sizeof(int16_t)), st.file.Rate());
        alSourceQueueBuffers(source, 1, &buffer);
        ++n;
    }
}

// Takes every buffer off the channel's source; they all become idle.
void UnqueueStream(Channel& c, AudioStream& st)
{
    alSourceStop(c.source);
    // OpenAL accepts a buffer change only on a source that is not playing, hence the stop before
    // it. Buffer 0 detaches the whole queue at once.
    alSourcei(c.source, AL_BUFFER, 0);
    st.idle = st.buffers;
    alGetError();
}

// Starts the stream again from `frame`, playing unless the channel is paused.
bool RestartStream(Channel& c, AudioStream& st, int64_t frame)
{
    UnqueueStream(c, st);
    st.atEnd = false;
    if (!st.file.Seek(frame))
    {
        return false;
    }
    QueueStream(c.source, c.loopsLeft, st, st.startupBuffers);
    if (c.state == ChannelState::kPlaying)
    {
        alSourcePlay(c.source);
    }
    return true;
}

// Moves a busy channel's play position.
bool SeekOn(Channel& c, int msec)
{
    msec = std::max(0, msec);
    if (c.data && c.data->stream)
    {
        AudioStream& st = *c.data->stream;
        // Milliseconds become frames at the file's rate: 1500 ms at 44100 are frame 66150.
        return RestartStream(c, st, static_cast<int64_t>(msec) * st.file.Rate() / 1000);
    }
    // Drops earlier errors, so the checks below speak only of the seek.
    alGetError();
    if (c.queuedLoops && c.data)
    {
        // Within the repetition playing: the offset counts from the first
        // repetition still queued.
        ALint processed = 0;
        alGetSourcei(c.source, AL_BUFFERS_PROCESSED, &processed);
        const Sample& d = *c.data;
        const int64_t at =
            std::min<int64_t>(static_cast<int64_t>(msec) * d.rate / 1000, d.frames - 1);
        // With 22050 frames per repetition, one of them processed, and 250 ms at 44100, this is
        // 22050 + 11025 = 33075. A time past the end was cut to the last frame, so the seek stays
        // within this repetition.
        const int64_t offset = processed * d.frames + std::max<int64_t>(0, at);
        alSourcei(c.source, AL_SAMPLE_OFFSET,
                  static_cast<ALint>(std::min<int64_t>(offset, std::numeric_limits<ALint>::max())));
        return alGetError() == AL_NO_ERROR;
    }
    // A time beyond the sound makes OpenAL report an error, which becomes false.
    alSourcef(c.source, AL_SEC_OFFSET, static_cast<float>(msec) / 1000.0f);
    return alGetError() == AL_NO_ERROR;
}

// How many repetitions of a decoded sound stay queued ahead: enough for
// 50 ms, so the passes between refills never leave the source dry.
ALint RepeatsAhead(const Sample& d)
{
    const int64_t cover = d.rate / 20;
    const int64_t n = 2 + (d.frames > 0 ? (cover + d.frames - 1) / d.frames : cover);
    return static_cast<ALint>(std::min<int64_t>(n, 256));
}

// Takes back the repetitions played and queues more while loops are left;
// answers how many stay queued.
ALint QueueRepeats(Channel& c)
{
    ALint queued = 0, processed = 0;
    alGetSourcei(c.source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(c.source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint p = 0; p < processed; ++p, --queued)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(c.source, 1, &buffer);
    }
    const ALint ahead = RepeatsAhead(*c.data);
    const ALuint buffer = c.data->buffer;
    // Moves repetitions from loopsLeft to the queue until enough are ahead. Once loopsLeft is 0
    // the queue only shrinks, and the source stops when it is used up.
    for (; c.loopsLeft > 0 && queued < ahead; --c.loopsLeft, ++queued)
    {
        alSourceQueueBuffers(c.source, 1, &buffer);
    }
    return queued;
}

// The one way a busy channel becomes free during normal running. naturally is true when the sound
// played out or reached its play length, false when it was halted. A free channel is left alone,
// so no end is reported twice.
void Finish(int index, bool naturally)
{
    Mixer& m = M();
    Channel& c = m.channels[index];
    if (c.state == ChannelState::kFree)
    {
        return;
    }
    // Stop, detach and looping off leave the source ready for a static buffer or a queue.
    alSourceStop(c.source);
    alSourcei(c.source, AL_BUFFER, 0);
    alSourcei(c.source, AL_LOOPING, AL_FALSE);
    Sample* data = c.data;
    if (data && data->stream)
    {
        // With the queue detached the stream can be played again on another channel.
        data->stream->idle = data->stream->buffers;
        data->stream->channel = -1;
    }
    c.data = nullptr;
    c.queuedLoops = false;
    c.loopsLeft = 0;
    c.state = ChannelState::kFree;
    c.held = false;
    c.expireAt = -1;
    c.fading = false;
    // Runs last, with the channel already free and the data released, so the callback may play on
    // this channel or free the sound. It runs with the mutex held.
    if (m.callback)
    {
        m.callback(index, c.source, data ? data->handle : nullptr, naturally, m.userData);
    }
}

// Applies `op` to one channel or, for -1, to all; returns how many it took.
template <typename Op> int ForChannels(int channel, Op op)
{
    Mixer& m = M();
    Lock lock(m.mutex);
    if (!m.initialized)
    {
        return -1;
    }
    if (channel >= static_cast<int>(m.channels.size()))
    {
        return -1;
    }
    if (channel >= 0)
    {
        return op(channel, m.channels[channel]) ? 1 : 0;
    }
    int count = 0;
    // op may call Finish and so the callback; the channel is looked up by index at each step.
    for (size_t i = 0; i < m.channels.size(); ++i)
    {
        count += op(static_cast<int>(i), m.channels[i]) ? 1 : 0;
    }
    return count;
}

// Rendering is what makes sources on a loopback device advance, so this runs only to let sounds
// play out; the samples are thrown away. Times here are milliseconds, not ticks.
void RenderLoopback(Mixer& m, int64_t now)
{
    if (!m.loopback || !m.renderSamples)
    {
        return;
    }
    // 10 ms at 44100 owe 441 samples.
    int64_t owed = (now - m.renderedUntil) * m.frequency / 1000;
    // renderedUntil stays put here, so a span too short for one sample is counted again next time.
    if (owed <= 0)
    {
        return;
    }
    // Never catch up more than a second after a stall.
    owed = std::min<int64_t>(owed, m.frequency);
    m.renderedUntil = now;
    while (owed > 0)
    {
        const int n = static_cast<int>(std::min<int64_t>(owed, 1024));
        // Room for 1024 frames of two channels.
        m.scratch.resize(2048);
        m.renderSamples(m.device, m.scratch.data(), n);
        owed -= n;
    }
}

// One bookkeeping pass: voices first, then channels. The mutex must be held. Source states are
// asked for after refilling, so a source that stopped with new buffers queued can be told from one
// that is done.
void UpdateLocked()
{
    Mixer& m = M();
    if (!m.initialized || m.interrupted)
    {
        return;
    }
    KitScope scope;
    if (!m.virtualClock)
    {
        // Has to come before any state is read, as the sources move only when rendered. On the
        // virtual clock RenderFrame has already done it.
        RenderLoopback(m, NowMs());
    }
    // One time for the whole pass, so channels with the same deadline end together.
    const int64_t now = NowTicks();
    std::vector<AudioMixerVoice*>& ended = m.endedVoices;
    ended.clear();
    for (AudioMixerVoice* voice : m.voices)
    {
        if (!voice->playing || voice->paused || voice->fed)
        {
            continue; // a fed voice's owner keeps it going
        }
        ALint state = AL_STOPPED;
        if (voice->data && voice->data->stream)
        {
            AudioStream& st = *voice->data->stream;
            ALint processed = 0;
            alGetSourcei(voice->source, AL_BUFFERS_PROCESSED, &processed);
            // Played buffers are taken back first, because QueueStream can only fill idle ones.
            for (ALint p = 0; p < processed; ++p)
            {
                ALuint buffer = 0;
                alSourceUnqueueBuffers(voice->source, 1, &buffer);
                st.idle.push_back(buffer);
            }
            QueueStream(voice->source, voice->loopsLeft, st, st.buffersPerUpdate);
            alGetSourcei(voice->source, AL_SOURCE_STATE, &state);
            ALint queued = 0;
            alGetSourcei(voice->source, AL_BUFFERS_QUEUED, &queued);
            // The queue ran dry before this refill. The voice has not ended, so it is started
            // again.
            if (state == AL_STOPPED && queued > 0)
            {
                alSourcePlay(voice->source);
                continue;
            }
        }
        else
        {
            alGetSourcei(voice->source, AL_SOURCE_STATE, &state);
        }
        if (state == AL_STOPPED)
        {
            // Cleared before the callback, which may start the voice again.
            voice->playing = false;
            ended.push_back(voice);
        }
    }
    // In the order they started, whatever their addresses; called after the
    // walk: a callback may destroy its voice (or another).
    std::sort(ended.begin(), ended.end(),
              [](const AudioMixerVoice* a, const AudioMixerVoice* b)
              { return a->startOrder < b->startOrder; });
    for (AudioMixerVoice* voice : ended)
    {
        // An earlier callback in this loop may have destroyed this voice, so the set is asked
        // before the pointer is followed.
        if (m.voices.count(voice) && voice->done)
        {
            voice->done(voice->userData);
        }
    }
    for (size_t i = 0; i < m.channels.size(); ++i)
    {
        Channel& c = m.channels[i];
        // Paused channels are skipped whole: their fades and expiries stand still until ResumeOn
        // shifts them.
        if (c.state != ChannelState::kPlaying)
        {
            continue;
        }
        if (c.fading)
        {
            // The faded value becomes the channel's own volume and remains after the fade.
            c.volume = FadeGain(c, now);
            ApplyGain(c, c.volume);
            if (now >= c.fadeStart + c.fadeDuration)
            {
                c.fading = false;
                if (c.haltAfterFade)
                {
                    // Finish may call back and reuse the channel, so this pass does nothing more
                    // with it.
                    Finish(static_cast<int>(i), false);
                    continue;
                }
            }
        }
        if (c.expireAt >= 0 && now >= c.expireAt)
        {
            // Reports completion for a play length, a stop for ExpireChannel.
            Finish(static_cast<int>(i), !c.expiryIsStop);
            continue;
        }
        ALint state = AL_STOPPED;
        if (c.data && c.data->stream)
        {
            AudioStream& st = *c.data->stream;
            ALint processed = 0;
            alGetSourcei(c.source, AL_BUFFERS_PROCESSED, &processed);
            for (ALint p = 0; p < processed; ++p)
            {
                ALuint buffer = 0;
                alSourceUnqueueBuffers(c.source, 1, &buffer);
                st.idle.push_back(buffer);
            }
            QueueStream(c.source, c.loopsLeft, st, st.buffersPerUpdate);
            alGetSourcei(c.source, AL_SOURCE_STATE, &state);
            ALint queued = 0;
            alGetSourcei(c.source, AL_BUFFERS_QUEUED, &queued);
            if (state == AL_STOPPED && queued > 0)
            {
                // Ran dry before the refill: go on with what is queued.
                alSourcePlay(c.source);
            }
            else if (state == AL_STOPPED)
            {
                Finish(static_cast<int>(i), true);
            }
            continue;
        }
        // Refill before asking the state. For a single attached buffer the count is 0, so a
        // stopped source means the end; one that loops in OpenAL does not stop by itself.
        const ALint queued = c.queuedLoops ? QueueRepeats(c) : 0;
        alGetSourcei(c.source, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED && queued > 0)
        {
            alSourcePlay(c.source); // ran dry before the refill
        }
        else if (state == AL_STOPPED)
        {
            Finish(static_cast<int>(i), true);
        }
    }
}

// Holds the mutex during a pass and gives it up while waiting. The 10 ms wait sets how promptly
// ends and refills are noticed on the real clock.
void ThreadMain()
{
    Mixer& m = M();
    std::unique_lock<std::recursive_mutex> lock(m.mutex);
    while (!m.stopThread)
    {
        UpdateLocked();
        m.wake.wait_for(lock, std::chrono::milliseconds(10));
    }
}

// The previous thread must have been joined: assigning over a running std::thread terminates the
// process.
void StartThread()
{
    Mixer& m = M();
    if (m.virtualClock)
    {
        return; // the host runs every pass, after rendering each frame
    }
    m.stopThread = false;
    m.thread = std::thread(&ThreadMain);
}

// The caller must hold the mutex exactly once. The thread needs it to leave its wait, so a second
// hold would block the join forever. It cannot be called from the bookkeeping thread, which cannot
// join itself.
void StopThread(std::unique_lock<std::recursive_mutex>& lock)
{
    Mixer& m = M();
    if (!m.thread.joinable())
    {
        return;
    }
    m.stopThread = true;
    m.wake.notify_all();
    // Other calls may get the mutex during the join, so state read before has to be looked at
    // again after it.
    lock.unlock();
    m.thread.join();
    lock.lock();
}

// Tries the default device, then a loopback device. On the virtual clock the loopback device is
// the first choice. A false return leaves no device open.
bool OpenDevice(Mixer& m)
{
    m.device = m.virtualClock ? nullptr : alcOpenDevice(nullptr);
    if (m.device)
    {
        const ALCint attrs[] = {ALC_FREQUENCY, static_cast<ALCint>(m.frequency), 0};
        m.context = alcCreateContext(m.device, m.frequency ? attrs : nullptr);
        if (m.context)
        {
            return true;
        }
        alcCloseDevice(m.device);
        m.device = nullptr;
    }
    if (!m.virtualClock)
    {
        // The one line a machine without a sound card shows (the sound
        // libraries' own lines are kept quiet by the host).
        Qel_LogPrintf("WARNING: no sound device: sounds play silently\n");
    }
    // The virtual clock, or no sound device: mix into a loopback device that
    // the host renders frame by frame, or that the bookkeeping thread renders
    // at the pace of the clock, so sounds still play out and finish.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
    {
        // Without OpenAL Soft's loopback extension there is nothing left to fall back on.
        return false;
    }
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    m.renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !m.renderSamples)
    {
        return false;
    }
    m.device = openLoopback(nullptr);
    if (!m.device)
    {
        return false;
    }
    // Float samples: the mixer adds no dither to them, so silence renders
    // as zeros; the host's 16-bit samples are converted from them.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                            ALC_STEREO_SOFT,
                            ALC_FORMAT_TYPE_SOFT,
                            m.virtualClock ? ALC_FLOAT_SOFT : ALC_SHORT_SOFT,
                            ALC_FREQUENCY,
                            static_cast<ALCint>(m.frequency),
                            0};
    m.context = alcCreateContext(m.device, attrs);
    if (!m.context)
    {
        alcCloseDevice(m.device);
        m.device = nullptr;
        return false;
    }
    // Set only for a loopback device, and makes RenderLoopback work.
    m.loopback = true;
    m.samplesRendered = 0;
    m.frameCarry = 0;
    // Rendering starts from now, not from time 0, so the first pass owes nothing old.
    m.renderedUntil = NowMs();
    return true;
}

// Sets up the source in one of three ways: a stream queue, a queue of repeated buffers, or a
// single buffer. The caller has checked that the channel is free and the data resolved. On failure
// the source is left without a buffer and the channel stays free.
bool StartPlay(int channel, Sample* data, int loops, int ticks, int fadeTicks)
{
    Mixer& m = M();
    Channel& c = m.channels[channel];
    if (data->stream)
    {
        AudioStream& st = *data->stream;
        // A source that held a single buffer has to be emptied before buffers can be queued on it.
        alSourcei(c.source, AL_BUFFER, 0);
        // Streams loop by reading the file again. OpenAL's own looping would repeat the queue and
        // stop buffers from becoming processed.
        alSourcei(c.source, AL_LOOPING, AL_FALSE);
        st.idle = st.buffers;
        st.atEnd = false;
        c.loopsLeft = loops < 0 ? -1 : loops;
        if (!st.file.Seek(0))
        {
            return false;
        }
        QueueStream(c.source, c.loopsLeft, st, st.startupBuffers);
        // Covers all the OpenAL calls above, since the error stays until it is read.
        if (alGetError() != AL_NO_ERROR)
        {
            UnqueueStream(c, st);
            return false;
        }
        // Set only after success, so a failed start does not leave the stream marked as busy.
        st.channel = channel;
    }
    else if (loops > 0)
    {
        // Each repetition queued behind the last: no gap between them.
        alSourcei(c.source, AL_BUFFER, 0);
        alSourcei(c.source, AL_LOOPING, AL_FALSE);
        // QueueRepeats reads the buffer from c.data, so it is set before the common assignment
        // below.
        c.data = data;
        // Counts the first playing too: loops of 2 means 3 repetitions. A sound of a second queues
        // all 3 at once; a very short one gets the rest from later passes.
        c.loopsLeft = loops + 1;
        c.queuedLoops = true;
        QueueRepeats(c);
        if (alGetError() != AL_NO_ERROR)
        {
            alSourcei(c.source, AL_BUFFER, 0);
            c.queuedLoops = false;
            c.data = nullptr;
            return false;
        }
    }
    else
    {
        alSourcei(c.source, AL_BUFFER, static_cast<ALint>(data->buffer));
        // Endless repetition of a decoded sound is left to OpenAL and needs no refilling.
        alSourcei(c.source, AL_LOOPING, loops < 0 ? AL_TRUE : AL_FALSE);
        if (alGetError() != AL_NO_ERROR)
        {
            alSourcei(c.source, AL_BUFFER, 0);
            return false;
        }
        c.loopsLeft = 0;
        c.queuedLoops = false;
    }
    c.data = data;
    const int64_t now = NowTicks();
    // A negative length means no limit. Starting also wipes an expiry or fade left from the sound
    // before.
    c.expireAt = ticks >= 0 ? now + Ticks(ticks) : -1;
    c.expiryIsStop = false;
    c.fading = fadeTicks > 0;
    c.haltAfterFade = false;
    if (c.fading)
    {
        c.fadeStart = now;
        c.fadeDuration = Ticks(fadeTicks);
        c.fadeFrom = 0.0f;
        // A fade-in climbs to the channel's volume, starting from silence so the first samples are
        // not heard at full gain.
        c.fadeTo = c.volume;
        ApplyGain(c, 0.0f);
    }
    else
    {
        ApplyGain(c, c.volume);
    }
    alSourcePlay(c.source);
    c.state = ChannelState::kPlaying;
    if (m.channelsHeld)
    {
        // Started while the channels are held: it waits for the end.
        alSourcePause(c.source);
        c.state = ChannelState::kPaused;
        // The clock stops from the very start, so fade and play length are whole when the hold
        // ends.
        c.pausedAt = now;
        c.held = true;
    }
    return true;
}

// A negative channel asks for the first free unreserved one. A channel named explicitly may be
// reserved but has to be free. Returns the channel used, or -1.
int Play(int channel, AudioMixerData* handle, int loops, int ticks, int fadeTicks)
{
    Mixer& m = M();
    Lock lock(m.mutex);
    Sample* data = Resolve(handle);
    if (!m.initialized || !data || channel >= static_cast<int>(m.channels.size()))
    {
        return -1;
    }
    if (channel < 0)
    {
        // Starting at reserved keeps those channels for callers that name them.
        for (int i = m.reserved; i < static_cast<int>(m.channels.size()); ++i)
        {
            if (m.channels[i].state == ChannelState::kFree)
            {
                channel = i;
                break;
            }
        }
        if (channel < 0)
        {
            return -1;
        }
    }
    else if (m.channels[channel].state != ChannelState::kFree)
    {
        return -1;
    }
    if (data->stream && data->stream->channel >= 0)
    {
        return -1; // a stream plays on one channel at a time
    }
    return StartPlay(channel, data, loops, ticks, fadeTicks) ? channel : -1;
}

// The buffers must be off all sources by now, as OpenAL refuses to delete one in use. FreeData
// detaches voices first; Quit deletes the sources first.
void DeleteData(const Sample* data)
{
    if (data->buffer)
    {
        alDeleteBuffers(1, &data->buffer);
    }
    if (data->stream && !data->stream->buffers.empty())
    {
        alDeleteBuffers(static_cast<ALsizei>(data->stream->buffers.size()),
                        data->stream->buffers.data());
    }
    delete data;
}

// Milliseconds of `frames` at `rate`, without overflow; saturated to int32.
int32_t DurationMs(int64_t frames, int rate)
{
    if (frames <= 0 || rate <= 0)
    {
        return 0;
    }
    const int64_t seconds = frames / rate;
    const int64_t rest = frames % rate;
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (seconds >= kMax / 1000)
    {
        return static_cast<int32_t>(kMax);
    }
    return static_cast<int32_t>(seconds * 1000 + rest * 1000 / rate);
}

// Opens a sound without decoding it ahead. Reading starts only when a channel or voice plays it.
Sample* OpenStream(const char* path, uint32_t bufferSize, uint32_t maxQueueBuffers,
                   uint32_t startupBuffers, uint32_t buffersPerUpdate)
{
    auto stream = std::make_unique<AudioStream>();
    if (!stream->file.Open(path))
    {
        return nullptr;
    }
    const int channels = stream->file.Channels();
    stream->format = channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    // A frame takes 2 bytes per channel, so 8192 bytes hold 2048 stereo frames. The floor of 256
    // keeps tiny sizes from running dry at once.
    stream->framesPerBuffer = std::max<int64_t>(256, bufferSize / (2 * channels));
    // The queue holds at least 2 buffers, one to play and one to refill, and never fewer than the
    // start-up count. Limits of 0 and 4 give a queue of 4.
    const uint32_t queue = std::max(2u, std::max(maxQueueBuffers, startupBuffers));
    stream->startupBuffers = std::max(1u, std::min(startupBuffers, queue));
    stream->buffersPerUpdate = std::max(1u, buffersPerUpdate);
    stream->buffers.resize(queue);
    alGetError();
    alGenBuffers(static_cast<ALsizei>(queue), stream->buffers.data());
    // Returning here frees the stream through its unique_ptr; no buffers were made.
    if (alGetError() != AL_NO_ERROR)
    {
        return nullptr;
    }
    auto* data = new Sample;
    data->durationMs = DurationMs(stream->file.Frames(), stream->file.Rate());
    data->decodedAll = false;
    data->stream = std::move(stream);
    return data;
}

// Reads the whole sound into one OpenAL buffer. alBufferData copies the samples, so the vector can
// go afterwards.
Sample* Decode(const char* path, uint32_t streamBytes)
{
    DecodedSound sound;
    if (!SoundDecoder::DecodeFile(path, sound))
    {
        return nullptr;
    }
    std::vector<int16_t>& samples = sound.samples;
    if (samples.empty())
    {
        // An empty sound still plays (and finishes) as one silent frame.
        samples.assign(static_cast<size_t>(sound.channels), 0);
    }
    auto* data = new Sample;
    alGenBuffers(1, &data->buffer);
    alBufferData(data->buffer, sound.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                 samples.data(), static_cast<ALsizei>(samples.size() * sizeof(int16_t)),
                 sound.rate);
    // Covers both making and filling the buffer.
    if (alGetError() != AL_NO_ERROR)
    {
        alDeleteBuffers(1, &data->buffer);
        delete data;
        return nullptr;
    }
    // An empty sound reports 0 ms, although it plays one frame.
    data->durationMs = DurationMs(sound.frames, sound.rate);
    // At least 1, so the last frame index used when seeking is not negative.
    data->frames = std::max<int64_t>(1, sound.frames);
    data->rate = sound.rate;
    data->decodedAll = streamBytes == 0 || samples.size() * sizeof(int16_t) <= streamBytes;
    return data;
}

} // namespace

// Opens the device and makes the channels' sources. A call while running changes nothing and
// returns true, whatever its arguments.
bool AudioMixer::Init(uint32_t frequency, int channels)
{
    Mixer& m = M();
    Lock lock(m.mutex);
    if (m.initialized)
    {
        return true;
    }
    m.frequency = frequency ? frequency : 44100;
    if (!OpenDevice(m))
    {
        return false;
    }
    // The context has to be current before any source is made.
    alcMakeContextCurrent(m.context);
    m.channels.assign(static_cast<size_t>(std::max(1, channels)), Channel{});
    for (Channel& c : m.channels)
    {
        alGenSources(1, &c.source);
    }
    alGetError();
    m.reserved = 0;
    m.interrupted = false;
    m.initialized = true;
    // Started last. The mutex is still held, so its first pass waits until this returns and sees
    // finished state.
    StartThread();
    // The thread must not outlive OpenAL's own teardown at exit.
    static const bool registered = std::atexit([] { AudioMixer::Quit(); }) == 0;
    (void)registered;
    return true;
}

// Tears down in the order OpenAL needs: thread, sources, buffers, context, device. Playing
// channels end without their finished callback.
void AudioMixer::Quit()
{
    Mixer& m = M();
    // A plain unique_lock instead of Lock, because StopThread has to release it for the join.
    std::unique_lock<std::recursive_mutex> lock(m.mutex);
    KitScope scope;
    if (!m.initialized)
    {
        return;
    }
    StopThread(lock);
    // An interruption took the context away, and the deletions below need one.
    if (m.interrupted)
    {
        alcMakeContextCurrent(m.context);
    }
    for (Channel& c : m.channels)
    {
        alSourceStop(c.source);
        alSourcei(c.source, AL_BUFFER, 0);
        // Sources go before the sound data, as an attached buffer cannot be deleted.
        alDeleteSources(1, &c.source);
    }
    m.channels.clear();
    // Voices still held by their owners stay valid but silent.
    for (AudioMixerVoice* voice : m.voices)
    {
        alSourceStop(voice->source);
        alSourcei(voice->source, AL_BUFFER, 0);
        alDeleteSources(1, &voice->source);
        // Marks the voice as dead: methods that need a source test for 0. The struct itself is
        // freed by DestroyVoice.
        voice->source = 0;
        voice->playing = false;
        if (!voice->feedBuffers.empty())
        {
            alDeleteBuffers(static_cast<ALsizei>(voice->feedBuffers.size()),
                            voice->feedBuffers.data());
            voice->feedBuffers.clear();
            voice->feedIdle.clear();
        }
    }
    for (const auto& entry : m.live)
    {
        DeleteData(entry.second);
    }
    m.live.clear();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m.context);
    alcCloseDevice(m.device);
    m.context = nullptr;
    m.device = nullptr;
    m.loopback = false;
    m.initialized = false;
    m.interrupted = false;
    m.channelsHeld = false;
    // The callback is forgotten and must be set again after the next Init. The render sink and the
    // choice of clock stay.
    m.callback = nullptr;
    m.userData = nullptr;
}

bool AudioMixer::IsInitialized()
{
    Lock lock(M().mutex);
    return M().initialized;
}

// The callback runs with the mutex held, on the bookkeeping thread or on whichever thread halted
// the channel.
void AudioMixer::SetFinishedCallback(FinishedCallback callback, void* userData)
{
    Lock lock(M().mutex);
    M().callback = callback;
    M().userData = userData;
}

// Returns a handle, or null when nothing could be loaded. Asking for a stream is only a wish:
// short sounds are decoded whole, which also lets them play on several channels at once.
AudioMixerData* AudioMixer::LoadSample(const char* path, uint32_t bufferSize, bool decodeAll,
                                       uint32_t maxQueueBuffers, uint32_t startupBuffers,
                                       uint32_t buffersPerUpdate)
{
    Mixer& m = M();
    Lock lock(m.mutex);
    if (!m.initialized || !path || m.interrupted)
    {
        return nullptr;
    }
    Sample* data = nullptr;
    if (!decodeAll)
    {
        // Short enough for its start-up buffers: decoded at once after all.
        SoundStream probe;
        if (!probe.Open(path))
        {
            return nullptr;
        }
        // With 8192-byte buffers and 4 at start-up the limit is 32768 bytes: 8000 mono frames
        // (16000 bytes) are decoded, 44100 (88200 bytes) are streamed.
        const uint64_t bytes = static_cast<uint64_t>(probe.Frames()) * probe.Channels() * 2;
        if (bytes > static_cast<uint64_t>(bufferSize) * std::max(1u, startupBuffers))
        {
            data = OpenStream(path, bufferSize, maxQueueBuffers, startupBuffers, buffersPerUpdate);
            return data ? Register(data) : nullptr;
        }
    }
    data = Decode(path, 0);
    return data ? Register(data) : nullptr;
}

bool AudioMixer::IsDecodedAll(const AudioMixerData* handle)
{
    Lock lock(M().mutex);
    const Sample* data = Resolve(handle);
    return data && data->decodedAll;
}

bool AudioMixer::IsValidData(const AudioMixerData* handle)
{
    Lock lock(M().mutex);
    return Resolve(handle) != nullptr;
}

// Channels and voices are treated differently: a channel using the sound, even paused, makes this
// refuse, while a voice is stopped and let go.
bool AudioMixer::FreeData(AudioMixerData* handle)
{
    Mixer& m = M();
    Lock lock(m.mutex);
    Sample* data = Resolve(handle);
    if (!data)
    {
        return false;
    }
    for (const Channel& c : m.channels)
    {
        if (c.data == data)
        {
            std::fputs("audio.dispose: Can't dispose of audio data because it is in use\n", stderr);
            return false;
        }
    }
    for (AudioMixerVoice* voice : m.voices)
    {
        if (voice->data == data)
        {
            // The voice lets go of it first: OpenAL keeps a buffer a source
            // holds, and a stream's state goes with the data.
            StopVoiceLocked(voice);
            if (voice->source)
            {
                alSourcei(voice->source, AL_BUFFER, 0);
            }
            voice->data = nullptr;
        }
    }
    // From here the handle resolves to nothing, and its number is not given out again.
    m.live.erase(handle);
    DeleteData(data);
    return true;
}

// Milliseconds of the whole sound without loops, or -1 for an unknown handle.
int32_t AudioMixer::GetTotalTime(const AudioMixerData* handle)
{
    Lock lock(M().mutex);
    const Sample* data = Resolve(handle);
    return data ? data->durationMs : -1;
}

int AudioMixer::PlayChannelTimed(int channel, AudioMixerData* data, int loops, int ticks)
{
    return Play(channel, data, loops, ticks, 0);
}

int AudioMixer::FadeInChannelTimed(int channel, AudioMixerData* data, int loops, int fadeTicks,
                                   int expireTicks)
{
    return Play(channel, data, loops, expireTicks, fadeTicks);
}

// Only playing channels and held ones are taken, so pausing twice counts once.
int AudioMixer::PauseChannel(int channel)
{
    return ForChannels(channel,
                       [](int, Channel& c)
                       {
                           if (c.state == ChannelState::kPaused && c.held)
                           {
                               // Held, and now paused by the game: it stays
                               // paused when the hold ends.
                               c.held = false;
                               return true;
                           }
                           if (c.state != ChannelState::kPlaying)
                           {
                               return false;
                           }
                           alSourcePause(c.source);
                           c.state = ChannelState::kPaused;
                           c.pausedAt = NowTicks();
                           return true;
                       });
}

namespace
{

void ResumeOn(Channel& c)
{
    // The time spent paused does not count against expiries and fades.
    const int64_t paused = NowTicks() - c.pausedAt;
    if (c.expireAt >= 0)
    {
        c.expireAt += paused;
    }
    c.fadeStart += paused;
    // A paused source goes on from its position, and a stopped one with buffers starts at the
    // first of them, so this also serves channels that were moved while paused.
    alSourcePlay(c.source);
    c.state = ChannelState::kPlaying;
    c.held = false;
}

} // namespace

int AudioMixer::ResumeChannel(int channel)
{
    return ForChannels(channel,
                       [](int, Channel& c)
                       {
                           if (c.state != ChannelState::kPaused)
                           {
                               return false;
                           }
                           if (M().channelsHeld)
                           {
                               c.held = true; // resumes when the hold ends
                               return true;
                           }
                           ResumeOn(c);
                           return true;
                       });
}

// Pauses what is playing and remembers it in held, so ending the hold resumes those channels and
// not the ones the game paused. Holds do not nest: one release ends any number of them.
void AudioMixer::HoldChannels(bool hold)
{
    Mixer& m = M();
    Lock lock(m.mutex);
    if (!m.initialized || m.channelsHeld == hold)
    {
        return;
    }
    m.channelsHeld = hold;
    // The same tick for all channels, so sounds started together stay together after the hold.
    const int64_t now = NowTicks();
    for (Channel& c : m.channels)
    {
        if (hold && c.state == ChannelState::kPlaying)
        {
            alSourcePause(c.source);
            c.state = ChannelState::kPaused;
            c.pausedAt = now;
            c.held = true;
        }
        else if (!hold && c.state == ChannelState::kPaused && c.held)
        {
            ResumeOn(c);
        }
    }
}

bool AudioMixer::ChannelsHeld()
{
    Lock lock(M().mutex);
    return M().initialized && M().channelsHeld;
}

// Ends the sound at once; the finished callback runs before this returns, with naturally false.
int AudioMixer::HaltChannel(int channel)
{
    return ForChannels(channel,
                       [](int index, Channel& c)
                       {
                           if (c.state == ChannelState::kFree)
                           {
                               return false;
                           }
                           Finish(index, false);
                           return true;
                       });
}

// Sets a new deadline counted from now, replacing one given at the start. Negative ticks remove
// it.
int AudioMixer::ExpireChannel(int channel, int ticks)
{
    return ForChannels(channel,
                       [ticks](int, Channel& c)
                       {
                           if (c.state == ChannelState::kFree)
                           {
                               return false;
                           }
                           c.expireAt = ticks >= 0 ? NowTicks() + Ticks(ticks) : -1;
                           c.expiryIsStop = true;
                           return true;
                       });
}

// Fades from the present volume and halts at the end. With 0 ticks the halt comes at the next
// bookkeeping pass, not here.
int AudioMixer::FadeOutChannel(int channel, int ticks)
{
    return ForChannels(channel,
                       [ticks](int, Channel& c)
                       {
                           if (c.state == ChannelState::kFree)
                           {
                               return false;
                           }
                           c.fading = true;
                           c.haltAfterFade = true;
                           c.fadeStart = NowTicks();
                           c.fadeDuration = Ticks(ticks);
                           c.fadeFrom = c.volume;
                           c.fadeTo = 0.0f;
                           return true;
                       });
}

// Goes to the target and lets the sound play on; a fade-out under way is replaced, its halt
// included.
int AudioMixer::FadeChannel(int channel, int ticks, float volume)
{
    return ForChannels(channel,
                       [ticks, volume](int, Channel& c)
                       {
                           if (c.state == ChannelState::kFree)
                           {
                               return false;
                           }
                           c.fading = true;
                           c.haltAfterFade = false;
                           c.fadeStart = NowTicks();
                           c.fadeDuration = Ticks(ticks);
                           c.fadeFrom = c.volume;
                           c.fadeTo = std::min(1.0f, std::max(0.0f, volume));
                           return true;
                       });
}

int AudioMixer::RewindChannel(int channel)
{
    return SeekChannel(channel, 0);
}

// Returns the count of channels moved, or 0 if the channel is free or OpenAL refuses the position.
int AudioMixer::SeekChannel(int channel, int msec)
{
    return ForChannels(channel,
                       [msec](int, Channel& c)
                       {
                           if (c.state == ChannelState::kFree)
                           {
                               return false;
                           }
                           return SeekOn(c, msec);
                       });
}

bool AudioMixer::RewindData(AudioMixerData* data)
{
    return SeekData(data, 0);
}

// Moves the channels playing the sound and stops at the first failure. With no channel playing it
// the result is still true.
bool AudioMixer::SeekData(AudioMixerData* handle, int msec)
{
    Mixer& m = M();
    Lock lock(m.mutex);
    Sample* data = Resolve(handle);
    if (!m.initialized || !data)
    {
        return false;
    }
    for (Channel& c : m.channels)
    {
        if (c.data == data && !SeekOn(c, msec))
        {
            return false;
        }
    }
    return true;
}

// A negative count changes nothing and just reads the number. Reserving does not touch sounds
// already playing there.
int AudioMixer::ReserveChannels(int count)
{
    Mixer& m = M();
    Lock lock(m.mutex);
    if (!m.initialized)
    {
        return -1;
    }
    if (count >= 0)
    {
        m.reserved = std::min(count, static_cast<int>(m.channels.size()));
    }
    return m.reserved;
}

int AudioMixer::AllocatedChannels()
{
    Lock lock(M().mutex);
    return M().initialized ? static_cast<int>(M().channels.size()) : 0;
}

// 0 stands for no source: OpenAL does not use it as a source name, which is also why GetChannel
// turns it down.
uint32_t AudioMixer::GetSource(int channel)
{
    Lock lock(M().mutex);
    return M().initialized && ValidChannel(channel) ? M().channels[channel].source : 0;
}

int AudioMixer::GetChannel(uint32_t source)
{
    Mixer& m = M();
    Lock lock(m.mutex);
    for (size_t i = 0; m.initialized && source && i < m.channels.size(); ++i)
    {
        if (m.channels[i].source == source)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Looks from start upwards and does not skip reserved channels. The answer is only a snapshot, as
// another thread may take the channel once the mutex is released.
int AudioMixer::FindFreeChannel(int start)
{
    Mixer& m = M();
    Lock lock(m.mutex);
    if (!m.initialized)
    {
        return -1;
    }
    for (int i = start < 0 ? 0 : start; i < static_cast<int>(m.channels.size()); ++i)
    {
        if (m.channels[i].state == ChannelState::kFree)
        {
            return i;
        }
    }
    return -1;
}

// Paused channels are active too. For a negative channel this and the two below return how many
// match.
int AudioMixer::IsActiveChannel(int channel)
{
    return ForChannels(channel, [](int, Channel& c) { return c.state != ChannelState::kFree; });
}

int AudioMixer::IsPlayingChannel(int channel)
{
    return ForChannels(channel, [](int, Channel& c) { return c.state == ChannelState::kPlaying; });
}

int AudioMixer::IsPausedChannel(int channel)
{
    return ForChannels(channel, [](int, Channel& c) { return c.state == ChannelState::kPaused; });
}

namespace
{
// Counts the channels whose being free equals freeOnes. With 32 channels, 4 of them reserved and
// nothing playing, the free counts are 32 and 28.
int CountChannels(bool freeOnes, bool unreservedOnly)
{
    Mixer& m = M();
    Lock lock(m.mutex);
    if (!m.initialized)
    {
        return -1;
    }
    int count = 0;
    for (int i = unreservedOnly ? m.reserved : 0; i < static_cast<int>(m.channels.size()); ++i)
    {
        count += (m.channels[i].state == ChannelState::kFree) == freeOnes ? 1 : 0;
    }
    return count;
}
} // namespace

int AudioMixer::CountAllFreeChannels()
{
    return CountChannels(true, false);
}
int AudioMixer::CountUnreservedFreeChannels()
{
    return CountChannels(true, true);
}
int AudioMixer::CountAllUsedChannels()
{
    return CountChannels(false, false);
}
int AudioMixer::CountUnreservedUsedChannels()
{
    return CountChannels(false, true);
}

// Setting a volume ends a running fade and with it a pending fade-out halt, so the sound plays on.
bool AudioMixer::SetVolumeChannel(int channel, float volume)
{
    // OpenAL refuses a negative gain: so does the kit, changing nothing.
    if (!(volume >= 0.0f))
    {
        return false;
    }
    volume = std::min(1.0f, volume);
    return ForChannels(channel,
                       [volume](int, Channel& c)
                       {
                           c.volume = volume;
                           c.fading = false;
                           ApplyGain(c, volume);
                           return true;
                       }) > 0;
}

float AudioMixer::GetVolumeChannel(int channel)
{
    Mixer& m = M();
    Lock lock(m.mutex);
    if (!m.initialized || channel >= static_cast<int>(m.channels.size()))
    {
        return -1.0f;
    }
    // A single channel answers with its own volume, which during a fade is the value of the last
    // pass.
    if (channel >= 0)
    {
        return m.channels[channel].volume;
    }
    // All channels: their average.
    float sum = 0.0f;
    for (const Channel& c : m.channels)
    {
        sum += c.volume;
    }
    return sum / static_cast<float>(m.channels.size());
}

namespace
{
// OpenAL clamps the source's gain between the two limits by itself, so c.volume keeps the value
// asked for.
bool SetLimit(int channel, float volume, bool isMax)
{
    volume = std::min(1.0f, std::max(0.0f, volume));
    return ForChannels(channel,
                       [volume, isMax](int, Channel& c)
                       {
                           (isMax ? c.maxVolume : c.minVolume) = volume;
                           alSourcef(c.source, isMax ? AL_MAX_GAIN : AL_MIN_GAIN, volume);
                           return true;
                       }) > 0;
}

float GetLimit(int channel, bool isMax)
{
    Mixer& m = M();
    Lock lock(m.mutex);
    if (!m.initialized || channel >= static_cast<int>(m.channels.size()))
    {
        return -1.0f;
    }
    // A negative channel is answered with the limit of channel 0, not an average.
    const Channel& c = m.channels[channel < 0 ? 0 : channel];
    return isMax ? c.maxVolume : c.minVolume;
}
} // namespace

bool AudioMixer::SetMaxVolumeChannel(int channel, float volume)
{
    return SetLimit(channel, volume, true);
}
float AudioMixer::GetMaxVolumeChannel(int channel)
{
    return GetLimit(channel, true);
}
bool AudioMixer::SetMinVolumeChannel(int channel, float volume)
{
    return SetLimit(channel, volume, false);
}
float AudioMixer::GetMinVolumeChannel(int channel)
{
    return GetLimit(channel, false);
}

// The listener's gain scales all sources, voices included. Values above 1 are not cut here. During
// an interruption there is no context to set it on.
bool AudioMixer::SetMasterVolume(float volume)
{
    Lock lock(M().mutex);
    if (!M().initialized || M().interrupted || !(volume >= 0.0f))
    {
        return false;
    }
    alListenerf(AL_GAIN, volume);
    return alGetError() == AL_NO_ERROR;
}

float AudioMixer::GetMasterVolume()
{
    Lock lock(M().mutex);
    if (!M().initialized || M().interrupted)
    {
        return -1.0f;
    }
    ALfloat gain = 0.0f;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
}

// Hands the audio device over for a while: the thread stops and the context is released, but
// channels and sounds stay loaded.
void AudioMixer::BeginInterruption()
{
    Mixer& m = M();
    std::unique_lock<std::recursive_mutex> lock(m.mutex);
    KitScope scope;
    if (!m.initialized || m.interrupted)
    {
        return;
    }
    // Before the context goes, since a pass still running would need it.
    StopThread(lock);
    // Set before the scope ends, so its destructor does not call OpenAL without a context.
    m.interrupted = true;
    alcMakeContextCurrent(nullptr);
    alcSuspendContext(m.context);
}

void AudioMixer::EndInterruption()
{
    Mixer& m = M();
    Lock lock(m.mutex);
    if (!m.initialized || !m.interrupted)
    {
        return;
    }
    // The context is made current first, then processing resumes, and only then may the kit use it
    // again.
    alcMakeContextCurrent(m.context);
    alcProcessContext(m.context);
    m.interrupted = false;
    // The time of the interruption is not owed to the loopback device.
    m.renderedUntil = NowMs();
    StartThread();
}

bool AudioMixer::IsInInterruption()
{
    Lock lock(M().mutex);
    return M().initialized && M().interrupted;
}

// The voice belongs to the caller until DestroyVoice, even across Quit. If no source could be made
// it stays 0 and PlayVoice returns false.
AudioMixerVoice* AudioMixer::CreateVoice(VoiceDone done, void* userData)
{
    Mixer& m = M();
    Lock lock(m.mutex);
    if (!m.initialized)
    {
        return nullptr;
    }
    auto* voice = new AudioMixerVoice;
    voice->done = done;
    voice->userData = userData;
    alGenSources(1, &voice->source);
    alGetError();
    m.voices.insert(voice);
    return voice;
}

// Removing it from the set comes first: an unknown pointer, or one destroyed before, is ignored
// without being followed. A voice may destroy itself in its done callback.
void AudioMixer::DestroyVoice(AudioMixerVoice* voice)
{
    Mixer& m = M();
    Lock lock(m.mutex);
    if (!voice || !m.voices.erase(voice))
    {
        return;
    }
    if (voice->source && m.initialized)
    {
        alSourceStop(voice->source);
        alSourcei(voice->source, AL_BUFFER, 0);
        alDeleteSources(1, &voice->source);
        if (!voice->feedBuffers.empty())
        {
            alDeleteBuffers(static_cast<ALsizei>(voice->feedBuffers.size()),
                            voice->feedBuffers.data());
        }
    }
    delete voice;
}

// Replaces whatever the voice was playing. Unlike a channel, a voice has no play length or fade
// and loops forever or not at all.
bool AudioMixer::PlayVoice(AudioMixerVoice* voice, AudioMixerData* handle, bool loop)
{
    Mixer& m = M();
    Lock lock(m.mutex);
    Sample* data = Resolve(handle);
    if (!m.initialized || !voice || !voice->source || !m.voices.count(voice) || !data)
    {
        return false;
    }
    alSourceStop(voice->source);
    alSourcei(voice->source, AL_BUFFER, 0);
    if (data->stream)
    {
        // Streamed through a few buffers refilled by the bookkeeping passes.
        AudioStream& st = *data->stream;
        // A stream in use by a channel is refused, since its file position and buffers are shared.
        if (st.channel >= 0 || !st.file.Seek(0))
        {
            return false;
        }
        st.idle = st.buffers;
        st.atEnd = false;
        voice->loopsLeft = loop ? -1 : 0;
        alSourcei(voice->source, AL_LOOPING, AL_FALSE);
        QueueStream(voice->source, voice->loopsLeft, st, st.startupBuffers);
    }
    else
    {
        alSourcei(voice->source, AL_BUFFER, static_cast<ALint>(data->buffer));
        alSourcei(voice->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
    voice->data = data;
    // Gives the voice its place among those that end in the same pass.
    voice->startOrder = ++m.voiceStarts;
    alSourcePlay(voice->source);
    voice->playing = alGetError() == AL_NO_ERROR;
    voice->paused = false;
    return voice->playing;
}

// The done callback is not called: with playing cleared the bookkeeping pass skips the voice.
void AudioMixer::StopVoice(AudioMixerVoice* voice)
{
    Lock lock(M().mutex);
    if (voice && M().voices.count(voice))
    {
        StopVoiceLocked(voice);
    }
}

// Returns whether the voice is paused afterwards, so pausing twice is true both times.
bool AudioMixer::PauseVoice(AudioMixerVoice* voice)
{
    Lock lock(M().mutex);
    if (!voice || !M().voices.count(voice))
    {
        return false;
    }
    if (voice->fed && voice->source)
    {
        // A fed voice stays paused until resumed, however it is fed.
        voice->paused = true;
        alSourcePause(voice->source);
        return true;
    }
    if (voice->playing && !voice->paused)
    {
        voice->paused = true;
        alSourcePause(voice->source);
    }
    return voice->paused;
}

void AudioMixer::ResumeVoice(AudioMixerVoice* voice)
{
    Lock lock(M().mutex);
    if (voice && M().voices.count(voice) && voice->paused)
    {
        voice->paused = false;
        // A fed voice with an empty queue is not started here; the next QueueVoice does it, now
        // that paused is cleared.
        ALint queued = 1;
        if (voice->fed)
        {
            alGetSourcei(voice->source, AL_BUFFERS_QUEUED, &queued);
        }
        if (queued > 0)
        {
            alSourcePlay(voice->source);
        }
    }
}

namespace
{

constexpr size_t kFeedBuffers = 8;

bool FedVoiceUsable(AudioMixerVoice* voice)
{
    return voice && M().voices.count(voice) && voice->source && ContextUsable();
}

} // namespace

// Takes back played buffers and returns how many can be queued, at most 8. The first call turns
// the voice into a fed one, so it must come before QueueVoice.
int AudioMixer::FreeVoiceBuffers(AudioMixerVoice* voice)
{
    Lock lock(M().mutex);
    if (!FedVoiceUsable(voice))
    {
        return 0;
    }
    if (!voice->fed)
    {
        voice->fed = true;
        voice->feedBuffers.resize(kFeedBuffers);
        alGenBuffers(static_cast<ALsizei>(kFeedBuffers), voice->feedBuffers.data());
        if (alGetError() != AL_NO_ERROR)
        {
            // With no buffers the count returned is 0 and QueueVoice refuses.
            voice->feedBuffers.clear();
        }
        voice->feedIdle = voice->feedBuffers;
        voice->feedIdle.reserve(kFeedBuffers);
    }
    ALint processed = 0;
    alGetSourcei(voice->source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint p = 0; p < processed; ++p)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(voice->source, 1, &buffer);
        // Only a buffer really taken off the source becomes idle.
        if (alGetError() == AL_NO_ERROR)
        {
            voice->feedIdle.push_back(buffer);
        }
    }
    return static_cast<int>(voice->feedIdle.size());
}

// Copies interleaved stereo into an idle buffer and queues it; the caller's memory is free again
// on return. False means nothing was queued.
bool AudioMixer::QueueVoice(AudioMixerVoice* voice, const int16_t* stereo, int frames,
                            uint32_t rate)
{
    Lock lock(M().mutex);
    if (!FedVoiceUsable(voice) || !voice->fed || voice->feedIdle.empty() || !stereo ||
        frames <= 0 || rate == 0)
    {
        return false;
    }
    const ALuint buffer = voice->feedIdle.back();
    alBufferData(buffer, AL_FORMAT_STEREO16, stereo,
                 static_cast<ALsizei>(static_cast<size_t>(frames) * 2 * sizeof(int16_t)),
                 static_cast<ALsizei>(rate));
    alSourceQueueBuffers(voice->source, 1, &buffer);
    if (alGetError() != AL_NO_ERROR)
    {
        return false;
    }
    // Removed from the idle list only once it is queued, so a failure above loses no buffer.
    voice->feedIdle.pop_back();
    voice->playing = true;
    ALint state = AL_STOPPED;
    alGetSourcei(voice->source, AL_SOURCE_STATE, &state);
    // The first buffer starts it; one queued after it ran dry restarts it.
    if (!voice->paused && state != AL_PLAYING)
    {
        alSourcePlay(voice->source);
    }
    return true;
}

// Drops what is queued and makes all buffers idle. The voice stays fed, and if it was paused it
// stays paused.
void AudioMixer::FlushVoice(AudioMixerVoice* voice)
{
    Lock lock(M().mutex);
    if (FedVoiceUsable(voice) && voice->fed)
    {
        alSourceStop(voice->source);
        alSourcei(voice->source, AL_BUFFER, 0);
        alGetError();
        voice->feedIdle = voice->feedBuffers;
        voice->playing = false;
    }
}

void AudioMixer::SetVoiceGain(AudioMixerVoice* voice, float gain)
{
    Lock lock(M().mutex);
    if (voice && M().voices.count(voice) && voice->source)
    {
        alSourcef(voice->source, AL_GAIN, std::max(0.0f, gain));
    }
}

// Runs one pass on the caller's thread, in addition to those of the bookkeeping thread.
void AudioMixer::Update()
{
    Lock lock(M().mutex);
    UpdateLocked();
}

void AudioMixer::UseVirtualClock(bool enabled)
{
    Lock lock(M().mutex);
    // The clock decides which device OpenDevice opens, so it cannot change while the mixer runs.
    if (!M().initialized)
    {
        M().virtualClock = enabled;
    }
}

bool AudioMixer::UsesVirtualClock()
{
    Lock lock(M().mutex);
    return M().virtualClock;
}

// The sink gets interleaved stereo 16-bit samples and a frame count, called with the mutex held.
void AudioMixer::SetRenderSink(RenderSink sink, void* userData)
{
    Lock lock(M().mutex);
    M().sink = sink;
    M().sinkUserData = userData;
}

namespace
{

// One frame interval of samples at `fps`; the fraction a rate leaves over is
// carried to the next frame, so no sample is lost over time.
int64_t FrameSamples(Mixer& m, int fps)
{
    // 44100 at 64 fps is 689 with a remainder of 4. The remainders add up to a whole sample after
    // 16 frames, so the 16th gets 690.
    const uint64_t owed = static_cast<uint64_t>(m.frequency) + m.frameCarry;
    m.frameCarry = static_cast<uint32_t>(owed % static_cast<uint64_t>(fps));
    return static_cast<int64_t>(owed / static_cast<uint64_t>(fps));
}

// Silence for the frames the host ran before the kit started.
void RenderOwedSilence(Mixer& m)
{
    if (m.silentFrames <= 0 || m.silentFps <= 0)
    {
        return;
    }
    int64_t total = 0;
    for (int64_t i = 0; i < m.silentFrames; ++i)
    {
        // Counted frame by frame through the same carry, so the total equals what rendering those
        // frames would have given.
        total += FrameSamples(m, m.silentFps);
    }
    m.silentFrames = 0;
    m.scratch.assign(2048, 0);
    while (total > 0)
    {
        // 3 frames at 60 fps owe 2205 samples, sent as 1024, 1024 and 157.
        const int n = static_cast<int>(std::min<int64_t>(total, 1024));
        if (m.sink)
        {
            m.sink(m.scratch.data(), n, m.frequency, m.sinkUserData);
        }
        // The clock moves on with the silence, so sample counts match the sink's.
        m.samplesRendered += n;
        total -= n;
    }
}

// Samples to render before the next thing a channel does at a set tick (an
// expiry, the end of a fade that halts), at most `limit`.
int64_t SamplesToNextEvent(const Mixer& m, int64_t now, int64_t limit)
{
    for (const Channel& c : m.channels)
    {
        if (c.state != ChannelState::kPlaying)
        {
            continue;
        }
        if (c.expireAt > now)
        {
            limit = std::min(limit, c.expireAt - now);
        }
        // A fade that does not halt needs no boundary, because nothing else happens at its end.
        if (c.fading && c.haltAfterFade && c.fadeStart + c.fadeDuration > now)
        {
            limit = std::min(limit, c.fadeStart + c.fadeDuration - now);
        }
    }
    return std::max<int64_t>(1, limit);
}

} // namespace

// Produces one video frame's worth of audio on the virtual clock. It does nothing on the real
// clock or for an fps of 0 or less.
void AudioMixer::RenderFrame(int fps)
{
    Mixer& m = M();
    Lock lock(m.mutex);
    if (!m.virtualClock || fps <= 0)
    {
        return;
    }
    if (!m.initialized)
    {
        // Owed as silence once the kit starts (or the render ends), so the
        // sink's time 0 is the host's first frame.
        if (m.sink)
        {
            ++m.silentFrames;
            m.silentFps = fps;
        }
        return;
    }
    if (m.interrupted || !m.renderSamples)
    {
        return;
    }
    // Comes before the new samples, so the sink receives everything in order of time.
    RenderOwedSilence(m);
    // Small blocks, each ended where a channel expires or ends its fade, with
    // a bookkeeping pass after each: loops, fades, expiries and completions
    // fall on the sample. A fading channel's gain is set for the end of the
    // block, and OpenAL Soft ramps to it across the block.
    constexpr int64_t kBlock = 64;
    // 735 samples at 44100 and 60 fps take 11 blocks of 64 and one of 31 when no deadline cuts
    // them.
    int64_t left = FrameSamples(m, fps);
    m.floatScratch.resize(kBlock * 2);
    m.scratch.resize(kBlock * 2);
    while (left > 0)
    {
        const int64_t now = m.samplesRendered;
        const int n = static_cast<int>(SamplesToNextEvent(m, now, std::min(left, kBlock)));
        for (Channel& c : m.channels)
        {
            if (c.state == ChannelState::kPlaying && c.fading)
            {
                // Only the source's gain is set ahead; c.volume follows in the pass after the
                // block.
                ApplyGain(c, FadeGain(c, now + n));
            }
        }
        m.renderSamples(m.device, m.floatScratch.data(), n);
        for (int i = 0; i < n * 2; ++i)
        {
            // Full scale 1.0 becomes 32767. The result is clamped before the cast, since mixed
            // sounds can exceed full scale.
            const float v = std::round(m.floatScratch[static_cast<size_t>(i)] * 32767.0f);
            m.scratch[static_cast<size_t>(i)] =
                static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, v)));
        }
        if (m.sink)
        {
            m.sink(m.scratch.data(), n, m.frequency, m.sinkUserData);
        }
        // The clock moves before the pass, so the pass sees the time at the block's end and a
        // deadline there is met.
        m.samplesRendered += n;
        left -= n;
        UpdateLocked();
    }
}

// For a render in which the mixer was never started: the silence counted so far still reaches the
// sink.
void AudioMixer::FinishRender()
{
    Mixer& m = M();
    Lock lock(m.mutex);
    RenderOwedSilence(m);
}

int64_t AudioMixer::SamplesRendered()
{
    Lock lock(M().mutex);
    return M().samplesRendered;
}

// Asks the device, whose rate may differ from the one requested in Init.
uint32_t AudioMixer::DeviceFrequency()
{
    Mixer& m = M();
    Lock lock(m.mutex);
    if (!m.initialized || !m.device)
    {
        return 0;
    }
    ALCint rate = 0;
    alcGetIntegerv(m.device, ALC_FREQUENCY, 1, &rate);
    return rate > 0 ? static_cast<uint32_t>(rate) : 0;
}

// Reads and clears both places an error can be. When both hold one, the older is returned and the
// one pending in the context is dropped.
int AudioMixer::TakeScriptError()
{
    Mixer& m = M();
    // The bare mutex without a KitScope, because the pending error is the very thing asked for.
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    const ALenum pending = ContextUsable() ? alGetError() : AL_NO_ERROR;
    if (m.scriptError != AL_NO_ERROR)
    {
        // The first error wins, as OpenAL itself keeps it.
        const ALenum first = m.scriptError;
        m.scriptError = AL_NO_ERROR;
        return first;
    }
    return pending;
}

// Keeps the mixer and its thread away from OpenAL while a script makes its own calls. It opens no
// KitScope, so the script's errors stay pending for TakeScriptError.
AudioMixer::ScriptLock::ScriptLock()
{
    M().mutex.lock();
}

AudioMixer::ScriptLock::~ScriptLock()
{
    M().mutex.unlock();
}

} // namespace Qel
