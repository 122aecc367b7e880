/*
 * Carries out one script line that is already split into words, choosing the target by the first
 * word: `ads`, `att` and `popup` go to the test ad service or to a handler held by
 * ScriptedAnswers, and what remains is delivered to the app delegate as a remote notification.
 * Arguments are indexed without a count check, so a line must have passed the input player's
 * checks before Apply gets it.
 */
#include "Qel_PluginScript.hpp"

#include "Qel_Runtime.hpp"
#include "app/KorvelView.hpp"
#include "services/Qel_ScriptedAnswers.hpp"
#include "services/Qel_TestAdService.hpp"
#include "system/Qel_KorvelLuaValue.hpp"

#include <lua.hpp>

namespace Qel
{

namespace
{

std::string JoinedWords(const std::vector<std::string>& w, size_t from)
{
    std::string text;
    for (size_t i = from; i < w.size(); ++i)
    {
        text += (i > from ? " " : "") + w[i];
    }
    return text;
}

// Decodes JSON with the engine's json module into a value; null when it is
// not a JSON object.
KorvelValue* DecodeJson(lua_State* L, const std::string& text)
{
    // Going back to this height at the end drops whatever the path taken has left: an error
    // message, the module or the decoded table.
    const int top = lua_gettop(L);
    KorvelValue* value = nullptr;
    lua_getglobal(L, "require");
    lua_pushliteral(L, "json");
    if (lua_pcall(L, 1, 1, 0) == 0 && lua_istable(L, -1))
    {
        lua_getfield(L, -1, "decode");
        lua_pushlstring(L, text.data(), text.size());
        if (lua_pcall(L, 1, 1, 0) == 0 && lua_istable(L, -1))
        {
            value = KorvelLuaValue::ToDictionary(L, lua_gettop(L));
        }
    }
    lua_settop(L, top);
    return value;
}

} // namespace

bool PluginScript::Apply(const std::vector<std::string>& w, KorvelView& view)
{
    const std::string& k = w[0];
    if (k == "ads")
    {
        if (w[1] == "fail")
        {
            TestAdService::Kind kind = TestAdService::kInterstitial;
            TestAdService::KindFromName(w[2], kind);
            const std::string message = JoinedWords(w, 3);
            // Three words, as in `ads fail KIND`, arm the failure without a message; further words
            // are joined with single spaces.
            TestAdService::ArmFailure(kind, w.size() > 3 ? &message : nullptr);
            return true;
        }
        return TestAdService::Act(w[1]);
    }
    if (k == "att")
    {
        auto& handler = ScriptedAnswers::Tracking();
        return handler && handler(w[1] == "allow");
    }
    if (k == "popup")
    {
        auto& handler = ScriptedAnswers::Popup();
        return handler && handler(w[1], w.size() == 3 ? &w[2] : nullptr);
    }
    // notify remote JSON
    KorvelAppDelegate* app = view.GetAppDelegate();
    Runtime* runtime = view.GetRuntime();
    if (!app || !runtime)
    {
        return false;
    }
    KorvelValue* payload = DecodeJson(runtime->VMContext(), JoinedWords(w, 2));
    if (!payload)
    {
        return false;
    }
    {
        RuntimeGuard guard(*runtime);
        app->DidReceiveRemoteNotification(payload);
    }
    // Released after the delivery, and outside the guard's scope.
    KorvelValueRelease(payload);
    return true;
}

} // namespace Qel
