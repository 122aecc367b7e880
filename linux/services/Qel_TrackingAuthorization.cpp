/*
 * Keeps the player's tracking answer in the local services' storage, asks for it through one
 * prompt at a time, and hands out an advertising identifier once tracking is allowed. Request()
 * posts a stored answer straight back, or queues its callback in the file-wide gPrompt and shows
 * the prompt. A button, a script line or the headless fallback then ends in Answer(), which stores
 * the status, takes the prompt down and posts the result to the waiting callbacks.
 */
#include "Qel_TrackingAuthorization.hpp"

#include "KorvelLua.h"
#include "Qel_LocalServices.hpp"
#include "Qel_ScriptedAnswers.hpp"
#include "system/Qel_Uuid.hpp"
#include "widgets/Qel_OverlaySheet.hpp"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace Qel
{

namespace
{

const char kPlugin[] = "att";

// `services` is null before the first Request() and again after shutdown, and Answer() does
// nothing then. `waiting` holds one callback for each request the open prompt has still to answer.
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
    // The index follows the order of the AddButton() calls: 0 is "Ask Not to Track", 1 is "Allow".
    // Reordering the buttons without this test would reverse the answer.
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
    // Stored before the callbacks are posted, so one that calls Status() or AdvertisingId()
    // already sees the new answer.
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

// A missing or unknown stored text counts as "notDetermined", so a damaged value leads to a new
// prompt and not to permission.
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
        // These are other services than last time: the state starts afresh, and callbacks still
        // queued for the former ones are dropped.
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
    // The prompt is already open, so this callback only joins the queue: three requests give one
    // prompt and three callbacks.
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
                // Looked up again when the post runs: by then a shutdown or an answer may have
                // come, and both leave `showing` false.
                OverlayLayer* overlay = gPrompt.services ? gPrompt.services->Overlay() : nullptr;
                if (gPrompt.showing && !(overlay && overlay->GetHost()))
                {
                    Answer(false);
                }
            },
            &gPrompt);
    }
}

std::string TrackingAuthorization::AdvertisingId(LocalServices& services)
{
    if (Status(services) != "authorized")
    {
        return "00000000-0000-0000-0000-000000000000";
    }
    std::string id;
    // The text of a UUID has 36 characters, 32 hex digits and 4 hyphens; a stored id of another
    // length is replaced.
    if (!services.GetValue("advertising", "id", id) || id.size() != 36)
    {
        id = Uuid::NewRandom();
        if (id.empty())
        {
            // Nothing is stored on this path, so a later call tries again.
            return "00000000-0000-0000-0000-000000000000";
        }
        services.SetValue("advertising", "id", id);
    }
    return id;
}

} // namespace Qel
