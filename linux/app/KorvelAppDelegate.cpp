/*
 * Passes application calls on to a list of delegates, the enterprise one at its head, and settles
 * which answer goes back. The constructor builds that list from factories in a process-wide
 * registry, so the classes have to be registered before it runs. Plain notifications reach each
 * responding delegate through FanOut; for launch, URL and orientation calls the enterprise
 * delegate is skipped there and asked last, so that its answer is the one returned. Execute
 * gathers key and value pairs over the Lua stack and stores them only once SetRuntime has supplied
 * a runtime.
 */
#include "app/KorvelAppDelegate.hpp"

#include "Qel_Runtime.hpp"

#include <lua.hpp>

#include <cstring>
#include <map>
#include <strings.h>

namespace
{

std::map<std::string, KorvelAppDelegate::Factory>& Registry()
{
    // Built on first use, so a registration made during static initialisation already finds the
    // map.
    static std::map<std::string, KorvelAppDelegate::Factory> registry;
    return registry;
}

} // namespace

KorvelAppDelegate::KorvelAppDelegate(KorvelDelegate* enterprise,
                                     const std::vector<std::string>& names,
                                     const std::vector<std::string>& urlSchemes,
                                     const std::vector<std::string>& supportedOrientations)
    : fEnterprise(enterprise), fURLSchemes(urlSchemes),
      fSupportedOrientations(supportedOrientations)
{
    if (fEnterprise)
    {
        // Not added to fOwned, because the enterprise delegate is borrowed and must outlive this
        // object's use of it.
        fDelegates.push_back(fEnterprise);
    }
    for (const std::string& name : names)
    {
        auto found = Registry().find(name);
        // An empty factory is passed over like an unknown name, since calling it would throw
        // std::bad_function_call.
        if (found == Registry().end() || !found->second)
        {
            continue;
        }
        KorvelDelegate* made = found->second();
        if (made)
        {
            // fOwned will delete this object, so a factory must return a new one on each call; the
            // same pointer twice would be deleted twice.
            fOwned.emplace_back(made);
            fDelegates.push_back(made);
        }
    }
    // Filling every byte with 0xFF makes each signed char read as -1, which marks a hook nobody
    // has asked about yet.
    std::memset(fRespondsCache, -1, sizeof(fRespondsCache));
}

KorvelAppDelegate::~KorvelAppDelegate() = default;

void KorvelAppDelegate::RegisterClass(const char* name, Factory factory)
{
    if (name)
    {
        // A second registration under the same name replaces the first; delegates already made are
        // not affected.
        Registry()[name] = std::move(factory);
    }
}

bool KorvelAppDelegate::IsRegistered(const char* name)
{
    return name && Registry().count(name) != 0;
}

bool KorvelAppDelegate::HandlesUrl(const char* url, const std::vector<std::string>& schemes)
{
    if (!url)
    {
        return false;
    }
    const char* colon = std::strchr(url, ':');
    // Without a colon, or with one at the very start, there is no scheme to compare.
    if (!colon || colon == url)
    {
        return false;
    }
    const size_t length = static_cast<size_t>(colon - url);
    for (const std::string& scheme : schemes)
    {
        // A declared scheme names the URL's whole scheme, in any case: "ab"
        // does not claim "abc://".
        if (scheme.size() == length && strncasecmp(scheme.c_str(), url, length) == 0)
        {
            return true;
        }
    }
    return false;
}

int KorvelAppDelegate::OrientationMaskFromString(const std::string& name)
{
    if (name == "UIInterfaceOrientationPortraitUpsideDown")
    {
        return 4;
    }
    if (name == "UIInterfaceOrientationLandscapeLeft")
    {
        return 16;
    }
    if (name == "UIInterfaceOrientationLandscapeRight")
    {
        return 8;
    }
    // Plain portrait ends up here, and so does any name not listed above.
    return 2;
}

