/*
 * Decodes a clip from a file, a URL or a block of memory into one RGBA picture and a ring of
 * 16-bit stereo sound. Open and OpenMemory both end in Finish, which picks the streams and opens
 * their decoders. AdvanceTo then pulls pictures and ReadAudio pulls sound, both through
 * ReadPacket, which queues video packets and decodes sound packets at once into the ring.
 * SetAudioOutput has to come before sound is wanted, since sound packets are dropped while there
 * is no resampler. Seek empties the queue, the ring and the decoders together, so that picture and
 * sound restart from the same place.
 */
#include "media/libav/Qel_AvMediaInput.hpp"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Qel
{

namespace
{

// Larger pictures are refused: the RGBA copy of one would pass 64 MB.
constexpr int kMaxInputSide = 8192;
// A second limit beside the side length: 8192 x 2048 is just accepted, 8192 x 8192 passes the side
// check but not this one.
constexpr long long kMaxInputPixels = 16LL * 1024 * 1024;
// Remote reads give up after this long without data, in microseconds.
const char kRemoteTimeout[] = "10000000";
// Sound decoded ahead of the listener, in seconds.
constexpr int kRingSeconds = 4;
constexpr int kIOBufferSize = 4096;

int ReadMemory(void* opaque, std::uint8_t* buffer, int size);
std::int64_t SeekMemory(void* opaque, std::int64_t offset, int whence);

// Lines and planes start on 64-byte boundaries, as libavcodec's own
// allocator has them.
constexpr std::size_t kPictureAlign = 64;

// Adds 63 and clears the low six bits, which works because the alignment is a power of two: 1
// gives 64, 64 stays 64, 65 gives 128.
std::size_t AlignUp(std::size_t n)
{
    return (n + kPictureAlign - 1) & ~(kPictureAlign - 1);
}

// Any negative result from PictureBuffer, a failed allocation included, falls back to libavcodec's
// allocator, so an unusual pixel format still decodes.
int GetPictureBuffer(AVCodecContext* context, AVFrame* frame, int flags)
{
    auto* input = static_cast<AvMediaInput*>(context->opaque);
    const int result = input ? input->PictureBuffer(context, frame) : -1;
    return result >= 0 ? result : avcodec_default_get_buffer2(context, frame, flags);
}

} // namespace

AvMediaInput::AvMediaInput()
{
    // Damaged clips are reported by the caller, not by libav's own log.
    static const bool sQuiet = []
    {
        // The level is global to the process, so the static initializer sets it once, when the
        // first input is built.
        av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)sQuiet;
    // These are allocated once and reused for each clip; Close only drops what they refer to.
    fPacket = av_packet_alloc();
    fPending = av_frame_alloc();
    fShown = av_frame_alloc();
    fAudioFrame = av_frame_alloc();
    for (AVPacket*& slot : fQueue)
    {
        slot = av_packet_alloc();
    }
}

AvMediaInput::~AvMediaInput()
{
    // Close still unreferences the queue slots and frames, so it has to run before they are freed.
    Close();
    for (AVPacket*& slot : fQueue)
    {
        av_packet_free(&slot);
    }
    av_frame_free(&fAudioFrame);
    av_frame_free(&fPending);
    av_frame_free(&fShown);
    av_packet_free(&fPacket);
}

// A negative code adds libav's own text after a colon; a code of 0 leaves the message alone. Text
// too long for fError is cut. Close clears fError, so the failure paths call Close first and Fail
// after it.
void AvMediaInput::Fail(const char* what, int code)
{
    char reason[96] = "";
    if (code < 0)
    {
        av_strerror(code, reason, sizeof(reason));
    }
    std::snprintf(fError, sizeof(fError), "%s%s%s", what, reason[0] ? ": " : "", reason);
}

bool AvMediaInput::Open(const char* pathOrUrl, MediaInput::Source source)
{
    Close();
    if (!pathOrUrl || !*pathOrUrl)
    {
        Fail("no path", 0);
        return false;
    }
    AVDictionary* options = nullptr;
    // The list also holds for whatever the clip itself refers to, such as the entries of a
    // playlist: a local one cannot reach the network and a remote one cannot reach local files.
    av_dict_set(&options, "protocol_whitelist",
                source == MediaInput::kRemote ? "http,https,tcp,tls" : "file", 0);
    if (source == MediaInput::kRemote)
    {
        av_dict_set(&options, "rw_timeout", kRemoteTimeout, 0);
    }
    AVFormatContext* format = nullptr;
    // A path is always a file, even when it looks like "name:rest".
    char* url = nullptr;
    if (source == MediaInput::kFile)
    {
        url = av_asprintf("file:%s", pathOrUrl);
    }
    // On failure this frees the context and leaves format null, so the error path has only the
    // options and the url to release.
    const int result = avformat_open_input(&format, url ? url : pathOrUrl, nullptr, &options);
    av_free(url);
    av_dict_free(&options);
    if (result < 0)
    {
        Fail("cannot open", result);
        return false;
    }
    return Finish(format);
}

// The bytes are not copied: data has to stay valid and unchanged until Close, as reads go on
// during playback.
bool AvMediaInput::OpenMemory(const std::uint8_t* data, std::size_t size)
{
    Close();
    fMemory = data;
    fMemorySize = size;
    fMemoryPos = 0;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIOBufferSize));
    // The 0 makes the context read-only, and passing this as opaque lets the callbacks find their
    // way back to the object.
    fMemoryIO = avio_alloc_context(buffer, kIOBufferSize, 0, this, ReadMemory, nullptr, SeekMemory);
    AVFormatContext* format = avformat_alloc_context();
    if (!fMemoryIO || !format)
    {
        avformat_free_context(format);
        Close();
        Fail("out of memory", 0);
        return false;
    }
    format->pb = fMemoryIO;
    // With this flag avformat_close_input leaves pb alone, so Close frees fMemoryIO itself.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    // Bytes in memory may name no other resource at all.
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    const int result = avformat_open_input(&format, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (result < 0)
    {
        Close();
        Fail("cannot open", result);
        return false;
    }
    return Finish(format);
}

