#pragma once

struct lua_State;

namespace Qel
{

class MPlatform;

// native.showPopup on this host: "mail" through xdg-email (arguments passed
// without a shell), "rateApp" and "appStore" as a store URL opened through
// the platform. Names are matched without regard to case.
bool CanShowLinuxPopup(const char* name);
bool ShowLinuxPopup(const MPlatform& platform, lua_State* L, const char* name, int optionsIndex);
bool HideLinuxPopup(const char* name);

} // namespace Qel
