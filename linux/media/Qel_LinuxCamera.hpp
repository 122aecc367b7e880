#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Qel
{

// One camera picture stream, 640x480, converted to RGBA rows top first.
// Over V4L2 (libv4l2 converts whatever the device sends to RGB24), or the
// fake camera of `--camera fake`: four vertical bars, red, green, blue and
// white from the left. Source 1 ("front") takes the second streaming device
// when there is one and mirrors the picture; every other source takes the
// first. Everything runs on the thread that polls: frames are taken without
// blocking, only the newest one is kept.
class LinuxCamera
{
public:
    enum Mode
    {
        kDevices = 0, // /dev/video* (the default)
        kFake,        // the bar pattern, no device
        kNone,        // no camera at all
    };
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    static void SetMode(Mode mode);
    static Mode GetMode();
    // "fake", "none" or "auto"; false for any other word.
    static bool SetModeFromName(const char* name);
    // The capture devices that stream at 640x480, in /dev/video order.
    static std::vector<std::string> StreamingDevices();
    // A picture can be had now (the fake camera, or a streaming device).
    static bool IsAvailable();
    // Cameras streaming from a device now: their pictures change without
    // the scene changing, so the host draws every frame while any is.
    static int LiveCount();

    explicit LinuxCamera(int source);
    ~LinuxCamera();
    LinuxCamera(const LinuxCamera&) = delete;
    LinuxCamera& operator=(const LinuxCamera&) = delete;

    // Opens the device of the source and starts streaming; false when there
    // is none (the last picture, if any, stays).
    bool Start();
    // Stops streaming and closes the device.
    void Stop();
    // Another source: stops and starts again with its device; the same
    // source changes nothing.
    void SetSource(int source);
    int GetSource() const { return fSource; }

    // Takes the newest waiting picture into Pixels(); true when there is a
    // picture not yet handed out (see TakeNewFrame).
    bool Poll();
    // True once per new picture: the caller uploads it.
    bool TakeNewFrame();
    // Marks the current picture as new again (benchmarks).
    void MarkNewFrame() { fNewFrame = !fPixels.empty(); }

    const std::uint8_t* Pixels() const { return fPixels.data(); }
    int Width() const { return fPixels.empty() ? 0 : kWidth; }
    int Height() const { return fPixels.empty() ? 0 : kHeight; }
    bool IsMirrored() const { return fMirrored; }

    // RGB24 rows (`bytesPerLine` apart, at least 3 x width) into tightly
    // packed RGBA, mirrored left to right when asked.
    static void ConvertRGB24(const std::uint8_t* src, int width, int height,
                             std::uint32_t bytesPerLine, bool mirrored, std::uint8_t* dst);
    // The fake camera's picture.
    static void FillPattern(std::uint8_t* rgba, int width, int height, bool mirrored);

private:
    struct Buffer
    {
        void* start;
        std::size_t length;
    };

    bool OpenDevice(const std::string& path);
    void CloseDevice();
    void DeviceVanished(const char* why);

    int fSource;
    bool fMirrored = false;
    bool fNewFrame = false;
    bool fFakeStarted = false;
    bool fLive = false;
    bool fReportedLoss = false;
    int fFd = -1;
    std::string fDevice;
    std::uint32_t fBytesPerLine = 0;
    std::vector<Buffer> fBuffers;
    std::vector<std::uint8_t> fPixels;
};

} // namespace Qel
