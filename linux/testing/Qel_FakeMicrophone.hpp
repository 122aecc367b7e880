#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Qel
{

// `--microphone FILE.wav`: a capture source playing a sound file instead of
// a microphone. The file is mixed to mono and resampled to the recording's
// rate; each frame the host hands on one frame interval of it, then
// silence.
class FakeMicrophone
{
public:
    // False when the file cannot be read as sound.
    bool Open(const std::string& path, uint32_t rate);
    // One frame interval at `fps` becomes available (the fraction carried).
    void Tick(int fps);
    // Takes what is available.
    void Read(std::vector<int16_t>& out);

private:
    std::vector<int16_t> fSamples;
    size_t fNext = 0;
    size_t fAvailable = 0;
    uint32_t fRate = 0;
    uint32_t fCarry = 0;
};

} // namespace Qel
