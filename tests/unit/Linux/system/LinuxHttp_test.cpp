// The platform's own HTTP operations: the "networkRequest" table they deliver,
// downloads into files, and the local timer of requests with a body, against
// servers on 127.0.0.1 made here.
#include "LocalHttpServer.hpp"
#include "Qel_CurlPump.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaResource.hpp"
#include "Qel_Runtime.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "system/Qel_CustomURLConnection.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace
{

using LocalServer = LocalHttpServer;

// Each test gets its own platform, runtime and Lua state. Results are seen only through Lua: a
// request's listener is the global function f, which appends the event it receives to the global
// table events.
class LinuxHttp : public ::testing::Test
{
protected:
    // The runtime is built on a reference to the platform, so the platform has to exist first. The
    // standard libraries are opened because the scripts here use pairs, table.sort and
    // table.concat.
    void SetUp() override
    {
        fHome = ::testing::TempDir() + "korvel-http-home";
        platform.reset(new Qel::LinuxPlatform(nullptr, fHome.c_str()));
        runtime.reset(new Qel::Runtime(*platform));
        ASSERT_TRUE(runtime->IsValid());
        L = runtime->VMContext();
        luaL_openlibs(L);
        ASSERT_EQ(0, luaL_dostring(L, "events = {} function f(e) events[#events + 1] = e end"));
    }
    // This is the reverse of SetUp: the runtime goes while the platform it was built on is still
    // there.
    void TearDown() override
    {
        runtime.reset();
        platform.reset();
    }

    // Wraps f, at stack index -1, for one request. One value is pushed and one popped, so the
    // stack is as high afterwards as before; calls that also pass lua_gettop(L) depend on that.
    Qel::LuaResource* Listener()
    {
        lua_getglobal(L, "f");
        auto* r = new Qel::LuaResource(runtime->GetLuaContext()->GetWeakRef(), -1);
        lua_pop(L, 1);
        return r;
    }

    // Looks the table up by name on every call, so a test may start afresh by assigning a new one
    // to events.
    int Events()
    {
        lua_getglobal(L, "events");
        const int n = static_cast<int>(lua_objlen(L, -1));
        lua_pop(L, 1);
        return n;
    }

    // Pumps until an event arrived; bounded by the number of waits, not by
    // a clock.
    void PumpUntilEvent()
    {
        // The loop also ends when no transfer is left, with or without an event, so callers check
        // Events() themselves afterwards. The guard covers only Pump, not the wait.
        Qel::CurlPump& pump = platform->GetCurlPump();
        for (int i = 0; i < 2000 && Events() == 0 && pump.HasTransfers(); ++i)
        {
            pump.Wait(50);
            Qel::RuntimeGuard guard(*runtime);
            pump.Pump();
        }
    }

    // The fields of the first event as "key=value" lines, sorted.
    std::string FirstEvent()
    {
        // The order of pairs is unspecified, so the keys are sorted; that allows comparison with
        // one exact string, in which a missing or additional field shows up.
        const char* script = "local e = events[1] local keys = {} for k in pairs(e) do "
                             "keys[#keys + 1] = k end table.sort(keys) local out = {} "
                             "for _, k in ipairs(keys) do out[#out + 1] = k .. '=' .. "
                             "tostring(e[k]) end return table.concat(out, '\\n')";
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(0, luaL_dostring(L, script));
        std::string s = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return s;
    }

    std::string fHome;
    std::unique_ptr<Qel::LinuxPlatform> platform;
    std::unique_ptr<Qel::Runtime> runtime;
    lua_State* L = nullptr;
};

// The Content-Length of 5 is the length of "hello"; change both together.
const char kReply[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
                      "Connection: close\r\n\r\nhello";

} // namespace

TEST_F(LinuxHttp, RequestDeliversTheEventTable)
{
    LocalServer server(kReply);
    ASSERT_EQ(0, luaL_dostring(L, "params = { headers = { ['X-A'] = 'b' } }"));
    lua_getglobal(L, "params");
    // lua_gettop(L) is the index of the params table just pushed. The order in which the arguments
    // are evaluated does not matter, since Listener() leaves the stack height unchanged.
    ASSERT_NE(platform->HttpRequest(L, server.URL("/x").c_str(), "GET", Listener(), lua_gettop(L)),
              nullptr);
    lua_pop(L, 1);
    PumpUntilEvent();
    ASSERT_EQ(Events(), 1);
    EXPECT_EQ(FirstEvent(), "isError=false\nname=networkRequest\nresponse=hello\nstatus=200\nurl=" +
                                server.URL("/x"));
    EXPECT_NE(server.fRequest.find("X-A: b\r\n"), std::string::npos);
}

TEST_F(LinuxHttp, DownloadWritesTheFileAndAnswersItsPath)
{
    LocalServer server(kReply);
    platform->HttpDownload(L, server.URL("/x").c_str(), "GET", Listener(), 0, "got.txt",
                           Qel::MPlatform::kDocumentsDir);
    PumpUntilEvent();
    ASSERT_EQ(Events(), 1);
    ASSERT_EQ(0, luaL_dostring(L, "return events[1].response"));
    // Copied before the pop, after which Lua may collect the string.
    const std::string path = lua_tostring(L, -1);
    lua_pop(L, 1);
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "hello");

    // A name that resolves to nothing is a failure, not a path.
    LocalServer again(kReply);
    // Without an empty table the first download's event would end PumpUntilEvent at once, and
    // FirstEvent would describe the wrong request.
    ASSERT_EQ(0, luaL_dostring(L, "events = {}"));
    platform->HttpDownload(L, again.URL("/x").c_str(), "GET", Listener(), 0, "../../../escape",
                           Qel::MPlatform::kDocumentsDir);
    PumpUntilEvent();
    ASSERT_EQ(Events(), 1);
    const std::string event = FirstEvent();
    EXPECT_NE(event.find("isError=true"), std::string::npos) << event;
    EXPECT_EQ(event.find("status="), std::string::npos) << event;
}

