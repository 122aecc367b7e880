/*
 * Streams pictures from a V4L2 device, or draws one fixed pattern, into a single RGBA buffer.
 * Start picks the device by mode and source, and OpenDevice maps the driver's buffers and queues
 * them; Poll then takes the filled ones, converts the newest and gives them back. A flag marks a
 * new picture until TakeNewFrame clears it. A failure once the device is open leads to
 * CloseDevice, which leaves the last picture in place.
 */
#include "media/Qel_LinuxCamera.hpp"

#include "Qel_LinuxLog.hpp"

#include <libv4l2.h>
#include <linux/videodev2.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Qel
{

namespace
{

// Shared by all cameras and read when one starts, so a change leaves a running camera as it is.
LinuxCamera::Mode sMode = LinuxCamera::kDevices;
// Cameras open and close on the thread that draws (their textures poll them
// there); the host reads the count on the main thread.
std::atomic<int> sLiveCount{0};

constexpr int kBufferCount = 4;
constexpr int kMaxDevices = 64;

// A signal can interrupt the call with EINTR, which says nothing about the device, so the request
// is repeated.
int Ioctl(int fd, unsigned long request, void* arg)
{
    int r;
    do
    {
        r = v4l2_ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

// Asks for 640x480 RGB24 (libv4l2 converts); true when the device takes it.
bool SetFormat(int fd, bool tryOnly, std::uint32_t& bytesPerLine)
{
    v4l2_format format;
    std::memset(&format, 0, sizeof(format));
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = LinuxCamera::kWidth;
    format.fmt.pix.height = LinuxCamera::kHeight;
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    // TRY_FMT only asks, so listing the devices does not change their settings; S_FMT sets the
    // format. Either may succeed with another size or format than the one asked for, hence the
    // comparison below.
    if (Ioctl(fd, tryOnly ? VIDIOC_TRY_FMT : VIDIOC_S_FMT, &format) != 0)
    {
        return false;
    }
    const v4l2_pix_format& pix = format.fmt.pix;
    if (pix.pixelformat != V4L2_PIX_FMT_RGB24 || int(pix.width) != LinuxCamera::kWidth ||
        int(pix.height) != LinuxCamera::kHeight)
    {
        return false;
    }
    // A driver that leaves the line length out means tightly packed rows.
    bytesPerLine = pix.bytesperline >= pix.width * 3 ? pix.bytesperline : pix.width * 3;
    return true;
}

bool CanStream(int fd)
{
    v4l2_capability caps;
    std::memset(&caps, 0, sizeof(caps));
    if (Ioctl(fd, VIDIOC_QUERYCAP, &caps) != 0)
    {
        return false;
    }
    // capabilities covers the whole physical device, device_caps just the node that was opened.
    // One webcam can have several nodes, and those without video capture must not count.
    const std::uint32_t c =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    return (c & V4L2_CAP_VIDEO_CAPTURE) && (c & V4L2_CAP_STREAMING);
}

} // namespace

void LinuxCamera::SetMode(Mode mode)
{
    sMode = mode;
}

LinuxCamera::Mode LinuxCamera::GetMode()
{
    return sMode;
}

bool LinuxCamera::SetModeFromName(const char* name)
{
    if (!name)
    {
        return false;
    }
    if (!std::strcmp(name, "fake"))
    {
        sMode = kFake;
    }
    else if (!std::strcmp(name, "none"))
    {
        sMode = kNone;
    }
    else if (!std::strcmp(name, "auto"))
    {
        sMode = kDevices;
    }
    else
    {
        return false;
    }
    return true;
}

std::vector<std::string> LinuxCamera::StreamingDevices()
{
    std::vector<std::string> result;
    if (sMode != kDevices)
    {
        return result;
    }
    for (int i = 0; i < kMaxDevices; ++i)
    {
        const std::string path = "/dev/video" + std::to_string(i);
        // Device numbers can have gaps, so a missing node is skipped and the search goes on up to
        // /dev/video63.
        if (access(path.c_str(), F_OK) != 0)
        {
            continue;
        }
        const int fd = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
        {
            continue;
        }
        std::uint32_t bytesPerLine = 0;
        if (CanStream(fd) && SetFormat(fd, true, bytesPerLine))
        {
            result.push_back(path);
        }
        v4l2_close(fd);
    }
    return result;
}

bool LinuxCamera::IsAvailable()
{
    return sMode == kFake || (sMode == kDevices && !StreamingDevices().empty());
}

int LinuxCamera::LiveCount()
{
    return sLiveCount;
}

LinuxCamera::LinuxCamera(int source) : fSource(source == 1 ? 1 : 0) {}

LinuxCamera::~LinuxCamera()
{
    Stop();
}

bool LinuxCamera::Start()
{
    Stop();
    fMirrored = fSource == 1;
    if (sMode == kFake)
    {
        fPixels.resize(std::size_t(kWidth) * kHeight * 4);
        FillPattern(fPixels.data(), kWidth, kHeight, fMirrored);
        // The pattern is drawn once; Poll has nothing to fetch for it and just returns this flag.
        fNewFrame = true;
        fFakeStarted = true;
        return true;
    }
    if (sMode != kDevices)
    {
        return false;
    }
    const std::vector<std::string> devices = StreamingDevices();
    if (devices.empty())
    {
        return false;
    }
    const std::string& path = fSource == 1 && devices.size() > 1 ? devices[1] : devices[0];
    return OpenDevice(path);
}

bool LinuxCamera::OpenDevice(const std::string& path)
{
    fFd = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fFd < 0)
    {
        return false;
    }
    fDevice = path;
    if (!CanStream(fFd) || !SetFormat(fFd, false, fBytesPerLine))
    {
        CloseDevice();
        return false;
    }
    v4l2_requestbuffers request;
    std::memset(&request, 0, sizeof(request));
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // The driver may grant more or fewer buffers than asked for; the loop below goes by the count
    // it wrote back.
    if (Ioctl(fFd, VIDIOC_REQBUFS, &request) != 0 || request.count == 0)
    {
        CloseDevice();
        return false;
    }
    for (std::uint32_t i = 0; i < request.count; ++i)
    {
        v4l2_buffer buffer;
        std::memset(&buffer, 0, sizeof(buffer));
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (Ioctl(fFd, VIDIOC_QUERYBUF, &buffer) != 0)
        {
            CloseDevice();
            return false;
        }
        void* start = v4l2_mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fFd,
                                buffer.m.offset);
        if (start == MAP_FAILED)
        {
            CloseDevice();
            return false;
        }
        // Noted before it is queued, so CloseDevice also unmaps this buffer if the queueing fails.
        fBuffers.push_back({start, buffer.length});
        if (Ioctl(fFd, VIDIOC_QBUF, &buffer) != 0)
        {
            CloseDevice();
            return false;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(fFd, VIDIOC_STREAMON, &type) != 0)
    {
        CloseDevice();
        return false;
    }
    fPixels.resize(std::size_t(kWidth) * kHeight * 4);
    // Set only once streaming runs: CloseDevice goes by it to switch the stream off and lower the
    // count.
    fLive = true;
    ++sLiveCount;
    fReportedLoss = false;
    return true;
}

// Undoes as much of OpenDevice as was done; a second call does nothing. The order counts:
// streaming stops before the buffers are unmapped, and they are unmapped before the request for 0
// buffers frees them in the driver. fPixels stays, so the last picture can still be shown.
void LinuxCamera::CloseDevice()
{
    if (fFd >= 0)
    {
        if (fLive)
        {
            int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            Ioctl(fFd, VIDIOC_STREAMOFF, &type);
        }
        for (const Buffer& buffer : fBuffers)
        {
            v4l2_munmap(buffer.start, buffer.length);
        }
        fBuffers.clear();
        v4l2_requestbuffers request;
        std::memset(&request, 0, sizeof(request));
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        Ioctl(fFd, VIDIOC_REQBUFS, &request);
        v4l2_close(fFd);
        fFd = -1;
    }
    if (fLive)
    {
        fLive = false;
        --sLiveCount;
    }
}

void LinuxCamera::Stop()
{
    CloseDevice();
    fFakeStarted = false;
}

void LinuxCamera::SetSource(int source)
{
    source = source == 1 ? 1 : 0;
    if (source == fSource)
    {
        return;
    }
    fSource = source;
    // Start closes the old device itself. A camera that had been stopped is started by this too.
    Start();
}

// The loss is logged once per opening, since OpenDevice clears the flag. Closing sets fFd to -1,
// so later polls leave the device alone until the next Start.
void LinuxCamera::DeviceVanished(const char* why)
{
    if (!fReportedLoss)
    {
        fReportedLoss = true;
        QEL_LINUX_LOG("WARNING: the camera %s stopped (%s); its last picture stays on screen",
                      fDevice.c_str(), why);
    }
    CloseDevice();
}

bool LinuxCamera::Poll()
{
    // No device is open: the fake camera, or one that is stopped or lost. A picture not handed out
    // yet is still reported.
    if (fFd < 0)
    {
        return fNewFrame;
    }
    // Every waiting picture is taken; only the newest is converted.
    int newest = -1;
    v4l2_buffer latest;
    for (;;)
    {
        v4l2_buffer buffer;
        std::memset(&buffer, 0, sizeof(buffer));
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (Ioctl(fFd, VIDIOC_DQBUF, &buffer) != 0)
        {
            if (errno != EAGAIN)
            {
                // The device failed after giving a picture in this call: that picture is still
                // used before the loss is dealt with.
                if (newest >= 0)
                {
                    break;
                }
                DeviceVanished(std::strerror(errno));
                return fNewFrame;
            }
            break;
        }
        if (newest >= 0)
        {
            // The older picture goes back to the driver unread, so just one buffer is held out of
            // its queue.
            Ioctl(fFd, VIDIOC_QBUF, &latest);
        }
        latest = buffer;
        newest = int(buffer.index);
    }
    if (newest < 0)
    {
        return fNewFrame;
    }
    const Buffer& mapped = fBuffers[std::size_t(newest)];
    // The last row needs its pixels only, not its padding. With 2048 bytes per line that is 2048 x
    // 479 + 1920 = 982912 bytes; a shorter or damaged picture is dropped and the previous one
    // stays.
    const std::uint64_t needed = std::uint64_t(fBytesPerLine) * (kHeight - 1) + kWidth * 3u;
    if (!(latest.flags & V4L2_BUF_FLAG_ERROR) && latest.bytesused >= needed &&
        mapped.length >= needed)
    {
        ConvertRGB24(static_cast<const std::uint8_t*>(mapped.start), kWidth, kHeight, fBytesPerLine,
                     fMirrored, fPixels.data());
        fNewFrame = true;
    }
    if (Ioctl(fFd, VIDIOC_QBUF, &latest) != 0)
    {
        DeviceVanished(std::strerror(errno));
    }
    return fNewFrame;
}

bool LinuxCamera::TakeNewFrame()
{
    Poll();
    const bool result = fNewFrame;
    fNewFrame = false;
    return result;
}

void LinuxCamera::ConvertRGB24(const std::uint8_t* src, int width, int height,
                               std::uint32_t bytesPerLine, bool mirrored, std::uint8_t* dst)
{
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* row = src + std::size_t(bytesPerLine) * std::size_t(y);
        std::uint8_t* out = dst + std::size_t(width) * 4 * std::size_t(y);
        if (mirrored)
        {
            for (int x = 0; x < width; ++x)
            {
                // Reads the row from its end: at width 640, x = 0 takes the pixel at byte 3 x 639
                // = 1917.
                const std::uint8_t* p = row + 3 * (width - 1 - x);
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
                out[3] = 255;
                out += 4;
            }
        }
        else
        {
            for (int x = 0; x < width; ++x)
            {
                out[0] = row[0];
                out[1] = row[1];
                out[2] = row[2];
                out[3] = 255;
                row += 3;
                out += 4;
            }
        }
    }
}

void LinuxCamera::FillPattern(std::uint8_t* rgba, int width, int height, bool mirrored)
{
    static const std::uint8_t kBars[4][3] = {
        {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int x = 0; x < width; ++x)
    {
        const int column = mirrored ? width - 1 - x : x;
        // Four equal bars: at width 640, columns 0 to 159 give bar 0 and column 639 gives 2556 /
        // 640 = 3. Mirrored, x = 0 is column 639, so white comes first.
        const std::uint8_t* c = kBars[column * 4 / width];
        for (int y = 0; y < height; ++y)
        {
            std::uint8_t* p = rgba + (std::size_t(y) * width + x) * 4;
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = 255;
        }
    }
}

} // namespace Qel
