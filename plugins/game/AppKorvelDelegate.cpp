// The game's engine delegate and its advertising library, applovinMaxAdsLib,
// over the local test mediation service.
#include "AppKorvelDelegate.hpp"

#include "KorvelLua.h"
#include "services/Qel_GamePluginHost.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

using Qel::LocalServices;
using Qel::TestAdService;

namespace
{
namespace AppKorvelDelegateLocal
{

const char kInterstitialEvent[] = "InterstitialVideoEvent";
const char kRewardedEvent[] = "RewardedVideoEvent";
const char kBannerEvent[] = "BannerEvent";

// Declared ahead because the delegates below are members of this struct by value and so must be
// defined first. Their methods that read its fields are therefore defined after it.
struct AdLibraryState;
AdLibraryState& State();

// Builds {name = event, status = status[, error = message]} and hands it to
// Runtime:dispatchEvent on the library's main state, protected.
void DispatchAdEvent(const char* name, const char* status, const std::string* error);

// Turns the interstitial's callbacks into status events for Lua. The methods without a body here
// also keep the ad loaded: they retry after a failure and load again after a showing.
struct InterstitialViewController : TestAdService::Delegate
{
    void Loaded() override;
    void LoadFailed(const std::string* message) override;
    void Displayed() override { DispatchAdEvent(kInterstitialEvent, "onShow", nullptr); }
    void Clicked() override { DispatchAdEvent(kInterstitialEvent, "onClick", nullptr); }
    void Hidden() override;
    void DisplayFailed(const std::string* message) override;
};

// Here "onShow" comes from the start of the video and "onDidDisplay" from the display, while an
// interstitial sends "onShow" on display. "onCompleteVideoWatch" reports only the end of the
// video; the reward itself is "onComplete".
struct RewardedViewController : TestAdService::Delegate
{
    void Loaded() override;
    void LoadFailed(const std::string* message) override;
    void Displayed() override { DispatchAdEvent(kRewardedEvent, "onDidDisplay", nullptr); }
    void Clicked() override { DispatchAdEvent(kRewardedEvent, "onClick", nullptr); }
    void Hidden() override;
    void DisplayFailed(const std::string* message) override;
    void VideoStarted() override { DispatchAdEvent(kRewardedEvent, "onShow", nullptr); }
    void VideoCompleted() override
    {
        DispatchAdEvent(kRewardedEvent, "onCompleteVideoWatch", nullptr);
    }
    void Rewarded() override { DispatchAdEvent(kRewardedEvent, "onComplete", nullptr); }
};

// Only passes events on: a failed banner load schedules no retry here, unlike the other two kinds.
struct BannerViewController : TestAdService::Delegate
{
    void Loaded() override { DispatchAdEvent(kBannerEvent, "didLoadAd", nullptr); }
    void LoadFailed(const std::string* message) override
    {
        DispatchAdEvent(kBannerEvent, "didFailToLoadAdForAdUnitIdentifier", message);
    }
    void Displayed() override { DispatchAdEvent(kBannerEvent, "didDisplayAd", nullptr); }
    void Clicked() override { DispatchAdEvent(kBannerEvent, "didClickAd", nullptr); }
    void Hidden() override { DispatchAdEvent(kBannerEvent, "didHideAd", nullptr); }
    void DisplayFailed(const std::string* message) override
    {
        DispatchAdEvent(kBannerEvent, "didFailToDisplayAd", message);
    }
};

// The library's whole state, one instance reached through State(). A null services pointer means
// not started or already shut down. The address of this object is also the owner key for posted
// callbacks and the shutdown hook, so it must stay the same.
struct AdLibraryState
{
    lua_State* L = nullptr;
    LocalServices* services = nullptr;
    std::unique_ptr<TestAdService::Ad> interstitial;
    std::unique_ptr<TestAdService::Ad> rewarded;
    std::unique_ptr<TestAdService::Ad> banner;
    InterstitialViewController interstitialDelegate;
    RewardedViewController rewardedDelegate;
    BannerViewController bannerDelegate;
    // Failed loads since the last success, one count for each kind; ScheduleReload raises it and
    // Loaded sets it back to 0.
    std::int64_t interstitialRetry = 0;
    std::int64_t rewardedRetry = 0;
    int initToken = 0; // a newer "init" makes an older completion void

