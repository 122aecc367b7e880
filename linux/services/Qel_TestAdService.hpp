#pragma once

#include <deque>
#include <memory>
#include <string>

namespace Qel
{

class LocalServices;
class OverlaySheet;

// The local ad-mediation service behind the advertising library: test ads
// that load half a second after they are asked to, show as test cards (a
// card over the whole surface with "Learn more" and a close button; a
// rewarded one fills a bar over its five seconds) or as a banner strip, and
// report through their delegate the callbacks a mediation SDK gives. A
// click on the card's button or the strip, or the input script's `ads
// click` and `ads close` lines, act on what is shown; scripts also arm load
// failures.
class TestAdService
{
public:
    enum Kind
    {
        kInterstitial,
        kRewarded,
        kBanner
    };

    static const char* ProviderName() { return "Korvel test mediation"; }
    // Seconds from a load to its answer, a rewarded video's length and the
    // banner's refresh interval.
    static constexpr double kLoadDelay = 0.5;
    static constexpr double kVideoLength = 5.0;
    static constexpr double kBannerRefresh = 30.0;

    struct Delegate
    {
        virtual ~Delegate() = default;
        virtual void Loaded() = 0;
        // `message` null: the failure carries no message.
        virtual void LoadFailed(const std::string* message) = 0;
        virtual void Displayed() = 0;
        virtual void Clicked() = 0;
        virtual void Hidden() = 0;
        virtual void DisplayFailed(const std::string* message) = 0;
        virtual void VideoStarted() {}
        virtual void VideoCompleted() {}
        virtual void Rewarded() {}
    };

    class Ad
    {
    public:
        Ad(LocalServices& services, Kind kind, const std::string& unit, Delegate& delegate);
        ~Ad();
        Ad(const Ad&) = delete;
        Ad& operator=(const Ad&) = delete;

        Kind GetKind() const { return fKind; }
        void Load();
        bool IsReady() const { return fReady; }
        bool IsShowing() const { return fShowing; }
        void Show();
        void Click();
        void Close();
        // Banner only: where it sits (points), shown with automatic refresh.
        void PlaceBanner(double x, double y, double width, double height);
        void StartAutoRefresh();
        void StopAutoRefresh();
        void RemoveBanner();
        bool IsPlaced() const { return fPlaced; }
        void GetFrame(double& x, double& y, double& w, double& h) const;

    private:
        void Finish();
        void ShowCard();
        void ShowStrip();
        void HideDrawn();

        LocalServices& fServices;
        Kind fKind;
        std::string fUnit;
        Delegate& fDelegate;
        bool fLoading = false;
        bool fReady = false;
        bool fShowing = false;
        bool fPlaced = false;
        bool fRefreshing = false;
        double fX = 0, fY = 0, fW = 0, fH = 0;
        int fRefreshToken = 0;
        double fShownAt = 0;
        std::unique_ptr<OverlaySheet> fSheet; // the card or the strip on screen
    };

    // The next load of that kind fails (queued: each call arms one more).
    static void ArmFailure(Kind kind, const std::string* message);
    // "click" or "close" the card shown, else the banner placed; false when
    // there is nothing to act on.
    static bool Act(const std::string& verb);
    static bool KindFromName(const std::string& name, Kind& kind);

    // The banner rectangle (points): 320x50 on a phone, 728x90 on a pad,
    // centred at the bottom above the safe-area inset.
    static void BannerFrame(bool pad, double screenW, double screenH, double bottomInset, float& x,
                            float& y, float& w, float& h);
};

} // namespace Qel
