#pragma once

#include "Qel_PlatformNotifier.hpp"
#include "Qel_String.hpp"

#include <cstdint>

namespace Qel
{

// Records from the default input into a file.
class PlatformAudioRecorder : public PlatformNotifier
{
public:
    static constexpr std::uint32_t kDefaultSampleRate = 44100;

    // `path` may be null; it is copied.
    PlatformAudioRecorder(const WeakLuaStateRef& handle, Qel_Allocator* allocator,
                          const char* path);

    virtual void Start() = 0;
    virtual void Stop() = 0;

    bool IsRecording() const { return fIsRecording; }
    std::uint32_t GetSampleRate() const { return fSampleRate; }
    void SetSampleRate(std::uint32_t rate) { fSampleRate = rate; }
    const char* GetPath() const { return fPath.GetString(); }

protected:
    String fPath;
    Qel_Allocator* fAllocator;
    bool fIsRecording;
    std::uint32_t fSampleRate;
};

} // namespace Qel
