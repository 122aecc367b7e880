// Particle and group flags as scripts name them: a name or a list of names
// becomes the solver's bits; unknown names and other values add nothing.
#include "Qel_ParticleSystemObject.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

namespace
{

TEST(ParticleFlags, NamesBecomeBits)
{
    lua_State* L = luaL_newstate();
    const struct
    {
        const char* script;
        bool group;
        uint32_t bits;
    } cases[] = {
        {"return {'water', 'fixtureContactListener'}", false, 0x4000},
        {"return 'water'", false, 0},
        {"return {'powder', 'viscous'}", false, 0x40 | 0x20},
        {"return {'nope', 42, 'wall'}", false, 0x4},
        {"return 7", false, 0},
        {"return {'solid', 'rigid'}", true, 0x3},
        {"return 'water'", true, 0},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(0, luaL_dostring(L, c.script)) << c.script;
        EXPECT_EQ(c.bits, Qel::ParticleSystemObject::ReadFlags(L, lua_gettop(L), c.group))
            << c.script;
        lua_settop(L, 0);
    }
    lua_close(L);
}

} // namespace
