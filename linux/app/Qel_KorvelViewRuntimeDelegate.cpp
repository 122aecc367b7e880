/*
 * Answers the runtime's callbacks on behalf of the view. While the Lua state is set up it
 * registers the loader and fills package.preload; once the configuration ran it completes
 * application.metadata and passes a usable content size to the view. Around main.lua, and on
 * suspend, resume and destroy, it forwards to the view's application delegate. Without a view or
 * an application delegate the forwarding does nothing.
 */
#include "app/Qel_KorvelViewRuntimeDelegate.hpp"

#include "KorvelLuaLibrary.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaCountGuard.hpp"
#include "Qel_Runtime.hpp"
#include "app/KorvelLinuxLoader.hpp"
#include "app/KorvelView.hpp"

#include <cstring>

extern "C"
{
    int luaopen_lfs(lua_State* L);
    int luaopen_socket_core(lua_State* L);
    int luaopen_mime_core(lua_State* L);
}

namespace Qel
{

namespace
{

// Opens a module written in Lua whose name is upvalue 1, so one function serves every such name.
// Called by require the stack is [name]; loading makes it [name, chunk], the insert [chunk, name],
// and the call leaves the one value that require keeps. The count n is taken before the chunk is
// pushed.
int OpenLuaModule(lua_State* L)
{
    const char* name = lua_tostring(L, lua_upvalueindex(1));
    const int n = lua_gettop(L);
    if (LuaContext::LoadModule(L, name) != 0)
    {
        return lua_error(L);
    }
    lua_insert(L, 1);
    lua_call(L, n, 1);
    return 1;
}

// "socket.core" as Debian ships it, but socket.skip refuses a count that is
// negative or past the int its C code converts it to (the module reads
// below its stack for those).
int OpenSocketCore(lua_State* L)
{
    lua_pushcfunction(L, &luaopen_socket_core);
    // The real opener gets the module name just as require would pass it, and its single result
    // stays on top to be wrapped and returned.
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    if (lua_istable(L, -1))
    {
        LuaCountGuard::Wrap(L, -1, "skip", 0.0, 2147483647.0, 1u);
    }
    return 1;
}

} // namespace

KorvelViewRuntimeDelegate::KorvelViewRuntimeDelegate(KorvelView* owner, const std::string& appId)
    : fOwner(owner), fAppId(appId)
{
}

void KorvelViewRuntimeDelegate::DidInitLuaLibraries(const Runtime& sender) const
{
    lua_State* L = sender.VMContext();
    Korvel::LinuxLoader::Register(L, fOwner ? fOwner->GetPluginContext() : nullptr);
    PreloadLibraries(L);
    Korvel::LuaLibrary::InitializeMetatable(L);
}

// Entries in package.preload are consulted by require before it searches for files, and a library
// is opened only when a script asks for it. Throughout, preload is on top of the stack; pushing a
// function moves it to -2, the index lua_setfield is given.
void KorvelViewRuntimeDelegate::PreloadLibraries(lua_State* L)
{
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, &luaopen_lfs);
    lua_setfield(L, -2, "lfs");
    lua_pushcfunction(L, &OpenSocketCore);
    lua_setfield(L, -2, "socket.core");
    for (const char* name : {"socket", "socket.ftp", "socket.headers", "socket.http", "socket.mbox",
                             "socket.smtp", "socket.tp", "socket.url"})
    {
        lua_pushstring(L, name);
        lua_pushcclosure(L, &OpenLuaModule, 1);
        lua_setfield(L, -2, name);
    }
    lua_pushcfunction(L, &luaopen_mime_core);
    lua_setfield(L, -2, "mime.core");
    for (const char* name : {"mime", "ltn12"})
    {
        lua_pushstring(L, name);
        lua_pushcclosure(L, &OpenLuaModule, 1);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 2);
}

