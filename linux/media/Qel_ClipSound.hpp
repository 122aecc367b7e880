#pragma once

#include <cstdint>
#include <vector>

namespace Qel
{

// The sound a camera recording takes, mono 16-bit: the default OpenAL
// capture device, or (for the fake camera) a generated 440 Hz tone that
// follows the runtime clock sample for sample, so recordings made on the
// virtual clock are the same every run.
class ClipSound
{
public:
    ClipSound() = default;
    ~ClipSound();
    ClipSound(const ClipSound&) = delete;
    ClipSound& operator=(const ClipSound&) = delete;

    // The tone, or the capture device at `rate`; false when there is no
    // device (the recording is then silent).
    bool Start(bool fake, int rate);
    void Stop();
    bool IsStarted() const { return fFake || fDevice; }

    // The sound taken since the last call (the tone: up to `seconds` from
    // the start), into `out` (replaced).
    void Take(double seconds, std::vector<std::int16_t>& out);

private:
    void* fDevice = nullptr; // ALCdevice
    bool fFake = false;
    int fRate = 0;
    std::int64_t fGenerated = 0;
};

} // namespace Qel