// Takes ownership of format. It is stored before anything can fail, so that Close releases it on
// each error path.
bool AvMediaInput::Finish(AVFormatContext* format)
{
    fFormat = format;
    int result = avformat_find_stream_info(fFormat, nullptr);
    if (result < 0)
    {
        Close();
        Fail("cannot read the streams", result);
        return false;
    }
    const int video = av_find_best_stream(fFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0 && OpenDecoder(video, fVideo))
    {
        // fWidth and fHeight are fixed here for the whole clip; Convert scales later frames to
        // them if the stream changes size.
        const int w = fVideo->width;
        const int h = fVideo->height;
        if (w > 0 && h > 0 && w <= kMaxInputSide && h <= kMaxInputSide &&
            (long long)w * h <= kMaxInputPixels)
        {
            fVideoStream = video;
            fWidth = w;
            fHeight = h;
            fPixels.assign(std::size_t(w) * h * 4, 0);
            for (std::size_t i = 3; i < fPixels.size(); i += 4)
            {
                // With alpha at 255 the picture is opaque black until the first frame is
                // converted.
                fPixels[i] = 255;
            }
        }
        else
        {
            // A picture of unusable size drops only the video; the clip may still open for its
            // sound.
            avcodec_free_context(&fVideo);
        }
    }
    // Passing the video stream prefers sound from the same program; a negative index means no
    // preference.
    const int audio = av_find_best_stream(fFormat, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
    if (audio >= 0 && OpenDecoder(audio, fAudio))
    {
        if (fAudio->sample_rate > 0 && fAudio->ch_layout.nb_channels > 0)
        {
            fAudioStream = audio;
        }
        else
        {
            avcodec_free_context(&fAudio);
        }
    }
    if (!fVideo && !fAudio)
    {
        Close();
        Fail("no video or sound this build can decode", 0);
        return false;
    }
    // With no video there is nothing to wait for, so VideoEnded is true from the start.
    fVideoDone = !fVideo;
    return true;
}

// The context is the member fVideo or fAudio itself. It stays null on failure, and that null is
// what HasVideo and HasAudio test.
bool AvMediaInput::OpenDecoder(int stream, AVCodecContext*& context)
{
    const AVCodecParameters* parameters = fFormat->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
    {
        return false;
    }
    context = avcodec_alloc_context3(codec);
    if (!context || avcodec_parameters_to_context(context, parameters) < 0)
    {
        avcodec_free_context(&context);
        return false;
    }
    // One thread: a frame comes out for each packet that goes in.
    context->thread_count = 1;
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && (codec->capabilities & AV_CODEC_CAP_DR1))
    {
        // Each picture in one pooled buffer: one reference to copy, not one a
        // plane, each time the decoder or we take a reference to a picture.
        context->opaque = this;
        // Only decoders with the DR1 capability accept buffers from outside. With one thread the
        // callback runs inside our own decode calls, so PictureBuffer uses the pool without a
        // lock.
        context->get_buffer2 = GetPictureBuffer;
    }
    if (avcodec_open2(context, codec, nullptr) < 0)
    {
        avcodec_free_context(&context);
        return false;
    }
    return true;
}

