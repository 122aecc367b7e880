/*
 * Writes RGBA pictures and optional mono sound into a Matroska file through libav. Open builds the
 * muxer, the encoders and the colour converter and writes the header; AddFrame and AddSound then
 * feed the two encoders, whose packets EncodeOn interleaves into the file. Finish drains both
 * encoders and writes the trailer. An error while encoding sets fFailed, after which further input
 * is refused and Finish removes the file. Close releases everything and serves failed opens,
 * Finish and the destructor alike.
 */
#include "media/libav/Qel_AvClipRecorder.hpp"

#include "media/Qel_ClipRecorder.hpp"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace Qel
{

namespace
{

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

} // namespace

AvClipRecorder::~AvClipRecorder()
{
    Close(true);
}

bool AvClipRecorder::Open(const std::string& path, int width, int height, int quality, bool sound,
                          std::string& error)
{
    // Has to come before fPath changes: it drops a recording still under way and removes that
    // recording's file by its old path.
    Close(true);
    fPath = path;
    fSourceWidth = width;
    fSourceHeight = height;
    // YUV 4:2:0 stores colour at half size in both directions, so the sides are rounded down to
    // even numbers: 641 becomes 640, and 1 becomes 0, which is refused below.
    fWidth = width & ~1;
    fHeight = height & ~1;
    // Below every valid time, so a first frame at 0 ms is accepted.
    fLastPts = -1;
    fFailed = false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec || fWidth <= 0 || fHeight <= 0)
    {
        error = codec ? "no picture size" : "no MPEG-4 encoder in this libavcodec";
        return false;
    }
    int r = avformat_alloc_output_context2(&fFormat, nullptr, "matroska", path.c_str());
    if (r < 0 || !fFormat)
    {
        error = AvError(r);
        fFormat = nullptr;
        return false;
    }
    fStream = avformat_new_stream(fFormat, nullptr);
    fCodec = avcodec_alloc_context3(codec);
    fFrame = av_frame_alloc();
    fPacket = av_packet_alloc();
    if (!fStream || !fCodec || !fFrame || !fPacket)
    {
        error = "out of memory";
        Close(true);
        return false;
    }
    static const std::int64_t kBitRates[3] = {500000, 1000000, 2500000};
    // A quality outside 0 to 2 gets the lowest rate.
    fCodec->bit_rate = kBitRates[quality >= 0 && quality <= 2 ? quality : 0];
    fCodec->width = fWidth;
    fCodec->height = fHeight;
    // Timestamps count milliseconds, which lets frames come at uneven intervals; the frame rate
    // below does not space them.
    fCodec->time_base = AVRational{1, 1000};
    fCodec->framerate = AVRational{30, 1};
    fCodec->gop_size = 30;
    fCodec->pix_fmt = AV_PIX_FMT_YUV420P;
    // Such a container keeps the codec's setup data in its own header, so the flag must be set
    // before the encoder opens.
    if (fFormat->oformat->flags & AVFMT_GLOBALHEADER)
    {
        fCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    r = avcodec_open2(fCodec, codec, nullptr);
    if (r >= 0)
    {
        r = avcodec_parameters_from_context(fStream->codecpar, fCodec);
    }
    fStream->time_base = fCodec->time_base;
    // The sound stream has to exist before the header is written, as the header describes the
    // streams.
    if (r >= 0 && sound && !OpenSound(error))
    {
        Close(true);
        return false;
    }
    fFrame->format = AV_PIX_FMT_YUV420P;
    fFrame->width = fWidth;
    fFrame->height = fHeight;
    if (r >= 0)
    {
        r = av_frame_get_buffer(fFrame, 0);
    }
    if (r >= 0)
    {
        // Until this succeeds pb is null and Close removes nothing, so an earlier failure leaves a
        // file already at this path alone.
        r = avio_open(&fFormat->pb, path.c_str(), AVIO_FLAG_WRITE);
    }
    if (r >= 0)
    {
        r = avformat_write_header(fFormat, nullptr);
    }
    fScaler = r >= 0 ? sws_getContext(width, height, AV_PIX_FMT_RGBA, fWidth, fHeight,
                                      AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr)
                     : nullptr;
    if (r < 0 || !fScaler)
    {
        error = r < 0 ? AvError(r) : "no colour converter";
        Close(true);
        return false;
    }
    return true;
}

// Adds the sound stream and its encoder to the open muxer. On failure it leaves what it has
// allocated for the caller's Close(true) to free.
bool AvClipRecorder::OpenSound(std::string& error)
{
    // Opus is small; FLAC and PCM are there in every build.
    const AVCodec* codec = avcodec_find_encoder_by_name("libopus");
    if (!codec)
    {
        codec = avcodec_find_encoder(AV_CODEC_ID_FLAC);
    }
    if (!codec)
    {
        codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    }
    fSoundStream = codec ? avformat_new_stream(fFormat, nullptr) : nullptr;
    fSoundCodec = fSoundStream ? avcodec_alloc_context3(codec) : nullptr;
    fSoundFrame = av_frame_alloc();
    if (!fSoundCodec || !fSoundFrame)
    {
        error = codec ? "out of memory" : "no sound encoder in this libavcodec";
        return false;
    }
    fSoundCodec->sample_fmt = AV_SAMPLE_FMT_S16;
    fSoundCodec->sample_rate = ClipRecorder::kSoundRate;
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&fSoundCodec->ch_layout, &mono);
    // One tick is one sample, so a frame's pts is simply the number of samples sent before it.
    fSoundCodec->time_base = AVRational{1, ClipRecorder::kSoundRate};
    fSoundCodec->bit_rate = 48000;
    if (fFormat->oformat->flags & AVFMT_GLOBALHEADER)
    {
        fSoundCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int r = avcodec_open2(fSoundCodec, codec, nullptr);
    if (r >= 0)
    {
        r = avcodec_parameters_from_context(fSoundStream->codecpar, fSoundCodec);
    }
    fSoundStream->time_base = fSoundCodec->time_base;
    // Codecs without a fixed frame size take any; 1024 samples a frame.
    fSoundFrameSize = fSoundCodec->frame_size > 0 ? fSoundCodec->frame_size : 1024;
    fSoundFrame->format = AV_SAMPLE_FMT_S16;
    fSoundFrame->sample_rate = ClipRecorder::kSoundRate;
    // Sets how much the buffer allocated below can hold; EncodeSound must not be given a larger
    // count.
    fSoundFrame->nb_samples = fSoundFrameSize;
    if (r >= 0)
    {
        r = av_channel_layout_copy(&fSoundFrame->ch_layout, &mono);
    }
    if (r >= 0)
    {
        r = av_frame_get_buffer(fSoundFrame, 0);
    }
    if (r < 0)
    {
        error = AvError(r);
        return false;
    }
    fSoundPending.reserve(std::size_t(fSoundFrameSize) * 2);
    fSoundSamples = 0;
    return true;
}

bool AvClipRecorder::Encode(AVFrame* frame)
{
    return EncodeOn(fCodec, fStream, frame);
}

// Sends one frame, or null to drain the encoder, and writes every packet that is ready. One frame
// may yield no packet or several, so it reads until the encoder wants more input (EAGAIN) or is
// empty (EOF); both mean success. Any other error sets fFailed for the whole recording.
bool AvClipRecorder::EncodeOn(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
{
    int r = avcodec_send_frame(codec, frame);
    while (r >= 0)
    {
        r = avcodec_receive_packet(codec, fPacket);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
        {
            return true;
        }
        if (r < 0)
        {
            break;
        }
        // Writing the header may change a stream's time base, so packet times are converted from
        // the encoder's units.
        av_packet_rescale_ts(fPacket, codec->time_base, stream->time_base);
        fPacket->stream_index = stream->index;
        // Takes over the packet's reference and leaves it blank, so the one fPacket can serve both
        // streams.
        r = av_interleaved_write_frame(fFormat, fPacket);
    }
    fFailed = true;
    return false;
}

// Encodes the first `count` pending samples as one frame.
bool AvClipRecorder::EncodeSound(int count)
{
    // The encoder may still hold the buffer of the previous frame, which must not be overwritten.
    if (av_frame_make_writable(fSoundFrame) < 0)
    {
        fFailed = true;
        return false;
    }
    fSoundFrame->nb_samples = count;
    std::memcpy(fSoundFrame->data[0], fSoundPending.data(), std::size_t(count) * 2);
    fSoundFrame->pts = fSoundSamples;
    fSoundSamples += count;
    fSoundPending.erase(fSoundPending.begin(), fSoundPending.begin() + count);
    return EncodeOn(fSoundCodec, fSoundStream, fSoundFrame);
}

bool AvClipRecorder::AddSound(const std::int16_t* samples, int count)
{
    if (!fFormat || fFailed || !fSoundCodec || (!samples && count > 0) || count < 0)
    {
        return false;
    }
    while (count > 0)
    {
        // At least 1 here, since a full frame is encoded at once. With frames of 1024 and 1000
        // samples pending, 100 new ones split into 24, which complete a frame, and 76 that wait.
        const int room = fSoundFrameSize - int(fSoundPending.size());
        const int n = std::min(room, count);
        fSoundPending.insert(fSoundPending.end(), samples, samples + n);
        samples += n;
        count -= n;
        if (int(fSoundPending.size()) == fSoundFrameSize && !EncodeSound(fSoundFrameSize))
        {
            return false;
        }
    }
    return true;
}

bool AvClipRecorder::AddFrame(const std::uint8_t* rgba, double seconds)
{
    if (!fFormat || fFailed || !rgba || !std::isfinite(seconds) || seconds < 0.0)
    {
        return false;
    }
    const std::int64_t pts = std::int64_t(std::llround(seconds * 1000.0));
    // Times must rise strictly for the encoder. Frames at 0.0331 s and 0.0334 s both round to 33
    // ms, so the second is skipped and still reported as success.
    if (pts <= fLastPts)
    {
        return true;
    }
    if (av_frame_make_writable(fFrame) < 0)
    {
        fFailed = true;
        return false;
    }
    const std::uint8_t* const planes[1] = {rgba};
    // The rows have the source's width, not the evened one; the scaler makes up the difference.
    const int strides[1] = {fSourceWidth * 4};
    sws_scale(fScaler, planes, strides, 0, fSourceHeight, fFrame->data, fFrame->linesize);
    fFrame->pts = pts;
    fLastPts = pts;
    return Encode(fFrame);
}

bool AvClipRecorder::Finish()
{
    if (!fFormat)
    {
        return false;
    }
    bool ok = !fFailed && Encode(nullptr);
    // A short frame is acceptable to a fixed-size encoder only as its last, so the remaining
    // samples wait until here.
    if (fSoundCodec && ok)
    {
        // The last, shorter frame, then what the encoder holds back.
        ok = (fSoundPending.empty() || EncodeSound(int(fSoundPending.size()))) &&
             EncodeOn(fSoundCodec, fSoundStream, nullptr);
    }
    // The call stands before "&& ok" so that the trailer is written even after an error; an open
    // fFormat here means that Open wrote the header.
    ok = av_write_trailer(fFormat) == 0 && ok;
    Close(!ok);
    return ok;
}

// Can be called in any state, since libav's free functions accept null and the pointers are
// cleared afterwards. The file is closed before it is unlinked and before the context that holds
// pb goes.
void AvClipRecorder::Close(bool removeFile)
{
    if (fFormat)
    {
        if (fFormat->pb)
        {
            avio_closep(&fFormat->pb);
            if (removeFile)
            {
                unlink(fPath.c_str());
            }
        }
        avformat_free_context(fFormat);
        fFormat = nullptr;
    }
    avcodec_free_context(&fCodec);
    avcodec_free_context(&fSoundCodec);
    av_frame_free(&fSoundFrame);
    // The streams belong to fFormat and went with it, so their pointers are just cleared.
    fSoundStream = nullptr;
    fSoundPending.clear();
    fSoundSamples = 0;
    av_frame_free(&fFrame);
    av_packet_free(&fPacket);
    sws_freeContext(fScaler);
    fScaler = nullptr;
    fStream = nullptr;
}

} // namespace Qel
