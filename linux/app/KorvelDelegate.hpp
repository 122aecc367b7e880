#pragma once

#include "KorvelRuntime.h"
#include "KorvelValue.h"

// An application delegate the host's forwarding delegate (KorvelAppDelegate)
// talks to: the game's engine delegate, and the plug-in delegates a game
// names in build.settings' `KorvelDelegates`. Every hook is optional: a
// delegate says which ones it implements through RespondsTo, and only those
// are called. Launch options and notification payloads are dictionaries
// (include/KorvelValue.h), borrowed for the call. Main thread only.
class KorvelDelegate
{
public:
    enum Hook
    {
        kWillFinishLaunching,
        kDidFinishLaunching,
        kOpenURL,
        kSupportedInterfaceOrientations,
        kDidBecomeActive,
        kWillResignActive,
        kDidEnterBackground,
        kWillEnterForeground,
        kWillTerminate,
        kDidReceiveLocalNotification,
        kDidReceiveRemoteNotification,
        kDidRegisterForRemoteNotifications,
        kDidFailToRegisterForRemoteNotifications,
        kWillLoadMain,
        kDidLoadMain,
        kExecute,
        kHookCount
    };

    virtual ~KorvelDelegate() = default;

    virtual bool RespondsTo(Hook hook) const = 0;

    virtual bool WillFinishLaunching(const KorvelValue* launchOptions) { return false; }
    virtual bool DidFinishLaunching(const KorvelValue* launchOptions) { return false; }
    virtual bool OpenURL(const char* url, const KorvelValue* options) { return false; }
    // An interface orientation mask: portrait 2, upside down 4, landscape
    // right 8, landscape left 16.
    virtual int SupportedInterfaceOrientations() { return 30; }
    virtual void DidBecomeActive() {}
    virtual void WillResignActive() {}
    virtual void DidEnterBackground() {}
    virtual void WillEnterForeground() {}
    virtual void WillTerminate() {}
    // The notification's record: "alert", "badge", "sound", "custom"...
    virtual void DidReceiveLocalNotification(const KorvelValue* notification) {}
    virtual void DidReceiveRemoteNotification(const KorvelValue* payload) {}
    virtual void DidRegisterForRemoteNotifications(const void* token, size_t length) {}
    virtual void DidFailToRegisterForRemoteNotifications(const char* error) {}
    virtual void WillLoadMain(KorvelRuntimeContext* runtime) {}
    virtual void DidLoadMain(KorvelRuntimeContext* runtime) {}
    // A command with an optional parameter; the meaning of the answer is the
    // command's ("pushLaunchArgKey": the number of values pushed).
    virtual int Execute(KorvelRuntimeContext* runtime, const char* command,
                        const KorvelValue* param)
    {
        return 0;
    }
};
