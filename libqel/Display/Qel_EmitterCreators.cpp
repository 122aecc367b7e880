// display.newEmitter: a particle emitter from a particle-designer table.

#include "Qel_Display.hpp"
#include "Qel_EmitterObject.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibDisplay.hpp"

#include <lua.hpp>

namespace Qel
{

namespace
{

int NewEmitter(lua_State* L)
{
    Display& display = LuaLibDisplay::ToDisplay(L);
    // Taken before the type check, which leaves through a Lua error when argument 1 is not a
    // table.
    auto factory = display.TakePendingFactory<ObjectFactory::Emitter>(ObjectFactory::kEmitter);
    luaL_checktype(L, 1, LUA_TTABLE);
    Qel_Allocator* allocator = LuaContext::GetAllocator(L);
    EmitterObject* emitter = factory ? factory(allocator) : new EmitterObject(allocator);
    if (!emitter->Initialize(L, display))
    {
        // No parent has the emitter yet, so it is deleted here, and before luaL_typerror, which
        // does not return.
        delete emitter;
        return luaL_typerror(L, 1, "ERROR: invalid EmitterObject");
    }
    if (LuaLibDisplay::AssignParentAndPush(L, display, emitter, nullptr) < 1)
    {
        // Fewer than one pushed result means the emitter was not handed over, so it is still
        // deleted here and Lua gets no value.
        delete emitter;
        return 0;
    }
    return 1;
}

const luaL_Reg kEmitterCreators[] = {
    {"newEmitter", &NewEmitter},
    {nullptr, nullptr},
};

// The display library picks these up when it opens.
[[maybe_unused]] const bool kEmitterCreatorsRegistered =
    (LuaLibDisplay::RegisterFunctions(kEmitterCreators), true);

} // namespace

} // namespace Qel
