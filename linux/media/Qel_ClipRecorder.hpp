#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Qel
{

class MediaEncoder;

// Writes RGBA pictures as an MPEG-4 video stream into a Matroska file: the
// camera picker's recordings. Pictures are stamped with the time given (in
// seconds from the first), at millisecond precision; one at the same
// millisecond as the last is dropped. Sound, when asked for, is mono 16-bit
// at kSoundRate, encoded as Opus (FLAC, else PCM, when this libavcodec has
// no Opus encoder) and stamped by its own sample count from the first
// picture. A recorder destroyed before Finish removes its file. The writing
// is the media module's (Qel_MediaModule.hpp), opened on the first Open;
// when it cannot be, Open fails and says why.
class ClipRecorder
{
public:
    ClipRecorder();
    ~ClipRecorder();
    ClipRecorder(const ClipRecorder&) = delete;
    ClipRecorder& operator=(const ClipRecorder&) = delete;

    static constexpr int kSoundRate = 48000;

    // quality 0 low, 1 medium, 2 high (the bit rate). With `sound`, the clip
    // also has a sound stream. False with `error`.
    bool Open(const std::string& path, int width, int height, int quality, bool sound,
              std::string& error);
    bool AddFrame(const std::uint8_t* rgba, double seconds);
    // Appends mono samples to the sound stream.
    bool AddSound(const std::int16_t* samples, int count);
    // The sound's length so far, in samples.
    std::int64_t SoundSamples() const;
    bool HasSound() const;
    // Flushes the encoder and writes the file's index; false when anything
    // failed (the file is then removed).
    bool Finish();
    bool IsOpen() const;

private:
    std::unique_ptr<MediaEncoder> fEncoder;
};

} // namespace Qel
