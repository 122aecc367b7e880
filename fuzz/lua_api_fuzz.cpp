// Calls the whole Lua API with awkward arguments. One runtime (headless, with
// a display) lives for the whole run; each input is a program of calls read
// from its bytes: a library function, an object method or a property read or
// write, each with arguments drawn from a table of awkward values (NaN, the
// infinities, +-2^31 and +-2^53, huge and empty strings, strings with NUL,
// cyclic tables, functions, removed objects, the wrong kind of userdata...).
// Every call runs inside pcall: a Lua error is a fine answer; a crash, a
// sanitizer report, a hang or an error escaping the harness is a finding.
//
// The libraries are walked live, so a function added later is fuzzed without
// a change here; object keys come from each object's own `_properties` dump
// plus the method names below.
#include "Qel_LuaContext.hpp"
#include "Qel_Runtime.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "backends/egl/Qel_HeadlessGLView.hpp"

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

const char kHarness[] = R"LUA(
local harness = {}

local libraryNames = { "display", "graphics", "system", "timer", "transition", "audio", "al",
    "physics", "native", "easing", "crypto", "json", "media", "sqlite3" }
-- Calls that end the game or the process are not the subject here.
local skip = { ["native.requestExit"] = true, ["os.exit"] = true }

local functions = {}
for _, name in ipairs(libraryNames) do
    local ok, lib = pcall(require, name)
    if not ok or type(lib) ~= "table" then lib = _G[name] end
    if type(lib) == "table" then
        local names = {}
        for k, v in pairs(lib) do
            if type(k) == "string" and type(v) == "function" and not skip[name .. "." .. k] then
                names[#names + 1] = k
            end
        end
        table.sort(names)
        for _, k in ipairs(names) do
            functions[#functions + 1] = { name .. "." .. k, lib[k] }
        end
    end
end
for _, k in ipairs({ "addEventListener", "removeEventListener", "dispatchEvent",
                     "hasEventListener" }) do
    functions[#functions + 1] = { "Runtime:" .. k, function(...) return Runtime[k](Runtime, ...) end }
end

local methodNames = { "insert", "remove", "removeSelf", "translate", "scale", "rotate", "toFront",
    "toBack", "setMask", "setReferencePoint", "localToContent", "contentToLocal", "setFillColor",
    "setStrokeColor", "setTextColor", "setEmbossColor", "append", "addEventListener",
    "removeEventListener", "dispatchEvent", "setFocus", "applyForce", "applyLinearImpulse",
    "applyTorque", "applyAngularImpulse", "setLinearVelocity", "getLinearVelocity",
    "resetMassData", "invalidate", "play", "pause", "setFrame", "setSequence", "getSize",
    "setSize", "setSelection", "getSelection", "setReturnKey", "resizeFontToFitHeight",
    "resizeHeightToFitFont", "setTextColor", "stopLoading", "request", "back", "forward",
    "reload", "setRegion", "addMarker", "removeMarker", "removeAllMarkers", "setCenter" }
local propertyNames = { "x", "y", "width", "height", "alpha", "isVisible", "isHitTestable",
    "rotation", "xScale", "yScale", "anchorX", "anchorY", "anchorChildren", "fill", "stroke",
    "strokeWidth", "blendMode", "path", "text", "size", "font", "align", "maskX", "maskY",
    "maskRotation", "maskScaleX", "maskScaleY", "isHitTestMasked", "numChildren", "parent",
    "bodyType", "isAwake", "isBodyActive", "isBullet", "isFixedRotation", "isSensor",
    "isSleepingAllowed", "linearDamping", "angularDamping", "angularVelocity", "gravityScale",
    "mass", "contentBounds", "contentWidth", "contentHeight", "fill.effect", "canvas",
    "textureFilter", "textureWrapX", "clearColor", "canvasMode", "frame", "timeScale",
    "sequence", "isPlaying", "numFrames", "_properties" }

local objects = {}
local removed = {}
local fixedValues
local stringCache = {}

local function liveObject(i)
    if #objects == 0 then return nil end
    return objects[(i % #objects) + 1]
end

local function makeValues()
    local cyclic = {}
    cyclic.self = cyclic
    cyclic[1] = cyclic
    local big = string.rep("x", 100000)
    -- nil sits among the values: the count is kept apart.
    local function pack(...) return { n = select("#", ...), ... } end
    return pack(
        nil, true, false, 0, -0.0, 0 / 0, 1 / 0, -1 / 0, 2 ^ 31, -2 ^ 31, 2 ^ 31 - 1, 2 ^ 53,
        -2 ^ 53, 1, -1, 0.5, 2, 3, 10, 100, 1e9, -1e9, 1e300, "", big, "a\0b", "\0", "normal",
        "%s%n%d", "../..", "fill", "x", "kinematic", "dynamic", "static", "center",
        system and system.DocumentsDirectory, system and system.TemporaryDirectory,
        {}, cyclic, { 1, 2, 3 }, { 0 / 0, 0, 0 }, { 1 / 0, -1 / 0, 2 ^ 31, 0 / 0 },
        { x = 0 / 0, y = 1 / 0, width = 1e9, height = 1e9, time = 0 / 0, delay = 0 / 0,
          iterations = 2 ^ 53, channel = 2 ^ 31, loops = 0 / 0, fadein = 0 / 0,
          onComplete = function() end, text = "a\0b", fontSize = 0 / 0, radius = 0 / 0 },
        { type = "gradient", color1 = { 0 / 0 }, color2 = { 1, 1, 1 }, direction = "down" },
        { type = "image", filename = "a\0b" }, { 0, 0, 1e9, 1e9, 0 / 0, 0 },
        function() end, function() error("listener error") end,
        function() return 0 / 0 end, coroutine.create(function() end), io and io.stdout,
        -- marked: replaced by an object when drawn
        "<object>", "<object>", "<object>", "<removed>")
end

function harness.reset()
    if transition and transition.cancel then pcall(transition.cancel) end
    if timer and timer.cancelAll then pcall(timer.cancelAll) end
    if physics and physics.stop then pcall(physics.stop) end
    if audio and audio.stop then pcall(audio.stop) end
    local stage = display.getCurrentStage()
    -- A script may have shadowed numChildren with a value of its own.
    local count = stage.numChildren
    if type(count) ~= "number" or count ~= count then count = 10000 end
    for i = math.min(count, 10000), 1, -1 do
        local child = stage[i]
        if child then pcall(child.removeSelf, child) end
    end
    objects = {}
    removed = {}
    fixedValues = fixedValues or makeValues()
    local creators = {
        function() return display.newRect(10, 10, 50, 40) end,
        function() return display.newCircle(30, 30, 15) end,
        function() return display.newGroup() end,
        function() return display.newContainer(80, 80) end,
        function() return display.newLine(0, 0, 40, 40, 80, 10) end,
        function() return display.newRoundedRect(40, 40, 60, 30, 6) end,
        function() return display.newPolygon(50, 50, { 0, 0, 20, 0, 10, 20 }) end,
        function() return display.newText("Korvel", 20, 20, native.systemFont, 16) end,
        function() return display.newText{ text = "box", width = 60, height = 30 } end,
        function() return display.newEmbossedText("emb", 30, 30, native.systemFont, 12) end,
        function() return display.newSnapshot(64, 64) end,
        function() return display.getCurrentStage() end,
    }
    for _, make in ipairs(creators) do
        local ok, o = pcall(make)
        if ok and o then objects[#objects + 1] = o end
    end
    local ok, gone = pcall(display.newRect, 0, 0, 5, 5)
    if ok and gone then
        pcall(gone.removeSelf, gone)
        removed[1] = gone
    end
    if audio and audio.loadSound then
        local ok2, sound = pcall(audio.loadSound, "mono.wav")
        if ok2 and sound then objects[#objects + 1] = sound end
    end
end

-- The program: a cursor over the input's bytes.
local bytes, pos, limit

local function nextByte()
    if pos > limit then return nil end
    local b = bytes:byte(pos)
    pos = pos + 1
    return b
end

local function value(b)
    local v = fixedValues[(b % fixedValues.n) + 1]
    if v == "<object>" then
        return liveObject(b)
    elseif v == "<removed>" then
        return removed[1]
    end
    return v
end

local function args(count)
    local list = {}
    for i = 1, count do
        local b = nextByte()
        if not b then break end
        list[i] = value(b)
    end
    return list, count
end

local function keysOf(o)
    local keys = {}
    if type(o) ~= "table" then return keys end
    local ok, dump = pcall(function() return o._properties end)
    if ok and type(dump) == "string" then
        local seen = {}
        for k in dump:gmatch('"([%a_][%w_]*)"') do
            if not seen[k] then seen[k] = true; keys[#keys + 1] = k end
        end
    end
    return keys
end

local function callFunction(selector)
    local entry = functions[(selector % #functions) + 1]
    local n = (nextByte() or 0) % 5
    local list = args(n)
    pcall(entry[2], unpack(list, 1, n))
end

local function callMethod(selector)
    local o = liveObject(selector)
    if not o then return end
    local b = nextByte() or 0
    local name = methodNames[(b % #methodNames) + 1]
    local n = (nextByte() or 0) % 4
    local list = args(n)
    -- The right self, or the wrong one (another object, nil, a number...).
    local wrongSelf = (nextByte() or 0) % 4 == 0
    local self = wrongSelf and value(nextByte() or 0) or o
    pcall(function()
        local f = o[name]
        if type(f) == "function" then f(self, unpack(list, 1, n)) end
    end)
end

local function property(selector, write)
    local o = liveObject(selector)
    if not o then return end
    local b = nextByte() or 0
    local own = keysOf(o)
    local name
    if #own > 0 and b % 2 == 0 then
        name = own[(math.floor(b / 2) % #own) + 1]
    else
        name = propertyNames[(b % #propertyNames) + 1]
    end
    if write then
        local v = value(nextByte() or 0)
        pcall(function() o[name] = v end)
    else
        pcall(function() return o[name] end)
    end
    -- Number keys read children of groups.
    if not write then
        local k = value(nextByte() or 0)
        pcall(function() return o[k] end)
    end
end

-- Runs the program from the current position until its end or a frame
-- request: returns true when a frame should run before going on.
function harness.run()
    while true do
        local op = nextByte()
        if not op then return false end
        local selector = nextByte() or 0
        local kind = op % 8
        if kind <= 2 then
            callFunction(selector * 256 + (nextByte() or 0))
        elseif kind == 3 then
            callMethod(selector)
        elseif kind == 4 then
            property(selector, true)
        elseif kind == 5 then
            property(selector, false)
        elseif kind == 6 then
            local ok, o = pcall(display.newRect, selector, selector, 10, 10)
            if ok and o then objects[#objects + 1] = o end
        else
            return true
        end
    end
end

function harness.start(input)
    bytes, pos, limit = input, 1, #input
end

return harness
)LUA";

std::string gGame;
std::unique_ptr<Qel::LinuxGLView> gGLView;
KorvelView* gView = nullptr;
lua_State* gL = nullptr;
int gHarnessRef = LUA_NOREF;

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

bool CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return static_cast<bool>(out);
}

bool Start()
{
    char pattern[] = "/tmp/korvel-lua-api-XXXXXX";
    if (!mkdtemp(pattern))
    {
        return false;
    }
    gGame = pattern;
    WriteFile(gGame + "/config.lua",
              "application = {content = {width = 320, height = 480, fps = 30}}\n");
    WriteFile(gGame + "/main.lua", "\n");
    CopyFile(std::string(KORVEL_SOURCE_DIR) + "/tests/fixtures/mono.wav", gGame + "/mono.wav");
    // The engine's log (every refused argument warns) would cost more than the
    // calls: it goes nowhere unless asked for. Findings come on stderr.
    if (!std::getenv("KORVEL_FUZZ_LOG"))
    {
        if (FILE* null = std::freopen("/dev/null", "w", stdout))
        {
            (void)null;
        }
    }
    // Headless: no window, no sound, and no URL opener started.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("LP_NUM_THREADS", "0", 0);

    gGLView = Qel::HeadlessGLView::Create(320, 480);
    if (gGLView && !gGLView->MakeCurrent())
    {
        gGLView.reset();
    }
    auto* platform = new Qel::LinuxPlatform(gGame.c_str(), gGame.c_str());
    platform->SetGLView(gGLView.get());
    gView = new KorvelView;
    gView->InitializeRuntime(platform, nullptr);
    Qel::Runtime* runtime = gView->GetRuntime();
    if (!runtime || !runtime->IsValid())
    {
        return false;
    }
    runtime->SetProperty(Qel::Runtime::kLoadFromFiles, true);
    runtime->SetProperty(Qel::Runtime::kNoInitialFrame, true);
    KorvelView::Parameters params;
    if (gView->Run(gGame.c_str(), params) != 0)
    {
        return false;
    }
    gView->DrawView();
    gL = runtime->VMContext();
    if (luaL_loadbuffer(gL, kHarness, sizeof(kHarness) - 1, "=harness") != 0 ||
        lua_pcall(gL, 0, 1, 0) != 0)
    {
        std::fprintf(stderr, "harness: %s\n", lua_tostring(gL, -1));
        return false;
    }
    gHarnessRef = luaL_ref(gL, LUA_REGISTRYINDEX);
    return true;
}

// Calls harness[name](...) under the engine's protected call; false when the
// harness itself failed (which is a finding: every API call is in pcall).
bool CallHarness(const char* name, const uint8_t* data, size_t size, bool* more)
{
    const int top = lua_gettop(gL);
    lua_rawgeti(gL, LUA_REGISTRYINDEX, gHarnessRef);
    lua_getfield(gL, -1, name);
    int nargs = 0;
    if (data)
    {
        lua_pushlstring(gL, reinterpret_cast<const char*>(data), size);
        nargs = 1;
    }
    const int status = Qel::LuaContext::DoCall(gL, nargs, 1);
    if (status != 0)
    {
        const char* message = lua_tostring(gL, -1);
        std::fprintf(stderr, "lua_api_fuzz: harness.%s failed: %s\n", name,
                     message ? message : "(not a string)");
        lua_settop(gL, top);
        return false;
    }
    if (more)
    {
        *more = lua_toboolean(gL, -1) != 0;
    }
    lua_settop(gL, top);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool sStarted = Start();
    if (!sStarted)
    {
        std::fprintf(stderr, "lua_api_fuzz: the runtime could not be started\n");
        std::abort();
    }
    if (!CallHarness("reset", nullptr, 0, nullptr) || !CallHarness("start", data, size, nullptr))
    {
        std::abort();
    }
    // At most a few frames an input: a frame draws on a software renderer.
    for (int frames = 0; frames < 4; ++frames)
    {
        bool more = false;
        if (!CallHarness("run", nullptr, 0, &more))
        {
            std::abort();
        }
        gView->DrawView();
        if (!more)
        {
            break;
        }
    }
    return 0;
}
