// The forwarding application delegate: who is asked, in which order, and
// how the answers combine.

#include "AppKorvelDelegate.hpp"
#include "app/KorvelAppDelegate.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

namespace
{

// A delegate answering a fixed set of hooks, recording what reached it.
class Probe : public KorvelDelegate
{
public:
    // By default the probe claims no hook at all, so a bare Probe can stand as an engine delegate
    // that leaves everything to the plug-ins.
    explicit Probe(std::vector<Hook> hooks = {}, int orientations = 0, bool openAnswer = false)
        : fHooks(std::move(hooks)), fOrientations(orientations), fOpenAnswer(openAnswer)
    {
    }
    bool RespondsTo(Hook hook) const override
    {
        // Counted even when the answer is no, which lets a test prove that a cached answer caused
        // no new query. The counter is mutable because this method is const.
        ++fAsked;
        for (Hook h : fHooks)
        {
            if (h == hook)
            {
                return true;
            }
        }
        return false;
    }
    bool OpenURL(const char*, const KorvelValue*) override
    {
        ++fOpened;
        return fOpenAnswer;
    }
    int SupportedInterfaceOrientations() override { return fOrientations; }
    void DidEnterBackground() override { ++fBackground; }
    bool DidFinishLaunching(const KorvelValue*) override
    {
        ++fLaunched;
        return false;
    }
    // Leaves exactly one value on the Lua stack and returns 1 to say so. For "pushLaunchArgKey"
    // that is the string "key", or the number 7 when fKeyIsString is false; for other commands it
    // is the string "value".
    int Execute(KorvelRuntimeContext* runtime, const char* command, const KorvelValue*) override
    {
        if (std::string(command) == "pushLaunchArgKey")
        {
            fKeyIsString ? lua_pushstring(runtime->L, "key") : lua_pushnumber(runtime->L, 7);
            return 1;
        }
        lua_pushstring(runtime->L, "value");
        return 1;
    }

    std::vector<Hook> fHooks;
    int fOrientations;
    bool fOpenAnswer;
    bool fKeyIsString = true;
    mutable int fAsked = 0;
    int fOpened = 0;
    int fBackground = 0;
    int fLaunched = 0;
};

// The constructor of the global object registers the class during static initialisation, before
// main runs, so the name is known to the tests that use it.
struct Registered
{
    Registered()
    {
        KorvelAppDelegate::RegisterClass(
            "TestBackgroundDelegate",
            [] { return new Probe({KorvelDelegate::kDidEnterBackground}); });
    }
} gRegistered;

TEST(KorvelAppDelegate, UnknownNamesAreSkippedAndTheEngineDelegateComesFirst)
{
    // Declared before the forwarding delegate, so it is destroyed after it and the stored pointer
    // stays valid.
    Probe engine;
    KorvelAppDelegate app(&engine, {"NoSuchDelegate", "TestBackgroundDelegate"});
    // One engine delegate plus one known plug-in: the unknown name leaves no empty slot behind.
    ASSERT_EQ(2u, app.GetPluginDelegates().size());
    EXPECT_EQ(&engine, app.GetPluginDelegates()[0]);

    // Only the plug-in implements applicationDidEnterBackground: it is told once.
    EXPECT_TRUE(app.RespondsTo(KorvelDelegate::kDidEnterBackground));
    app.DidEnterBackground();
    EXPECT_EQ(0, engine.fBackground);
    // The cast is valid because the registered factory creates a Probe. Index 1 is the plug-in, as
    // the engine delegate holds index 0.
    EXPECT_EQ(1, static_cast<Probe*>(app.GetPluginDelegates()[1])->fBackground);
    // Answers are cached: asking again asks nobody.
    const int asked = engine.fAsked;
    EXPECT_TRUE(app.RespondsTo(KorvelDelegate::kDidEnterBackground));
    EXPECT_EQ(asked, engine.fAsked);
    // A hook that neither delegate claims gives false.
    EXPECT_FALSE(app.RespondsTo(KorvelDelegate::kWillTerminate));
}

TEST(KorvelAppDelegate, CombinedAnswers)
{
    // openURL: without an engine delegate the answer is false, whatever the plug-ins say.
    {
        // A class has to be registered before the delegate that names it is constructed, since
        // unknown names are skipped.
        KorvelAppDelegate::RegisterClass(
            "TestOpenTrue", [] { return new Probe({KorvelDelegate::kOpenURL}, 0, true); });
        KorvelAppDelegate app(nullptr, {"TestOpenTrue"});
        EXPECT_FALSE(app.OpenURL("x://y", nullptr));
        // The plug-in is still told about the URL, although its true does not reach the caller.
        // With no engine delegate the first plug-in is at index 0.
        EXPECT_EQ(1, static_cast<Probe*>(app.GetPluginDelegates()[0])->fOpened);
    }
    // Orientations: plug-ins 2 then 24 with no engine answer give 24; the
    // engine delegate's answer wins over all of them.
    {
        KorvelAppDelegate::RegisterClass(
            "TestPortrait",
            [] { return new Probe({KorvelDelegate::kSupportedInterfaceOrientations}, 2); });
        KorvelAppDelegate::RegisterClass(
            "TestLandscape",
            [] { return new Probe({KorvelDelegate::kSupportedInterfaceOrientations}, 24); });
        KorvelAppDelegate plain(nullptr, {"TestPortrait", "TestLandscape"});
        // The later plug-in replaces the earlier answer. Combining the bits would give 2 | 24 = 26
        // instead.
        EXPECT_EQ(24, plain.SupportedInterfaceOrientations());
        // 30 is 2 + 4 + 8 + 16, which neither plug-in returns and which differs from their union
        // of 26, so it can only be the engine's answer.
        Probe engine({KorvelDelegate::kSupportedInterfaceOrientations}, 30);
        KorvelAppDelegate withEngine(&engine, {"TestPortrait", "TestLandscape"});
        EXPECT_EQ(30, withEngine.SupportedInterfaceOrientations());
    }
    // No plug-in answers: the build.settings list, or every orientation.
    {
        KorvelAppDelegate none(nullptr, {});
        EXPECT_EQ(30, none.SupportedInterfaceOrientations());
        KorvelAppDelegate listed(
            nullptr, {}, {},
            {"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"});
        // The two landscape names contribute 8 and 16. The default of 30 applies only when the
        // list is empty.
        EXPECT_EQ(24, listed.SupportedInterfaceOrientations());
    }
    // didFinishLaunching reaches the plug-ins but not the engine delegate
    // twice; without an engine answer it says whether the launch URL is ours.
    {
        KorvelAppDelegate::RegisterClass(
            "TestLaunch", [] { return new Probe({KorvelDelegate::kDidFinishLaunching}); });
        // The third argument lists the URL schemes the application owns. The probe itself returns
        // false from DidFinishLaunching, so the true expected below has to come from matching
        // "game".
        KorvelAppDelegate app(nullptr, {"TestLaunch"}, {"game"});
        KorvelValue* options = KorvelValueCreateDictionary();
        KorvelValue* key = KorvelValueCreateString("url", 3);
        KorvelValue* url = KorvelValueCreateString("game://level/3", 14);
        KorvelValueDictionarySet(options, key, url);
        EXPECT_TRUE(app.DidFinishLaunching(options));
        EXPECT_EQ(1, static_cast<Probe*>(app.GetPluginDelegates()[0])->fLaunched);
        // Each value created here is released once by this test, after the delegate has finished
        // with the options.
        KorvelValueRelease(key);
        KorvelValueRelease(url);
        KorvelValueRelease(options);
    }
}

// The text before the first colon must equal a listed scheme, ignoring case. So "abc" does not
// match "ab", nor "orchardx" "Orchard", while "orchard:x" matches without slashes. An empty
// scheme, a string without a colon and a null pointer are all refused.
TEST(KorvelAppDelegate, UrlSchemesNameTheWholeSchemeInAnyCase)
{
    const struct
    {
        const char* url;
        bool handled;
    } cases[] = {
        {"ab://x", true},       {"abc://x", false}, {"ORCHARD://x", true}, {"orchard:x", true},
        {"orchardx://", false}, {"://x", false},    {"nocolon", false},
    };
    const std::vector<std::string> schemes = {"ab", "Orchard"};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.handled, KorvelAppDelegate::HandlesUrl(c.url, schemes)) << c.url;
    }
    EXPECT_FALSE(KorvelAppDelegate::HandlesUrl(nullptr, schemes));
}

