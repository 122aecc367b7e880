#pragma once

// Reading audio-visual files through libavformat / libavcodec: one input
// (a local file, a remote URL or bytes in memory), its first video stream
// converted to RGBA and its first audio stream resampled to interleaved
// 16-bit stereo.
//
// Local paths may only use the "file" protocol, remote URLs only
// "http,https,tcp,tls", and bytes in memory no protocol at all: a container
// that names other resources (playlists, references) cannot reach beyond them.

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

// What a quick look at a clip answers.
struct MediaProbe
{
    double duration = 0.0;  // seconds; 0 when unknown
    long long fileSize = 0; // bytes
    int width = 0;          // of the first video stream; 0 without one
    int height = 0;
    bool hasAudio = false;
};

class MediaInput
{
public:
    enum Source
    {
        kFile,   // a path in the file system
        kRemote, // an http, https, tcp or tls URL
    };

    MediaInput();
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // Opens the clip and its decoders; false (with ErrorText()) when it
    // cannot be read or has neither a video nor an audio stream it can decode.
    bool Open(const char* pathOrUrl, Source source);
    // Reads the clip from bytes the caller keeps alive while the input is open.
    bool OpenMemory(const std::uint8_t* data, std::size_t size);
    void Close();

    bool IsOpen() const { return fFormat != nullptr; }
    const char* ErrorText() const { return fError; }

    // Seconds; NaN when the container does not tell.
    double Duration() const;

    bool HasVideo() const { return fVideo != nullptr; }
    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    // Width x Height RGBA pixels of the current picture (black before the
    // first one).
    const std::uint8_t* Pixels() const { return fPixels.data(); }
    double PictureTime() const { return fPictureTime; }

    // Brings the picture to the last frame whose time is at or before
    // `seconds` (the first frame when none is). True when the picture
    // changed. Only frames that are shown are converted.
    bool AdvanceTo(double seconds);
    // True once every video frame has been shown.
    bool VideoEnded() const { return fVideoDone && !fHavePending; }

    // Audio, resampled to `rate` Hz stereo 16-bit; call once before reading.
    bool HasAudio() const { return fAudio != nullptr; }
    void SetAudioOutput(int rate);
    // Copies up to `frames` stereo frames of sound into `out`, reading on in
    // the file as needed; answers the frames copied (fewer at the end).
    int ReadAudio(std::int16_t* out, int frames);
    bool AudioEnded() const;

    // Starts again at `seconds` (the picture is the frame at that time).
    bool Seek(double seconds);

    // Duration and size of a clip in the file system; false when the file is
    // not a clip this build can read.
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
