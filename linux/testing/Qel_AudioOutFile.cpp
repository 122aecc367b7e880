/*
 * Writes 16-bit stereo samples to a WAV file through libsndfile. The first Write with frames opens
 * the file at its rate, later ones append, and Close or the destructor finishes it.
 */
#include "Qel_AudioOutFile.hpp"

#include <cstdio>
#include <sndfile.h>

namespace Qel
{

AudioOutFile::~AudioOutFile()
{
    Close();
}

bool AudioOutFile::Open(uint32_t rate)
{
    // Opening is tried once. Later calls report whether the file is open, so a failed path prints
    // one message and a closed file is not overwritten.
    if (fFile || fFailed || fClosed)
    {
        return fFile != nullptr;
    }
    SF_INFO info = {};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(fPath.c_str(), SFM_WRITE, &info);
    if (!file)
    {
        std::fprintf(stderr, "korvel: --audio-out: cannot write %s: %s\n", fPath.c_str(),
                     sf_strerror(nullptr));
        fFailed = true;
        return false;
    }
    fFile = file;
    return true;
}

void AudioOutFile::Write(const int16_t* stereo, int frames, uint32_t rate)
{
    if (frames > 0 && Open(rate))
    {
        sf_writef_short(static_cast<SNDFILE*>(fFile), stereo, frames);
    }
}

bool AudioOutFile::Close()
{
    // A second Close, such as the destructor's, repeats the first result.
    if (fClosed)
    {
        return !fFailed;
    }
    if (!fFile && !fFailed)
    {
        Open(44100);
    }
    fClosed = true;
    if (fFile)
    {
        sf_close(static_cast<SNDFILE*>(fFile));
        fFile = nullptr;
    }
    return !fFailed;
}

void AudioOutFile::Sink(const int16_t* stereo, int frames, uint32_t rate, void* self)
{
    static_cast<AudioOutFile*>(self)->Write(stereo, frames, rate);
}

} // namespace Qel
