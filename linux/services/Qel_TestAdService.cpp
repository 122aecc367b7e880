/*
 * Simulates ads with timers and overlay sheets, reporting each step to a delegate. Load posts a
 * delayed Finish, which either takes a failure armed earlier for that kind or marks the ad ready;
 * a placed banner is then drawn at once, while the other kinds wait for Show. Posted callbacks and
 * frame hooks capture the ad and are registered under its address, so they can be withdrawn when
 * it closes or is destroyed. A list of live ads lets Act find one to click or close.
 */
#include "Qel_TestAdService.hpp"

#include "Qel_LocalServices.hpp"
#include "widgets/Qel_OverlaySheet.hpp"

#include <algorithm>
#include <vector>

namespace Qel
{

namespace
{

struct Failure
{
    // Tells a failure without a message, reported as null, from one with an empty message.
    bool hasMessage;
    std::string message;
};

// One queue per kind, shared by all ads of that kind, so the next ad to finish loading takes the
// failure. The kind is the array index and must stay within 0 to 2.
std::deque<Failure>& Failures(TestAdService::Kind kind)
{
    static std::deque<Failure> failures[3];
    return failures[kind];
}

// Non-owning pointers in order of creation, added by the constructor and removed by the
// destructor.
std::vector<TestAdService::Ad*>& LiveAds()
{
    static std::vector<TestAdService::Ad*> ads;
    return ads;
}

} // namespace

TestAdService::Ad::Ad(LocalServices& services, Kind kind, const std::string& unit,
                      Delegate& delegate)
    : fServices(services), fKind(kind), fUnit(unit), fDelegate(delegate)
{
    LiveAds().push_back(this);
}

TestAdService::Ad::~Ad()
{
    HideDrawn();
    // Drops callbacks still waiting, which would otherwise run on a destroyed ad.
    fServices.CancelOwner(this);
    auto& ads = LiveAds();
    ads.erase(std::remove(ads.begin(), ads.end(), this), ads.end());
}

void TestAdService::Ad::Load()
{
    if (fLoading || fShowing)
    {
        return;
    }
    fLoading = true;
    // Loading again gives up an ad that was ready; it can't be shown until the new load finishes.
    fReady = false;
    fServices.Post(
        kLoadDelay, [this](lua_State*) { Finish(); }, this);
}

void TestAdService::Ad::Finish()
{
    fLoading = false;
    auto& failures = Failures(fKind);
    if (!failures.empty())
    {
        // Copied before the pop destroys the original. The delegate gets a pointer to this local,
        // valid only during the call.
        const Failure f = failures.front();
        failures.pop_front();
        fDelegate.LoadFailed(f.hasMessage ? &f.message : nullptr);
        return;
    }
    fReady = true;
    if (fKind == kBanner && fPlaced)
    {
        ShowStrip();
    }
    fDelegate.Loaded();
}

void TestAdService::Ad::ShowCard()
{
    OverlayLayer* overlay = fServices.Overlay();
    // Without an overlay nothing is drawn, yet Show still goes on to report the ad as displayed.
    if (!overlay)
    {
        return;
    }
    fSheet.reset(new OverlaySheet(*overlay, OverlaySheet::kCard));
    fSheet->SetTitle("Test Ad");
    fSheet->SetMessage(std::string(ProviderName()) +
                       (fKind == kRewarded ? "\nRewarded video" : "\nInterstitial"));
    fSheet->AddButton("Learn more");
    fSheet->AddButton("\xC3\x97"); // the close button: a multiplication sign
    // Indexes follow the order of the AddButton calls: 0 is "Learn more", anything else closes.
    fSheet->SetOnPress([this](int index) { index == 0 ? Click() : Close(); });
    if (fKind == kRewarded)
    {
        fShownAt = fServices.Now();
        fSheet->SetProgress([this] { return (fServices.Now() - fShownAt) / kVideoLength; });
        // The bar moves every frame until the reward.
        fServices.AddFrameHook(this,
                               [this, overlay]
                               {
                                   // The extra 0.1 seconds allows a last redraw once the bar is
                                   // full.
                                   if (fShowing && fServices.Now() - fShownAt <= kVideoLength + 0.1)
                                   {
                                       overlay->Invalidate();
                                   }
                               });
    }
    fSheet->Show();
}

void TestAdService::Ad::ShowStrip()
{
    OverlayLayer* overlay = fServices.Overlay();
    // A strip already on screen is kept, so a refresh doesn't rebuild it.
    if (!overlay || (fSheet && fSheet->IsShown()))
    {
        return;
    }
    double sx = 1, sy = 1;
    fServices.PointsToPixels(sx, sy);
    fSheet.reset(new OverlaySheet(*overlay, OverlaySheet::kStrip));
    // The banner is placed in points and drawn in pixels: x at 10 with a scale of 2 is drawn at
    // 20.
    fSheet->SetFrame(float(fX * sx), float(fY * sy), float(fW * sx), float(fH * sy));
    fSheet->SetTitle("Test Ad");
    fSheet->SetMessage(std::string("Banner from ") + ProviderName());
    fSheet->AddButton("banner");
    fSheet->SetOnPress([this](int) { Click(); });
    fSheet->Show();
}

void TestAdService::Ad::HideDrawn()
{
    fServices.RemoveFrameHook(this);
    fSheet.reset();
}

void TestAdService::Ad::Show()
{
    if (fKind == kBanner)
    {
        return;
    }
    if (!fReady || fShowing)
    {
        const std::string message = fShowing ? "The ad is already showing" : "The ad is not ready";
        fDelegate.DisplayFailed(&message);
        return;
    }
    // A load is good for one showing; the next Show needs another Load.
    fReady = false;
    fShowing = true;
    ShowCard();
    fDelegate.Displayed();
    if (fKind == kRewarded)
    {
        fDelegate.VideoStarted();
        // The reward comes only if the ad stays open for the whole video. Closing earlier clears
        // fShowing and cancels this callback.
        fServices.Post(
            kVideoLength,
            [this](lua_State*)
            {
                if (fShowing)
                {
                    fDelegate.VideoCompleted();
                    fDelegate.Rewarded();
                }
            },
            this);
    }
}

void TestAdService::Ad::Click()
{
    fDelegate.Clicked();
}

void TestAdService::Ad::Close()
{
    if (fKind == kBanner)
    {
        RemoveBanner();
        fDelegate.Hidden();
        return;
    }
    if (fShowing)
    {
        fShowing = false;
        HideDrawn();
        fServices.CancelOwner(this);
        // CancelOwner drops a waiting Finish as well, so the flag is cleared with it; left set, it
        // would make each later Load return at once.
        fLoading = false;
        fDelegate.Hidden();
    }
}

// Only records the frame; the strip is drawn when a load finishes.
void TestAdService::Ad::PlaceBanner(double x, double y, double width, double height)
{
    fX = x;
    fY = y;
    fW = width;
    fH = height;
    fPlaced = true;
}

void TestAdService::Ad::StartAutoRefresh()
{
    fRefreshing = true;
    // Each start and stop changes the token, so timers from an earlier start end themselves. Start
    // gives 1, stop 2, start again 3: the timer holding 1 then does nothing, and only one chain
    // runs.
    const int token = ++fRefreshToken;
    // Reloads every kBannerRefresh seconds while shown.
    struct Refresher
    {
        static void Schedule(Ad* ad, int token)
        {
            ad->fServices.Post(
                kBannerRefresh,
                [ad, token](lua_State*)
                {
                    if (ad->fRefreshing && ad->fRefreshToken == token && ad->fPlaced)
                    {
                        // Cleared so that Load doesn't turn the refresh away as already loading.
                        ad->fLoading = false;
                        ad->Load();
                        Schedule(ad, token);
                    }
                },
                ad);
        }
    };
    Refresher::Schedule(this, token);
}

void TestAdService::Ad::StopAutoRefresh()
{
    fRefreshing = false;
    ++fRefreshToken;
}

void TestAdService::Ad::RemoveBanner()
{
    StopAutoRefresh();
    // With this false, a load still under way finishes without drawing the strip again.
    fPlaced = false;
    HideDrawn();
}

void TestAdService::Ad::GetFrame(double& x, double& y, double& w, double& h) const
{
    x = fX;
    y = fY;
    w = fW;
    h = fH;
}

void TestAdService::ArmFailure(Kind kind, const std::string* message)
{
    Failures(kind).push_back(Failure{message != nullptr, message ? *message : std::string()});
}

bool TestAdService::Act(const std::string& verb)
{
    Ad* target = nullptr;
    // There is no early exit, so the most recently created of several showing ads is chosen. A
    // placed banner is considered only when none is showing.
    for (Ad* ad : LiveAds())
    {
        if (ad->IsShowing())
        {
            target = ad;
        }
    }
    if (!target)
    {
        for (Ad* ad : LiveAds())
        {
            if (ad->GetKind() == kBanner && ad->IsPlaced())
            {
                target = ad;
            }
        }
    }
    if (!target)
    {
        return false;
    }
    // Any verb other than "click" closes the ad.
    verb == "click" ? target->Click() : target->Close();
    return true;
}

bool TestAdService::KindFromName(const std::string& name, Kind& kind)
{
    if (name == "interstitial")
    {
        kind = kInterstitial;
    }
    else if (name == "rewarded")
    {
        kind = kRewarded;
    }
    else if (name == "banner")
    {
        kind = kBanner;
    }
    else
    {
        // The kind argument is left unchanged for an unknown name.
        return false;
    }
    return true;
}

// Centres the banner above the bottom inset. A 375 by 667 screen with no inset and pad false gives
// x 27.5 and y 617; 768 by 1024 with pad true gives x 20 and y 934.
void TestAdService::BannerFrame(bool pad, double screenW, double screenH, double bottomInset,
                                float& x, float& y, float& w, float& h)
{
    if (!pad)
    {
        x = static_cast<float>(screenW / 2 - 160);
        y = static_cast<float>(screenH - 50 - bottomInset);
        w = 320;
        h = 50;
    }
    else
    {
        x = static_cast<float>(screenW / 2 - 364);
        y = static_cast<float>(screenH - 90 - bottomInset);
        w = 728;
        h = 90;
    }
}

} // namespace Qel
