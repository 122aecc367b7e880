// The system library's native side: event-source bookkeeping, directory
// tokens and the path helpers other libraries read file arguments with.

#include "Qel_LinuxPlatform.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibSystem.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

using Qel::LuaLibSystem;

namespace
{

class LuaLibSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fContext = Qel::LuaContext::New(fPlatform.GetAllocator(), fPlatform, nullptr);
        ASSERT_NE(nullptr, fContext);
        L = fContext->L();
        lua_getglobal(L, "system");
        if (lua_isnil(L, -1))
        {
            lua_pushcfunction(L, &LuaLibSystem::Open);
            lua_call(L, 0, 0);
        }
        lua_pop(L, 1);
    }
    void TearDown() override { Qel::LuaContext::Delete(fContext); }

    void Run(const char* code) { ASSERT_EQ(0, luaL_dostring(L, code)) << lua_tostring(L, -1); }

    Qel::LinuxPlatform fPlatform{"/tmp", "/tmp/korvel-syslib-test-home"};
    Qel::LuaContext* fContext = nullptr;
    lua_State* L = nullptr;
};

TEST_F(LuaLibSystemTest, ListenersSwitchContactEventsAndDeviceSources)
{
    Run("system.beginListener('collision') system.beginListener('postCollision')");
    EXPECT_EQ(2u | 8u, LuaLibSystem::GetContactEventMask(L));
    Run("system.endListener('collision') system.beginListener('bogus')");
    EXPECT_EQ(8u, LuaLibSystem::GetContactEventMask(L));

    Qel::LinuxDevice& device = fPlatform.GetLinuxDevice();
    Run("system.beginListener('accelerometer')");
    EXPECT_TRUE(device.DoesNotify(Qel::MPlatformDevice::kAccelerometerEvent));
    Run("system.endListener('accelerometer')");
    EXPECT_FALSE(device.DoesNotify(Qel::MPlatformDevice::kAccelerometerEvent));
    // The device does not handle "multitouch" itself, so activation listens.
    Run("system.activate('multitouch')");
    EXPECT_TRUE(device.DoesNotify(Qel::MPlatformDevice::kMultitouchEvent));
    Run("system.deactivate('multitouch')");
    EXPECT_FALSE(device.DoesNotify(Qel::MPlatformDevice::kMultitouchEvent));
}

TEST_F(LuaLibSystemTest, DirectoryTokensAreKnownByAddressOnly)
{
    Run("return system.CachesDirectory, system.ApplicationSupportDirectory");
    EXPECT_EQ(LuaLibSystem::kCachesDir, LuaLibSystem::ToDirectory(L, -2));
    EXPECT_EQ(LuaLibSystem::kApplicationSupportDir, LuaLibSystem::ToDirectory(L, -1));
    lua_pop(L, 2);
    int local = 0;
    lua_pushlightuserdata(L, &local);
    lua_pushnumber(L, 7);
    EXPECT_EQ(LuaLibSystem::kResourceDir, LuaLibSystem::ToDirectory(L, -2));
    EXPECT_EQ(LuaLibSystem::kDocumentsDir, LuaLibSystem::ToDirectoryOr(L, -1, 1));
    lua_pop(L, 2);

    const bool writable[LuaLibSystem::kNumDirs] = {false, true, true,  false, false, false,
                                                   false, true, false, false, false, true};
    for (int d = 0; d < LuaLibSystem::kNumDirs; ++d)
    {
        EXPECT_EQ(writable[d], Qel::IsWritableDirectory(d)) << d;
    }
    EXPECT_FALSE(Qel::IsWritableDirectory(-1));
    EXPECT_FALSE(Qel::IsWritableDirectory(12));
}

TEST_F(LuaLibSystemTest, FileArgumentsAndTablesResolveLikePathForFile)
{
    Run("return 'save.dat', system.DocumentsDirectory, 5");
    int index = lua_gettop(L) - 2;
    int directory = -1;
    EXPECT_STREQ("save.dat", LuaLibSystem::ToFilenameAndDirectory(L, index, directory));
    EXPECT_EQ(LuaLibSystem::kDocumentsDir, directory);
    EXPECT_EQ(lua_gettop(L), index);
    EXPECT_EQ(nullptr, LuaLibSystem::ToFilenameAndDirectory(L, index, directory));
    lua_settop(L, 0);

    Run("return { filename = 'a.png', baseDir = system.TemporaryDirectory, type = 'image' }");
    bool isImage = false;
    ASSERT_TRUE(LuaLibSystem::PathForTable(L, -1, isImage));
    EXPECT_TRUE(isImage);
    EXPECT_EQ(fPlatform.PathForTemporaryFile("a.png"), lua_tostring(L, -1));
    lua_settop(L, 0);

    Run("return { filename = 'a.png' }");
    EXPECT_FALSE(LuaLibSystem::PathForTable(L, -1, isImage));
    EXPECT_EQ(1, lua_gettop(L));
}

} // namespace
