// The system library's native side: event-source bookkeeping, directory
// tokens and the path helpers other libraries read file arguments with.

#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cfloat>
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

// Seconds and metres are clamped as doubles before they become floats.
TEST_F(LuaLibSystemTest, TapDelayAndLocationSettingsClampBeforeConversion)
{
    Qel::LinuxDevice& device = fPlatform.GetLinuxDevice();
    const struct
    {
        const char* value;
        float expected;
    } cases[] = {{"0/0", 0.0f}, {"-1", 0.0f}, {"1e300", FLT_MAX}, {"-1/0", 0.0f}, {"2.5", 2.5f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        const std::string v = c.value;
        Run(("system.setTapDelay(" + v + ") system.setLocationAccuracy(" + v +
             ") system.setLocationThreshold(" + v + ")")
                .c_str());
        EXPECT_EQ(c.expected, fPlatform.GetTapDelay());
        EXPECT_EQ(c.expected, device.GetLocationAccuracy());
        EXPECT_EQ(c.expected, device.GetLocationThreshold());
    }
}

// Counts the notifications the system library hands back for release.
class CountingPlatform : public Qel::LinuxPlatform
{
public:
    CountingPlatform() : LinuxPlatform("/tmp", "/tmp/korvel-syslib-test-home") {}
    void ReleaseNotification(void* notificationId) const override
    {
        if (notificationId == &fToken)
        {
            ++fReleases;
        }
    }
    mutable int fReleases = 0;
    int fToken = 0;
};

int MakeNotification(lua_State* L)
{
    void** box = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
    *box = lua_touserdata(L, lua_upvalueindex(1));
    luaL_getmetatable(L, "notification");
    lua_setmetatable(L, -2);
    return 1;
}

// The deprecated system.scheduleNotification answers with the notifications
// plugin's own object, which is released once when it is collected.
TEST(LuaLibSystemNotifications, TheShimReturnsThePluginsOwnNotification)
{
    CountingPlatform platform;
    Qel::LuaContext* context = Qel::LuaContext::New(platform.GetAllocator(), platform, nullptr);
    ASSERT_NE(nullptr, context);
    lua_State* L = context->L();
    luaL_openlibs(L);
    lua_getglobal(L, "system");
    if (lua_isnil(L, -1))
    {
        lua_pushcfunction(L, &LuaLibSystem::Open);
        lua_call(L, 0, 0);
    }
    lua_pop(L, 1);

    // Without the plugin there is nothing to return.
    ASSERT_EQ(0, luaL_dostring(L, "return system.scheduleNotification(60)"));
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);

    lua_pushlightuserdata(L, &platform.fToken);
    lua_pushcclosure(L, &MakeNotification, 1);
    lua_setglobal(L, "makeNotification");
    const char* script = R"(
        local made = setmetatable({}, { __mode = "v" })
        package.preload["plugin.notifications"] = function()
            return {
                scheduleNotification = function(time, options)
                    made.arguments = time .. " " .. options.alert
                    made[1] = makeNotification()
                    return made[1]
                end,
            }
        end
        local n = system.scheduleNotification(60, { alert = "Ripe" })
        local same = rawequal(n, made[1])
        n = nil
        collectgarbage()
        collectgarbage()
        return same, made.arguments, made[1] == nil
    )";
    ASSERT_EQ(0, luaL_dostring(L, script)) << lua_tostring(L, -1);
    EXPECT_TRUE(lua_toboolean(L, -3));
    EXPECT_STREQ("60 Ripe", lua_tostring(L, -2));
    EXPECT_TRUE(lua_toboolean(L, -1));
    EXPECT_EQ(1, platform.fReleases);
    Qel::LuaContext::Delete(context);
    EXPECT_EQ(1, platform.fReleases);
}

} // namespace
