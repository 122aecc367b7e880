#pragma once

// Reading audio-visual files through libavformat / libavcodec: one input
// (a local file, a remote URL or bytes in memory), its first video stream
// converted to RGBA and its first audio stream resampled to interleaved
// 16-bit stereo.
//
// Local paths may only use the "file" protocol, remote URLs only
// "http,https,tcp,tls", and bytes in memory no protocol at all: a container
// that names other resources (playlists, references) cannot reach beyond them.
//
// The reading itself is the media module's (Qel_MediaModule.hpp), opened on
// the first Open or Probe; when it cannot be, Open fails and ErrorText() says
// why.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Qel
{

class MediaDecoder;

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

    bool IsOpen() const;
    const char* ErrorText() const;

    // Seconds; NaN when the container does not tell.
    double Duration() const;

    bool HasVideo() const;
    int Width() const;
    int Height() const;
    // Width x Height RGBA pixels of the current picture (black before the
    // first one).
    const std::uint8_t* Pixels() const;
    double PictureTime() const;

    // Brings the picture to the last frame whose time is at or before
    // `seconds` (the first frame when none is). True when the picture
    // changed. Only frames that are shown are converted.
    bool AdvanceTo(double seconds);
    // True once every video frame has been shown.
    bool VideoEnded() const;

    // Audio, resampled to `rate` Hz stereo 16-bit; call once before reading.
    bool HasAudio() const;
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

private:
    // The module's decoder, made on first use; false (with fError) when the
    // module cannot be opened.
    bool MakeDecoder();

    std::unique_ptr<MediaDecoder> fDecoder;
    const char* fError = "";
};

} // namespace Qel
