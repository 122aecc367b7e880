#pragma once

struct lua_State;

namespace Qel
{

class LinuxPlatform;

// native.setSync and native.getSync: (file name [, directory token], options),
// kept in the file's backup attribute.
int SetSyncFromLua(const LinuxPlatform& platform, lua_State* L);
int GetSyncFromLua(const LinuxPlatform& platform, lua_State* L);

} // namespace Qel
