#pragma once

#include <cstdint>

namespace Qel
{

// The platform's audio session: activation, the category around recordings
// and typed session properties. The base answers for a platform without a
// session: activation always succeeds and every property reads as zero.
class PlatformAudioSessionManager
{
public:
    // The platform's own session, made on the first SharedInstance.
    using Factory = PlatformAudioSessionManager* (*)();
    static void SetFactory(Factory factory);

    static PlatformAudioSessionManager* SharedInstance();
    static void ReleaseInstance();

    virtual ~PlatformAudioSessionManager() = default;
    virtual bool SetAudioSessionActive(bool active);
    virtual bool AudioSessionActive() const;
    virtual void SetImplicitRecordingModeIfNecessary() {}
    virtual void RestoreAudioSessionCategoryIfNecessary() {}
    virtual void PrepareAudioSystemForMoviePlayback() {}
    virtual void RestoreAudioSystemFromMoviePlayback() {}
    virtual bool SupportsBackgroundAudio() const { return false; }
    virtual bool AllowsAudioDuringScreenLock() const { return false; }
    virtual bool InInterruption() const { return false; }

    // Typed properties by four-character code: 'B' bool, 'f' Float32,
    // 'd' Float64, anything else UInt32.
    virtual char GetPropertyType(std::uint32_t) const { return 'I'; }
    virtual std::uint32_t GetPropertyUInt32(std::uint32_t) const { return 0; }
    virtual float GetPropertyFloat32(std::uint32_t) const { return 0.0f; }
    virtual double GetPropertyFloat64(std::uint32_t) const { return 0.0; }
    virtual bool GetPropertyBool(std::uint32_t) const { return false; }
    virtual void SetPropertyUInt32(std::uint32_t, std::uint32_t) {}
    virtual void SetPropertyFloat32(std::uint32_t, float) {}
    virtual void SetPropertyFloat64(std::uint32_t, double) {}
    virtual void SetPropertyBool(std::uint32_t, bool) {}
};

// A four-character code as the UInt32 whose bytes, from the most
// significant, spell it.
constexpr std::uint32_t FourCharCode(const char (&code)[5])
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

} // namespace Qel
