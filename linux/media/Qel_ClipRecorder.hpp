#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace Qel
{

// Writes RGBA pictures as an MPEG-4 video stream into a Matroska file: the
// camera picker's recordings. Pictures are stamped with the time given (in
// seconds from the first), at millisecond precision; one at the same
// millisecond as the last is dropped. Sound, when asked for, is mono 16-bit
// at kSoundRate, encoded as Opus (FLAC, else PCM, when this libavcodec has
// no Opus encoder) and stamped by its own sample count from the first
// picture. A recorder destroyed before Finish removes its file.
class ClipRecorder
{
public:
    ClipRecorder() = default;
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
    std::int64_t SoundSamples() const { return fSoundSamples + std::int64_t(fSoundPending.size()); }
    bool HasSound() const { return fSoundCodec != nullptr; }
    // Flushes the encoder and writes the file's index; false when anything
    // failed (the file is then removed).
    bool Finish();
    bool IsOpen() const { return fFormat != nullptr; }

private:
    bool Encode(AVFrame* frame);
    bool EncodeOn(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
    bool OpenSound(std::string& error);
    bool EncodeSound(int count);
    void Close(bool removeFile);

    std::string fPath;
    AVFormatContext* fFormat = nullptr;
    AVCodecContext* fCodec = nullptr;
    AVStream* fStream = nullptr;
    AVFrame* fFrame = nullptr;
    AVPacket* fPacket = nullptr;
    SwsContext* fScaler = nullptr;
    int fSourceWidth = 0;
    int fSourceHeight = 0;
    int fWidth = 0;
    int fHeight = 0;
    std::int64_t fLastPts = -1;
    bool fFailed = false;

    AVCodecContext* fSoundCodec = nullptr;
    AVStream* fSoundStream = nullptr;
    AVFrame* fSoundFrame = nullptr;
    int fSoundFrameSize = 0;                 // samples an encoded frame takes
    std::int64_t fSoundSamples = 0;          // encoded so far
    std::vector<std::int16_t> fSoundPending; // less than a frame, waiting
};

} // namespace Qel
