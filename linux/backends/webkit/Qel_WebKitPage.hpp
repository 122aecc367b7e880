#pragma once

#include "widgets/Qel_LinuxWebPage.hpp"

namespace Qel
{

// Pages of WebKitGTK, loaded at run time (the build does not need it). The
// view lives in a GTK offscreen window whose pixels are the page's picture;
// touches and keys are forwarded to it.
class WebKitPage
{
public:
    // True when WebKitGTK 4.1 and GTK 3 can be loaded and GTK opens a display.
    static bool IsAvailable();
    static std::unique_ptr<LinuxWebPage> Create(MWebPageClient& client, OverlayLayer& overlay,
                                                MOverlayItem& owner, int width, int height);
};

} // namespace Qel