bool KorvelAppDelegate::RespondsTo(Hook hook) const
{
    // These hooks are answered by this object's own rules, so the reply is true whatever the
    // delegates implement.
    switch (hook)
    {
    case kWillFinishLaunching:
    case kDidFinishLaunching:
    case kOpenURL:
    case kSupportedInterfaceOrientations:
    case kExecute:
        return true;
    default:
        break;
    }
    // The range check has to come before the cache is indexed; kHookCount itself is already one
    // past the end.
    if (hook < 0 || hook >= kHookCount)
    {
        return false;
    }
    // The delegates are asked once per hook and the result is kept, so a delegate that changes its
    // answer later is not noticed here.
    if (fRespondsCache[hook] < 0)
    {
        bool any = false;
        for (KorvelDelegate* d : fDelegates)
        {
            any = any || d->RespondsTo(hook);
        }
        fRespondsCache[hook] = any ? 1 : 0;
    }
    return fRespondsCache[hook] == 1;
}

void KorvelAppDelegate::FanOut(Hook hook, KorvelDelegate* skip,
                               const std::function<void(KorvelDelegate&)>& call)
{
    // A copy: a delegate's call may not change whom the rest reach.
    const std::vector<KorvelDelegate*> delegates = fDelegates;
    for (KorvelDelegate* d : delegates)
    {
        // Each delegate is asked directly, because fRespondsCache only tells whether at least one
        // of them responds.
        if (d != skip && d->RespondsTo(hook))
        {
            call(*d);
        }
    }
}

bool KorvelAppDelegate::WillFinishLaunching(const KorvelValue*)
{
    return false;
}

bool KorvelAppDelegate::DidFinishLaunching(const KorvelValue* launchOptions)
{
    const KorvelValue* url = KorvelValueDictionaryGetString(launchOptions, "url");
    const bool handled = HandlesUrl(KorvelValueGetString(url, nullptr), fURLSchemes);
    // The plug-ins' return values are dropped: the result is the enterprise delegate's answer or,
    // if it does not respond, whether the launch URL has a declared scheme.
    FanOut(kDidFinishLaunching, fEnterprise,
           [&](KorvelDelegate& d) { d.DidFinishLaunching(launchOptions); });
    if (fEnterprise && fEnterprise->RespondsTo(kDidFinishLaunching))
    {
        return fEnterprise->DidFinishLaunching(launchOptions);
    }
    return handled;
}

bool KorvelAppDelegate::OpenURL(const char* url, const KorvelValue* options)
{
    FanOut(kOpenURL, fEnterprise, [&](KorvelDelegate& d) { d.OpenURL(url, options); });
    if (fEnterprise && fEnterprise->RespondsTo(kOpenURL))
    {
        return fEnterprise->OpenURL(url, options);
    }
    return false;
}

int KorvelAppDelegate::SupportedInterfaceOrientations()
{
    int mask = 0;
    for (const std::string& name : fSupportedOrientations)
    {
        // The names combine as bits: portrait with landscape left gives 2 | 16 = 18.
        mask |= OrientationMaskFromString(name);
    }
    if (fSupportedOrientations.empty())
    {
        // With nothing declared all four orientations are allowed: 2 + 4 + 8 + 16 = 30.
        mask = 30;
    }
    // Each responding plug-in overwrites the declared mask, so the last one in the list wins
    // unless the enterprise delegate answers below.
    FanOut(kSupportedInterfaceOrientations, fEnterprise,
           [&](KorvelDelegate& d) { mask = d.SupportedInterfaceOrientations(); });
    if (fEnterprise && fEnterprise->RespondsTo(kSupportedInterfaceOrientations))
    {
        return fEnterprise->SupportedInterfaceOrientations();
    }
    return mask;
}

void KorvelAppDelegate::DidBecomeActive()
{
    // With no delegate to skip, the enterprise delegate is included and hears this first, as the
    // head of the list.
    FanOut(kDidBecomeActive, nullptr, [](KorvelDelegate& d) { d.DidBecomeActive(); });
}

