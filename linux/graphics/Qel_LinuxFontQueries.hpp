#pragma once

struct lua_State;

namespace Qel
{

class PlatformFont;
struct PlatformFontMetrics;

// The metrics of a LinuxFont at its size; false when it has no face.
bool LinuxFontMetrics(const PlatformFont& font, PlatformFontMetrics& metrics);
// Appends the installed font families (each once, sorted) to the table at
// `index`; answers how many.
int AddLinuxFontNames(lua_State* L, int index);

} // namespace Qel
