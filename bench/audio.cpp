// The audio player's costs that games pay per call: a cached sound load (a
// map lookup and a count), and a play with its stop on a free channel.
#include "Qel_PlatformOpenALPlayer.hpp"

#include <benchmark/benchmark.h>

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

} // namespace
