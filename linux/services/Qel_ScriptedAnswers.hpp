#pragma once

#include <functional>
#include <string>

namespace Qel
{

// Where the input player's plugin lines (docs/input-script.md) reach the
// plugins: the plugin that waits for an answer installs a handler; a handler
// answers false when there was nothing to act on.
class ScriptedAnswers
{
public:
    // `att allow|deny` answers the tracking prompt shown.
    static std::function<bool(bool allow)>& Tracking();
    // Whether the run's script holds any `att` line: without one a prompt is
    // answered "denied" on the next frame.
    static void SetTrackingScripted(bool scripted);
    static bool IsTrackingScripted();
    // `popup sent [ACTIVITY]` / `popup cancelled` completes the sheet shown.
    static std::function<bool(const std::string& action, const std::string* activity)>& Popup();
};

} // namespace Qel
