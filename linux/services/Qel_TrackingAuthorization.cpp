#include "Qel_TrackingAuthorization.hpp"

#include "KorvelLua.h"
#include "Qel_LocalServices.hpp"
#include "Qel_ScriptedAnswers.hpp"
#include "widgets/Qel_OverlaySheet.hpp"

#include <openssl/rand.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace Qel
{

namespace
{

const char kPlugin[] = "att";

struct Prompt
{
    LocalServices* services = nullptr;
    std::vector<TrackingAuthorization::Done> waiting;
    bool showing = false;
    std::shared_ptr<OverlaySheet> view;
};

Prompt gPrompt;

void Answer(bool allow);

// The prompt on screen: "Ask Not to Track" and "Allow".
void ShowPrompt(LocalServices& services)
{
    OverlayLayer* overlay = services.Overlay();
    if (!overlay)
    {
        return;
    }
    gPrompt.view = std::make_shared<OverlaySheet>(*overlay, OverlaySheet::kAlert);
    gPrompt.view->SetTitle("Allow this game to track your activity across other apps and "
                           "websites?");
    gPrompt.view->SetMessage("Your answer is kept for this game. Only with it may the game "
                             "read this device's advertising identifier.");
    gPrompt.view->AddButton("Ask Not to Track");
    gPrompt.view->AddButton("Allow", true);
    gPrompt.view->SetOnPress([](int index) { Answer(index == 1); });
    gPrompt.view->Show();
}

void Answer(bool allow)
{
    LocalServices* services = gPrompt.services;
    if (!services)
    {
        return;
    }
    const std::string status = allow ? "authorized" : "denied";
    services->SetValue(kPlugin, "status", status);
    KorvelLog("[att] the tracking prompt was answered: %s\n", status.c_str());
    std::vector<TrackingAuthorization::Done> waiting;
    waiting.swap(gPrompt.waiting);
    gPrompt.showing = false;
    if (gPrompt.view)
    {
        // Hidden now, freed on a later frame: this may run inside its touch.
        std::shared_ptr<OverlaySheet> view = gPrompt.view;
        gPrompt.view.reset();
        view->Hide();
        services->Post(0, [view](lua_State*) {});
    }
    ScriptedAnswers::Tracking() = nullptr;
    for (auto& done : waiting)
    {
        services->Post(
            0, [done, status](lua_State*) { done(status); }, &gPrompt);
    }
}

} // namespace

std::string TrackingAuthorization::Status(LocalServices& services)
{
    std::string status;
    if (!services.GetValue(kPlugin, "status", status) ||
        (status != "authorized" && status != "denied" && status != "restricted"))
    {
        status = "notDetermined";
    }
    return status;
}

void TrackingAuthorization::Request(LocalServices& services, Done done)
{
    const std::string status = Status(services);
    if (status != "notDetermined")
    {
        services.Post(0, [done, status](lua_State*) { done(status); });
        return;
    }
    if (gPrompt.services != &services)
    {
        gPrompt = Prompt();
        gPrompt.services = &services;
        services.AddShutdownHook(&gPrompt,
                                 []
                                 {
                                     gPrompt = Prompt();
                                     ScriptedAnswers::Tracking() = nullptr;
                                 });
    }
    gPrompt.waiting.push_back(std::move(done));
    if (gPrompt.showing)
    {
        return;
    }
    gPrompt.showing = true;
    ShowPrompt(services);
    KorvelLog("[att] the tracking prompt is shown\n");
    ScriptedAnswers::Tracking() = [](bool allow)
    {
        if (!gPrompt.showing)
        {
            return false;
        }
        Answer(allow);
        return true;
    };
    if (!ScriptedAnswers::IsTrackingScripted())
    {
        // Headless, nobody is there to allow it: the prompt is declined. In
        // a window it waits for the player.
        services.Post(
            0,
            [](lua_State*)
            {
                OverlayLayer* overlay = gPrompt.services ? gPrompt.services->Overlay() : nullptr;
                if (gPrompt.showing && !(overlay && overlay->GetHost()))
                {
                    Answer(false);
                }
            },
            &gPrompt);
    }
}

std::string TrackingAuthorization::NewUuid()
{
    std::uint8_t b[16] = {};
    RAND_bytes(b, sizeof(b));
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof(text),
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

std::string TrackingAuthorization::AdvertisingId(LocalServices& services)
{
    if (Status(services) != "authorized")
    {
        return "00000000-0000-0000-0000-000000000000";
    }
    std::string id;
    if (!services.GetValue("advertising", "id", id) || id.size() != 36)
    {
        id = NewUuid();
        services.SetValue("advertising", "id", id);
    }
    return id;
}

} // namespace Qel