// Also works with nothing open, since the free calls accept null. It leaves the object as if new,
// ready for another Open.
void AvMediaInput::Close()
{
    avcodec_free_context(&fVideo);
    avcodec_free_context(&fAudio);
    if (fFormat)
    {
        // The demuxer goes before its I/O context, which it may still use while closing.
        avformat_close_input(&fFormat);
    }
    if (fMemoryIO)
    {
        // libavformat may have replaced the buffer given to it, so the current one is taken from
        // the context, which does not free it.
        av_freep(&fMemoryIO->buffer);
        avio_context_free(&fMemoryIO);
    }
    fMemory = nullptr;
    fMemorySize = fMemoryPos = 0;
    sws_freeContext(fScaler);
    fScaler = nullptr;
    // Pictures still referenced keep the pool until they go.
    av_buffer_pool_uninit(&fPicturePool);
    fPicturePoolSize = 0;
    swr_free(&fResampler);
    fOutRate = 0;
    for (AVPacket* slot : fQueue)
    {
        av_packet_unref(slot);
    }
    fQueueHead = fQueueCount = 0;
    av_frame_unref(fPending);
    av_frame_unref(fShown);
    av_frame_unref(fAudioFrame);
    fVideoStream = fAudioStream = -1;
    fHavePending = fVideoDone = fVideoFlushed = fInputDone = fShownAny = fAudioFlushed = false;
    fWidth = fHeight = 0;
    fPixels.clear();
    fPictureTime = 0.0;
    fRing.clear();
    fRingStart = fRingCount = 0;
    fAudioSkipTo = -1.0;
    fAudioSkipFrames = 0;
    fError[0] = '\0';
}

// NaN stands for an unknown length, so callers have to test for it. Otherwise microseconds become
// seconds: 2500000 gives 2.5.
double AvMediaInput::Duration() const
{
    if (!fFormat || fFormat->duration == AV_NOPTS_VALUE || fFormat->duration < 0)
    {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return double(fFormat->duration) / AV_TIME_BASE;
}

double AvMediaInput::FrameTime(const AVFrame* frame, int stream) const
{
    std::int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE)
    {
        ts = frame->pts;
    }
    if (ts == AV_NOPTS_VALUE)
    {
        // A frame without any timestamp takes the time of the picture last shown, or 0 before
        // there is one.
        return fShownAny ? fPictureTime : 0.0;
    }
    // Times count from the stream's own start (the sound's may begin
    // earlier, to be trimmed by its decoder).
    const AVStream* s = fFormat->streams[stream];
    if (s->start_time != AV_NOPTS_VALUE)
    {
        ts -= s->start_time;
    }
    else if (fFormat->start_time != AV_NOPTS_VALUE)
    {
        // The container's start is in microseconds and has to be brought to the stream's units
        // before the subtraction.
        ts -= av_rescale_q(fFormat->start_time, AV_TIME_BASE_Q, s->time_base);
    }
    // With a time base of 1/90000 and a start of 9000, timestamp 99000 gives 90000 / 90000 = 1.0
    // second.
    return double(ts) * av_q2d(s->time_base);
}

