/*
 * Describes the Linux host to the engine and tracks which event kinds are switched on. Host texts
 * come from system files or calls on first request and are cached in mutable strings, whose
 * buffers back the returned pointers. Each event kind has one bit in fNotificationMask, and
 * switching some kinds on or off also adds or removes the sensor input as an observer of a shared
 * resource. BeginNotifications registers only the sensor input set at that moment, so
 * SetSensorInput has to come first.
 */
#include "system/Qel_LinuxDevice.hpp"

#include "Qel_LinuxLog.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_OperationResult.hpp"
#include "Qel_PreferenceCollection.hpp"
#include "Qel_PreferenceLookupResult.hpp"
#include "Qel_Text.hpp"
#include "input/Qel_LinuxInputDeviceManager.hpp"
#include "input/Qel_SensorInput.hpp"
#include "system/Qel_Uuid.hpp"

#include <openssl/evp.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace Qel
{

namespace
{

// A missing file, an unreadable one and a blank first line all give an empty string, which callers
// take as the cue for their fallback.
std::string ReadFirstLine(const char* path)
{
    std::ifstream in(path);
    std::string line;
    if (in && std::getline(in, line))
    {
        return Text::TrimRight(line);
    }
    return std::string();
}

// VERSION_ID of an os-release file, without its quotes; empty when absent.
std::string OsReleaseVersion(const char* path)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        // The prefix is 11 characters long with its equals sign, so a "VERSION=" line does not
        // match. A line shorter than that is compared as it is and simply differs.
        if (line.compare(0, 11, "VERSION_ID=") == 0)
        {
            std::string value = line.substr(11);
            // At least two characters are needed, or a lone quote would count as both the opening
            // and the closing one. A quoted "22.04" has 7 characters, so 5 are kept from position
            // 1.
            if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') &&
                value.back() == value[0])
            {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
    }
    return std::string();
}

// One bit for each kind from 0 up: three kinds would give (1 << 3) - 1 = 7. The shift needs the
// number of kinds to stay below 32.
const std::uint32_t kAllKindsMask = (1u << MPlatformDevice::kNumEventKinds) - 1u;

// Guards the shifts by kind below, since shifting by a negative or too large count is undefined.
bool IsKnownKind(int kind)
{
    return kind >= 0 && kind < MPlatformDevice::kNumEventKinds;
}

} // namespace

LinuxDevice::LinuxDevice(const MPlatform* platform)
    : fPlatform(platform), fInputDeviceManager(new LinuxInputDeviceManager()), fNotificationMask(0),
      fOrientation(1), fLocationAccuracy(0.0f), fLocationThreshold(0.0f),
      fAccelerometerFrequency(0), fGyroscopeFrequency(0)
{
}

LinuxDevice::~LinuxDevice()
{
    // Goes through EndNotifications rather than clearing the mask, so that the sensor input also
    // leaves the shared resources. The sensor input must therefore still exist here, or have been
    // set to null.
    for (int kind = 0; kind < kNumEventKinds; ++kind)
    {
        if (DoesNotify(kind))
        {
            EndNotifications(kind);
        }
    }
}

PlatformInputDeviceManager* LinuxDevice::GetInputDeviceManager()
{
    return fInputDeviceManager.get();
}

const char* LinuxDevice::GetName() const
{
    if (fName.empty())
    {
        // The zeroed buffer and the size less one keep a terminator at the end whatever
        // gethostname writes.
        char host[256] = {0};
        if (gethostname(host, sizeof(host) - 1) == 0 && host[0])
        {
            fName = host;
        }
        else
        {
            fName = "localhost";
        }
    }
    return fName.c_str();
}

const char* LinuxDevice::GetManufacturer() const
{
    if (fManufacturer.empty())
    {
        fManufacturer = ReadFirstLine("/sys/class/dmi/id/sys_vendor");
        if (fManufacturer.empty())
        {
            fManufacturer = "unknown";
        }
    }
    return fManufacturer.c_str();
}

