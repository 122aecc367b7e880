/*
 * Declares a clip writer that takes RGBA pictures and 16-bit sound samples and holds the libav
 * objects of one output file. Open starts a clip and Finish ends it; in between, AddFrame and
 * AddSound feed two separate streams. Whether a clip is open and whether it has sound are read
 * from the format and codec pointers, not from flags.
 */
#pragma once

// ClipRecorder's writing over libavformat / libavcodec, in the media module.

#include "media/Qel_MediaModule.hpp"

#include <cstdint>
#include <string>
#include <vector>

// Declared only, so that including this header does not pull in libav's own.
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace Qel
{

class AvClipRecorder final : public MediaEncoder
{
public:
    AvClipRecorder() = default;
    ~AvClipRecorder() override;
    // The object holds raw libav pointers, and a copy would share them with the original.
    AvClipRecorder(const AvClipRecorder&) = delete;
    AvClipRecorder& operator=(const AvClipRecorder&) = delete;

    bool Open(const std::string& path, int width, int height, int quality, bool sound,
              std::string& error) override;
    bool AddFrame(const std::uint8_t* rgba, double seconds) override;
    bool AddSound(const std::int16_t* samples, int count) override;
    std::int64_t SoundSamples() const override
    {
        // Sound still waiting for a full frame counts too: 2048 encoded and 300 waiting give 2348.
        return fSoundSamples + std::int64_t(fSoundPending.size());
    }
    bool HasSound() const override { return fSoundCodec != nullptr; }
    bool Finish() override;
    bool IsOpen() const override { return fFormat != nullptr; }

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
