#pragma once

#include <functional>
#include <string>

namespace Qel
{

class LocalServices;

// Whether the user allows tracking, stored per home: "notDetermined" until a
// prompt is answered, then "authorized" or "denied". The prompt is answered
// by an `att` line of the input script; a run whose script has none answers
// "denied" on the next frame. Nothing says "authorized" unless the player
// allowed it.
class TrackingAuthorization
{
public:
    using Done = std::function<void(const std::string& status)>;

    static std::string Status(LocalServices& services);
    // `done` runs on a later frame with the status (after the prompt when
    // the status is not determined yet).
    static void Request(LocalServices& services, Done done);
    // The advertising identifier: zeros unless authorized, then an id made
    // once per home.
    static std::string AdvertisingId(LocalServices& services);
};

} // namespace Qel