// Returns true for each packet read, even one that was dropped, and false once the input has
// ended. Callers make sure the video queue has room, because a video packet that finds it full is
// dropped.
bool AvMediaInput::ReadPacket()
{
    if (fInputDone)
    {
        return false;
    }
    const int result = av_read_frame(fFormat, fPacket);
    if (result < 0)
    {
        // The end, or a read that failed: either way nothing more comes.
        fInputDone = true;
        return false;
    }
    if (fPacket->stream_index == fVideoStream && fVideo && fQueueCount < kQueueSize)
    {
        // The slot after the last waiting packet, wrapping at the end: head 62 with 3 waiting
        // gives 65 % 64 = 1.
        AVPacket* slot = fQueue[(fQueueHead + fQueueCount) % kQueueSize];
        av_packet_move_ref(slot, fPacket);
        ++fQueueCount;
    }
    else if (fPacket->stream_index == fAudioStream && fResampler)
    {
        DecodeAudioPacket(fPacket);
    }
    av_packet_unref(fPacket);
    return true;
}

// Leaves the next picture in fPending and sets fHavePending. Each round asks the decoder first,
// then feeds it a waiting packet, and reads the input only when the queue is empty, which keeps
// packets in decoding order.
bool AvMediaInput::DecodeVideoFrame()
{
    if (!fVideo || fVideoDone)
    {
        return false;
    }
    for (;;)
    {
        const int result = avcodec_receive_frame(fVideo, fPending);
        if (result == 0)
        {
            fHavePending = true;
            return true;
        }
        // Only EAGAIN means more input is wanted. The end of the stream and a decoding error both
        // finish the video.
        if (result != AVERROR(EAGAIN))
        {
            fVideoDone = true;
            return false;
        }
        if (fQueueCount > 0)
        {
            AVPacket* packet = fQueue[fQueueHead];
            fQueueHead = (fQueueHead + 1) % kQueueSize;
            --fQueueCount;
            // A packet the decoder refuses is skipped.
            avcodec_send_packet(fVideo, packet);
            av_packet_unref(packet);
            continue;
        }
        // A successful read may have brought sound or another stream's packet; the loop then
        // simply tries again.
        if (!ReadPacket())
        {
            if (fVideoFlushed)
            {
                fVideoDone = true;
                return false;
            }
            // An empty packet tells the decoder to give out the frames it holds back for
            // reordering. It is sent once; fVideoFlushed keeps the loop from going round forever.
            avcodec_send_packet(fVideo, nullptr);
            fVideoFlushed = true;
        }
    }
}

// Shows the last frame not later than the given time and returns whether the picture changed. With
// frames at 0, 0.04 and 0.08, a first AdvanceTo(0.05) takes two, converts only the one at 0.04 and
// keeps 0.08 pending; a second call with 0.05 returns false.
bool AvMediaInput::AdvanceTo(double seconds)
{
    if (!fVideo)
    {
        return false;
    }
    bool taken = false;
    for (;;)
    {
        if (!fHavePending && !DecodeVideoFrame())
        {
            break;
        }
        const double t = FrameTime(fPending, fVideoStream);
        // The very first frame is taken even if it lies later, so there is something to show. The
        // small margin absorbs rounding in the times.
        if ((fShownAny || taken) && t > seconds + 1e-9)
        {
            break;
        }
        // Frames passed over are never converted.
        av_frame_unref(fShown);
        // Moving a reference does not release what the target held, hence the unref just before.
        av_frame_move_ref(fShown, fPending);
        fHavePending = false;
        fPictureTime = t;
        taken = true;
    }
    if (taken)
    {
        Convert();
        fShownAny = true;
    }
    return taken;
}

