// A game's build.settings: its code, metamethods included, runs under the
// reader's protection and limits, and a key of the wrong type costs only
// itself.
#include "GameFolder.hpp"
#include "Qel_DeviceOrientation.hpp"
#include "system/Qel_BuildSettings.hpp"
#include "system/Qel_LinuxInfoPlist.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A valid orientation list to put beside a mistyped key, to show that the good key still counts.
const char kLandscape[] =
    "KorvelViewSupportedInterfaceOrientations = { 'UIInterfaceOrientationLandscapeRight' }";

// Wraps the keys in the settings.iphone.plist nesting in which the reader looks for them.
std::string Plist(const std::string& keys)
{
    return "settings = { iphone = { plist = { " + keys + " } } }\n";
}

} // namespace

// Each failing source breaks at a different step: reading iphone from settings, reading an entry
// inside CFBundleURLTypes, or reading the global settings itself. The warning names the step
// reached, so the error must be caught there and not only while the chunk runs. The endless loop
// sits in a metamethod for the same reason: the limit must still hold after the chunk has
// returned.
TEST(LinuxInfoPlist, ReadingTheTableRunsUnderTheChunksProtectionAndLimit)
{
    const struct
    {
        const char* source;
        const char* warning; // "" for none
    } kCases[] = {
        {"settings = setmetatable({}, { __index = function() error('x') end })",
         "WARNING: build.settings was not used: reading settings.iphone: build.settings:1: x"},
        {"settings = setmetatable({}, { __index = function() while true do end end })",
         "WARNING: build.settings was not used: reading settings.iphone: build.settings:1: it "
         "ran too long"},
        {"settings = { iphone = { plist = { CFBundleURLTypes = { setmetatable({}, "
         "{ __index = function() error('y') end }) } } } }",
         "WARNING: build.settings was not used: reading settings.iphone.plist.CFBundleURLTypes: "
         "build.settings:1: y"},
        {"setmetatable(_G, { __index = function() error('z') end })",
         "WARNING: build.settings was not used: reading settings: build.settings:1: z"},
        // A metatable that answers is the file's own business.
        {"settings = setmetatable({}, { __index = function(_, k) return k == 'iphone' and "
         "{ plist = { CFBundleVersion = '3' } } or nil end })",
         ""},
    };
    const GameFolder game("settings");
    ASSERT_TRUE(game.Made());
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.source);
        game.Write("build.settings", c.source);
        // A new reader for each case, so nothing read from the file before can answer for this
        // one.
        Qel::LinuxInfoPlist plist;
        std::vector<std::string> warnings;
        plist.Read(game.Path(), warnings);
        // A file that fails still counts as found; only its contents are dropped.
        EXPECT_TRUE(plist.WasFound());
        if (*c.warning)
        {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], c.warning);
            EXPECT_EQ(plist.Find("CFBundleVersion"), nullptr);
        }
        else
        {
            EXPECT_TRUE(warnings.empty());
            // The settings table is empty and answers through __index alone, so a raw read would
            // miss this value.
            EXPECT_STREQ(plist.FindString("CFBundleVersion"), "3");
        }
    }
}

// The orientation list alone gives an orientation that is not fixed, while ContentOrientation
// gives a fixed one. In the second case the number 90 is dropped and the list still decides. In
// the third the list is a bare string and is dropped, so ContentOrientation decides.
TEST(BuildSettings, AMistypedKeyIsIgnoredAloneWithAWarningNamingIt)
{
    const struct
    {
        std::string keys;
        int orientation;
        bool fixed;
        const char* warning;
    } kCases[] = {
        // Keys nobody reads here may have any type.
        {std::string("CFBundleVersion = 2, CFBundleDisplayName = true, ") + kLandscape,
         Qel::DeviceOrientation::kSidewaysRight, false, ""},
        {std::string("ContentOrientation = 90, ") + kLandscape,
         Qel::DeviceOrientation::kSidewaysRight, false,
         "WARNING: build.settings: ContentOrientation is not a string; it is ignored"},
        {"ContentOrientation = 'UIInterfaceOrientationLandscapeLeft', "
         "KorvelViewSupportedInterfaceOrientations = 'UIInterfaceOrientationLandscapeRight'",
         Qel::DeviceOrientation::kSidewaysLeft, true,
         "WARNING: build.settings: KorvelViewSupportedInterfaceOrientations is not an array of "
         "strings; it is ignored"},
    };
    const GameFolder game("launch");
    ASSERT_TRUE(game.Made());
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.keys);
        game.Write("build.settings", Plist(c.keys));
        Qel::LinuxInfoPlist plist;
        std::vector<std::string> warnings;
        plist.Read(game.Path(), warnings);
        // Reading the file accepts values of the wrong type without a word; the warnings about
        // them come from BuildSettings::Load.
        EXPECT_TRUE(warnings.empty());
        Qel::BuildSettings settings;
        settings.Load(plist);
        // Starts as the opposite of the expected answer, so the check passes only if
        // LaunchOrientation writes it.
        bool fixed = !c.fixed;
        EXPECT_EQ(settings.LaunchOrientation(fixed), c.orientation);
        EXPECT_EQ(fixed, c.fixed);
        // The whole list is compared, so a second warning fails the case too.
        const std::vector<std::string> expected =
            *c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{};
        EXPECT_EQ(settings.GetWarnings(), expected);
    }
}