    void Reset()
    {
        // Pending callbacks are cancelled first, so no reload or init completion from before runs
        // against the new state. The services pointer is left alone: Init goes on using it after
        // this call.
        if (services)
        {
            services->CancelOwner(this);
        }
        if (banner)
        {
            // The banner is taken off the screen before its object goes.
            banner->RemoveBanner();
        }
        interstitial.reset();
        rewarded.reset();
        banner.reset();
    }
};

AdLibraryState& State()
{
    static AdLibraryState state;
    return state;
}

void DispatchAdEvent(const char* name, const char* status, const std::string* error)
{
    AdLibraryState& s = State();
    // Events go to the services' main state, not to the coroutine that may have called the
    // library. After shutdown there is no state to reach, and the event is dropped.
    lua_State* L = s.services ? s.services->MainState() : nullptr;
    if (!L)
    {
        return;
    }
    // The stack height is restored at the end, so whatever the dispatch leaves behind cannot pile
    // up over many events.
    const int top = lua_gettop(L);
    lua_createtable(L, 0, 3);
    lua_pushstring(L, name);
    lua_setfield(L, -2, "name");
    lua_pushstring(L, status);
    lua_setfield(L, -2, "status");
    // A missing or empty message leaves the field out, so a listener reads nil rather than an
    // empty string.
    if (error && !error->empty())
    {
        lua_pushlstring(L, error->data(), error->size());
        lua_setfield(L, -2, "error");
    }
    KorvelLuaDispatchRuntimeEvent(L, 0);
    lua_settop(L, top);
}

// Reloads the ad of a kind after 2^min(n, 6) seconds; n counts the failures.
void ScheduleReload(TestAdService::Kind kind, std::int64_t& retry)
{
    AdLibraryState& s = State();
    // Counting before computing makes the first wait 2 seconds, then 4, 8, 16, 32 and 64, where
    // the cap of 6 holds it.
    ++retry;
    const double delay = std::pow(2.0, static_cast<double>(std::min<std::int64_t>(retry, 6)));
    if (!s.services)
    {
        return;
    }
    // The callback captures the kind, not the ad, and looks the ad up when it runs, because an
    // "init" in between may have replaced it. Passing &s as the owner lets Reset cancel it.
    s.services->Post(
        delay,
        [kind](lua_State*)
        {
            AdLibraryState& st = State();
            TestAdService::Ad* ad =
                kind == TestAdService::kInterstitial ? st.interstitial.get() : st.rewarded.get();
            if (ad)
            {
                ad->Load();
            }
        },
        &s);
}

void InterstitialViewController::Loaded()
{
    // A success ends the run of failures, so the next failure waits 2 seconds again.
    State().interstitialRetry = 0;
    DispatchAdEvent(kInterstitialEvent, "onAvailable", nullptr);
}

void InterstitialViewController::LoadFailed(const std::string* message)
{
    // The retry is booked before the script hears of the failure, so it does not depend on what
    // the listener does.
    ScheduleReload(TestAdService::kInterstitial, State().interstitialRetry);
    DispatchAdEvent(kInterstitialEvent, "onFailedToFetch", message);
}

void InterstitialViewController::Hidden()
{
    // The next ad is requested as soon as this one closes, without a delay; should that load fail,
    // LoadFailed takes over with its growing waits.
    if (State().interstitial)
    {
        State().interstitial->Load();
    }
    DispatchAdEvent(kInterstitialEvent, "onHide", nullptr);
}

void InterstitialViewController::DisplayFailed(const std::string* message)
{
    // An ad that could not be shown is replaced at once, before the event goes out.
    if (State().interstitial)
    {
        State().interstitial->Load();
    }
    DispatchAdEvent(kInterstitialEvent, "onFailedToShow", message);
}

void RewardedViewController::Loaded()
{
    State().rewardedRetry = 0;
    DispatchAdEvent(kRewardedEvent, "onAvailable", nullptr);
}

void RewardedViewController::LoadFailed(const std::string* message)
{
    // Uses the rewarded ad's own count, so trouble with interstitials does not lengthen the waits
    // here.
    ScheduleReload(TestAdService::kRewarded, State().rewardedRetry);
    DispatchAdEvent(kRewardedEvent, "onFailedToFetch", message);
}

void RewardedViewController::Hidden()
{
    // Requests the next rewarded ad on closing, whether or not a reward was given.
    if (State().rewarded)
    {
        State().rewarded->Load();
    }
    DispatchAdEvent(kRewardedEvent, "onHide", nullptr);
}

void RewardedViewController::DisplayFailed(const std::string* message)
{
    if (State().rewarded)
    {
        State().rewarded->Load();
    }
    DispatchAdEvent(kRewardedEvent, "onFailedToShow", message);
}

// Argument i as text: a string or a number's text, else absent.
bool Argument(lua_State* L, int i, std::string& out)
{
    // The type is checked first because lua_tolstring turns a number on the stack into a string in
    // place. Nil, booleans, tables and missing arguments all count as absent.
    const int type = lua_type(L, i);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
    {
        return false;
    }
    size_t length = 0;
    const char* s = lua_tolstring(L, i, &length);
    // Copying by length keeps any zero bytes inside the Lua string.
    out.assign(s, length);
    return true;
}

void Init(lua_State* L, const std::string* a2, const std::string* a3, const std::string* a4,
          const std::string* a8)
{
    AdLibraryState& s = State();
    // Null means the argument was absent. Only the banner unit, a4, is optional; the check comes
    // before anything is touched, so a faulty "init" leaves running ads as they are.
    if (!a2 || !a3 || !a8)
    {
        KorvelLuaWarning(L, "applovinMaxAds(\"init\") needs the interstitial ad unit, the rewarded "
                            "ad unit and the SDK key (arguments 2, 3 and 8); nothing was started");
        return;
    }
    s.services = LocalServices::Get(L);
    if (!s.services)
    {
        return;
    }
    // At shutdown Reset must run while services is still set, since it cancels the callbacks
    // through it; only then are the pointers cleared.
    s.services->AddShutdownHook(&s,
                                []
                                {
                                    State().Reset();
                                    State().services = nullptr;
                                    State().L = nullptr;
                                });
    // A second "init" starts over: the old ads and banner go first, so no
    // banner stays on screen out of "hideBanner"'s reach.
    s.Reset();
    KorvelLog("[applovinMaxAds] Mediation provider set to %s\n", TestAdService::ProviderName());
    // The key goes to the log only in the form Hash8 gives it.
    KorvelLog("[applovinMaxAds] initialising with SDK key %s\n", LocalServices::Hash8(*a8).c_str());
    // The callback below keeps this number and compares it with the current one, so only the
    // latest "init" creates ads.
    const int token = ++s.initToken;
    // The units are copied because the pointers lead into an array local to applovinMaxAds, which
    // is gone by the time the callback runs.
    const std::string interstitialUnit = *a2;
    const std::string rewardedUnit = *a3;
    // Kept apart from the text, since an absent argument also leaves bannerUnit empty.
    const bool hasBanner = a4 != nullptr;
    const std::string bannerUnit = a4 ? *a4 : std::string();
    // The ads are created in a posted callback, not inside the "init" call. Until it runs the
    // pointers are null, so the availability commands answer false and the show commands do
    // nothing.
    s.services->Post(
        0,
        [token, interstitialUnit, rewardedUnit, hasBanner, bannerUnit](lua_State*)
        {
            AdLibraryState& st = State();
            if (token != st.initToken || !st.services)
            {
                return;
            }
            st.interstitial.reset(new TestAdService::Ad(*st.services, TestAdService::kInterstitial,
                                                        interstitialUnit, st.interstitialDelegate));
            st.interstitial->Load();
            st.rewarded.reset(new TestAdService::Ad(*st.services, TestAdService::kRewarded,
                                                    rewardedUnit, st.rewardedDelegate));
            st.rewarded->Load();
            if (hasBanner)
            {
                // The banner is only created here; "showBanner" gives it a place and loads it.
                st.banner.reset(new TestAdService::Ad(*st.services, TestAdService::kBanner,
                                                      bannerUnit, st.bannerDelegate));
            }
        },
        &s);
}

void ShowBanner(lua_State* L)
{
    AdLibraryState& s = State();
    // There is no banner before the init completion has run, or when "init" came without a banner
    // unit; the command is then ignored.
    if (!s.banner)
    {
        return;
    }
    double w = 0, h = 0;
    Qel::GamePluginHost::ScreenSize(L, w, h);
    float x = 0, y = 0, bw = 0, bh = 0;
    // The first argument says whether the shorter side reaches 768, the same test that decides the
    // orientations; the frame comes back in x, y, bw and bh.
    TestAdService::BannerFrame(AppKorvelDelegate::IdiomForScreen(w, h) == 1, w, h, 0.0, x, y, bw,
                               bh);
    // The banner gets its frame before the load starts, so an ad that arrives already has its
    // place.
    s.banner->PlaceBanner(x, y, bw, bh);
    s.banner->StartAutoRefresh();
    s.banner->Load();
}

// The library's single Lua function: the first argument picks the command. The return value is the
// number of Lua results, 1 for the two availability commands and 0 for the rest.
int applovinMaxAds(lua_State* L)
{
    std::string command;
    if (!Argument(L, 1, command))
    {
        KorvelLuaWarning(L, "applovinMaxAds() expects a command string as its first argument");
        return 0;
    }
    AdLibraryState& s = State();
    if (command == "init")
    {
        // Indexed by Lua argument number, so a[2] is argument 2 and the first two slots stay
        // empty. The have flags tell an absent argument from an empty one and become null pointers
        // for Init.
        std::string a[9];
        bool have[9] = {};
        for (int i = 2; i <= 8; ++i)
        {
            have[i] = Argument(L, i, a[i]);
        }
        Init(L, have[2] ? &a[2] : nullptr, have[3] ? &a[3] : nullptr, have[4] ? &a[4] : nullptr,
             have[8] ? &a[8] : nullptr);
    }
    else if (command == "preloadInterstitialVideo")
    {
        if (s.interstitial)
        {
            s.interstitial->Load();
        }
    }
    else if (command == "showInterstitialVideo")
    {
        if (s.interstitial)
        {
            s.interstitial->Show();
        }
    }
    else if (command == "isInterstitialAvailable")
    {
        // The test on the pointer comes first, so without an ad the script gets false, not nil.
        lua_pushboolean(L, s.interstitial && s.interstitial->IsReady());
        return 1;
    }
    else if (command == "preloadRewardedVideo")
    {
        if (s.rewarded)
        {
            s.rewarded->Load();
        }
    }
    else if (command == "showRewardedVideo")
    {
        if (s.rewarded)
        {
            s.rewarded->Show();
        }
    }
    else if (command == "isRewardedAvailable")
    {
        lua_pushboolean(L, s.rewarded && s.rewarded->IsReady());
        return 1;
    }
    else if (command == "showBanner")
    {
        ShowBanner(L);
    }
    else if (command == "hideBanner")
    {
        if (s.banner)
        {
            // Only the placement ends; the ad object stays, so a later "showBanner" can place it
            // again.
            s.banner->RemoveBanner();
        }
    }
    // The privacy, sound and debugger commands have nothing to set in the
    // test service; unknown commands do nothing either.
    return 0;
}

int OpenAdsLibrary(lua_State* L)
{
    State().L = KorvelLuaGetKorvelThread(L);
    // The loader's own upvalue, the runtime pointer pushed in WillLoadMain, is pushed again for
    // luaL_openlib to hand to the function as its upvalue. That call takes it off the stack and
    // leaves the library table, the one result returned.
    lua_pushvalue(L, lua_upvalueindex(1));
    const luaL_Reg functions[] = {{"applovinMaxAds", &applovinMaxAds}, {nullptr, nullptr}};
    luaL_openlib(L, "applovinMaxAdsLib", functions, 1);
    return 1;
}

} // namespace AppKorvelDelegateLocal
} // namespace

