#pragma once

#include "Qel_PlatformAudioRecorder.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Qel
{

class FakeMicrophone;

// Records the default capture device (or the `--microphone` file) as mono
// 16-bit AIFF. Permission is granted on the next frame; from then on the
// host drains what was captured into the file once a frame (DrainAll), on
// the main thread. Without a path nothing is written, yet the recorder
// records; without a capture device, or when the file cannot be made, it
// stays idle.
class LinuxAudioRecorder : public PlatformAudioRecorder
{
public:
    LinuxAudioRecorder(const WeakLuaStateRef& handle, Qel_Allocator* allocator, const char* path);
    ~LinuxAudioRecorder() override;

    void Start() override;
    void Stop() override;

    // `--microphone FILE`: every recorder captures that file instead of a
    // device. Empty: the device.
    static void SetMicrophoneFile(const std::string& path);
    // Once a frame, from the host: each recording takes one frame interval
    // at `fps` from its source and writes it.
    static void DrainAll(int fps);

private:
    void PermissionGranted();
    bool OpenCapture();
    void CloseCapture();
    void Drain();
    void Finish();

    void* fDevice;                         // OpenAL capture device
    std::unique_ptr<FakeMicrophone> fFake; // or the `--microphone` file
    void* fFile;                           // the AIFF being written
    bool fWaiting;                         // asked for permission
    bool fStopRequested;                   // Stop came before the answer
    std::vector<int16_t> fBuffer;
    std::shared_ptr<bool> fAlive;
};

} // namespace Qel
