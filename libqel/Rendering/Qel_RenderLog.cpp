/*
 * Formats the rendering subsystem's messages and routes them: to the sink when one is set,
 * otherwise to Lua with a script position or to the engine log.
 */
#include "Qel_RenderLog.hpp"

#include "KorvelLua.h"
#include "Qel_Log.hpp"

#include <cstdarg>
#include <cstdio>

namespace Qel
{
namespace RenderLog
{
namespace
{
Sink sSink = nullptr;

void ToSink(const char* prefix, const char* message)
{
    char line[1024];
    // Longer text is cut at 1023 characters, in which case the line break is lost too.
    std::snprintf(line, sizeof(line), "%s%s\n", prefix, message);
    sSink(line);
}
} // namespace

void Printf(const char* format, ...)
{
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    if (sSink)
    {
        sSink(line);
        return;
    }
    // Passed as an argument, not as the format, so a percent sign in the text is printed as it
    // stands.
    Qel_LogPrintf("%s", line);
}

void LuaWarning(lua_State* L, const char* message)
{
    if (sSink)
    {
        ToSink("WARNING: ", message);
    }
    else if (L)
    {
        KorvelLuaWarning(L, "%s", message);
    }
    else
    {
        Qel_LogPrintf("WARNING: %s", message);
    }
}

void LuaError(lua_State* L, const char* message)
{
    if (sSink)
    {
        ToSink("ERROR: ", message);
    }
    else if (L)
    {
        KorvelLuaError(L, "%s", message);
    }
    else
    {
        Qel_LogPrintf("ERROR: %s", message);
    }
}

void SetSink(Sink sink)
{
    sSink = sink;
}

} // namespace RenderLog
} // namespace Qel