TEST(KorvelAppDelegate, LaunchArgumentsTakeOnlyStringKeys)
{
    lua_State* L = luaL_newstate();
    // Zeroed first, so the members not set below, function pointers included, are null.
    KorvelRuntimeContext context = {};
    context.size = sizeof(context);
    context.L = L;
    KorvelAppDelegate::RegisterClass("TestArgs",
                                     [] { return new Probe({KorvelDelegate::kExecute}); });
    KorvelAppDelegate::RegisterClass("TestBadArgs",
                                     []
                                     {
                                         Probe* p = new Probe({KorvelDelegate::kExecute});
                                         p->fKeyIsString = false;
                                         return p;
                                     });
    // Without a runtime there is no table to fill, and the stack stays as it was.
    KorvelAppDelegate app(nullptr, {"TestBadArgs", "TestArgs"});
    // A marker already on the stack: with the top still at 1 afterwards, the calls have neither
    // left a value behind nor popped one of the caller's.
    lua_pushinteger(L, 42);
    EXPECT_EQ(0, app.Execute(&context, "pushLaunchArgs", nullptr));
    // Both plug-ins claim kExecute and would push a value and return 1 for this command, yet the
    // forwarding delegate reports no results.
    EXPECT_EQ(0, app.Execute(&context, "somethingElse", nullptr));
    EXPECT_EQ(1, lua_gettop(L));
    lua_close(L);
}

// The smaller dimension decides, whatever the orientation: 1024 by 768 gives 768 and counts as a
// pad, 767 by 2000 gives 767 and does not. The supported orientations follow the size set last, 30
// for a pad and 2 for a phone.
TEST(AppKorvelDelegate, PadWhenTheShorterSideIsAtLeast768Points)
{
    EXPECT_EQ(0, AppKorvelDelegate::IdiomForScreen(320, 480));
    EXPECT_EQ(1, AppKorvelDelegate::IdiomForScreen(1024, 768));
    EXPECT_EQ(0, AppKorvelDelegate::IdiomForScreen(767, 2000));
    AppKorvelDelegate engine;
    engine.SetScreenSize(1024, 1366);
    EXPECT_EQ(30, engine.SupportedInterfaceOrientations());
    engine.SetScreenSize(320, 480);
    EXPECT_EQ(2, engine.SupportedInterfaceOrientations());
}

} // namespace
