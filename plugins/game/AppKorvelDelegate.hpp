#pragma once

#include "services/Qel_GamePluginHost.hpp"

// The game's engine delegate: makes the advertising library
// "applovinMaxAdsLib" loadable before main.lua runs and answers the
// supported interface orientations (every orientation on a pad, portrait on
// a phone). It keeps no state.
class AppKorvelDelegate : public KorvelDelegate
{
public:
    bool RespondsTo(Hook hook) const override;
    bool DidFinishLaunching(const KorvelValue* launchOptions) override { return true; }
    void DidBecomeActive() override {}
    int SupportedInterfaceOrientations() override;
    void WillLoadMain(KorvelRuntimeContext* runtime) override;
    void DidLoadMain(KorvelRuntimeContext* runtime) override {}

    // The user-interface idiom of a screen `width` x `height` points: the
    // pad (1) when its shorter side is at least 768 points, else the phone (0).
    static int IdiomForScreen(double width, double height);

    // For the window's idiom; set by WillLoadMain.
    void SetScreenSize(double width, double height);

private:
    double fWidth = 0;
    double fHeight = 0;
};
