#pragma once

#include <cstdint>
#include <vector>

namespace Qel
{

// A sound file read a piece at a time as 16-bit PCM (mono or stereo; more
// channels are mixed down to mono), for sounds too long to decode at once.
class SoundStream
{
public:
    SoundStream() = default;
    ~SoundStream();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    bool Open(const char* path);
    // Reads up to `frames` frames into `out` (resized to what was read);
    // returns the frames read, 0 at the end or on error.
    int64_t Read(int64_t frames, std::vector<int16_t>& out);
    bool Seek(int64_t frame);

    int Channels() const { return fOutChannels; }
    int Rate() const { return fRate; }
    int64_t Frames() const { return fFrames; }

private:
    int64_t CountFrames();

    void* fFile = nullptr;
    int fChannels = 0;
    int fOutChannels = 0;
    int fRate = 0;
    int64_t fFrames = 0;
    std::vector<int16_t> fScratch;
};

} // namespace Qel
