/*
 * Answers game plugins' questions by finding the Runtime behind a Lua state and asking its display
 * or resource lookup, and passes table conversion on to KorvelLuaValue.
 */
#include "services/Qel_GamePluginHost.hpp"

#include "Display/Qel_Display.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_Runtime.hpp"
#include "system/Qel_KorvelLuaValue.hpp"

namespace Qel
{
namespace GamePluginHost
{

bool ScreenSize(lua_State* L, double& width, double& height)
{
    // Set before the lookup, so a caller that ignores the result still reads zeros.
    width = height = 0;
    Runtime* runtime = L ? LuaContext::GetRuntime(L) : nullptr;
    if (!runtime)
    {
        return false;
    }
    width = runtime->GetDisplay().DeviceWidth();
    height = runtime->GetDisplay().DeviceHeight();
    return true;
}

std::string ResourcePath(lua_State* L, const char* name)
{
    Runtime* runtime = L ? LuaContext::GetRuntime(L) : nullptr;
    return runtime ? runtime->PathForResource(name, MPlatform::kResourceDir, 0) : std::string();
}

KorvelValue* TableToDictionary(lua_State* L, int index)
{
    // Needs no Runtime, unlike the two calls above.
    return KorvelLuaValue::ToDictionary(L, index);
}

} // namespace GamePluginHost
} // namespace Qel
