#include "Qel_TrackingAuthorization.hpp"

#include "KorvelLua.h"
#include "Qel_LocalServices.hpp"
#include "Qel_ScriptedAnswers.hpp"

#include <openssl/rand.h>

#include <cstdint>
#include <cstdio>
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
};

Prompt gPrompt;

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
        // Nobody is there to allow it: the prompt is declined.
        services.Post(
            0,
            [](lua_State*)
            {
                if (gPrompt.showing)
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
