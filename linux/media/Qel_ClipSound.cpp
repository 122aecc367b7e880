/*
 * Collects a recording's sound in pieces, from an OpenAL capture device or a generated tone. Start
 * picks one of the two, and each Take then replaces the caller's buffer with what has come in
 * since the last.
 */
#include "media/Qel_ClipSound.hpp"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>

namespace Qel
{

ClipSound::~ClipSound()
{
    Stop();
}

bool ClipSound::Start(bool fake, int rate)
{
    Stop();
    fRate = rate;
    fGenerated = 0;
    if (fake)
    {
        fFake = true;
        return true;
    }
    // A second of room between two frames.
    ALCdevice* device = alcCaptureOpenDevice(nullptr, ALCuint(rate), AL_FORMAT_MONO16, rate);
    if (!device)
    {
        return false;
    }
    alcCaptureStart(device);
    fDevice = device;
    return true;
}

void ClipSound::Stop()
{
    if (fDevice)
    {
        auto* device = static_cast<ALCdevice*>(fDevice);
        alcCaptureStop(device);
        alcCaptureCloseDevice(device);
        fDevice = nullptr;
    }
    fFake = false;
}

void ClipSound::Take(double seconds, std::vector<std::int16_t>& out)
{
    out.clear();
    if (fFake)
    {
        // The tone is owed up to this sample: at 0.5 seconds and rate 48000 that is 24000, so
        // after 23200 samples another 800 follow.
        const std::int64_t due = std::llround(std::max(0.0, seconds) * fRate);
        constexpr double kTwoPi = 6.283185307179586;
        for (; fGenerated < due; ++fGenerated)
        {
            // The phase comes from the running sample number, so the wave continues without a jump
            // from one Take to the next.
            const double phase = kTwoPi * 440.0 * double(fGenerated) / fRate;
            out.push_back(std::int16_t(std::lround(8000.0 * std::sin(phase))));
        }
        return;
    }
    if (fDevice)
    {
        auto* device = static_cast<ALCdevice*>(fDevice);
        ALCint available = 0;
        alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &available);
        if (available > 0)
        {
            out.resize(std::size_t(available));
            alcCaptureSamples(device, out.data(), available);
        }
    }
}

} // namespace Qel
