#pragma once

namespace Qel
{

class PlatformInputDeviceManager;

// What the engine asks about the machine it runs on, and the switch for
// sensor event delivery. Returned texts belong to the device and stay valid
// until the next call of the same operation.
class MPlatformDevice
{
public:
    // Event kinds shared with the `system` library.
    enum EventKind
    {
        kOrientationEvent = 0,
        kAccelerometerEvent = 1,
        kGyroscopeEvent = 2,
        kLocationEvent = 3,
        kHeadingEvent = 4,
        kMultitouchEvent = 5,
        kCollisionEvent = 6,
        kPreCollisionEvent = 7,
        kPostCollisionEvent = 8,
        kParticleCollisionEvent = 9,
        kKeyEvent = 12,
        kInputDeviceStatusEvent = 13,
        kMouseEvent = 14,

        kNumEventKinds = 15
    };

    // Identifier kinds and the `system.getInfo` keys that ask for them.
    enum IdentifierKind
    {
        kDeviceIdentifier = 0,         // "deviceID"
        kHardwareIdentifier = 1,       // "hardwareId"
        kOSIdentifier = 2,             // "osId"
        kMacIdentifier = 3,            // "macId"
        kUdidIdentifier = 4,           // "udid"
        kIOSAdvertisingIdentifier = 5, // "iosAdvertisingIdentifier"
        kIOSIdentifierForVendor = 7,   // "iosIdentifierForVendor"
    };

    enum Environment
    {
        kSimulatorEnvironment = 0, // "simulator"
        kDeviceEnvironment = 1,    // "device"
        kBrowserEnvironment = 2,   // "browser"
    };

    // Feature codes of Activate and Deactivate.
    enum Feature
    {
        kUnknownFeature = -1,
        kControllerUserInteraction = 0,
    };

    virtual const char* GetName() const = 0;
    virtual const char* GetManufacturer() const = 0;
    virtual const char* GetModel() const = 0;
    // Null when the kind has no identifier here.
    virtual const char* GetUniqueIdentifier(int kind) const = 0;
    virtual int GetEnvironment() const = 0;
    virtual const char* GetPlatformName() const = 0;
    virtual const char* GetPlatform() const = 0;
    virtual const char* GetPlatformVersion() const = 0;
    virtual const char* GetArchitectureInfo() const = 0;
    // Null until the host has an input device manager.
    virtual PlatformInputDeviceManager* GetInputDeviceManager() = 0;
    // Both texts may be null.
    virtual void Vibrate(const char* hapticType, const char* hapticIntensity) const = 0;
    virtual void Vibrate() const = 0;
    virtual void BeginNotifications(int kind) = 0;
    virtual void EndNotifications(int kind) = 0;
    virtual bool DoesNotify(int kind) const = 0;
    virtual bool HasEventSource(int kind) const = 0;
    virtual void SetAccelerometerInterval(unsigned int frequency) = 0;
    virtual void SetGyroscopeInterval(unsigned int frequency) = 0;
    // True when the device handled the feature itself.
    virtual bool Activate(int feature) = 0;
    virtual bool Deactivate(int feature) = 0;
    virtual void SetLocationAccuracy(float meters) = 0;
    virtual void SetLocationThreshold(float meters) = 0;
    // A device-orientation code (0 unknown, 1 portrait, 2 landscapeRight,
    // 3 portraitUpsideDown, 4 landscapeLeft, 5 faceUp, 6 faceDown).
    virtual int GetOrientation() const = 0;

protected:
    // The owner destroys the concrete device, never through this interface.
    virtual ~MPlatformDevice() = default;
};

} // namespace Qel
