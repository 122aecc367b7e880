#pragma once

// MediaInput's reading over libavformat / libavcodec, in the media module.

#include "media/Qel_MediaModule.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVBufferPool;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace Qel
{

class AvMediaInput final : public MediaDecoder
{
public:
    AvMediaInput();
    ~AvMediaInput() override;
    AvMediaInput(const AvMediaInput&) = delete;
    AvMediaInput& operator=(const AvMediaInput&) = delete;

    bool Open(const char* pathOrUrl, MediaInput::Source source) override;
    bool OpenMemory(const std::uint8_t* data, std::size_t size) override;
    void Close() override;

    bool IsOpen() const override { return fFormat != nullptr; }
    const char* ErrorText() const override { return fError; }
    double Duration() const override;

    bool HasVideo() const override { return fVideo != nullptr; }
    int Width() const override { return fWidth; }
    int Height() const override { return fHeight; }
    const std::uint8_t* Pixels() const override { return fPixels.data(); }
    double PictureTime() const override { return fPictureTime; }
    bool AdvanceTo(double seconds) override;
    bool VideoEnded() const override { return fVideoDone && !fHavePending; }

    bool HasAudio() const override { return fAudio != nullptr; }
    void SetAudioOutput(int rate) override;
    int ReadAudio(std::int16_t* out, int frames) override;
    bool AudioEnded() const override;

    bool Seek(double seconds) override;

    static bool Probe(const char* path, MediaProbe& out);

    // The reading side of OpenMemory (libavformat's callbacks).
    int ReadMemoryBytes(std::uint8_t* buffer, int size);
    std::int64_t SeekMemoryBytes(std::int64_t offset, int whence);
    // The video decoder's picture buffers (its get_buffer2): all planes in
    // one buffer from the input's own pool; negative for pictures left to
    // libavcodec's own allocator.
    int PictureBuffer(AVCodecContext* context, AVFrame* frame);

private:
    bool Finish(AVFormatContext* format);
    bool OpenDecoder(int stream, AVCodecContext*& context);
    bool ReadPacket();
    bool DecodeVideoFrame();
    void DecodeAudioPacket(const AVPacket* packet);
    void DrainAudio(bool flush);
    void Convert();
    void Fail(const char* what, int code);
    double FrameTime(const AVFrame* frame, int stream) const;

    AVFormatContext* fFormat = nullptr;
    AVIOContext* fMemoryIO = nullptr;
    const std::uint8_t* fMemory = nullptr;
    std::size_t fMemorySize = 0;
    std::size_t fMemoryPos = 0;

    AVCodecContext* fVideo = nullptr;
    AVCodecContext* fAudio = nullptr;
    int fVideoStream = -1;
    int fAudioStream = -1;
    AVPacket* fPacket = nullptr;
    AVFrame* fPending = nullptr; // decoded, not yet shown
    AVFrame* fShown = nullptr;   // the frame behind Pixels()
    AVFrame* fAudioFrame = nullptr;
    bool fHavePending = false;
    bool fVideoDone = false;
    bool fVideoFlushed = false;
    bool fInputDone = false;
    bool fShownAny = false;

    // Video packets read while looking for sound wait here for the decoder.
    static constexpr int kQueueSize = 64;
    AVPacket* fQueue[kQueueSize] = {};
    int fQueueHead = 0;
    int fQueueCount = 0;

    AVBufferPool* fPicturePool = nullptr;
    std::size_t fPicturePoolSize = 0;

    SwsContext* fScaler = nullptr;
    int fWidth = 0;
    int fHeight = 0;
    std::vector<std::uint8_t> fPixels;
    double fPictureTime = 0.0;

    SwrContext* fResampler = nullptr;
    int fOutRate = 0;
    std::vector<std::int16_t> fRing; // stereo frames
    std::size_t fRingStart = 0;      // in frames
    std::size_t fRingCount = 0;
    std::vector<std::int16_t> fConverted;
    bool fAudioFlushed = false;
    // After a seek: the time sound starts again, until the first decoded
    // sound tells how many frames before it to drop.
    double fAudioSkipTo = -1.0;
    std::int64_t fAudioSkipFrames = 0;

    char fError[160] = {};
};

} // namespace Qel