void KorvelAppDelegate::WillResignActive()
{
    FanOut(kWillResignActive, nullptr, [](KorvelDelegate& d) { d.WillResignActive(); });
}

void KorvelAppDelegate::DidEnterBackground()
{
    FanOut(kDidEnterBackground, nullptr, [](KorvelDelegate& d) { d.DidEnterBackground(); });
}

void KorvelAppDelegate::WillEnterForeground()
{
    FanOut(kWillEnterForeground, nullptr, [](KorvelDelegate& d) { d.WillEnterForeground(); });
}

void KorvelAppDelegate::WillTerminate()
{
    FanOut(kWillTerminate, nullptr, [](KorvelDelegate& d) { d.WillTerminate(); });
}

void KorvelAppDelegate::DidReceiveLocalNotification(const KorvelValue* notification)
{
    FanOut(kDidReceiveLocalNotification, nullptr,
           [&](KorvelDelegate& d) { d.DidReceiveLocalNotification(notification); });
}

void KorvelAppDelegate::DidReceiveRemoteNotification(const KorvelValue* payload)
{
    FanOut(kDidReceiveRemoteNotification, nullptr,
           [&](KorvelDelegate& d) { d.DidReceiveRemoteNotification(payload); });
}

void KorvelAppDelegate::DidRegisterForRemoteNotifications(const void* token, size_t length)
{
    FanOut(kDidRegisterForRemoteNotifications, nullptr,
           [&](KorvelDelegate& d) { d.DidRegisterForRemoteNotifications(token, length); });
}

void KorvelAppDelegate::DidFailToRegisterForRemoteNotifications(const char* error)
{
    FanOut(kDidFailToRegisterForRemoteNotifications, nullptr,
           [&](KorvelDelegate& d) { d.DidFailToRegisterForRemoteNotifications(error); });
}

void KorvelAppDelegate::WillLoadMain(KorvelRuntimeContext* runtime)
{
    FanOut(kWillLoadMain, nullptr, [&](KorvelDelegate& d) { d.WillLoadMain(runtime); });
}

void KorvelAppDelegate::DidLoadMain(KorvelRuntimeContext* runtime)
{
    FanOut(kDidLoadMain, nullptr, [&](KorvelDelegate& d) { d.DidLoadMain(runtime); });
}

int KorvelAppDelegate::Execute(KorvelRuntimeContext* runtime, const char* command,
                               const KorvelValue* param)
{
    if (!command || std::strcmp(command, "pushLaunchArgs") != 0 || !runtime || !runtime->L)
    {
        return 0;
    }
    lua_State* L = runtime->L;
    FanOut(kExecute, nullptr,
           [&](KorvelDelegate& d)
           {
               // The stack height is remembered so that whatever a delegate pushes can be dropped
               // again, on success or not.
               const int top = lua_gettop(L);
               const int pushed = d.Execute(runtime, "pushLaunchArgKey", nullptr);
               // The reported count is not enough: the stack must really have grown and its top
               // must be a true string. lua_type is used because lua_isstring would accept a
               // number as well.
               if (pushed > 0 && lua_gettop(L) > top && lua_type(L, -1) == LUA_TSTRING)
               {
                   // An absolute index keeps pointing at the key while more values are pushed
                   // above it.
                   const int key = lua_gettop(L);
                   const int valueCount = d.Execute(runtime, "pushLaunchArgValue", param);
                   if (valueCount > 0 && lua_gettop(L) > key && fRuntime)
                   {
                       fRuntime->PushLaunchArgs(L, true); // args
                       lua_pushvalue(L, key);             // args key
                       // With the key at 5 and the value at 6, the table lands at 7 and the key's
                       // copy at 8, so -3 is the value at 6. After this push the table is at -3,
                       // where lua_rawset expects it.
                       lua_pushvalue(L, -3);              // args key value
                       lua_rawset(L, -3);
                   }
               }
               lua_settop(L, top);
           });
    return 0;
}
