#include "media/Qel_ClipRecorder.hpp"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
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

ClipRecorder::~ClipRecorder()
{
    Close(true);
}

bool ClipRecorder::Open(const std::string& path, int width, int height, int quality,
                        std::string& error)
{
    Close(true);
    fPath = path;
    fSourceWidth = width;
    fSourceHeight = height;
    fWidth = width & ~1;
    fHeight = height & ~1;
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
    fCodec->bit_rate = kBitRates[quality >= 0 && quality <= 2 ? quality : 0];
    fCodec->width = fWidth;
    fCodec->height = fHeight;
    fCodec->time_base = AVRational{1, 1000};
    fCodec->framerate = AVRational{30, 1};
    fCodec->gop_size = 30;
    fCodec->pix_fmt = AV_PIX_FMT_YUV420P;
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
    fFrame->format = AV_PIX_FMT_YUV420P;
    fFrame->width = fWidth;
    fFrame->height = fHeight;
    if (r >= 0)
    {
        r = av_frame_get_buffer(fFrame, 0);
    }
    if (r >= 0)
    {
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

bool ClipRecorder::Encode(AVFrame* frame)
{
    int r = avcodec_send_frame(fCodec, frame);
    while (r >= 0)
    {
        r = avcodec_receive_packet(fCodec, fPacket);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
        {
            return true;
        }
        if (r < 0)
        {
            break;
        }
        av_packet_rescale_ts(fPacket, fCodec->time_base, fStream->time_base);
        fPacket->stream_index = fStream->index;
        r = av_interleaved_write_frame(fFormat, fPacket);
    }
    fFailed = true;
    return false;
}

bool ClipRecorder::AddFrame(const std::uint8_t* rgba, double seconds)
{
    if (!fFormat || fFailed || !rgba || !std::isfinite(seconds) || seconds < 0.0)
    {
        return false;
    }
    const std::int64_t pts = std::int64_t(std::llround(seconds * 1000.0));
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
    const int strides[1] = {fSourceWidth * 4};
    sws_scale(fScaler, planes, strides, 0, fSourceHeight, fFrame->data, fFrame->linesize);
    fFrame->pts = pts;
    fLastPts = pts;
    return Encode(fFrame);
}

bool ClipRecorder::Finish()
{
    if (!fFormat)
    {
        return false;
    }
    bool ok = !fFailed && Encode(nullptr);
    ok = av_write_trailer(fFormat) == 0 && ok;
    Close(!ok);
    return ok;
}

void ClipRecorder::Close(bool removeFile)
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
    av_frame_free(&fFrame);
    av_packet_free(&fPacket);
    sws_freeContext(fScaler);
    fScaler = nullptr;
    fStream = nullptr;
}

} // namespace Qel
