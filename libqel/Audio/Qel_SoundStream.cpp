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
    return true;
}

int64_t SoundStream::Read(int64_t frames, std::vector<int16_t>& out)
{
    out.clear();
    if (!fFile || frames <= 0)
    {
        return 0;
    }
    fScratch.resize(static_cast<size_t>(frames) * fChannels);
    const sf_count_t got = sf_readf_short(static_cast<SNDFILE*>(fFile), fScratch.data(), frames);
    if (got <= 0)
    {
        return 0;
    }
    if (fChannels == fOutChannels)
    {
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

bool SoundStream::Seek(int64_t frame)
{
    return fFile && sf_seek(static_cast<SNDFILE*>(fFile), frame, SEEK_SET) >= 0;
}

} // namespace Qel
