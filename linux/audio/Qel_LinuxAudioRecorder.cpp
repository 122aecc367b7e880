#include "audio/Qel_LinuxAudioRecorder.hpp"

#include "Qel_PlatformAudioSessionManager.hpp"
#include "audio/Qel_LinuxSoundSupport.hpp"
#include "testing/Qel_FakeMicrophone.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#include <algorithm>
#include <sndfile.h>

namespace Qel
{

namespace
{

std::string& MicrophoneFile()
{
    static std::string path;
    return path;
}

// The recordings in progress, drained by the host once a frame.
std::vector<LinuxAudioRecorder*>& Recording()
{
    static std::vector<LinuxAudioRecorder*> recorders;
    return recorders;
}

} // namespace

LinuxAudioRecorder::LinuxAudioRecorder(const WeakLuaStateRef& handle, Qel_Allocator* allocator,
                                       const char* path)
    : PlatformAudioRecorder(handle, allocator, path), fDevice(nullptr), fFile(nullptr),
      fWaiting(false), fStopRequested(false), fAlive(std::make_shared<bool>(true))
{
}

LinuxAudioRecorder::~LinuxAudioRecorder()
{
    *fAlive = false;
    if (fIsRecording)
    {
        Finish();
    }
}

void LinuxAudioRecorder::SetMicrophoneFile(const std::string& path)
{
    MicrophoneFile() = path;
}

void LinuxAudioRecorder::DrainAll(int fps)
{
    // A copy: nothing here starts or stops a recording, but stay safe.
    const std::vector<LinuxAudioRecorder*> recorders = Recording();
    for (LinuxAudioRecorder* recorder : recorders)
    {
        if (recorder->fFake)
        {
            recorder->fFake->Tick(fps);
        }
        recorder->Drain();
    }
}

void LinuxAudioRecorder::Start()
{
    if (fIsRecording)
    {
        return;
    }
    // The latest call wins: a start after a stop, both before the answer
    // came, records when it comes.
    fStopRequested = false;
    if (fWaiting)
    {
        return;
    }
    fWaiting = true;
    // The permission is granted: the answer comes on the next frame.
    RunOnMainThread(*this, fAlive, [this] { PermissionGranted(); });
}

void LinuxAudioRecorder::PermissionGranted()
{
    fWaiting = false;
    if (fIsRecording || fStopRequested)
    {
        return;
    }
    if (!OpenCapture())
    {
        return; // no capture device: the recorder stays idle
    }
    const char* path = GetPath();
    if (path && *path)
    {
        SF_INFO info = {};
        info.samplerate = static_cast<int>(fSampleRate);
        info.channels = 1;
        info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16; // big-endian, as AIFF is
        SNDFILE* file = sf_open(path, SFM_WRITE, &info);
        if (!file)
        {
            CloseCapture();
            return; // an unwritable path: idle
        }
        fFile = file;
    }
    PlatformAudioSessionManager::SharedInstance()->SetImplicitRecordingModeIfNecessary();
    fIsRecording = true;
    Recording().push_back(this);
}

bool LinuxAudioRecorder::OpenCapture()
{
    if (!MicrophoneFile().empty())
    {
        std::unique_ptr<FakeMicrophone> fake(new FakeMicrophone);
        if (!fake->Open(MicrophoneFile(), fSampleRate))
        {
            return false;
        }
        fFake = std::move(fake);
        return true;
    }
    // Half a second of room between two drains.
    ALCdevice* device = alcCaptureOpenDevice(nullptr, fSampleRate, AL_FORMAT_MONO16,
                                             static_cast<ALCsizei>(std::max(1u, fSampleRate / 2)));
    if (!device)
    {
        return false;
    }
    alcCaptureStart(device);
    fDevice = device;
    return true;
}

void LinuxAudioRecorder::CloseCapture()
{
    if (fDevice)
    {
        auto* device = static_cast<ALCdevice*>(fDevice);
        alcCaptureStop(device);
        alcCaptureCloseDevice(device);
        fDevice = nullptr;
    }
    fFake.reset();
}

void LinuxAudioRecorder::Drain()
{
    if (!fIsRecording)
    {
        return;
    }
    if (fFake)
    {
        fFake->Read(fBuffer);
    }
    else if (fDevice)
    {
        auto* device = static_cast<ALCdevice*>(fDevice);
        ALCint available = 0;
        alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &available);
        fBuffer.resize(static_cast<size_t>(std::max(0, available)));
        if (available > 0)
        {
            alcCaptureSamples(device, fBuffer.data(), available);
        }
    }
    if (fFile && !fBuffer.empty())
    {
        // A failed write drops these samples; the recording goes on.
        sf_write_short(static_cast<SNDFILE*>(fFile), fBuffer.data(),
                       static_cast<sf_count_t>(fBuffer.size()));
    }
    fBuffer.clear();
}

void LinuxAudioRecorder::Finish()
{
    Drain();
    CloseCapture();
    if (fFile)
    {
        sf_close(static_cast<SNDFILE*>(fFile));
        fFile = nullptr;
    }
    std::vector<LinuxAudioRecorder*>& recording = Recording();
    recording.erase(std::remove(recording.begin(), recording.end(), this), recording.end());
    PlatformAudioSessionManager::SharedInstance()->RestoreAudioSessionCategoryIfNecessary();
    fIsRecording = false;
}

void LinuxAudioRecorder::Stop()
{
    if (!fIsRecording)
    {
        // A permission answer still to come starts nothing.
        fStopRequested = true;
        return;
    }
    Finish();
}

} // namespace Qel
