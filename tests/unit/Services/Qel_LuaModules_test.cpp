// The engine's built-in Lua modules, run in a bare Lua state whose native
// libraries are small Lua stand-ins that record what the scripts ask of them.

#include "Qel_EmbeddedModules.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <string>

namespace
{

const Qel::EmbeddedModule* FindModule(const char* name)
{
    for (const Qel::EmbeddedModule* m = Qel::kEmbeddedModules; m->name; ++m)
    {
        if (std::strcmp(m->name, name) == 0)
        {
            return m;
        }
    }
    return nullptr;
}

// package.preload entry: compile the embedded source and call it with the
// arguments `require` passes.
int OpenEmbedded(lua_State* L)
{
    const auto* m = static_cast<const Qel::EmbeddedModule*>(lua_touserdata(L, lua_upvalueindex(1)));
    int nargs = lua_gettop(L);
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(m->data), m->size, m->name) != 0)
    {
        return lua_error(L);
    }
    lua_insert(L, 1);
    lua_call(L, nargs, 1);
    return 1;
}

// Stand-ins for the native libraries. `calls` collects one line per native call.
const char* const kNativeStubs = R"LUA(
calls = {}
printed = {}
local function record(...)
    local parts = {}
    for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
    calls[#calls + 1] = table.concat(parts, " ")
end
function takeCalls()
    local result = table.concat(calls, ";")
    calls = {}
    return result
end

info = {
    environment = "device", platform = "linux", model = "PC", architectureInfo = "x86_64",
    platformVersion = "6.1", GL_RENDERER = "llvmpipe", GL_VERSION = "OpenGL ES 2.0",
    build = "2026.1", isoLanguageCode = "zh_TW", isoCountryCode = "TW",
}
prefs = { ["ui.language"] = "en", ["locale.country"] = "US", ["locale.identifier"] = "en_US",
          ["locale.language"] = "en" }
registry = {}

system = {
    DocumentsDirectory = "documents-token",
    beginListener = function(name) record("begin", name) end,
    endListener = function(name) record("end", name) end,
    hasEventSource = function(name) return name == "accelerometer" end,
    getInfo = function(key) return info[key] end,
    getPreference = function(category, key) return prefs[category .. "." .. key] end,
    __proxyregister = function(name, class) registry[name] = class; return true end,
    __proxyindex = function(t, key)
        if key == "_setHasListener" then
            return function(self, name, flag) record("hasListener", name, flag) end
        end
        return rawget(t, "_class")[key]
    end,
    __proxynewindex = function(t, key, value) rawset(t, key, value) end,
}

local nextProfile = 0
display = {
    _initProfiling = function() record("initProfiling") end,
    _allocateProfile = function(name) nextProfile = nextProfile + 1; record("allocate", name); return nextProfile end,
    _beginProfile = function(id) record("beginProfile", id); return "profile" .. tostring(id) end,
    _addProfileEntry = function(profile, listener) end,
    _endProfile = function(profile) record("endProfile", profile) end,
    _collectOrphans = function() record("collectOrphans") end,
    newText = function(...) return { size = 10, contentHeight = 20, removeSelf = function() end } end,
}

native = {}

korvelbaselib = { print = function(...)
    local parts = {}
    for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
    printed[#printed + 1] = table.concat(parts, "\t")
end }

-- A display-object table as the engine makes it.
function newObject()
    return setmetatable({ _proxy = true, _class = registry.DisplayObject }, Runtime._proxy)
end
)LUA";

class LuaModules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_getglobal(L, "package");
        lua_getfield(L, -1, "preload");
        for (const Qel::EmbeddedModule* m = Qel::kEmbeddedModules; m->name; ++m)
        {
            lua_pushlightuserdata(L, const_cast<Qel::EmbeddedModule*>(m));
            lua_pushcclosure(L, OpenEmbedded, 1);
            lua_setfield(L, -2, m->name);
        }
        lua_pop(L, 2);
    }

    void TearDown() override { lua_close(L); }

    // Runs a chunk; returns "" on success, else the error message.
    std::string Try(const std::string& code)
    {
        std::string error;
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 ||
            lua_pcall(L, 0, 0, 0) != 0)
        {
            error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(non-string error)";
            lua_pop(L, 1);
        }
        return error;
    }

    void Run(const std::string& code) { ASSERT_EQ("", Try(code)) << code; }

    // The value of a Lua expression, as text.
    std::string Eval(const std::string& expression)
    {
        std::string code = "return tostring(" + expression + ")";
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 ||
            lua_pcall(L, 0, 1, 0) != 0)
        {
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            ADD_FAILURE() << expression << ": " << error;
            return error;
        }
        std::string result = lua_tostring(L, -1);
        lua_pop(L, 1);
        return result;
    }

    // Runs the start-up chunk as the Lua context does: once, no arguments.
    void LoadInit()
    {
        const Qel::EmbeddedModule* init = FindModule("init");
        ASSERT_NE(nullptr, init);
        ASSERT_EQ(
            0, luaL_loadbuffer(L, reinterpret_cast<const char*>(init->data), init->size, "init"));
        ASSERT_EQ(0, lua_pcall(L, 0, 0, 0)) << lua_tostring(L, -1);
    }

    // Native stand-ins (unless a test installed and adjusted them), then init.
    void RunInit()
    {
        if (Eval("type(takeCalls)") != "function")
        {
            Run(kNativeStubs);
        }
        LoadInit();
        Run("takeCalls() printed = {}");
    }

    lua_State* L = nullptr;
};

