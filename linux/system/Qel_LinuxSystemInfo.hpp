#pragma once

struct lua_State;

namespace Qel
{

class LinuxPlatform;

// system.getInfo's answer for `key` from the device, the GL view and the
// bundle keys; pushes one value (nil for an unknown key).
int PushLinuxSystemInfo(const LinuxPlatform& platform, lua_State* L, const char* key);

// The native properties a game set; this host only keeps them to read back.
class LinuxNativeProperties
{
public:
    void Set(lua_State* L, const char* key, int valueIndex) const;
    // Pushes the value of a kept property (1), else nothing (0).
    int Push(lua_State* L, const char* key) const;
    void ClearBadge() const { fIconBadgeNumber = 0; }

private:
    mutable long long fIconBadgeNumber = 0;
    mutable bool fPrefersHomeIndicatorAutoHidden = false;
    mutable bool fDefersSystemGestures = false;
    mutable bool fSupportsShakeToEdit = false;
    mutable bool fNetworkActivityIndicatorVisible = false;
};

} // namespace Qel