bool AppKorvelDelegate::RespondsTo(Hook hook) const
{
    // Hooks not listed are answered with false, so support for another one must be added here as
    // well as in its method.
    switch (hook)
    {
    case kWillLoadMain:
    case kDidLoadMain:
    case kDidFinishLaunching:
    case kDidBecomeActive:
    case kSupportedInterfaceOrientations:
        return true;
    default:
        return false;
    }
}

int AppKorvelDelegate::IdiomForScreen(double width, double height)
{
    // The shorter side decides, so turning the screen does not change the answer: 1024 by 768
    // gives 1 either way round, 1136 by 640 gives 0.
    return std::min(width, height) >= 768 ? 1 : 0;
}

void AppKorvelDelegate::SetScreenSize(double width, double height)
{
    fWidth = width;
    fHeight = height;
}

int AppKorvelDelegate::SupportedInterfaceOrientations()
{
    // Depends on the size stored by SetScreenSize, which WillLoadMain calls. As bits, 30 is 2 + 4
    // + 8 + 16, so the large-screen answer contains the small-screen one.
    return IdiomForScreen(fWidth, fHeight) == 1 ? 30 : 2;
}

void AppKorvelDelegate::WillLoadMain(KorvelRuntimeContext* runtime)
{
    using namespace AppKorvelDelegateLocal;
    if (!runtime || !runtime->L)
    {
        return;
    }
    lua_State* L = runtime->L;
    double width = 0, height = 0;
    // The size is stored only when it could be read; otherwise the earlier values stay.
    if (Qel::GamePluginHost::ScreenSize(L, width, height))
    {
        SetScreenSize(width, height);
    }
    // The pushed pointer is the one upvalue announced by the last argument of the registration,
    // and OpenAdsLibrary reads it as upvalue 1. It must be on top of the stack when the loaders
    // are registered.
    lua_pushlightuserdata(L, runtime);
    const KorvelLuaModuleLoader loaders[] = {{"applovinMaxAdsLib", &OpenAdsLibrary},
                                             {nullptr, nullptr}};
    KorvelLuaRegisterModuleLoaders(L, loaders, 1);
}
