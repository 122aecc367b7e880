#include "system/Qel_BuildSettings.hpp"

#include "Qel_DeviceOrientation.hpp"
#include "Qel_LinuxLog.hpp"
#include "system/Qel_LinuxInfoPlist.hpp"

namespace Qel
{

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
    std::string problem;
    if (const LinuxInfoPlist::Value* supported =
            plist.Find("KorvelViewSupportedInterfaceOrientations"))
    {
        if (supported->kind == LinuxInfoPlist::Value::kStringArray)
        {
            fSupported = supported->texts;
        }
        else
        {
            problem = "KorvelViewSupportedInterfaceOrientations is not an array of strings";
        }
    }
    const struct
    {
        const char* key;
        std::string* value;
    } kTexts[] = {{"ContentOrientation", &fContentOrientation},
                  {"CFBundleDisplayName", &fDisplayName},
                  {"CFBundleVersion", &fVersion}};
    for (const auto& text : kTexts)
    {
        const LinuxInfoPlist::Value* value = plist.Find(text.key);
        if (!value)
        {
            continue;
        }
        if (value->kind == LinuxInfoPlist::Value::kString)
        {
            *text.value = value->text;
        }
        else if (problem.empty())
        {
            problem = std::string(text.key) + " is not a string";
        }
    }
    if (!problem.empty())
    {
        // Whatever was read may be half a table: start again from defaults.
        fSupported.clear();
        fContentOrientation.clear();
        fDisplayName.clear();
        fVersion.clear();
        fWarning = "WARNING: build.settings: " + problem + "; using the default orientations";
        QEL_LINUX_LOG("%s", fWarning.c_str());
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
        const int first = DeviceOrientationFromString(fSupported.front());
        return first != DeviceOrientation::kUnknown ? first : DeviceOrientation::kUpright;
    }
    return DeviceOrientation::kUpright;
}

} // namespace Qel
