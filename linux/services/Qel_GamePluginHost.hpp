#pragma once

// What a game plugin (plugins/game/) may use of the host beyond the public
// interface in include/: the application delegate it may implement, the
// local services (stored values, analytics events, remote configuration,
// test advertisements), the plugin library helpers, and three questions
// about the game a Lua state runs. Game plugins include include/ and this
// header only; scripts/check-layers holds them to it.

#include "app/KorvelDelegate.hpp"
#include "services/Qel_LocalServices.hpp"
#include "services/Qel_PluginSupport.hpp"
#include "services/Qel_TestAdService.hpp"

#include <string>

struct KorvelValue;
struct lua_State;

namespace Qel
{
namespace GamePluginHost
{

// The device's content size in points of the game running on L; false, and
// both 0, when no game runs on it.
bool ScreenSize(lua_State* L, double& width, double& height);
// The path of a game resource as the runtime resolves resource names;
// empty when no game runs on L or no path answers.
std::string ResourcePath(lua_State* L, const char* name);
// The Lua table at `index` as a new dictionary (include/KorvelValue.h) the
// caller releases.
KorvelValue* TableToDictionary(lua_State* L, int index);

} // namespace GamePluginHost
} // namespace Qel