void AvMediaInput::Convert()
{
    const AVFrame* frame = fShown;
    // An unusable frame leaves the previous picture in fPixels.
    if (frame->width <= 0 || frame->height <= 0 || !frame->data[0])
    {
        return;
    }
    // The scaler is kept while size and format stay the same and rebuilt when a frame differs.
    fScaler = sws_getCachedContext(fScaler, frame->width, frame->height,
                                   AVPixelFormat(frame->format), fWidth, fHeight, AV_PIX_FMT_RGBA,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!fScaler)
    {
        return;
    }
    std::uint8_t* planes[4] = {fPixels.data(), nullptr, nullptr, nullptr};
    // RGBA is one packed plane with no gap between lines: 640 pixels take 2560 bytes.
    int strides[4] = {fWidth * 4, 0, 0, 0};
    sws_scale(fScaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
}

// May be called again to change the rate, which throws away the sound buffered so far. If the
// resampler cannot be set up, ReadAudio returns 0 and AudioEnded is true.
void AvMediaInput::SetAudioOutput(int rate)
{
    if (!fAudio || rate <= 0)
    {
        return;
    }
    swr_free(&fResampler);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&fResampler, &stereo, AV_SAMPLE_FMT_S16, rate, &fAudio->ch_layout,
                            fAudio->sample_fmt, fAudio->sample_rate, 0, nullptr) < 0 ||
        swr_init(fResampler) < 0)
    {
        swr_free(&fResampler);
        return;
    }
    fOutRate = rate;
    // Two values for each stereo frame: at 48000 Hz the ring has 192000 frames in 384000 values.
    fRing.assign(std::size_t(rate) * kRingSeconds * 2, 0);
    fRingStart = fRingCount = 0;
    fConverted.assign(std::size_t(8192) * 2, 0);
}

// A null packet drains the decoder at the end of the input. Converted sound goes into the ring
// frame by frame, after the part before a seek's target is dropped.
void AvMediaInput::DecodeAudioPacket(const AVPacket* packet)
{
    // A refused packet is skipped, but a drain goes on to collect whatever frames remain.
    if (avcodec_send_packet(fAudio, packet) < 0 && packet)
    {
        return;
    }
    const std::size_t capacity = fRing.size() / 2;
    while (avcodec_receive_frame(fAudio, fAudioFrame) == 0)
    {
        if (fAudioSkipTo >= 0.0)
        {
            // A seek lands on the packet before its time: the sound before
            // that time goes.
            const double t = FrameTime(fAudioFrame, fAudioStream);
            // Counted at the output rate, since frames are dropped after resampling: target 10.0,
            // first sound at 9.98 and 48000 Hz drop 960. Sound that starts after the target drops
            // none.
            fAudioSkipFrames =
                std::max<std::int64_t>(0, std::llround((fAudioSkipTo - t) * fOutRate));
            fAudioSkipTo = -1.0;
        }
        // An upper bound that includes what the resampler still holds, so the buffer is large
        // enough for everything it may return.
        const int needed = swr_get_out_samples(fResampler, fAudioFrame->nb_samples);
        if (needed > 0 && std::size_t(needed) * 2 > fConverted.size())
        {
            fConverted.resize(std::size_t(needed) * 2);
        }
        std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(fConverted.data())};
        // A negative result for an error makes the copying loop below run zero times.
        const int got = swr_convert(fResampler, out, int(fConverted.size() / 2),
                                    const_cast<const std::uint8_t**>(fAudioFrame->extended_data),
                                    fAudioFrame->nb_samples);
        av_frame_unref(fAudioFrame);
        for (int i = 0; i < got; ++i)
        {
            if (fAudioSkipFrames > 0)
            {
                // The count lives in a member because the sound to drop may span several decoded
                // frames.
                --fAudioSkipFrames;
                continue;
            }
            if (fRingCount == capacity)
            {
                // Far ahead of the listener: the oldest sound goes.
                fRingStart = (fRingStart + 1) % capacity;
                --fRingCount;
            }
            const std::size_t at = (fRingStart + fRingCount) % capacity;
            fRing[at * 2] = fConverted[std::size_t(i) * 2];
            fRing[at * 2 + 1] = fConverted[std::size_t(i) * 2 + 1];
            ++fRingCount;
        }
    }
}

void AvMediaInput::DrainAudio(bool flush)
{
    if (!fResampler || fAudioFlushed || !flush)
    {
        return;
    }
    // Set first so the drain happens once; Seek clears it again.
    fAudioFlushed = true;
    DecodeAudioPacket(nullptr);
}

