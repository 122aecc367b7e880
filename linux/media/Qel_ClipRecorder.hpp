#pragma once

#include <cstdint>
#include <string>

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
// millisecond as the last is dropped. A recorder destroyed before Finish
// removes its file.
class ClipRecorder
{
public:
    ClipRecorder() = default;
    ~ClipRecorder();
    ClipRecorder(const ClipRecorder&) = delete;
    ClipRecorder& operator=(const ClipRecorder&) = delete;

    // quality 0 low, 1 medium, 2 high (the bit rate). False with `error`.
    bool Open(const std::string& path, int width, int height, int quality, std::string& error);
    bool AddFrame(const std::uint8_t* rgba, double seconds);
    // Flushes the encoder and writes the file's index; false when anything
    // failed (the file is then removed).
    bool Finish();
    bool IsOpen() const { return fFormat != nullptr; }

private:
    bool Encode(AVFrame* frame);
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
};

} // namespace Qel