const char* LinuxDevice::GetModel() const
{
    if (fModel.empty())
    {
        fModel = ReadFirstLine("/sys/class/dmi/id/product_name");
        if (fModel.empty())
        {
            // No firmware name (a container or a virtual machine): the
            // platform's own name, as the platform banner shows it.
            fModel = "Linux";
        }
    }
    return fModel.c_str();
}

const char* LinuxDevice::GetPlatformVersion() const
{
    if (fPlatformVersion.empty())
    {
        fPlatformVersion = OsReleaseVersion("/etc/os-release");
        if (fPlatformVersion.empty())
        {
            // VERSION_ID is optional in os-release, so the kernel release takes its place.
            utsname names;
            fPlatformVersion = uname(&names) == 0 ? names.release : "unknown";
        }
    }
    return fPlatformVersion.c_str();
}

const char* LinuxDevice::GetArchitectureInfo() const
{
    if (fArchitecture.empty())
    {
        utsname names;
        fArchitecture = uname(&names) == 0 ? names.machine : "unknown";
    }
    return fArchitecture.c_str();
}

std::string LinuxDevice::MD5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest gives an empty string. MD5 yields 16 bytes, hence 32 digits, high half
    // first: 0x3F becomes "3" then "f".
    if (!EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr))
    {
        return std::string();
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
    {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xF];
    }
    return hex;
}

// The game's own installation id: a random UUID made on first use and kept
// as "KorvelID" in the game's "app" preferences; scripts see its MD5 digest.
const char* LinuxDevice::GetUniqueIdentifier(int kind) const
{
    // Both accepted kinds return the same identifier.
    if (kind != kDeviceIdentifier && kind != kHardwareIdentifier)
    {
        return nullptr;
    }
    if (fDeviceIdentifier.empty() && fPlatform)
    {
        std::string source;
        PreferenceLookupResult stored = PreferenceLookupResult::kPreferenceNotFound;
        // Only a non-empty string counts as a stored id. A missing, empty or differently typed
        // preference leads to a new UUID, which is then written under the same key.
        if (fPlatform->GetPreference("app", kIdentifierKey, stored) && stored.HasSucceeded() &&
            stored.GetValue().GetType() == PreferenceValue::kTypeString)
        {
            source = *stored.GetValue().ToString().GetValue();
        }
        const bool made = source.empty();
        if (made)
        {
            source = Uuid::NewRandom();
        }
        if (source.empty())
        {
            QEL_LINUX_LOG("WARNING: the system has no randomness to give; there is no "
                          "installation id for this run");
            // Nothing is cached on this path, so a later call tries again.
            return nullptr;
        }
        if (made)
        {
            PreferenceCollection values;
            values.SetValue(kIdentifierKey, PreferenceValue(source.c_str()));
            // Starts as a failure so that the warning has a message even if the platform returns
            // false without filling in the result. A failed write does not stop the call: the
            // digest is still cached below and stays the same until ForgetIdentifier.
            OperationResult written = OperationResult::FailedWith("no answer");
            if (!fPlatform->SetPreferences("app", values, written) || written.HasFailed())
            {
                QEL_LINUX_LOG("WARNING: the installation id could not be stored (%s); it lasts "
                              "for this run only",
                              written.GetMessage());
            }
        }
        fDeviceIdentifier = MD5Hex(source);
    }
    return fDeviceIdentifier.empty() ? nullptr : fDeviceIdentifier.c_str();
}

void LinuxDevice::Vibrate(const char* hapticType, const char* hapticIntensity) const
{
    // A null type is accepted silently, which is what the overload without arguments passes.
    if (hapticType && std::strcmp(hapticType, "impact") != 0 &&
        std::strcmp(hapticType, "selection") != 0 && std::strcmp(hapticType, "notification") != 0)
    {
        QEL_LINUX_LOG("WARNING: invalid hapticType");
    }
    // A desktop has no vibration motor: nothing to play.
}

void LinuxDevice::Vibrate() const
{
    Vibrate(nullptr, nullptr);
}

