#pragma once

struct lua_State;

// The rendering subsystem's log lines go to the engine log sink; tests can
// redirect them.
namespace Qel
{
namespace RenderLog
{

typedef void (*Sink)(const char* line);

void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "WARNING: " / "ERROR: " with the script position when L is given.
void LuaWarning(lua_State* L, const char* message);
void LuaError(lua_State* L, const char* message);
// null restores the engine sink.
void SetSink(Sink sink);

} // namespace RenderLog
} // namespace Qel
