#pragma once

// The host and engine headers the engine maker's hosted plugins
// (plugins/hosted/) use beyond include/ and the local services, in one
// place: hosted plugins include include/, their own files and linux/services/
// only (scripts/check-layers holds them to it). Game plugins have a smaller
// door, Qel_GamePluginHost.hpp.

#include "Display/Qel_Display.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_Runtime.hpp"
#include "app/KorvelAppDelegate.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "graphics/Qel_LinuxFileBitmap.hpp"
#include "system/Qel_KorvelLuaValue.hpp"
#include "widgets/Qel_OverlaySheet.hpp"
