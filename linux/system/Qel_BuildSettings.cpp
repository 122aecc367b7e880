/*
 * Turns the launch keys of the plist into a starting orientation. Load copies the raw strings and
 * checks only their kind; the names are not interpreted until LaunchOrientation maps them. Load
 * therefore has to run first, otherwise the answer is upright and not fixed.
 */
#include "system/Qel_BuildSettings.hpp"

#include "Qel_DeviceOrientation.hpp"
#include "Qel_LinuxLog.hpp"
#include "system/Qel_LinuxInfoPlist.hpp"

namespace Qel
{

// The match is exact and case-sensitive. Any other text, the empty string included, gives
// kUnknown, which LaunchOrientation uses as its signal to fall back.
int BuildSettings::DeviceOrientationFromString(const std::string& name)
{
    if (name == "UIInterfaceOrientationPortrait")
    {
        return DeviceOrientation::kUpright;
    }
    if (name == "UIInterfaceOrientationPortraitUpsideDown")
    {
        return DeviceOrientation::kUpsideDown;
    }
    if (name == "UIInterfaceOrientationLandscapeLeft")
    {
        return DeviceOrientation::kSidewaysLeft;
    }
    if (name == "UIInterfaceOrientationLandscapeRight")
    {
        return DeviceOrientation::kSidewaysRight;
    }
    return DeviceOrientation::kUnknown;
}

void BuildSettings::Load(const LinuxInfoPlist& plist)
{
    // A key of the wrong type is ignored on its own: the others still count.
    const auto mistyped = [this](const char* key, const char* wanted)
    {
        const std::string warning = std::string("WARNING: build.settings: ") + key + " is not " +
                                    wanted + "; it is ignored";
        QEL_LINUX_LOG("%s", warning.c_str());
        // Warnings accumulate: Load does not clear the list, nor a value from an earlier call
        // whose key is now absent.
        fWarnings.push_back(warning);
    };
    if (const LinuxInfoPlist::Value* supported =
            plist.Find("KorvelViewSupportedInterfaceOrientations"))
    {
        if (supported->kind == LinuxInfoPlist::Value::kStringArray)
        {
            fSupported = supported->texts;
        }
        else
        {
            mistyped("KorvelViewSupportedInterfaceOrientations", "an array of strings");
        }
    }
    if (const LinuxInfoPlist::Value* content = plist.Find("ContentOrientation"))
    {
        if (content->kind == LinuxInfoPlist::Value::kString)
        {
            fContentOrientation = content->text;
        }
        else
        {
            mistyped("ContentOrientation", "a string");
        }
    }
}

int BuildSettings::LaunchOrientation(bool& fixed) const
{
    fixed = false;
    const int content = DeviceOrientationFromString(fContentOrientation);
    if (content != DeviceOrientation::kUnknown)
    {
        fixed = true;
        return content;
    }
    if (!fSupported.empty())
    {
        // Only the first entry is consulted. With an unknown name first and a landscape name
        // second the result is upright, not landscape.
        const int first = DeviceOrientationFromString(fSupported.front());
        return first != DeviceOrientation::kUnknown ? first : DeviceOrientation::kUpright;
    }
    return DeviceOrientation::kUpright;
}

} // namespace Qel
