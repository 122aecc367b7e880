/*
 * Walks the embedded module table up to the entry with a null name, expecting socket.http in it.
 */
#include "Qel_EmbeddedModules.hpp"

#include <gtest/gtest.h>

#include <cstring>

TEST(EmbeddedModules, HoldTheSystemLuaModules)
{
    bool found = false;
    for (const Qel::EmbeddedModule* m = Qel::kEmbeddedModules; m->name; ++m)
    {
        found = found || std::strcmp(m->name, "socket.http") == 0;
    }
    EXPECT_TRUE(found);
}