TEST_F(LinuxHttp, BodyRequestsToASilentServerTimeOut)
{
    LocalServer silent;
    ASSERT_EQ(0, luaL_dostring(L, "params = { body = 'x', timeout = 1 }"));
    lua_getglobal(L, "params");
    auto* c = static_cast<Qel::CustomURLConnection*>(
        platform->HttpRequest(L, silent.URL("/x").c_str(), "POST", Listener(), lua_gettop(L)));
    lua_pop(L, 1);
    // Asked before pumping, while the request is still waiting for its answer.
    EXPECT_TRUE(c->HasLocalTimer());
    PumpUntilEvent();
    ASSERT_EQ(Events(), 1);
    EXPECT_EQ(FirstEvent(), "isError=true\nname=networkRequest\nresponse=The request timed "
                            "out.\nurl=" +
                                silent.URL("/x"));

    // A negative time-out arms no timer.
    ASSERT_EQ(0, luaL_dostring(L, "params = { body = 'x', timeout = -5 }"));
    lua_getglobal(L, "params");
    // This request has no listener and is never pumped; only whether a timer was set at its start
    // matters.
    auto* untimed = static_cast<Qel::CustomURLConnection*>(
        platform->HttpRequest(L, silent.URL("/y").c_str(), "POST", nullptr, lua_gettop(L)));
    lua_pop(L, 1);
    EXPECT_FALSE(untimed->HasLocalTimer());
}

TEST_F(LinuxHttp, HeadersThatWouldChangeTheRequestAreRefused)
{
    LocalServer server(kReply);
    // Lua turns the escapes into a real line break, so sent as it stands this value would add a
    // second header, X-B. The refusal arrives as an event whose response names the offending key.
    ASSERT_EQ(0, luaL_dostring(L, "params = { headers = { ['X-A'] = 'a\\r\\nX-B: b' } }"));
    lua_getglobal(L, "params");
    platform->HttpRequest(L, server.URL("/x").c_str(), "GET", Listener(), lua_gettop(L));
    lua_pop(L, 1);
    PumpUntilEvent();
    ASSERT_EQ(Events(), 1);
    EXPECT_NE(FirstEvent().find("response='headers' value of params table contained an invalid "
                                "header: X-A"),
              std::string::npos);
}

TEST(LinuxPlatformNetwork, SupportsNetworkStatus)
{
    Qel::LinuxPlatform platform;
    EXPECT_TRUE(platform.SupportsNetworkStatus());
}