void KorvelViewRuntimeDelegate::DidLoadConfig(const Runtime&, lua_State* L) const
{
    lua_getglobal(L, "application");
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "application");
    }
    lua_getfield(L, -1, "metadata");
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        // lua_setfield pops the copy and leaves the table for the next step. At that point
        // application is at -3, the new metadata at -2 and the copy at -1.
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, "metadata");
    }
    lua_getfield(L, -1, "appId");
    // Only a real string counts as an id; a number or any other type is replaced by fAppId.
    const bool hasId = lua_type(L, -1) == LUA_TSTRING;
    lua_pop(L, 1);
    if (!hasId)
    {
        lua_pushstring(L, fAppId.c_str());
        lua_setfield(L, -2, "appId");
    }
    lua_pop(L, 2);
}

void KorvelViewRuntimeDelegate::DidLoadContentConfig(const Runtime&, lua_State* L) const
{
    // The content table is on top.
    if (!fOwner || !lua_istable(L, -1))
    {
        return;
    }
    lua_getfield(L, -1, "width");
    lua_getfield(L, -2, "height");
    // The type is tested rather than converted, so a width given as the string "320" becomes 0 and
    // fails the range check below.
    const lua_Number w = lua_type(L, -2) == LUA_TNUMBER ? lua_tonumber(L, -2) : 0;
    const lua_Number h = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0;
    lua_pop(L, 2);
    // Sizes a window can take; anything else leaves the window as it is.
    if (w >= 1 && h >= 1 && w <= 16384 && h <= 16384)
    {
        fOwner->SizeWindowToContent(static_cast<int>(w), static_cast<int>(h));
    }
}

void KorvelViewRuntimeDelegate::WillLoadMain(const Runtime& sender) const
{
    KorvelAppDelegate* app = fOwner ? fOwner->GetAppDelegate() : nullptr;
    if (!app)
    {
        return;
    }
    lua_State* L = sender.VMContext();
    Runtime& runtime = const_cast<Runtime&>(sender);
    if (!fOwner->GetLaunchURL().empty())
    {
        runtime.PushLaunchArgs(L, true);
        lua_pushstring(L, fOwner->GetLaunchURL().c_str());
        lua_setfield(L, -2, "url");
        lua_pop(L, 1);
    }
    // The order matters: the URL is stored first, then the delegates are handed the launch
    // options, and only then do they hear that main.lua is about to load.
    app->Execute(fOwner->GetPluginContext(), "pushLaunchArgs", fOwner->GetLaunchOptions());
    app->WillLoadMain(fOwner->GetPluginContext());
}

void KorvelViewRuntimeDelegate::DidLoadMain(const Runtime&) const
{
    if (KorvelAppDelegate* app = fOwner ? fOwner->GetAppDelegate() : nullptr)
    {
        app->DidLoadMain(fOwner->GetPluginContext());
    }
}

// Suspending reaches the application delegate in two steps, resigning active before and entering
// the background after; resuming mirrors them with entering the foreground and becoming active.
void KorvelViewRuntimeDelegate::WillSuspend(const Runtime&) const
{
    if (KorvelAppDelegate* app = fOwner ? fOwner->GetAppDelegate() : nullptr)
    {
        app->WillResignActive();
    }
}

void KorvelViewRuntimeDelegate::DidSuspend(const Runtime&) const
{
    if (KorvelAppDelegate* app = fOwner ? fOwner->GetAppDelegate() : nullptr)
    {
        app->DidEnterBackground();
    }
}

void KorvelViewRuntimeDelegate::WillResume(const Runtime&) const
{
    if (KorvelAppDelegate* app = fOwner ? fOwner->GetAppDelegate() : nullptr)
    {
        app->WillEnterForeground();
    }
}

void KorvelViewRuntimeDelegate::DidResume(const Runtime&) const
{
    if (KorvelAppDelegate* app = fOwner ? fOwner->GetAppDelegate() : nullptr)
    {
        app->DidBecomeActive();
    }
}

void KorvelViewRuntimeDelegate::WillDestroy(const Runtime&) const
{
    if (KorvelAppDelegate* app = fOwner ? fOwner->GetAppDelegate() : nullptr)
    {
        app->WillTerminate();
    }
}

} // namespace Qel