namespace
{

// The shared-resource key of the view observer a kind registers, or null.
const char* ResourceKey(int kind)
{
    // The accelerometer falls to the default, so it is never registered as a shared resource here;
    // EndNotifications resets it directly instead.
    switch (kind)
    {
    case MPlatformDevice::kOrientationEvent:
        return "Orientation";
    case MPlatformDevice::kGyroscopeEvent:
        return "Gyroscope";
    case MPlatformDevice::kLocationEvent:
        return "Location";
    case MPlatformDevice::kHeadingEvent:
        return "Heading";
    default:
        return nullptr;
    }
}

} // namespace

void LinuxDevice::SetHasSensorSources(bool has)
{
    // The flag is kept even without a sensor input, but the resources hear of it only if one is
    // already set. Call this after SetSensorInput and before gyroscope notifications begin,
    // because adding a gyroscope observer starts polling only when the resources have a gyroscope.
    fHasSensorSources = has;
    if (fSensors)
    {
        fSensors->GetResources().SetHasGyroscope(has);
    }
}

void LinuxDevice::BeginNotifications(int kind)
{
    if (!IsKnownKind(kind))
    {
        return;
    }
    // The bit is set whether or not the kind has an event source, so DoesNotify reports what was
    // asked for, not what can arrive.
    fNotificationMask |= (1u << kind);
    if (const char* key = ResourceKey(kind))
    {
        if (fSensors)
        {
            fSensors->GetResources().AddObserver(fSensors, key);
        }
    }
    if (kind == kOrientationEvent)
    {
        fLastKnownOrientation = fOrientation;
    }
}

void LinuxDevice::EndNotifications(int kind)
{
    if (!IsKnownKind(kind))
    {
        return;
    }
    // Clears one bit and keeps the rest within the known kinds: with three kinds, ending kind 1
    // applies ~2 & 7 = 5.
    fNotificationMask &= ~(1u << kind) & kAllKindsMask;
    if (const char* key = ResourceKey(kind))
    {
        if (fSensors)
        {
            fSensors->GetResources().RemoveObserver(fSensors, key);
        }
    }
    if (kind == kOrientationEvent)
    {
        fLastKnownOrientation = 0;
    }
    else if (kind == kAccelerometerEvent && fSensors)
    {
        fSensors->ResetAccelerometer();
    }
}

bool LinuxDevice::DoesNotify(int kind) const
{
    return IsKnownKind(kind) && (fNotificationMask & (1u << kind)) != 0;
}

bool LinuxDevice::HasEventSource(int kind) const
{
    switch (kind)
    {
    case kMultitouchEvent:
    case kKeyEvent:
    case kInputDeviceStatusEvent:
        return true;
    case kOrientationEvent:
    case kAccelerometerEvent:
    case kGyroscopeEvent:
    case kLocationEvent:
    case kHeadingEvent:
        // No orientation, motion or location hardware of its own: only the
        // input player feeds these.
        return fHasSensorSources;
    default:
        return false;
    }
}

void LinuxDevice::SetAccelerometerInterval(unsigned int frequency)
{
    fAccelerometerFrequency = frequency;
}

void LinuxDevice::SetGyroscopeInterval(unsigned int frequency)
{
    // Without a gyroscope source the request is dropped and the old frequency stays, whereas the
    // accelerometer's is stored regardless.
    if (HasEventSource(kGyroscopeEvent))
    {
        fGyroscopeFrequency = frequency;
    }
}

int LinuxDevice::LocationAccuracyClass(float meters)
{
    // Truncation toward zero, as the accuracy classes are whole metres.
    if (!(meters >= 10.0f))
    {
        // The negated comparison sends NaN here too, along with negative values and anything under
        // ten metres.
        return 0;
    }
    // Each limit belongs to the coarser class: 99.9 truncates to 99 and gives 1, 100 gives 2,
    // 2999.5 gives 3 and 3000 gives 4.
    double n = std::trunc(double(meters));
    if (n < 100.0)
    {
        return 1;
    }
    if (n < 1000.0)
    {
        return 2;
    }
    if (n < 3000.0)
    {
        return 3;
    }
    return 4;
}

void LinuxDevice::SetLocationAccuracy(float meters)
{
    fLocationAccuracy = meters;
}

void LinuxDevice::SetLocationThreshold(float meters)
{
    fLocationThreshold = meters;
}

} // namespace Qel