// The out buffer needs two values for each frame asked for. The result may be short or 0 before
// the end, so AudioEnded is what tells the end of the sound.
int AvMediaInput::ReadAudio(std::int16_t* out, int frames)
{
    if (!fResampler || frames <= 0)
    {
        return 0;
    }
    // Reading stops when the video queue is full, as another video packet would be lost. Sound
    // then runs short until AdvanceTo takes packets from the queue.
    while (fRingCount < std::size_t(frames) && !fInputDone && fQueueCount < kQueueSize)
    {
        ReadPacket();
    }
    if (fInputDone)
    {
        DrainAudio(true);
    }
    // A set fResampler means SetAudioOutput has sized the ring, so the remainders below never
    // divide by zero.
    const std::size_t capacity = fRing.size() / 2;
    const int n = int(std::min<std::size_t>(fRingCount, std::size_t(frames)));
    for (int i = 0; i < n; ++i)
    {
        const std::size_t at = (fRingStart + std::size_t(i)) % capacity;
        out[i * 2] = fRing[at * 2];
        out[i * 2 + 1] = fRing[at * 2 + 1];
    }
    fRingStart = (fRingStart + std::size_t(n)) % capacity;
    fRingCount -= std::size_t(n);
    return n;
}

bool AvMediaInput::AudioEnded() const
{
    // All three are needed: video reading may end the input while sound still waits in the ring or
    // the decoder. Only ReadAudio drains the decoder, so it has to be called for this to become
    // true.
    return !fResampler || (fInputDone && fAudioFlushed && fRingCount == 0);
}

bool AvMediaInput::Seek(double seconds)
{
    if (!fFormat)
    {
        return false;
    }
    // Written as a negation so that NaN becomes 0 as well as negative times.
    if (!(seconds >= 0.0))
    {
        seconds = 0.0;
    }
    // Stream -1 means the target is in microseconds on the container's clock: 2.0 seconds with a
    // start of 1400000 gives 3400000.
    std::int64_t target = std::int64_t(seconds * AV_TIME_BASE);
    if (fFormat->start_time != AV_NOPTS_VALUE)
    {
        target += fFormat->start_time;
    }
    // Backward lands on a point at or before the target, from which frames can be decoded up to
    // it. The state is reset only after this succeeds.
    const int result = av_seek_frame(fFormat, -1, target, AVSEEK_FLAG_BACKWARD);
    if (result < 0)
    {
        Fail("cannot seek", result);
        return false;
    }
    if (fVideo)
    {
        // Flushing also ends the drained state, so a clip played to its end can be decoded again.
        avcodec_flush_buffers(fVideo);
    }
    if (fAudio)
    {
        avcodec_flush_buffers(fAudio);
    }
    for (AVPacket* slot : fQueue)
    {
        av_packet_unref(slot);
    }
    fQueueHead = fQueueCount = 0;
    // Clearing fShownAny makes AdvanceTo take the first frame after the seek even if it is later
    // than asked.
    fHavePending = fVideoFlushed = fInputDone = fShownAny = fAudioFlushed = false;
    fVideoDone = !fVideo;
    fRingStart = fRingCount = 0;
    // Has to be set before AdvanceTo below, which may already read and decode sound packets on its
    // way to the picture.
    fAudioSkipTo = fResampler ? seconds : -1.0;
    fAudioSkipFrames = 0;
    if (fResampler)
    {
        // Starting the resampler again discards the samples it held from the old place.
        swr_init(fResampler);
    }
    if (fVideo)
    {
        AdvanceTo(seconds);
    }
    return true;
}

bool AvMediaInput::Probe(const char* path, MediaProbe& out)
{
    // Cleared first, so a failed probe leaves no values from an earlier one.
    out = MediaProbe();
    struct stat info;
    // Directories, pipes and devices are turned away before libavformat tries to open them.
    if (!path || stat(path, &info) != 0 || !S_ISREG(info.st_mode))
    {
        return false;
    }
    AvMediaInput input;
    if (!input.Open(path, MediaInput::kFile))
    {
        return false;
    }
    const double duration = input.Duration();
    // An unknown length is reported as 0 here, not as NaN.
    out.duration = std::isnan(duration) ? 0.0 : duration;
    out.fileSize = (long long)info.st_size;
    out.width = input.Width();
    out.height = input.Height();
    out.hasAudio = input.HasAudio();
    return true;
}

namespace
{

int ReadMemory(void* opaque, std::uint8_t* buffer, int size)
{
    auto* input = static_cast<AvMediaInput*>(opaque);
    return input->ReadMemoryBytes(buffer, size);
}

std::int64_t SeekMemory(void* opaque, std::int64_t offset, int whence)
{
    auto* input = static_cast<AvMediaInput*>(opaque);
    return input->SeekMemoryBytes(offset, whence);
}

} // namespace

