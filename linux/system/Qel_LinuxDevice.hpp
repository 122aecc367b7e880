#pragma once

#include "Qel_MPlatformDevice.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace Qel
{

class LinuxInputDeviceManager;
class MPlatform;
class SensorInput;

// The machine the engine runs on, as a desktop Linux host sees it: no motion
// or location sensors and no vibration motor; touches, keys and game
// controllers come through the host's window events.
class LinuxDevice : public MPlatformDevice
{
public:
    // `platform` keeps the game's installation id in its preferences; without
    // one there is no device identifier.
    explicit LinuxDevice(const MPlatform* platform = nullptr);
    ~LinuxDevice() override;

    const char* GetName() const override;
    const char* GetManufacturer() const override;
    const char* GetModel() const override;
    const char* GetUniqueIdentifier(int kind) const override;
    int GetEnvironment() const override { return kDeviceEnvironment; }
    const char* GetPlatformName() const override { return "Linux"; }
    const char* GetPlatform() const override { return "linux"; }
    const char* GetPlatformVersion() const override;
    const char* GetArchitectureInfo() const override;
    PlatformInputDeviceManager* GetInputDeviceManager() override;
    void Vibrate(const char* hapticType, const char* hapticIntensity) const override;
    void Vibrate() const override;
    void BeginNotifications(int kind) override;
    void EndNotifications(int kind) override;
    bool DoesNotify(int kind) const override;
    bool HasEventSource(int kind) const override;
    void SetAccelerometerInterval(unsigned int frequency) override;
    void SetGyroscopeInterval(unsigned int frequency) override;
    bool Activate(int feature) override { return false; }
    bool Deactivate(int feature) override { return false; }
    void SetLocationAccuracy(float meters) override;
    void SetLocationThreshold(float meters) override;
    int GetOrientation() const override { return fOrientation; }

    // Host-side settings.
    // The game controllers' devices, owned here.
    LinuxInputDeviceManager& GetLinuxInputDeviceManager() { return *fInputDeviceManager; }
    // The id is read again from the platform's preferences (another game or home).
    void ForgetIdentifier() { fDeviceIdentifier.clear(); }
    // The orientation the host reports (the window or a scripted sensor).
    void SetOrientation(int orientation) { fOrientation = orientation; }
    // The orientation last told to scripts: 0 while orientation events are
    // off, the current one from when they begin.
    int GetLastKnownOrientation() const { return fLastKnownOrientation; }
    void SetLastKnownOrientation(int orientation) { fLastKnownOrientation = orientation; }
    // The view's sensor observers (not owned; null when there is no view).
    void SetSensorInput(SensorInput* sensors) { fSensors = sensors; }
    SensorInput* GetSensorInput() const { return fSensors; }
    // Whether the host feeds orientation, motion, location and heading (the
    // input player does).
    void SetHasSensorSources(bool has);

    // The desired-accuracy class of a location accuracy in metres: 0 best,
    // 1 ten metres, 2 hundred metres, 3 kilometre, 4 three kilometres.
    static int LocationAccuracyClass(float meters);
    // 32 lower-case hex digits of the MD5 digest of the text.
    static std::string MD5Hex(const std::string& text);
    // The "app" preference that keeps the installation id.
    static constexpr const char* kIdentifierKey = "KorvelID";

    float GetLocationAccuracy() const { return fLocationAccuracy; }
    float GetLocationThreshold() const { return fLocationThreshold; }
    unsigned int GetAccelerometerFrequency() const { return fAccelerometerFrequency; }
    unsigned int GetGyroscopeFrequency() const { return fGyroscopeFrequency; }

private:
    const MPlatform* fPlatform;
    std::unique_ptr<LinuxInputDeviceManager> fInputDeviceManager;
    std::uint32_t fNotificationMask;
    int fOrientation;
    int fLastKnownOrientation = 0;
    SensorInput* fSensors = nullptr;
    bool fHasSensorSources = false;
    float fLocationAccuracy;
    float fLocationThreshold;
    unsigned int fAccelerometerFrequency;
    unsigned int fGyroscopeFrequency;

    // Texts are read once, on first use.
    mutable std::string fName;
    mutable std::string fManufacturer;
    mutable std::string fModel;
    mutable std::string fPlatformVersion;
    mutable std::string fArchitecture;
    mutable std::string fDeviceIdentifier;
};

} // namespace Qel
