/*
 * Keeps the chosen web engine and the single web popup for one platform, and makes web views. Both
 * the popup and the views settle the engine through GetEngine first and come out null when it is
 * none. The popup is made on first request and kept, with the engine it was made for, until
 * ClosePopup or destruction.
 */
#include "widgets/Qel_LinuxWebObjects.hpp"

#include "widgets/Qel_LinuxWebPopup.hpp"
#include "widgets/Qel_LinuxWebViewObject.hpp"

namespace Qel
{

LinuxWebObjects::LinuxWebObjects(const LinuxPlatform& platform) : fPlatform(platform) {}

// Defined here because deleting the popup needs the full type of LinuxWebPopup, which the header
// only declares.
LinuxWebObjects::~LinuxWebObjects() = default;

void LinuxWebObjects::ClosePopup()
{
    fWebPopup.reset();
}

int LinuxWebObjects::GetEngine() const
{
    // The result replaces the request, so kAuto is resolved once, until SetEngine starts over.
    if (!fWebEngineChecked)
    {
        fWebEngineChecked = true;
        fWebEngine = WebEngine::Usable(WebEngine::Kind(fWebEngine));
    }
    return fWebEngine;
}

PlatformWebPopup* LinuxWebObjects::GetPopup() const
{
    if (GetEngine() == WebEngine::kNone)
    {
        return nullptr;
    }
    if (!fWebPopup)
    {
        fWebPopup.reset(new LinuxWebPopup(fPlatform, WebEngine::Kind(fWebEngine)));
    }
    return fWebPopup.get();
}

LinuxWebPage* LinuxWebObjects::GetInputPage() const
{
    if (LinuxWebPage* page = fWebPopup ? fWebPopup->GetOpenPage() : nullptr)
    {
        return page;
    }
    LinuxWebViewObject* view = LinuxWebViewObject::Newest();
    return view ? view->GetPage() : nullptr;
}

PlatformDisplayObject* LinuxWebObjects::CreateWebView(const Rect& bounds) const
{
    if (GetEngine() == WebEngine::kNone)
    {
        return nullptr;
    }
    return new LinuxWebViewObject(bounds, fPlatform, WebEngine::Kind(fWebEngine));
}

} // namespace Qel
