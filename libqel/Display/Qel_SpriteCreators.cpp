// display.newSprite: a sprite over an image sheet with its sequences.

#include "KorvelLua.h"
#include "Qel_Display.hpp"
#include "Qel_ImageSheet.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibDisplay.hpp"
#include "Qel_SpriteObject.hpp"

#include <lua.hpp>

namespace Qel
{

namespace
{

// Reads an optional parent group, the image sheet at i and the sequence table right after it, and
// leaves the new sprite as its one Lua result.
int NewSprite(lua_State* L)
{
    Display& display = LuaLibDisplay::ToDisplay(L);
    int i = 1;
    GroupObject* parent = LuaLibDisplay::GetParentArg(L, i);
    ImageSheetHandle sheet = ImageSheet::CheckUserdata(L, i);
    if (sheet.IsNull())
    {
        KorvelLuaError(L, "display.newSprite() requires argument #%d to be an imageSheet", i);
        return 0;
    }
    const int data = i + 1;
    if (!lua_istable(L, data))
    {
        KorvelLuaError(L,
                       "display.newSprite() requires argument #%d to a table containing "
                       "sequence data",
                       data);
        return 0;
    }
    // Taken only once the arguments passed their checks.
    auto factory = display.TakePendingFactory<ObjectFactory::Sprite>(ObjectFactory::kSprite);
    Qel_Allocator* allocator = LuaContext::GetAllocator(L);
    SpriteObject* sprite =
        SpriteObject::Create(allocator, sheet, display.GetSpritePlayer(), factory);
    if (!sprite)
    {
        KorvelLuaError(L, "display.newSprite() failed. Returning 'nil'", 0);
        return 0;
    }
    // Until this push succeeds the sprite belongs to this function, so a failed push has to delete
    // it here.
    if (LuaLibDisplay::AssignParentAndPush(L, display, sprite, parent) < 1)
    {
        delete sprite;
        return 0;
    }
    const int result = lua_gettop(L);
    // Has to come before AddSequence: showing the first sequence's opening frame needs a fill to
    // work on.
    sprite->Initialize(allocator);
    // Length tells the two accepted forms apart: {{start=1, count=8}, {start=9, count=4}} has
    // length 2 and is looped over, while {start=1, count=8} has length 0 and is itself the
    // sequence.
    const int count = int(lua_objlen(L, data));
    if (count > 0)
    {
        for (int k = 1; k <= count; ++k)
        {
            lua_rawgeti(L, data, k);
            if (lua_istable(L, -1))
            {
                // A refused sequence comes back as null, which AddSequence ignores, so the sprite
                // is still returned with its remaining sequences.
                sprite->AddSequence(SpriteObjectSequence::Create(allocator, L, -1));
            }
            else
            {
                KorvelLuaWarning(L,
                                 "display.newSprite() sequence data #%d is a %s, not a table. "
                                 "It is ignored",
                                 k, luaL_typename(L, -1));
            }
            lua_pop(L, 1);
        }
    }
    else
    {
        sprite->AddSequence(SpriteObjectSequence::Create(allocator, L, data));
    }
    lua_settop(L, result);
    return 1;
}

const luaL_Reg kSpriteCreators[] = {
    {"newSprite", &NewSprite},
    {nullptr, nullptr},
};

// The comma expression registers the functions while this constant is initialized and then yields
// true.
[[maybe_unused]] const bool kSpriteCreatorsRegistered =
    (LuaLibDisplay::RegisterFunctions(kSpriteCreators), true);

} // namespace

} // namespace Qel
