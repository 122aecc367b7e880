/*
 * Connects the runtime to its Lua state: it installs the engine libraries, gives scripts the
 * stage, and runs guarded calls into Lua. OpenEngineLibraries registers loaders for some modules
 * and opens the others at once. DidOpenLibraries and DidRunInit are separate hooks for the
 * delegate and the stage. The modal pair defers to a suspend host when there is one and otherwise
 * acts on the runtime itself.
 */
#include "Qel_Runtime.hpp"

#include "KorvelLibrary.h"

#include "Display/Qel_Display.hpp"
#include "Display/Qel_DisplayObjectProxyVTable.hpp"
#include "Display/Qel_LuaLibDisplay.hpp"
#include "Display/Qel_LuaLibGraphics.hpp"
#include "Display/Qel_StageObject.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibAudio.hpp"
#include "Qel_LuaLibCrypto.hpp"
#include "Qel_LuaLibMedia.hpp"
#include "Qel_LuaLibNative.hpp"
#include "Qel_LuaLibPhysics.hpp"
#include "Qel_LuaLibStore.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_LuaSqlite3.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_MRuntimeDelegate.hpp"

// The runtime's side of MRuntimeLink: what the Lua state and the platform
// objects below it ask of the runtime.

namespace Qel
{

Runtime& Runtime::LinkedRuntime()
{
    return *this;
}

void Runtime::OpenEngineLibraries(lua_State* L)
{
    // These modules are only given a loader here, while the libraries further down are opened
    // right away.
    Lua::RegisterModuleLoader(L, "crypto", &LuaLibCrypto::Open, 0);
    Lua::RegisterModuleLoader(L, "sqlite3", &luaopen_lsqlite3, 0);
    Lua::RegisterModuleLoader(L, "physics", &LuaLibPhysics::Open, 0);
    Lua::RegisterModuleLoader(L, "store", &LuaLibStore::Open, 0);

    KorvelLibraryInitialize(L);
    LuaLibSystem::Open(L);
    LuaLibDisplay::Initialize(L, GetDisplay());
    LuaLibMedia::Open(L);
    LuaLibGraphics::Open(L);
    LuaLibAudio::Open(L);
    LuaLibNative::Open(L);
    lua_pop(L, 1);
}

void Runtime::DidOpenLibraries()
{
    if (GetDelegate())
    {
        GetDelegate()->DidInitLuaLibraries(*this);
    }
}

// Runtime._stage becomes the stage's Lua table.
void Runtime::DidRunInit(LuaContext& context)
{
    lua_State* L = context.L();
    lua_getglobal(L, "Runtime");
    // A script may have replaced the global, so any other type is left alone; the pop below
    // removes the value either way.
    if (lua_istable(L, -1))
    {
        DisplayObjectProxyVTable::PushObject(L, GetDisplay().GetStage());
        lua_setfield(L, -2, "_stage");
    }
    lua_pop(L, 1);
}

int Runtime::GuardedCall(lua_State* L, int nargs, int nresults)
{
    // The guard must be a named local so that it lives until DoCall has returned.
    RuntimeGuard guard(*this);
    return Lua::DoCall(L, nargs, nresults);
}

void Runtime::SuspendForModal()
{
    if (MSuspendHost* host = GetSuspendHost())
    {
        host->SuspendRuntime();
    }
    else
    {
        Suspend(true);
    }
}

void Runtime::ResumeAfterModal()
{
    if (MSuspendHost* host = GetSuspendHost())
    {
        host->ResumeRuntime();
    }
    else
    {
        Resume(true);
    }
}

int Runtime::ShowsRuntimeErrors() const
{
    // Three answers: -1 when the setting was never made, otherwise 1 or 0, so a caller can tell
    // "off" from "unset".
    if (!IsProperty(kShowRuntimeErrorsSet))
    {
        return -1;
    }
    return IsProperty(kShowRuntimeErrors) ? 1 : 0;
}

bool Runtime::ExitsOnError() const
{
    return IsProperty(kExitOnError);
}

} // namespace Qel
