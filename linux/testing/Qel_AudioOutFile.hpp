#pragma once

#include <cstdint>
#include <string>

namespace Qel
{

// `--audio-out`: the mix the kit renders on the virtual clock, written as a
// 16-bit stereo WAV file at the kit's rate. Its time 0 is the game's first
// frame: the kit hands over the frames before it started as silence. The
// file is created with the first samples (empty at 44100 Hz on Close when
// there were none); the header is completed when it closes.
class AudioOutFile
{
public:
    explicit AudioOutFile(std::string path) : fPath(std::move(path)) {}
    ~AudioOutFile();
    AudioOutFile(const AudioOutFile&) = delete;
    AudioOutFile& operator=(const AudioOutFile&) = delete;

    void Write(const int16_t* stereo, int frames, uint32_t rate);
    // Completes the file; false when it could not be written.
    bool Close();

    // The kit's render sink.
    static void Sink(const int16_t* stereo, int frames, uint32_t rate, void* self);

private:
    bool Open(uint32_t rate);

    std::string fPath;
    void* fFile = nullptr;
    bool fFailed = false;
    bool fClosed = false;
};

} // namespace Qel