// ---------------------------------------------------------------------------
// Listener registry

TEST_F(LuaModules, FunctionListenersRunBeforeTableListenersInRegistrationOrder)
{
    RunInit();
    Run(R"(
        order = {}
        local T = { touch = function(self, e) order[#order + 1] = "T" end }
        Runtime:addEventListener("touch", T)
        Runtime:addEventListener("touch", function() order[#order + 1] = "A" end)
        Runtime:addEventListener("touch", function() order[#order + 1] = "B" end)
        Runtime:dispatchEvent({ name = "touch" })
    )");
    EXPECT_EQ("A,B,T", Eval("table.concat(order, ',')"));
}

TEST_F(LuaModules, DispatchSkipsListenersRemovedAndDefersListenersAddedMidway)
{
    RunInit();
    Run(R"(
        order = {}
        local function late() order[#order + 1] = "late" end
        local B
        local function A()
            order[#order + 1] = "A"
            Runtime:removeEventListener("tap", B)
            Runtime:addEventListener("tap", late)
        end
        B = function() order[#order + 1] = "B" end
        Runtime:addEventListener("tap", A)
        Runtime:addEventListener("tap", B)
        Runtime:dispatchEvent({ name = "tap" })
        order[#order + 1] = "|"
        Runtime:removeEventListener("tap", A)
        Runtime:dispatchEvent({ name = "tap" })
    )");
    EXPECT_EQ("A,|,late", Eval("table.concat(order, ',')"));
}

TEST_F(LuaModules, DoubleRegistrationRunsTwiceAndIsRemovedOneAtATime)
{
    RunInit();
    Run(R"(
        count = 0
        f = function() count = count + 1 end
        Runtime:addEventListener("custom", f)
        Runtime:addEventListener("custom", f)
        Runtime:dispatchEvent({ name = "custom" })
        firstRemove = Runtime:removeEventListener("custom", f)
        Runtime:dispatchEvent({ name = "custom" })
        stillThere = Runtime:hasEventListener("custom", f)
        Runtime:removeEventListener("custom", f)
        secondRemove = Runtime:removeEventListener("custom", f)
    )");
    EXPECT_EQ("3", Eval("count"));
    EXPECT_EQ("true", Eval("firstRemove"));
    EXPECT_EQ("true", Eval("stillThere"));
    EXPECT_EQ("nil", Eval("secondRemove"));
    EXPECT_EQ("false", Eval("Runtime:respondsToEvent('custom')"));
}

TEST_F(LuaModules, DispatchResultIsLastTruthyListenerValueOrFalse)
{
    RunInit();
    EXPECT_EQ("false", Eval("Runtime:dispatchEvent({ name = 'nobody' })"));
    Run(R"(
        Runtime:addEventListener("e", function() return "first" end)
        Runtime:addEventListener("e", function() return nil end)
        Runtime:addEventListener("e", { e = function() return "table" end })
        Runtime:addEventListener("e", { e = function() return false end })
    )");
    EXPECT_EQ("table", Eval("Runtime:dispatchEvent({ name = 'e' })"));
}

TEST_F(LuaModules, ObjectWithoutListenerListensThroughItsOwnMethod)
{
    RunInit();
    Run(R"(
        obj = newObject()
        function obj:tap(event) self.tapped = event.name; return true end
        added = obj:addEventListener("tap")
        handled = obj:dispatchEvent({ name = "tap" })
    )");
    EXPECT_EQ("true", Eval("added"));
    EXPECT_EQ("true", Eval("handled"));
    EXPECT_EQ("tap", Eval("obj.tapped"));
    EXPECT_EQ("true", Eval("obj:removeEventListener('tap')"));
}

TEST_F(LuaModules, RejectsListenersThatAreNeitherFunctionNorTable)
{
    RunInit();
    for (const char* listener : {"nil", "42", "'text'"})
    {
        EXPECT_EQ("addEventListener: listener cannot be nil: nil",
                  Try(std::string("Runtime:addEventListener('anything', ") + listener + ")"))
            << listener;
    }
}

TEST_F(LuaModules, CollisionReportingFollowsListenersAcrossAllObjects)
{
    RunInit();
    Run(R"(
        f = function() end
        obj = newObject()
        Runtime:addEventListener("collision", f)
        obj:addEventListener("collision", f)
    )");
    EXPECT_EQ("begin collision;hasListener collision true", Eval("takeCalls()"));
    Run("Runtime:removeEventListener('collision', f)");
    EXPECT_EQ("", Eval("takeCalls()"));
    Run("obj:removeEventListener('collision', f)");
    EXPECT_EQ("end collision;hasListener collision false", Eval("takeCalls()"));
}

TEST_F(LuaModules, SensorSourcesStartWithFirstRuntimeListenerAndStopAfterLast)
{
    RunInit();
    Run(R"(
        f = function() end
        g = function() end
        Runtime:addEventListener("accelerometer", f)
        Runtime:addEventListener("accelerometer", g)
        Runtime:removeEventListener("accelerometer", f)
        Runtime:removeEventListener("accelerometer", g)
        Runtime:removeEventListener("accelerometer", g)
    )");
    EXPECT_EQ("begin accelerometer;end accelerometer", Eval("takeCalls()"));
    // Events without a native source switch nothing on.
    Run("Runtime:addEventListener('custom', f) Runtime:removeEventListener('custom', f)");
    EXPECT_EQ("", Eval("takeCalls()"));
    EXPECT_EQ("true", Eval("Runtime:hasEventSource('accelerometer')"));
}

TEST_F(LuaModules, DisplayObjectHitFlagSetOnFirstListenerClearedAfterLast)
{
    RunInit();
    Run(R"(
        obj = newObject()
        f = function() end
        g = { tap = function() end }
        obj:addEventListener("tap", f)
        obj:addEventListener("tap", g)
        obj:removeEventListener("tap", f)
    )");
    EXPECT_EQ("hasListener tap true", Eval("takeCalls()"));
    Run("obj:removeEventListener('tap', g)");
    EXPECT_EQ("hasListener tap false", Eval("takeCalls()"));
    // Listener lists are per object, though the methods are shared.
    EXPECT_EQ("false", Eval("newObject():respondsToEvent('tap')"));
}

TEST_F(LuaModules, DispatchIsProfiledPerEventName)
{
    RunInit();
    Run(R"(
        Runtime:addEventListener("touch", function() end)
        Runtime:dispatchEvent({ name = "touch" })
        Runtime:dispatchEvent({ name = "touch" })
        Runtime:dispatchEvent({ name = "silent" })
    )");
    EXPECT_EQ("allocate touch (event);beginProfile 1;endProfile profile1;"
              "beginProfile 1;endProfile profile1;endProfile nil",
              Eval("takeCalls()"));
}

// ---------------------------------------------------------------------------
// What init sets up

TEST_F(LuaModules, InitRegistersPrototypeProxyMetatableAndEnginePrint)
{
    Run(kNativeStubs);
    LoadInit();
    EXPECT_EQ("initProfiling", Eval("calls[1]"));
    EXPECT_EQ("true", Eval("registry.DisplayObject ~= nil"));
    EXPECT_EQ("true", Eval("Runtime._proxy.__index == system.__proxyindex"));
    EXPECT_EQ("true", Eval("Runtime._proxy.__newindex == system.__proxynewindex"));
    EXPECT_EQ("true", Eval("print == korvelbaselib.print"));
    EXPECT_EQ("true", Eval("Runtime._G == _G"));
    EXPECT_EQ("nil", Eval("display._collectOrphans"));
    EXPECT_EQ("true", Eval("getmetatable(system.newEventDispatcher()).dispatchEvent ~= nil"));
}

TEST_F(LuaModules, InitPrintsThePlatformBannerUnlessModelIsUnknown)
{
    Run(kNativeStubs);
    // Only the banner: no animation module may add lines of its own.
    Run("package.preload.timer = nil package.preload.easing = nil package.preload.transition = "
        "nil");
    LoadInit();
    EXPECT_EQ(
        "Platform: PC / x86_64 / 6.1 / llvmpipe / OpenGL ES 2.0 / 2026.1 / en | US | en_US | en",
        Eval("table.concat(printed, '\\n')"));

    Run("printed = {} info.model = '(null)'");
    LoadInit();
    EXPECT_EQ("0", Eval("#printed"));
}

TEST_F(LuaModules, InitRunsWithoutOptionalLibraries)
{
    LoadInit();
    EXPECT_EQ("false", Eval("Runtime:dispatchEvent({ name = 'x' })"));
}

TEST_F(LuaModules, RuntimeHelpers)
{
    RunInit();
    Run(R"(
        Runtime:dispatchEvent({ name = "enterFrame", frame = 7, time = 116.5 })
        handler = { onThing = function(self, a, b) return self, a + b end }
    )");
    EXPECT_EQ("8", Eval("Runtime:getFrameID()"));
    EXPECT_EQ("116.5", Eval("Runtime:getFrameStartTime()"));
    EXPECT_EQ("5", Eval("select(2, Runtime.callListener(handler, 'onThing', 2, 3))"));
    EXPECT_EQ("9", Eval("Runtime.callListener(function(a) return a * 3 end, 'x', 3)"));
    EXPECT_EQ("true", Eval("Runtime.verifyListener(handler, 'onThing') == handler"));
    EXPECT_EQ("nil", Eval("Runtime.verifyListener(handler, 'other')"));
    EXPECT_EQ("false", Eval("Runtime:dispatchEvent({ name = 'unhandledError' })"));
    Run("Runtime:hideErrorAlerts()");
    EXPECT_EQ("true", Eval("Runtime:dispatchEvent({ name = 'unhandledError' })"));
    EXPECT_EQ("2", Eval("#cloneArray({ 'a', 'b', nil, 'd' })"));
}

// ---------------------------------------------------------------------------
// Library extensions

TEST_F(LuaModules, RequireRejectsSlashSeparatedNames)
{
    RunInit();
    Run("package.preload['a.b'] = function() loaded = true return {} end");
    EXPECT_EQ("Error calling 'require(\"a/b\")'. Lua requires package names to use '.' as path "
              "separators, not '/'. Replace the '/' characters with '.' and try again.",
              Try("require('a/b')"));
    EXPECT_EQ("nil", Eval("loaded"));
    // On a device an unknown plug-in fails as any missing module, without a retry.
    Run("package.preload['plugin_x'] = function() return 'retried' end");
    // The message is require's own, not prefixed with the wrapper's position.
    EXPECT_EQ(0u, Try("require('plugin.x')").find("module 'plugin.x' not found:"));
}

TEST_F(LuaModules, StandardLibraryHelpers)
{
    RunInit();
    struct Case
    {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"table.concat(table.copy({1, 2}, {3}), ',')", "1,2,3"},
        {"table.concat(table.copy({1, nil, 3}), ',')", "1"},
        {"#table.copy(5, nil, {'a'}, 'x')", "1"},
        {"table.indexOf({'a', 'b', 'b'}, 'b')", "2"},
        {"table.indexOf({'a'}, 'z')", "nil"},
        {"table.indexOf(nil, 'z')", "nil"},
        {"math.round(2.5)", "3"},
        {"math.round(-2.5)", "-2"},
        {"math.round(-2.6)", "-3"},
        {"string.ends('abc', '')", "true"},
        {"string.ends('', '')", "true"},
        {"string.ends('abc', 'bc')", "true"},
        {"string.ends('abc', 'xabc')", "false"},
        {"string.starts('abc', 'ab')", "true"},
        {"string.starts('abc', 'b')", "false"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, Eval(c.expression)) << c.expression;
    }
}

TEST_F(LuaModules, GetInfoNormalisesLanguageAndCountryCodes)
{
    RunInit();
    struct Case
    {
        const char* language;
        const char* country;
        const char* expectedLanguage;
    };
    const Case cases[] = {
        {"'zh_TW'", "'TW'", "zh-tw-hant"},
        {"'zh_CN'", "'CN'", "zh-cn-hans"},
        {"'zh'", "'sg'", "zh-hans"},
        {"'zh_HANS'", "'TW'", "zh-hans"},
        {"'zh-Hant_HK'", "'HK'", "zh-hant-hk-hant"},
        {"'en_US'", "'US'", "en-us"},
        {"nil", "nil", ""},
    };
    for (const Case& c : cases)
    {
        Run(std::string("info.isoLanguageCode = ") + c.language +
            " info.isoCountryCode = " + c.country);
        EXPECT_EQ(c.expectedLanguage, Eval("system.getInfo('isoLanguageCode')")) << c.language;
    }
    Run("info.isoCountryCode = 'TW'");
    EXPECT_EQ("tw", Eval("system.getInfo('isoCountryCode')"));
    EXPECT_EQ("PC", Eval("system.getInfo('model')"));
}

TEST_F(LuaModules, CollectgarbageCollectsOrphansOnlyForFullCollections)
{
    RunInit();
    Run("garbage = setmetatable({}, { __mode = 'k' }) garbage[{}] = true");
    Run("collectgarbage('collectlua')");
    EXPECT_EQ("nil", Eval("next(garbage)"));
    EXPECT_EQ("", Eval("takeCalls()"));
    Run("collectgarbage('collect')");
    EXPECT_EQ("collectOrphans", Eval("takeCalls()"));
    Run("collectgarbage('collectorphans')");
    EXPECT_EQ("collectOrphans", Eval("takeCalls()"));
    EXPECT_EQ("number", Eval("type(collectgarbage('count'))"));
    EXPECT_EQ("", Eval("takeCalls()"));
}

TEST_F(LuaModules, LoadRemoteImage)
{
    RunInit();
    Run(R"(
        network = { download = function(url, method, context, ...)
            local parts = { "download", url, method }
            for i = 1, select("#", ...) do parts[#parts + 1] = tostring((select(i, ...))) end
            calls[#calls + 1] = table.concat(parts, " ")
            lastContext = context
        end }
        display.newImage = function(name, dir, x, y)
            return { image = table.concat({ name, dir == tmpDir and "tmp" or "?", x, y }, " ") }
        end
        tmpDir = newproxy() -- directory constants are userdata
        display.loadRemoteImage("http://127.0.0.1/a.png", "GET", function() end)
    )");
    EXPECT_EQ("ERROR: no destination filename supplied to display.loadRemoteImage()",
              Eval("printed[1]"));
    EXPECT_EQ("", Eval("takeCalls()"));

    Run(R"(
        received = nil
        display.loadRemoteImage("http://127.0.0.1/a.png", "GET", function(e) received = e end,
                                "a.png", tmpDir, 10, 20)
        local event = { name = "networkRequest", phase = "ended", isError = false }
        lastContext:networkRequest(event)
    )");
    EXPECT_EQ("download http://127.0.0.1/a.png GET a.png " + Eval("tmpDir"), Eval("takeCalls()"));
    EXPECT_EQ("a.png tmp 10 20", Eval("received.target.image"));

    Run(R"(
        received = nil
        local listener = { networkRequest = function(self, e) received = e end }
        display.loadRemoteImage("u", "GET", listener, { headers = {} }, "b.png")
        lastContext:networkRequest({ name = "networkRequest", phase = "ended", isError = true })
    )");
    // Request parameters are passed on; the base directory defaults to documents.
    EXPECT_EQ(
        "true",
        Eval("takeCalls():match('^download u GET table: %S+ b.png documents%-token$') ~= nil"));
    // A failed download reaches a table listener without an image.
    EXPECT_EQ("true", Eval("received ~= nil and received.target == nil"));
}

TEST_F(LuaModules, VideosPausedBySuspendResumeWithTheApplication)
{
    Run(kNativeStubs);
    Run(R"(
        native.newVideo = function()
            local v = { isPaused = false }
            function v:pause() self.isPaused = true; self.pauses = (self.pauses or 0) + 1 end
            function v:play() self.isPaused = false; self.plays = (self.plays or 0) + 1 end
            return v
        end
    )");
    RunInit();
    Run(R"(
        playing = native.newVideo()
        paused = native.newVideo()
        paused:pause()
        Runtime:dispatchEvent({ name = "_internalSystem", type = "applicationSuspend" })
        Runtime:dispatchEvent({ name = "_internalSystem", type = "applicationResume" })
        Runtime:dispatchEvent({ name = "_internalSystem", type = "applicationResume" })
    )");
    EXPECT_EQ("1 1 false",
              Eval("playing.pauses .. ' ' .. playing.plays .. ' ' .. tostring(playing.isPaused)"));
    EXPECT_EQ(
        "1 nil true",
        Eval("paused.pauses .. ' ' .. tostring(paused.plays) .. ' ' .. tostring(paused.isPaused)"));
}

TEST_F(LuaModules, PopupsFallBackToProviders)
{
    Run(kNativeStubs);
    Run(R"(
        native.canShowPopup = function(name) return name == "mail" end
        native.showPopup = function(name) return "native " .. name end
    )");
    RunInit();
    Run(R"(
        package.preload["KorvelProvider.native.popup.activity"] = function()
            return { canShowPopup = function(name, kind) return kind == "copy" end,
                     showPopup = function(name, options) return "provider " .. name end }
        end
    )");
    EXPECT_EQ("true", Eval("native.canShowPopup('mail')"));
    EXPECT_EQ("true", Eval("native.canShowPopup('activity', 'copy')"));
    EXPECT_EQ("false", Eval("native.canShowPopup('activity', 'print')"));
    EXPECT_EQ("false", Eval("native.canShowPopup('unknown')"));
    EXPECT_EQ("native mail", Eval("native.showPopup('mail')"));
    EXPECT_EQ("provider activity", Eval("native.showPopup('activity', {})"));
    EXPECT_EQ("false", Eval("native.showPopup('unknown')"));
    EXPECT_EQ("nil", Eval("native._getProvider('popup', nil)"));
}

TEST_F(LuaModules, LaunchAnalyticsOutsideTheSimulator)
{
    RunInit();
    EXPECT_EQ("none", Eval("sendLaunchAnalytics()"));
    EXPECT_EQ("true", Eval("KorvelLaunchAnalytics == require('launchpad')"));
    Run("info.environment = 'simulator'");
    LoadInit();
    EXPECT_EQ("nil", Eval("sendLaunchAnalytics()"));
}

// ---------------------------------------------------------------------------
// Small support modules

TEST_F(LuaModules, ImageSuffixTableSortsByScaleAndIgnoresOtherEntries)
{
    Run("require('runtime')");
    Run(R"(
        local records = _createImageSuffixTable({ ["@2x"] = 2, ["@4x"] = 4, ["@15x"] = 1.5,
                                                  [3] = 3, ["@bad"] = "5", ["@nan"] = 0/0 })
        local parts = {}
        for i, r in ipairs(records) do parts[i] = r.suffix .. "=" .. r.scale end
        result = table.concat(parts, ",")
    )");
    EXPECT_EQ("@15x=1.5,@2x=2,@4x=4", Eval("result"));
    EXPECT_EQ("nil", Eval("_createImageSuffixTable({})"));
    EXPECT_EQ("nil", Eval("_createImageSuffixTable({ [1] = 2, x = 'y' })"));
}

TEST_F(LuaModules, ShellCompletesOnceWithNil)
{
    Run(R"(
        completions = {}
        local shell = package.preload.shell
        shell({ onShellComplete = function(...)
            completions[#completions + 1] = select("#", ...) .. ":" .. tostring((...))
        end })
    )");
    EXPECT_EQ("1:nil", Eval("table.concat(completions, ',')"));
}

// ---------------------------------------------------------------------------
// Class system

TEST_F(LuaModules, PrototypeClassesInstancesAndInheritance)
{
    Run(R"(
        P = require("KorvelPrototype")
        anon1 = P:newClass()
        anon2 = P:newClass()
        Animal = P:newClass("Animal")
        function Animal:initialize(params) self.legs = params and params.legs or 4 end
        function Animal:speak() return "..." end
        Bird = Animal:newClass("Bird")
        function Bird:speak() return "tweet" end
        Stone = P:newClass("Stone")
        bird = Bird:new({ legs = 2 })
        child = bird:new()
    )");
    EXPECT_EQ("KorvelPrototype.anonymous.0", Eval("anon1.name"));
    EXPECT_EQ("KorvelPrototype.anonymous.1", Eval("anon2.name"));
    EXPECT_EQ("2 tweet", Eval("bird.legs .. ' ' .. bird:speak()"));
    EXPECT_EQ("true true true false", Eval("tostring(bird:instanceOf(Bird)) .. ' ' .. "
                                           "tostring(bird:instanceOf(Animal)) .. ' ' .. "
                                           "tostring(bird:instanceOf(P)) .. ' ' .. "
                                           "tostring(bird:instanceOf(Stone))"));
    EXPECT_EQ("false", Eval("bird:instanceOf(bird)"));
    EXPECT_EQ("false", Eval("bird:instanceOf({})"));
    EXPECT_EQ("true false", Eval("tostring(Bird:isClass()) .. ' ' .. tostring(bird:isClass())"));
    EXPECT_EQ("true false", Eval("tostring(P:isRoot()) .. ' ' .. tostring(Bird:isRoot())"));
    EXPECT_EQ("true", Eval("Bird.super == Animal and bird.class == Bird"));
    // An instance made from an instance keeps the class of its maker.
    EXPECT_EQ("true true",
              Eval("tostring(child.class == Bird) .. ' ' .. tostring(child:instanceOf(Animal))"));

    EXPECT_EQ("Bad argument #1 to new() (Expected table. Got number.)", Try("Bird:new(5)"));
    EXPECT_EQ("Bad argument #2 to new() (Expected table. Got string.)", Try("Bird:new({}, 'x')"));
}

TEST_F(LuaModules, ExtensionAnswersFirstAndCanBeRemoved)
{
    Run(R"(
        P = require("KorvelPrototype")
        Thing = P:newClass("Thing")
        Thing.foo = "class foo"
        Thing.bar = "class bar"
        thing = Thing:new()
        thing:setExtension(function(t, key) if key == "foo" then return "extended" end end)
    )");
    EXPECT_EQ("extended class bar", Eval("thing.foo .. ' ' .. thing.bar"));
    EXPECT_EQ("true", Eval("thing:instanceOf(Thing)"));
    Run("thing:setExtension(nil)");
    EXPECT_EQ("class foo", Eval("thing.foo"));
}

TEST_F(LuaModules, LibrariesGetAClassOfTheirOwn)
{
    Run(R"(
        Library = require("KorvelLibrary")
        transition = Library:new({ name = "transition", publisherId = "com.example", version = 2 })
        unnamed1 = Library:new()
        unnamed2 = Library:new({})
    )");
    EXPECT_EQ("transition", Eval("transition.class.name"));
    EXPECT_EQ("true", Eval("transition.class.super == Library"));
    EXPECT_EQ("true true", Eval("tostring(transition:instanceOf(transition.class)) .. ' ' .. "
                                "tostring(transition:instanceOf(Library))"));
    EXPECT_EQ("2 1", Eval("transition.version .. ' ' .. transition.revision"));
    EXPECT_EQ("anonymous1 anonymous2", Eval("unnamed1.name .. ' ' .. unnamed2.name"));
    EXPECT_EQ("anonymous", Eval("unnamed1.publisherId"));

    struct Case
    {
        const char* params;
        const char* error;
    };
    const Case cases[] = {
        {"{ name = 5 }", "Expected string for library property 'name'. Got number instead."},
        {"{ publisherId = true }",
         "Expected string for library property 'publisherId'. Got boolean instead."},
        {"{ version = '2' }",
         "Expected number for library property 'version'. Got string instead."},
        {"{ revision = {} }",
         "Expected number for library property 'revision'. Got table instead."},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.error, Try(std::string("Library:new(") + c.params + ")")) << c.params;
    }
    // A failed creation leaves the constructor working.
    EXPECT_EQ("ok", Eval("Library:new({ name = 'again' }) and 'ok'"));
}

TEST_F(LuaModules, LibraryProviders)
{
    Run(kNativeStubs);
    Run(R"(
        print = korvelbaselib.print
        Library = require("KorvelLibrary")
        Provider = require("KorvelProvider")
        package.preload["KorvelProvider.ads"] = function()
            local p = Provider:new()
            p.show = function() return "default show" end
            return p
        end
        package.preload["KorvelProvider.ads.other"] = function()
            return { show = function() return "other show" end }
        end
        ads = Library:new({ name = "ads", usesProviders = true })
    )");
    EXPECT_EQ("KorvelProvider", Eval("Provider.name"));
    EXPECT_EQ("default show", Eval("ads.show()"));
    EXPECT_EQ("nil", Eval("ads:getCurrentProvider()"));
    EXPECT_EQ("KorvelProvider.ads.other", Eval("ads:providerNameToModuleName('other')"));
    // Library methods are not shadowed by the provider's inherited ones.
    EXPECT_EQ("true", Eval("ads.getProvider == Library.getProvider"));

    EXPECT_EQ("true", Eval("ads:setCurrentProvider('other')"));
    EXPECT_EQ("other show", Eval("ads.show()"));
    EXPECT_EQ("false", Eval("ads:setCurrentProvider('other')"));
    EXPECT_EQ("false", Eval("ads:setCurrentProvider('missing')"));
    EXPECT_EQ("ERROR: Could not find provider (KorvelProvider.ads.missing) for library (ads).",
              Eval("printed[#printed]"));
    EXPECT_EQ("other", Eval("ads:getCurrentProvider()"));

    // On a device a library whose provider cannot be loaded is an error.
    EXPECT_EQ(0u, Try("Library:new({ name = 'nothing', usesProviders = true })")
                      .find("ERROR: Could not load provider (nil) due to the following reason: "));
    Run("info.environment = 'simulator'");
    Run("sim = Library:new({ name = 'nothing', usesProviders = true })");
    EXPECT_EQ("WARNING: The 'nothing' provider (nil) is not available on the simulator",
              Eval("printed[#printed]"));
    EXPECT_EQ("nil", Eval("sim:getProvider()"));
}

TEST_F(LuaModules, TextFieldFontsFitTheirHeightAndFollowContentScale)
{
    Run(kNativeStubs);
    Run(R"(
        display.contentScaleY = 1
        display.getDefault = function(key) return key == "isNativeTextFieldFontSizeScaled" end
        native.newTextField = function() return { contentHeight = 44, margin = 2, font = "f" } end
        native.newTextBox = function() return { size = 12 } end
    )");
    RunInit();
    Run("field = native.newTextField() box = native.newTextBox()");
    // The stand-in measures "X" at size 10 as 20 high: (44 - 2 * 2) / 20 * 10.
    EXPECT_EQ("20", Eval("field.size"));
    EXPECT_EQ("true false",
              Eval("tostring(field.isFontSizeScaled) .. ' ' .. tostring(box.isFontSizeScaled)"));
    Run("field:resizeHeightToFitFont()");
    EXPECT_EQ("24", Eval("field.height"));

    Run("display.contentScaleY = 2 Runtime:dispatchEvent({ name = 'resize' })");
    EXPECT_EQ("10 6", Eval("field.size .. ' ' .. box.size"));
    Run("Runtime:dispatchEvent({ name = 'resize' })");
    EXPECT_EQ("10 6", Eval("field.size .. ' ' .. box.size"));
}

TEST_F(LuaModules, DesktopRequireRetriesPluginsWithUnderscores)
{
    Run(kNativeStubs);
    Run("info.platform = 'macos'");
    RunInit();
    Run(R"(
        package.preload["plugin_x"] = function() return "underscored" end
        package.preload["plugin.broken"] = function() error("boom", 0) end
        package.preload["plugin_broken"] = function() return "fallback" end
    )");
    EXPECT_EQ("underscored", Eval("require('plugin.x')"));
    EXPECT_EQ("fallback", Eval("require('plugin.broken')"));
    EXPECT_EQ("", Eval("table.concat(printed, '|')"));
}

TEST_F(LuaModules, AnimationModulesBecomeGlobalsWhenTheyLoad)
{
    Run(kNativeStubs);
    Run(R"(
        package.preload.timer = function() error("broken timer", 0) end
        package.preload.easing = nil
        package.preload.transition = function() return { name = "transition" } end
    )");
    LoadInit();
    EXPECT_EQ("nil nil transition",
              Eval("tostring(timer) .. ' ' .. tostring(easing) .. ' ' .. transition.name"));
    EXPECT_EQ("ERROR: could not load module 'timer': broken timer", Eval("printed[1]"));
    EXPECT_EQ(0u, Eval("printed[2]").find("Platform: "));
}

} // namespace
