/*
 * Keeps a libsndfile handle open and decodes from it on demand. Open() must succeed before Read()
 * delivers anything; each Read() then continues where the last Read() or Seek() stopped, because
 * the position lives in the handle. Buffers for decoding are sized by the file's own channel
 * count, while callers see the count after mixing down.
 */
#include "Qel_SoundStream.hpp"

#include <sndfile.h>

namespace Qel
{

SoundStream::~SoundStream()
{
    if (fFile)
    {
        sf_close(static_cast<SNDFILE*>(fFile));
    }
}

bool SoundStream::Open(const char* path)
{
    SF_INFO info{};
    SNDFILE* file = path ? sf_open(path, SFM_READ, &info) : nullptr;
    if (!file)
    {
        return false;
    }
    // Checked before any member is set, so a rejected file leaves the object without a handle.
    if (info.channels <= 0 || info.channels > 64 || info.samplerate <= 0 || info.frames < 0)
    {
        sf_close(file);
        return false;
    }
    fFile = file;
    fChannels = info.channels;
    fOutChannels = info.channels > 2 ? 1 : info.channels;
    fRate = info.samplerate;
    fFrames = info.frames;
    // A truncated or damaged file can report a length it does not have (a
    // truncated Ogg file reports the largest count there is). A length
    // beyond a day of sound is not trusted: what actually decodes is counted.
    if (info.frames > static_cast<int64_t>(info.samplerate) * 86400)
    {
        // At 44100 Hz the limit is 3810240000 frames. Counting leaves the handle at the end of the
        // file, so it must be rewound before the first Read().
        fFrames = CountFrames();
        if (fFrames <= 0 || !Seek(0))
        {
            sf_close(file);
            // Cleared so that the destructor does not close the handle a second time.
            fFile = nullptr;
            return false;
        }
    }
    return true;
}

// Decodes from the current position to the end and discards the samples, so its cost grows with
// the length of the sound.
int64_t SoundStream::CountFrames()
{
    constexpr sf_count_t kChunk = 4096;
    std::vector<int16_t> scratch(static_cast<size_t>(kChunk) * fChannels);
    int64_t total = 0;
    for (;;)
    {
        const sf_count_t got = sf_readf_short(static_cast<SNDFILE*>(fFile), scratch.data(), kChunk);
        if (got <= 0)
        {
            return total;
        }
        total += got;
    }
}

int64_t SoundStream::Read(int64_t frames, std::vector<int16_t>& out)
{
    out.clear();
    if (!fFile || frames <= 0)
    {
        return 0;
    }
    // The scratch buffer is a member so that its memory is reused from one read to the next.
    fScratch.resize(static_cast<size_t>(frames) * fChannels);
    const sf_count_t got = sf_readf_short(static_cast<SNDFILE*>(fFile), fScratch.data(), frames);
    if (got <= 0)
    {
        return 0;
    }
    if (fChannels == fOutChannels)
    {
        // Copies only what was read, since the rest of the scratch buffer is not part of this
        // piece: 100 stereo frames make 200 samples.
        out.assign(fScratch.begin(), fScratch.begin() + got * fChannels);
        return got;
    }
    out.resize(static_cast<size_t>(got));
    for (sf_count_t f = 0; f < got; ++f)
    {
        int sum = 0;
        for (int ch = 0; ch < fChannels; ++ch)
        {
            sum += fScratch[static_cast<size_t>(f) * fChannels + ch];
        }
        out[static_cast<size_t>(f)] = static_cast<int16_t>(sum / fChannels);
    }
    return got;
}

// Counts in frames from the start, not in samples, and fails when no file is open.
bool SoundStream::Seek(int64_t frame)
{
    return fFile && sf_seek(static_cast<SNDFILE*>(fFile), frame, SEEK_SET) >= 0;
}

} // namespace Qel
