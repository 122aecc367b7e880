// The audio player's costs that games pay per call: a cached sound load (a
// map lookup and a count), and a play with its stop on a free channel; and
// the kit's bookkeeping pass with every channel busy, with the heap
// allocations a steady pass makes.
#include "Qel_AudioMixer.hpp"
#include "Qel_PlatformOpenALPlayer.hpp"

#include "CountingMalloc.hpp"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// A short 16-bit mono WAV, written once.
const std::string& SoundPath()
{
    static const std::string path = []
    {
        std::string p = "/tmp/korvel-bench-audio-" + std::to_string(getpid()) + ".wav";
        std::vector<unsigned char> bytes;
        auto put = [&](uint32_t v, int n)
        {
            for (int i = 0; i < n; ++i)
            {
                bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
            }
        };
        const uint32_t dataSize = 8000; // half a second at 8 kHz
        bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
        put(36 + dataSize, 4);
        bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        put(16, 4);
        put(1, 2);
        put(1, 2);
        put(8000, 4);
        put(16000, 4);
        put(2, 2);
        put(16, 2);
        bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
        put(dataSize, 4);
        bytes.resize(bytes.size() + dataSize, 0);
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

Qel::PlatformOpenALPlayer* Player()
{
    setenv("ALSOFT_DRIVERS", "null", 0);
    Qel::PlatformOpenALPlayer* player = Qel::PlatformOpenALPlayer::SharedInstance();
    if (!player)
    {
        player = Qel::PlatformOpenALPlayer::RetainInstance();
    }
    player->Initialize();
    return player;
}

void CachedLoad(benchmark::State& state)
{
    Qel::PlatformOpenALPlayer* player = Player();
    void* first = player->LoadSound(SoundPath().c_str());
    for (auto _ : state)
    {
        void* data = player->LoadSound(SoundPath().c_str());
        benchmark::DoNotOptimize(data);
        player->FreeSound(data);
    }
    player->FreeSound(first);
}
BENCHMARK(CachedLoad);

void PlayAndStop(benchmark::State& state)
{
    Qel::PlatformOpenALPlayer* player = Player();
    void* data = player->LoadSound(SoundPath().c_str());
    for (auto _ : state)
    {
        const int channel = player->PlayChannel(-1, data, 0, -1);
        benchmark::DoNotOptimize(channel);
        player->StopChannel(channel);
    }
    player->FreeSound(data);
}
BENCHMARK(PlayAndStop);

// A minute of a 440 Hz stereo tone as Ogg Vorbis, written once.
const std::string& OggPath()
{
    static const std::string path = []
    {
        std::string p = "/tmp/korvel-bench-audio-" + std::to_string(getpid()) + ".ogg";
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        SNDFILE* file = sf_open(p.c_str(), SFM_WRITE, &info);
        std::vector<short> frames(44100 * 2);
        for (size_t i = 0; i < frames.size(); ++i)
        {
            frames[i] = static_cast<short>(8000.0 * std::sin(2 * 3.14159265358979 * 440.0 *
                                                             static_cast<double>(i / 2) / 44100.0));
        }
        for (int second = 0; second < 60; ++second)
        {
            sf_writef_short(file, frames.data(), 44100);
        }
        sf_close(file);
        return p;
    }();
    return path;
}

// One bookkeeping pass (loops, fades, stream refills, finished channels)
// with 28 channels playing decoded sounds and 4 playing Ogg streams, run
// here under the kit's lock as its own thread runs them (which keeps running
// beside it). The null device plays in real time, so most passes find a
// stream buffer to refill only now and then, as in a game.
void BookkeepingPass(benchmark::State& state)
{
    Qel::PlatformOpenALPlayer* player = Player();
    void* sound = player->LoadSound(SoundPath().c_str());
    std::vector<void*> streams;
    for (int i = 0; i < 4; ++i)
    {
        streams.push_back(player->LoadStream(OggPath().c_str(), 0, 0, 0, 0));
    }
    for (int ch = 0; ch < 28; ++ch)
    {
        player->PlayChannel(ch, sound, -1, -1);
    }
    for (int i = 0; i < 4; ++i)
    {
        player->PlayChannel(28 + i, streams[static_cast<size_t>(i)], -1, -1);
    }
    // Warm up: buffers and scratch space reach their steady sizes.
    for (int i = 0; i < 50; ++i)
    {
        Qel::AudioMixer::Update();
    }
    long allocations = 0;
    long passes = 0;
    for (auto _ : state)
    {
        const long before = BenchMalloc::Count();
        Qel::AudioMixer::Update();
        allocations += BenchMalloc::Count() - before;
        ++passes;
    }
    state.counters["busy_channels"] = player->CountUsedChannels();
    state.counters["allocs_per_pass"] =
        passes ? static_cast<double>(allocations) / static_cast<double>(passes) : 0.0;
    player->StopChannel(-1);
    player->FreeSound(sound);
    for (void* stream : streams)
    {
        player->FreeSound(stream);
    }
}
BENCHMARK(BookkeepingPass)->Unit(benchmark::kMicrosecond);

} // namespace
