#pragma once

#include "app/KorvelDelegate.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Qel
{
class Runtime;
}

// The forwarding application delegate: lets the game's engine delegate (the
// "enterprise" delegate, first) and the plug-in delegates named in
// build.settings share the application's calls. It answers the launch, URL
// and orientation calls itself by fixed rules, hands every other call to each
// delegate that implements it, and collects launch arguments from the
// plug-ins ("pushLaunchArgs").
class KorvelAppDelegate : public KorvelDelegate
{
public:
    using Factory = std::function<KorvelDelegate*()>;

    // `names`: the `KorvelDelegates` class names; a name no registered class
    // has is skipped. The enterprise delegate is borrowed; the others owned.
    KorvelAppDelegate(KorvelDelegate* enterprise, const std::vector<std::string>& names,
                      const std::vector<std::string>& urlSchemes = {},
                      const std::vector<std::string>& supportedOrientations = {});
    ~KorvelAppDelegate() override;

    // The built-in plug-in delegate classes, by name.
    static void RegisterClass(const char* name, Factory factory);
    static bool IsRegistered(const char* name);

    // Whether the URL's scheme is one of `schemes` (compared without case).
    static bool HandlesUrl(const char* url, const std::vector<std::string>& schemes);

    // The interface orientation mask of one Info.plist orientation name.
    static int OrientationMaskFromString(const std::string& name);

    bool RespondsTo(Hook hook) const override;

    bool WillFinishLaunching(const KorvelValue* launchOptions) override;
    bool DidFinishLaunching(const KorvelValue* launchOptions) override;
    bool OpenURL(const char* url, const KorvelValue* options) override;
    int SupportedInterfaceOrientations() override;
    void DidBecomeActive() override;
    void WillResignActive() override;
    void DidEnterBackground() override;
    void WillEnterForeground() override;
    void WillTerminate() override;
    void DidReceiveLocalNotification(const KorvelValue* notification) override;
    void DidReceiveRemoteNotification(const KorvelValue* payload) override;
    void DidRegisterForRemoteNotifications(const void* token, size_t length) override;
    void DidFailToRegisterForRemoteNotifications(const char* error) override;
    void WillLoadMain(KorvelRuntimeContext* runtime) override;
    void DidLoadMain(KorvelRuntimeContext* runtime) override;
    // "pushLaunchArgs" (param: the launch options) fills the runtime's
    // launch-argument table; every other command answers 0.
    int Execute(KorvelRuntimeContext* runtime, const char* command,
                const KorvelValue* param) override;

    // The runtime whose launch arguments "pushLaunchArgs" fills.
    void SetRuntime(Qel::Runtime* runtime) { fRuntime = runtime; }

    const std::vector<KorvelDelegate*>& GetPluginDelegates() const { return fDelegates; }
    KorvelDelegate* GetEnterpriseDelegate() const { return fEnterprise; }

private:
    // Calls `call` on every delegate that responds to `hook`, in order,
    // except `skip`.
    void FanOut(Hook hook, KorvelDelegate* skip, const std::function<void(KorvelDelegate&)>& call);

    std::vector<KorvelDelegate*> fDelegates;
    std::vector<std::unique_ptr<KorvelDelegate>> fOwned;
    KorvelDelegate* fEnterprise;
    std::vector<std::string> fURLSchemes;
    std::vector<std::string> fSupportedOrientations;
    mutable signed char fRespondsCache[kHookCount];
    Qel::Runtime* fRuntime = nullptr;
};
