/*
 * Holds process-wide handlers, handed out by reference so that one side can install them and
 * another call them, plus one flag.
 */
#include "Qel_ScriptedAnswers.hpp"

namespace Qel
{

namespace
{
bool gTrackingScripted = false;
}

std::function<bool(bool allow)>& ScriptedAnswers::Tracking()
{
    // Starts empty; calling an empty std::function throws, so callers must test it first.
    static std::function<bool(bool)> handler;
    return handler;
}

void ScriptedAnswers::SetTrackingScripted(bool scripted)
{
    gTrackingScripted = scripted;
}

bool ScriptedAnswers::IsTrackingScripted()
{
    return gTrackingScripted;
}

std::function<bool(const std::string&, const std::string*)>& ScriptedAnswers::Popup()
{
    static std::function<bool(const std::string&, const std::string*)> handler;
    return handler;
}

} // namespace Qel
