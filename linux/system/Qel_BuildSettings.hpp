#pragma once

#include <string>
#include <vector>

namespace Qel
{

class LinuxInfoPlist;

// The launch keys of a game's build.settings (`settings.iphone.plist`, the
// stand-in for a bundle's Info.plist), taken from the one reader of that
// table. A key of the wrong type gives a warning naming it and is ignored;
// the other keys still count.
class BuildSettings
{
public:
    void Load(const LinuxInfoPlist& plist);

    // KorvelViewSupportedInterfaceOrientations: its string entries.
    const std::vector<std::string>& GetSupportedOrientations() const { return fSupported; }
    // ContentOrientation, or empty.
    const std::string& GetContentOrientation() const { return fContentOrientation; }
    // The warnings Load gave (they are logged too).
    const std::vector<std::string>& GetWarnings() const { return fWarnings; }

    // The orientation a game launches in (a DeviceOrientation): the content
    // orientation when it names one (`fixed` is then true), else the first
    // supported orientation, else portrait.
    int LaunchOrientation(bool& fixed) const;

    // The interface orientation names' mappers.
    static int DeviceOrientationFromString(const std::string& name);

private:
    std::vector<std::string> fSupported;
    std::string fContentOrientation;
    std::vector<std::string> fWarnings;
};

} // namespace Qel