int AvMediaInput::PictureBuffer(AVCodecContext* context, AVFrame* frame)
{
    const AVPixelFormat format = AVPixelFormat(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // Hardware frames have no planes in ordinary memory, and palette formats keep a table in the
    // second plane, so both are left to the default allocator.
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) ||
        frame->width <= 0 || frame->height <= 0)
    {
        return -1;
    }
    // The decoder may write up to its aligned size.
    int width = frame->width;
    int height = frame->height;
    int lineAlign[AV_NUM_DATA_POINTERS];
    avcodec_align_dimensions2(context, &width, &height, lineAlign);
    int lines[4];
    if (av_image_fill_linesizes(lines, format, width) < 0)
    {
        return -1;
    }
    ptrdiff_t strides[4];
    for (int i = 0; i < 4; ++i)
    {
        // Each line is lengthened to a multiple of 64 bytes, so 1000 becomes 1024 and the next
        // line starts on a boundary too.
        lines[i] = int(AlignUp(std::size_t(lines[i])));
        strides[i] = lines[i];
    }
    std::size_t planes[4];
    if (av_image_fill_plane_sizes(planes, format, height, strides) < 0)
    {
        return -1;
    }
    // The spare 64 bytes allow the first plane to move up to a boundary; the padding is for
    // decoders that touch memory slightly past the end.
    std::size_t total = kPictureAlign + AV_INPUT_BUFFER_PADDING_SIZE;
    for (std::size_t size : planes)
    {
        total += AlignUp(size);
    }
    // A pool hands out buffers of one size, so a change of total needs a new pool. Pictures from
    // the old one stay valid until released.
    if (!fPicturePool || total != fPicturePoolSize)
    {
        av_buffer_pool_uninit(&fPicturePool);
        fPicturePool = av_buffer_pool_init(total, nullptr);
        fPicturePoolSize = fPicturePool ? total : 0;
    }
    AVBufferRef* buffer = fPicturePool ? av_buffer_pool_get(fPicturePool) : nullptr;
    if (!buffer)
    {
        return AVERROR(ENOMEM);
    }
    auto at = reinterpret_cast<std::uintptr_t>(buffer->data);
    at = (at + kPictureAlign - 1) & ~std::uintptr_t(kPictureAlign - 1);
    // Unused planes have size 0, which ends the loop: packed formats fill one plane, planar ones
    // three or four.
    for (int i = 0; i < 4 && planes[i] > 0; ++i)
    {
        frame->data[i] = reinterpret_cast<std::uint8_t*>(at);
        frame->linesize[i] = lines[i];
        at += AlignUp(planes[i]);
    }
    // One reference covers all planes; when the last one goes, the buffer returns to the pool.
    frame->buf[0] = buffer;
    frame->extended_data = frame->data;
    return 0;
}

int AvMediaInput::ReadMemoryBytes(std::uint8_t* buffer, int size)
{
    // The end is reported as AVERROR_EOF, not as 0 bytes. This check also keeps the subtraction
    // below from wrapping.
    if (fMemoryPos >= fMemorySize)
    {
        return AVERROR_EOF;
    }
    const std::size_t n = std::min<std::size_t>(std::size_t(size), fMemorySize - fMemoryPos);
    std::memcpy(buffer, fMemory + fMemoryPos, n);
    fMemoryPos += n;
    return int(n);
}

std::int64_t AvMediaInput::SeekMemoryBytes(std::int64_t offset, int whence)
{
    std::int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE)
    {
    case AVSEEK_SIZE:
        // A query for the size only; the position does not move.
        return std::int64_t(fMemorySize);
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = std::int64_t(fMemoryPos);
        break;
    case SEEK_END:
        base = std::int64_t(fMemorySize);
        break;
    default:
        return -1;
    }
    const std::int64_t to = base + offset;
    // The end itself is allowed, and the next read there reports the end. With 1000 bytes,
    // SEEK_END and -100 give 900, while +1 is refused and leaves the position as it was.
    if (to < 0 || to > std::int64_t(fMemorySize))
    {
        return -1;
    }
    fMemoryPos = std::size_t(to);
    return to;
}

} // namespace Qel
