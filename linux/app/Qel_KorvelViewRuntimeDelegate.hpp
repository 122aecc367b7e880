#pragma once

#include "Qel_MRuntimeDelegate.hpp"

#include <string>

class KorvelView;

namespace Qel
{

// The engine view's runtime delegate: fills in `application.metadata.appId`
// and registers the native modules every game may `require` without
// searching files (LuaFileSystem, LuaSocket and its Lua modules, MIME).
class KorvelViewRuntimeDelegate : public MRuntimeDelegate
{
public:
    KorvelViewRuntimeDelegate(KorvelView* owner, const std::string& appId);

    void DidInitLuaLibraries(const Runtime& sender) const override;
    bool ShouldRunMain(const Runtime& sender) const override { return true; }
    void DidLoadConfig(const Runtime& sender, lua_State* L) const override;
    // The window may take the content size before the display is made.
    void DidLoadContentConfig(const Runtime& sender, lua_State* L) const override;
    void DidInitDisplay(const Runtime& sender, lua_State* L) const override {}
    // The application delegates hear the loading of main.lua and the
    // lifecycle; the launch arguments are filled before main.lua runs.
    void WillLoadMain(const Runtime& sender) const override;
    void DidLoadMain(const Runtime& sender) const override;
    void WillSuspend(const Runtime& sender) const override;
    void DidSuspend(const Runtime& sender) const override;
    void WillResume(const Runtime& sender) const override;
    void DidResume(const Runtime& sender) const override;
    void WillDestroy(const Runtime& sender) const override;

    static void PreloadLibraries(lua_State* L);

private:
    KorvelView* fOwner;
    std::string fAppId;
};

} // namespace Qel
