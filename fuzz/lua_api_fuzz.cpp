// Calls the whole Lua API with awkward arguments. One runtime (headless, on
// the null renderer) lives for the whole run and is reset between inputs
// (what an input made is removed, timers and transitions cancelled, its
// listeners taken off); each input is a program of calls read from its
// bytes: a library or module function (plugins and preloads included), an
// object method or a property read or write on every kind of object (display
// objects, widgets, native objects, sprites, bodies and joints, paints,
// paths, effects, textures, sounds, databases and statements...), each with
// arguments drawn from a table of awkward values (NaN, the infinities,
// +-2^31 and +-2^53, big and empty strings, strings with NUL, file names
// that are empty or folders, cyclic and shared tables, functions, removed
// objects, a foreign "_proxy", the wrong kind of userdata), a wrong self, a
// userdata's metatable functions called on other values, and listeners that
// run more of the program from inside events and timers. Every call runs
// inside pcall: a Lua error is a fine answer; a crash, a sanitizer report, a
// hang or an error escaping the harness is a finding. An input starting
// with "--lua" runs as a script instead: the corpus holds each past finding
// as one.
//
// The libraries are walked live, so a function added later is fuzzed without
// a change here; object keys come from each object's own `_properties` dump,
// its functions and metatable, plus the names below.
#include "Qel_LuaContext.hpp"
#include "Qel_Runtime.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "backends/curl/Qel_CurlPump.hpp"
#include "backends/egl/Qel_HeadlessGLView.hpp"

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <ftw.h>
#include <memory>
#include <string>
#include <unistd.h>

// The address sanitizer's statistics, weak: a build of the target without
// it (libFuzzer alone) has none of them.
extern "C"
{
    // A weak function that nothing defines has a null address, so Stats and Print test the address
    // of these functions before they call them. A call without that test would jump to address
    // zero in a build without the sanitizer.
    __attribute__((weak)) size_t __sanitizer_get_current_allocated_bytes();
    __attribute__((weak)) size_t __sanitizer_get_heap_size();
    __attribute__((weak)) void __sanitizer_print_memory_profile(size_t top_percent,
                                                                size_t max_contexts);
}

namespace
{

// Start runs this chunk once in the runtime's Lua state, and the table it returns is the link to
// the C++ side: CallHarness calls reset, start and run by name, Print reads operations and report,
// Stats calls census. In runOps an operation's first byte modulo 10 picks its kind and the second
// its target. Bytes 7, 0 run the first maker and add a rectangle to the input's objects. Bytes 0,
// 1, 2, 3 give selector 1 * 256 + 2 = 258, taken modulo the number of functions, and a call with
// three arguments.
const char kHarness[] = R"LUA(
local harness = { operations = 0 }

-- The globals the harness uses, kept: a script input may write over them.
local pcall, error, type, rawget, rawset, getmetatable, setmetatable, unpack, select, tostring =
    pcall, error, type, rawget, rawset, getmetatable, setmetatable, unpack, select, tostring
local globals = _G
local ipairs, pairs, require, math, string, table, io, newproxy, coroutine, collectgarbage =
    ipairs, pairs, require, math, string, table, io, newproxy, coroutine, collectgarbage
-- The standard libraries' functions copied too: an input may write over
-- math.floor or table.remove.
do
    local function copy(t)
        local c = {}
        for k, v in pairs(t) do c[k] = v end
        return c
    end
    math, string, table, io, coroutine = copy(math), copy(string), copy(table), copy(io), copy(coroutine)
end
local debug = { getmetatable = debug.getmetatable, getregistry = debug.getregistry }
local display, graphics, native, timer, transition, physics, audio, sqlite3, network, system =
    display, graphics, native, timer, transition, physics, audio, sqlite3, network, system
local Runtime = Runtime
local runtimeRemove = Runtime.removeEventListener
-- Runtime's own fields: Runtime is one of the kinds, so inputs write over
-- its methods (removeEventListener, dispatchEvent...) and fields (`_proxy`,
-- the listener lists); the reset puts them back, or every later input and
-- frame would run on a broken Runtime.
local runtimeFields = {}
for k, v in pairs(Runtime) do runtimeFields[k] = v end
local newGroup, getCurrentStage = display.newGroup, display.getCurrentStage

-- Field reads and writes as plain functions, so that pcall needs no closure.
local function fetch(o, k) return o[k] end
local function store(o, k, v) o[k] = v end

-- Every library and module a game can reach. Modules come through require,
-- so preloads and plugins load as a game would load them.
local moduleNames = { "display", "graphics", "system", "timer", "transition", "audio", "al",
    "physics", "native", "easing", "crypto", "json", "media", "sqlite3", "store", "composer",
    "widget", "lpeg", "re", "mime", "dkjson", "ads", "analytics", "socket",
    "plugin.advertisingId", "plugin.att", "plugin.example", "plugin.facebookevents",
    "plugin.firebaseremoteconfig", "plugin.firebasetracking", "plugin.gameanalytics",
    "plugin.notifications", "plugin.notifications.v2", "plugin.swatch",
    "plugin.tessarogeneralfuncs", "plugin.effectTest", "plugin.objtest", "network" }
-- Calls that end the process, wait, or reach beyond this machine are not the
-- subject here; nor are the network and socket libraries (only cancel and
-- socket.skip).
local skip = { ["native.requestExit"] = true, ["system.openURL"] = true,
    ["native.showWebPopup"] = true, ["socket.sleep"] = true, ["socket.select"] = true,
    ["system.activate"] = true, ["system.deactivate"] = true }
local onlyFrom = { socket = { skip = true, gettime = true }, network = { cancel = true } }
-- Calls that render the whole scene and read its pixels back (a few
-- milliseconds each under the sanitizers): an input runs two of them at
-- most, so that inputs repeating one do not take most of the run.
local dear = { ["display.capture"] = true, ["display.captureBounds"] = true,
    ["display.captureScreen"] = true, ["display.save"] = true, ["display.colorSample"] = true }
local dearLeft = 0
-- Operations an input runs at most, listeners' included: the inputs grow to
-- the longest seed, and a long program mostly repeats what a short one does.
local kMaxOperations = 64
local opsLeft = 0

local functions = {}
local modules = {}
for _, name in ipairs(moduleNames) do
    local ok, lib = pcall(require, name)
    if not ok or type(lib) ~= "table" then lib = rawget(_G, name) end
    if type(lib) == "table" then
        modules[name] = lib
        local names = {}
        for k, v in pairs(lib) do
            if type(k) == "string" and type(v) == "function" and not skip[name .. "." .. k]
                and (not onlyFrom[name] or onlyFrom[name][k]) then
                names[#names + 1] = k
            end
        end
        table.sort(names)
        for _, k in ipairs(names) do
            functions[#functions + 1] = { name .. "." .. k, lib[k], false, dear[name .. "." .. k] }
        end
    end
end
-- The libraries that load on first require (physics, sqlite3) were no
-- globals when the harness began: the makers below use the modules.
display, graphics, native, timer, transition, physics, audio, sqlite3, network, system =
    modules.display or display, modules.graphics or graphics, modules.native or native,
    modules.timer or timer, modules.transition or transition, modules.physics or physics,
    modules.audio or audio, modules.sqlite3 or sqlite3, modules.network or network,
    modules.system or system
newGroup, getCurrentStage = display.newGroup, display.getCurrentStage
-- The widget library's theme: an input may set another (any module name),
-- after which no widget could be made.
local widgetTheme, widgetThemeName = modules.widget and rawget(modules.widget, "theme"),
    modules.widget and rawget(modules.widget, "themeName")

for _, k in ipairs({ "addEventListener", "removeEventListener", "dispatchEvent",
                     "hasEventListener" }) do
    functions[#functions + 1] = { "Runtime:" .. k, function(...) return Runtime[k](Runtime, ...) end,
                                  true }
end

local methodNames = { "insert", "remove", "removeSelf", "translate", "scale", "rotate", "toFront",
    "toBack", "setMask", "setReferencePoint", "localToContent", "contentToLocal", "setFillColor",
    "setStrokeColor", "setTextColor", "setEmbossColor", "append", "addEventListener",
    "removeEventListener", "dispatchEvent", "setFocus", "applyForce", "applyLinearImpulse",
    "applyTorque", "applyAngularImpulse", "setLinearVelocity", "getLinearVelocity",
    "resetMassData", "invalidate", "play", "pause", "setFrame", "setSequence", "getSize",
    "setSize", "setSelection", "getSelection", "setReturnKey", "resizeFontToFitHeight",
    "resizeHeightToFitFont", "stopLoading", "request", "back", "forward", "reload",
    "setRegion", "addMarker", "removeMarker", "removeAllMarkers", "setCenter", "getAnchorA",
    "getAnchorB", "getLocalAnchorA", "getLocalAnchorB", "getReactionForce", "setRotationLimits",
    "getRotationLimits", "setLimits", "getLimits", "draw", "releaseSelf", "setLabel",
    "getLabel", "setEnabled", "setProgress", "getProgress", "setValue", "setState",
    "scrollTo", "scrollToPosition", "getValues", "getContentPosition", "setIsLocked",
    "takeFocus", "seek", "exec", "prepare", "close", "nrows", "rows", "step", "bind",
    "bind_values", "finalize", "reset", "result_int", "result_text", "result_number",
    "result_null", "match", "setFillVertexColor", "setStrokeVertexColor", "setFillVertexOffset",
    "setColor", "setEffect", "clone", "pathForFile", "start", "stop", "getTextureList" }
local propertyNames = { "x", "y", "width", "height", "alpha", "isVisible", "isHitTestable",
    "rotation", "xScale", "yScale", "anchorX", "anchorY", "anchorChildren", "fill", "stroke",
    "strokeWidth", "blendMode", "path", "text", "size", "font", "align", "maskX", "maskY",
    "maskRotation", "maskScaleX", "maskScaleY", "isHitTestMasked", "numChildren", "parent",
    "bodyType", "isAwake", "isBodyActive", "isBullet", "isFixedRotation", "isSensor",
    "isSleepingAllowed", "linearDamping", "angularDamping", "angularVelocity", "gravityScale",
    "mass", "contentBounds", "contentWidth", "contentHeight", "canvas", "textureFilter",
    "textureWrapX", "clearColor", "canvasMode", "frame", "timeScale", "sequence", "isPlaying",
    "numFrames", "_properties", "_proxy", "r", "g", "b", "a", "effect", "filename", "baseDir",
    "maxForce", "maxTorque", "motorSpeed", "maxMotorTorque", "isMotorEnabled", "isLimitEnabled",
    "length", "frequency", "dampingRatio", "reactionTorque", "jointAngle", "isActive",
    "isCollideConnected", "cache", "group", "radius", "placeholder", "isSecure",
    "inputType", "hasBackground", "isEditable", "fillColor", "wrapX", "wrapY", "x1", "y1",
    "x2", "y2", "x3", "y3", "x4", "y4", "intensity", "pixelSize", "color1", "color2" }

local base = {}        -- the objects every input starts from, made again when gone
local kindOf = setmetatable({}, { __mode = "k" }) -- object -> the index of its maker
local kinds = {}       -- one maker per kind, in a fixed order
local kindIndex = {}   -- kind name -> its index in kinds
local kindName = {}    -- index in kinds -> kind name
local objects = {}     -- kinds[i]'s object at objects[i], plus this input's own
local removed = {}     -- objects of several kinds, removed
local fixedValues
local listenerDepth = 0
local runOps           -- forward

-- Every userdata the engine hands out hides its metatable (getmetatable
-- answers false); Debian's modules keep theirs as shipped (re reads lpeg's).
-- A userdata that shows one fails the run at the end of the input.
local shipped = {}
for _, name in ipairs({ "FILE*", "lpeg-pattern", "directory metatable", "lock metatable" }) do
    local mt = debug.getregistry()[name]
    if mt then shipped[mt] = true end
end
local opened
local function checkSealed(v)
    if type(v) == "table" then v = rawget(v, "_proxy") end
    if type(v) == "userdata" and getmetatable(v) ~= false then
        local mt = debug.getmetatable(v)
        if mt and not shipped[mt] then
            opened = opened or ("a userdata shows its metatable: " .. tostring(v))
        end
    end
end

local proxied = setmetatable({}, { __mode = "k" })
local function alive(o)
    local t = type(o)
    if t == "table" then
        -- A display object's table holds its proxy raw; removal strips it.
        return rawget(o, "_proxy") ~= nil or not proxied[o]
    end
    return t == "userdata"
end

-- The base objects live in one group on the stage, `home`, with the objects
-- they hang on (a joint's bodies, a paint's rectangle...): between inputs
-- the stage then holds home and what the input made, which goes.
local stage, home
local kept = setmetatable({}, { __mode = "k" }) -- display objects that stay
local homeCount = 0                              -- home's children after the last reset

-- Hidden, so that a frame does not draw every kind each time; an input
-- shows one by writing isVisible.
local function keep(o)
    if type(o) == "table" and rawget(o, "_proxy") ~= nil then
        proxied[o] = true
        kept[o] = true
        pcall(function() o.isVisible = false end)
    end
end

-- The engine's own group functions, taken once: an input may write over
-- the fields of the stage or of home.
local groupInsert, groupRemove, removeSelf
local function childCount(group)
    local ok, n = pcall(fetch, group, "numChildren")
    if not ok or type(n) ~= "number" or n ~= n then return 0 end
    return math.min(n, 10000)
end
local function childAt(group, k)
    local ok, child = pcall(fetch, group, k)
    return ok and type(child) == "table" and child or nil
end

-- The stage's and home's own proxies: an input may write `_proxy` or a
-- field such as numChildren into their tables, and the reset would then see
-- no children and leave everything the following inputs make on the stage.
local stageProxy, homeProxy
-- A removed home (no `_proxy` left) is made again instead.
local function repair(group, proxy)
    local current = group and rawget(group, "_proxy")
    if current ~= nil or group == stage then
        if current ~= proxy then rawset(group, "_proxy", proxy) end
        rawset(group, "numChildren", nil)
        rawset(group, "parent", nil)
    end
end

local function makeHome()
    stage = getCurrentStage()
    stageProxy = rawget(stage, "_proxy")
    home = newGroup()
    homeProxy = rawget(home, "_proxy")
    groupInsert, groupRemove, removeSelf = home.insert, home.remove, home.removeSelf
    proxied[home] = true
    homeCount = 0
    for i = 1, #kinds do base[i] = nil end
end

-- KORVEL_FUZZ_PROFILE=1: processor time by operation (a library function,
-- a kind's method or property, a maker; the operations listeners run count
-- in the operation that ran them), by part of the reset, and in remaking
-- each kind of base object; printed at the end of the run.
local profile = os.getenv("KORVEL_FUZZ_PROFILE") and { ops = {}, counts = {}, parts = {}, resets = 0 }
local clock = os.clock
local function charge(name, since)
    local now = clock()
    profile.parts[name] = (profile.parts[name] or 0) + now - since
    return now
end

local function liveObject(i)
    local n = #kinds
    if n == 0 then return nil end
    local slot = (i % (n + #objects)) + 1
    if slot > n then return objects[slot - n] end
    local o = base[slot]
    -- A kind this device cannot make (a web view here) answered nothing: it
    -- is tried again only with the next set of base objects.
    if o == false then return nil end
    if not alive(o) then
        local before = childCount(stage)
        local t0 = profile and clock()
        local ok, made = pcall(kinds[slot])
        if t0 then charge("remake " .. tostring(kindName[slot]), t0) end
        o = ok and made or nil
        base[slot] = o or false
        if o then kindOf[o] = slot end
        checkSealed(o)
        if o then
            -- What the maker put on the stage moves into home, kept.
            for k = childCount(stage), before + 1, -1 do
                local child = childAt(stage, k)
                if child and child ~= home then
                    keep(child)
                    pcall(groupInsert, home, child)
                end
            end
            keep(o)
            homeCount = childCount(home)
        end
    end
    return o
end

local function makeValues()
    local cyclic = {}
    cyclic.self = cyclic
    cyclic[1] = cyclic
    local shared = { 1, 2 }
    local twice = { shared, shared, a = shared }
    local big = string.rep("x", 4096)
    -- A userdata of no engine kind (its metatable hidden as the engine's are).
    local sealed = newproxy(true)
    getmetatable(sealed).__metatable = false
    -- nil sits among the values: the count is kept apart.
    local function pack(...) return { n = select("#", ...), ... } end
    return pack(
        nil, true, false, 0, -0.0, 0 / 0, 1 / 0, -1 / 0, 2 ^ 31, -2 ^ 31, 2 ^ 31 - 1, 2 ^ 53,
        -2 ^ 53, 1, -1, 0.5, 2, 3, 10, 100, 1e9, -1e9, 1e300, "", big, "a\0b", "\0", "normal",
        "%s%n%d", "../..", "fill", "x", "kinematic", "dynamic", "static", "center", "/",
        "sub/", ".", "pixels4x4.png", "touch", "enterFrame", "pivot", "filter.blur",
        system and system.DocumentsDirectory, system and system.TemporaryDirectory,
        system and system.ResourceDirectory, {}, cyclic, twice, { 1, 2, 3 }, { 0 / 0, 0, 0 },
        { 1 / 0, -1 / 0, 2 ^ 31, 0 / 0 },
        { x = 0 / 0, y = 1 / 0, width = 1e9, height = 1e9, time = 0 / 0, delay = 0 / 0,
          iterations = 2 ^ 53, channel = 2 ^ 31, loops = 0 / 0, fadein = 0 / 0,
          onComplete = function() end, text = "a\0b", fontSize = 0 / 0, radius = 0 / 0 },
        { type = "gradient", color1 = { 0 / 0 }, color2 = { 1, 1, 1 }, direction = "down" },
        { type = "image", filename = "a\0b" }, { type = "image", filename = "pixels4x4.png" },
        { 0, 0, 1e9, 1e9, 0 / 0, 0 }, { _proxy = io.stdout }, { _proxy = true },
        { name = "touch", phase = "began", x = 0 / 0, id = io.stdout },
        function() end, function() error("listener error") end,
        function() return 0 / 0 end, coroutine.create(function() end), io.stdout, sealed,
        "scene1",
        -- marked: replaced when drawn
        "<object>", "<object>", "<object>", "<object>", "<removed>", "<listener>",
        "<foreign>", "<borrowed>")
end

-- A listener that runs a few more operations of the input when called.
local label -- the operation running, for KORVEL_FUZZ_PROFILE
local function listener(event)
    if listenerDepth < 2 and runOps then
        listenerDepth = listenerDepth + 1
        local outer = label
        pcall(runOps, 6)
        label = outer
        listenerDepth = listenerDepth - 1
    end
    return false
end

korvelFuzzListener = listener

local function addKind(name, make)
    kinds[#kinds + 1] = make
    kindIndex[name] = #kinds
    kindName[#kinds] = name
end

-- The kinds of object, each made on first use and again after its removal.
local function defineKinds()
    local function rect() return display.newRect(10, 10, 50, 40) end
    addKind("rect", rect)
    addKind("circle", function() return display.newCircle(30, 30, 15) end)
    addKind("group", function() return display.newGroup() end)
    addKind("container", function() return display.newContainer(80, 80) end)
    addKind("line", function() return display.newLine(0, 0, 40, 40, 80, 10) end)
    addKind("roundedRect", function() return display.newRoundedRect(40, 40, 60, 30, 6) end)
    addKind("polygon", function() return display.newPolygon(50, 50, { 0, 0, 20, 0, 10, 20 }) end)
    addKind("text", function() return display.newText("Korvel", 20, 20, native.systemFont, 16) end)
    addKind("embossedText", function() return display.newEmbossedText("emb", 30, 30, native.systemFont, 12) end)
    addKind("snapshot", function() return display.newSnapshot(32, 32) end)
    addKind("snapshotGroup", function()
        local s = display.newSnapshot(16, 16)
        return s.group
    end)
    addKind("stage", function() return display.getCurrentStage() end)
    addKind("image", function() return display.newImage("pixels4x4.png") end)
    addKind("imageRect", function() return display.newImageRect("pixels4x4.png", 8, 8) end)
    addKind("sprite", function()
        local sheet = graphics.newImageSheet("pixels4x4.png", { width = 2, height = 2, numFrames = 4 })
        return display.newSprite(sheet, { name = "walk", start = 1, count = 4, time = 100 })
    end)
    addKind("mesh", function() return display.newMesh({ vertices = { 0, 0, 10, 0, 0, 10 } }) end)
    addKind("emitter", function() return display.newEmitter({ maxParticles = 4, textureFileName = "pixels4x4.png" }) end)
    addKind("body", function()
        physics.start() -- an input may have stopped it
        local r = rect()
        physics.addBody(r, "dynamic")
        return r
    end)
    addKind("pivotJoint", function()
        physics.start()
        local a, b = rect(), rect()
        physics.addBody(a, "dynamic")
        physics.addBody(b, "static")
        return physics.newJoint("pivot", a, b, 20, 20)
    end)
    addKind("distanceJoint", function()
        physics.start()
        local a, b = rect(), rect()
        physics.addBody(a, "dynamic")
        physics.addBody(b, "dynamic")
        return physics.newJoint("distance", a, b, 10, 10, 40, 40)
    end)
    addKind("touchJoint", function()
        physics.start()
        local a = rect()
        physics.addBody(a, "dynamic")
        return physics.newJoint("touch", a, 20, 20)
    end)
    addKind("fill", function() return display.newRect(0, 0, 9, 9).fill end)
    addKind("stroke", function()
        -- A rectangle has no stroke paint until one is set.
        local r = display.newRect(0, 0, 9, 9)
        r.stroke = { 1, 0, 0 }
        r.strokeWidth = 2
        return r.stroke
    end)
    addKind("gradient", function()
        local r = rect()
        r.fill = { type = "gradient", color1 = { 1, 0, 0 }, color2 = { 0, 0, 1 } }
        return r.fill
    end)
    addKind("effect", function()
        local r = rect()
        r.fill.effect = "filter.blur"
        return r.fill.effect
    end)
    addKind("path", function() return rect().path end)
    addKind("canvasTexture", function() return graphics.newTexture({ type = "canvas", width = 16, height = 16 }) end)
    addKind("mask", function() return graphics.newMask("pixels4x4.png") end)
    addKind("textField", function() return native.newTextField(10, 10, 100, 30) end)
    addKind("textBox", function() return native.newTextBox(10, 10, 100, 60) end)
    addKind("mapView", function() return native.newMapView(0, 0, 100, 100) end)
    addKind("video", function() return native.newVideo(0, 0, 100, 100) end)
    addKind("webView", function() return native.newWebView(0, 0, 100, 100) end)
    addKind("button", function() return modules.widget and modules.widget.newButton({ label = "b" }) end)
    addKind("slider", function() return modules.widget and modules.widget.newSlider({ width = 80 }) end)
    addKind("switch", function() return modules.widget and modules.widget.newSwitch({}) end)
    addKind("progressView", function() return modules.widget and modules.widget.newProgressView({ width = 80 }) end)
    addKind("scrollView", function() return modules.widget and modules.widget.newScrollView({ width = 80, height = 80 }) end)
    addKind("tableView", function() return modules.widget and modules.widget.newTableView({ width = 80, height = 80 }) end)
    addKind("scene", function() return modules.composer and modules.composer.newScene() end)
    addKind("sound", function() return audio.loadSound("mono.wav") end)
    addKind("database", function() return sqlite3.open_memory() end)
    addKind("statement", function()
        local db = sqlite3.open_memory()
        return db:prepare("select 1, ?")
    end)
    addKind("sqliteContext", function()
        local db = sqlite3.open_memory()
        local kept
        db:create_function("f", -1, function(ctx) kept = ctx end)
        db:exec("select f()")
        return kept
    end)
    addKind("lpegPattern", function() return modules.lpeg and modules.lpeg.P("ab") end)
    addKind("requestId", function()
        -- Refused at once (nothing listens on port 1): no traffic leaves.
        return network.request("http://127.0.0.1:1/", "GET", function() end)
    end)
    addKind("Runtime", function() return Runtime end)
end

-- Objects of several kinds after their end (removeSelf, close, finalize):
-- arguments, wrong selves, and objects whose every method is called again.
local function resetRemoved()
    removed = {}
    for _, name in ipairs({ "rect", "group", "text", "snapshot", "sprite", "body", "textField",
                            "textBox", "mapView", "video", "webView", "button", "slider",
                            "switch", "progressView", "scrollView", "tableView", "database",
                            "statement", "canvasTexture" }) do
        local ok, o = pcall(kinds[kindIndex[name]])
        if ok and o then
            pcall(function()
                if o.removeSelf then o:removeSelf()
                elseif o.finalize then o:finalize()
                elseif o.close then o:close()
                elseif o.releaseSelf then o:releaseSelf() end
            end)
            removed[#removed + 1] = o
        end
    end
end

-- Listeners an input may have left on Runtime: the harness's own and the
-- functions and tables among the values.
-- Weak: values made again every 100 inputs stay known while anything still
-- holds them as a listener.
local isListener = setmetatable({}, { __mode = "k" })
local listened = false
local registered = {} -- object, event name, object, event name...: the harness's listeners

-- Takes every registration of `f` for `name` off `target` (a listener added
-- twice stands twice in its list; an input adds at most kMaxOperations).
-- `remove` is whatever the object's table holds under removeEventListener,
-- which an input may have replaced (with display.newText, say): only a
-- true answer counts as a removal.
local function removeAll(remove, target, name, f)
    for _ = 1, kMaxOperations do
        local ok, removedOne = pcall(remove, target, name, f)
        if not ok or removedOne ~= true then return end
    end
end

-- Removes a display object an input made, whatever its removeSelf does (a
-- widget sent a "finalize" event by the input ignores removeSelf after).
local function removeFrom(group, k, child)
    local ok, f = pcall(fetch, child, "removeSelf")
    pcall(ok and type(f) == "function" and f or removeSelf, child)
    if childAt(group, k) == child then pcall(groupRemove, group, k) end
end

-- Puts Runtime's own fields back and drops those an input added (at most
-- kMaxOperations writes an input; a script may add more, taken off over
-- the following resets).
local function repairRuntime()
    local changed, n = nil, 0
    for k, v in pairs(Runtime) do
        if runtimeFields[k] ~= v then
            changed = changed or {}
            n = n + 1
            changed[n] = k
            if n >= 256 then break end
        end
    end
    for i = 1, n do rawset(Runtime, changed[i], runtimeFields[changed[i]]) end
    for k, v in pairs(runtimeFields) do
        if rawget(Runtime, k) ~= v then rawset(Runtime, k, v) end
    end
    if rawget(globals, "Runtime") ~= Runtime then rawset(globals, "Runtime", Runtime) end
end

local resetT = 0
local function section(name)
    if profile then resetT = charge("reset: " .. name, resetT) end
end

local inputs = 0
function harness.reset()
    if profile then
        resetT = clock()
        profile.resets = profile.resets + 1
    end
    opened = nil
    -- A script input may have stopped or slowed the collector.
    collectgarbage("restart")
    collectgarbage("setpause", 200)
    collectgarbage("setstepmul", 200)
    -- Removed display objects are let go at the engine's orphan collection
    -- (every few dozen drawn frames in a game); inputs draw few frames.
    if inputs % 8 == 0 then pcall(collectgarbage, "collectorphans") end
    section("orphans")
    repairRuntime()
    local widgetLib = modules.widget
    if widgetLib and rawget(widgetLib, "theme") ~= widgetTheme then
        rawset(widgetLib, "theme", widgetTheme)
        rawset(widgetLib, "themeName", widgetThemeName)
    end
    section("runtime+theme")
    if transition and transition.cancel then pcall(transition.cancel) end
    section("transition.cancel")
    if timer and timer.cancelAll then pcall(timer.cancelAll) end
    section("timer.cancelAll")
    if listened then
        -- Runtime's listener arrays are read, and only the harness's own
        -- listeners found there are taken off, each registration once (a
        -- removal tried for every event name and every listener cost more
        -- than the rest of the input).
        for _, field in ipairs({ "_functionListeners", "_tableListeners" }) do
            local lists = rawget(Runtime, field)
            if type(lists) == "table" then
                local found = {}
                for name, array in pairs(lists) do
                    if type(array) == "table" then
                        for i = 1, #array do
                            local f = rawget(array, i)
                            if isListener[f] then
                                found[#found + 1] = name
                                found[#found + 1] = f
                            end
                        end
                    end
                end
                for k = 1, #found, 2 do pcall(runtimeRemove, Runtime, found[k], found[k + 1]) end
            end
        end
        for k = #registered - 1, 1, -2 do
            local o, name = registered[k], registered[k + 1]
            local ok, remove = pcall(fetch, o, "removeEventListener")
            if ok and type(remove) == "function" then removeAll(remove, o, name, listener) end
            registered[k], registered[k + 1] = nil, nil
        end
        listened = false
    end
    section("listeners")
    -- The argument values are made again every 100 inputs too: engine calls
    -- may write into the tables among them (a JSON encoder's state, an
    -- options table), and what piled up there made later inputs slow and
    -- findings impossible to replay alone.
    if inputs % 100 == 99 then fixedValues = nil end
    if not fixedValues then
        fixedValues = makeValues()
        isListener[listener] = true
        for i = 1, fixedValues.n do
            local t = type(fixedValues[i])
            if t == "function" or t == "table" then isListener[fixedValues[i]] = true end
        end
    end
    if #kinds == 0 then
        defineKinds()
        makeHome()
        resetRemoved()
    end
    -- Now and then every base object is made again, so that what inputs
    -- left inside them (children of their groups, rows of a table view...)
    -- cannot pile up.
    inputs = inputs + 1
    section("setup")
    repair(stage, stageProxy)
    repair(home, homeProxy)
    if inputs % 100 == 0 then pcall(removeSelf, home) end
    if not alive(home) or childAt(home, "parent") ~= stage then
        pcall(removeSelf, home)
        makeHome()
    end
    section("home")
    -- What the input made goes; base objects it moved to the stage go home.
    local count = childCount(stage)
    if count ~= 1 or childAt(stage, 1) ~= home then
        for k = count, 1, -1 do
            local child = childAt(stage, k)
            if child and child ~= home then
                if kept[child] then
                    pcall(groupInsert, home, child)
                else
                    removeFrom(stage, k, child)
                end
            end
        end
    end
    section("stage children")
    -- And what it put into home.
    count = childCount(home)
    if count ~= homeCount then
        for k = count, 1, -1 do
            local child = childAt(home, k)
            if child and not kept[child] then removeFrom(home, k, child) end
        end
        homeCount = childCount(home)
    end
    section("home children")
    for k = #objects, 1, -1 do objects[k] = nil end
end

-- The program: a cursor over the input's bytes.
local bytes, pos, limit = {}, 1, 0

local function nextByte()
    if pos > limit then return nil end
    local b = bytes[pos]
    pos = pos + 1
    return b
end

local function value(b)
    local v = fixedValues[(b % fixedValues.n) + 1]
    if v == "<object>" then
        return liveObject(nextByte() or b)
    elseif v == "<removed>" then
        return removed[(b % math.max(#removed, 1)) + 1]
    elseif v == "<listener>" then
        return listener
    elseif v == "<foreign>" then
        -- A table carrying another kind's userdata as its proxy.
        local o = liveObject(nextByte() or b)
        return { _proxy = type(o) == "userdata" and o or io.stdout }
    elseif v == "<borrowed>" then
        -- A table carrying another display object's own proxy.
        local o = liveObject(nextByte() or b)
        local ok, p = pcall(function() return o._proxy end)
        return { _proxy = ok and p or nil }
    end
    return v
end

-- One argument list for every call: it is spread onto the stack before
-- the call runs, so a listener inside that call may fill it again.
local list = {}
local function args(count)
    for i = 1, count do
        local b = nextByte()
        list[i] = b and value(b) or nil
    end
    return list, count
end

local HASH = string.byte("#")

-- The keys of an object a maker made are those of its kind: they are
-- gathered once a kind (an object's `_properties` dump costs more than most
-- calls), other objects' once each.
local keyCache = setmetatable({}, { __mode = "k" })
local kindKeys = {}
local function keysOf(o)
    local keys = keyCache[o]
    if keys then return keys end
    local slot = kindOf[o]
    if slot and kindKeys[slot] then
        keyCache[o] = kindKeys[slot]
        return kindKeys[slot]
    end
    keys = {}
    local ok, dump = pcall(function() return o._properties end)
    if ok and type(dump) == "string" then
        local seen = {}
        for k in dump:gmatch('"([%a_][%w_]*)"') do
            if not seen[k] then seen[k] = true; keys[#keys + 1] = k end
        end
    end
    -- A userdata's metatable functions (__index, __gc...) with any self.
    local mt = type(o) == "userdata" and debug.getmetatable(o)
    if type(mt) == "table" then
        for k, v in pairs(mt) do
            if type(k) == "string" and type(v) == "function" then keys[#keys + 1] = "#" .. k end
        end
        table.sort(keys)
    end
    if type(o) == "table" then
        for k, v in pairs(o) do
            if type(k) == "string" and type(v) == "function" then keys[#keys + 1] = k end
        end
        table.sort(keys)
    end
    keyCache[o] = keys
    if slot then kindKeys[slot] = keys end
    return keys
end

local function labelOf(o, name)
    local slot = kindOf[o]
    return (slot and kindName[slot] or type(o)) .. ":" .. tostring(name)
end
function harness.report()
    if not profile then return end
    local ops, names, total = profile.ops, {}, 0
    for k, v in pairs(ops) do names[#names + 1] = k; total = total + v end
    table.sort(names, function(a, b) return ops[a] > ops[b] end)
    local out = { string.format("profile: %.1f s in operations; share, time a call, calls:", total) }
    for i = 1, math.min(#names, 60) do
        local k = names[i]
        out[#out + 1] = string.format("%6.2f%% %8.1f us x%-7d %s", 100 * ops[k] / total,
            1e6 * ops[k] / profile.counts[k], profile.counts[k], k)
    end
    out[#out + 1] = "profile: time an input in the reset and in remaking base objects:"
    names = {}
    for k in pairs(profile.parts) do names[#names + 1] = k end
    table.sort(names)
    for _, k in ipairs(names) do
        out[#out + 1] = string.format("%8.1f us %s", 1e6 * profile.parts[k] / math.max(profile.resets, 1), k)
    end
    return table.concat(out, "\n")
end

local function callFunction(selector)
    local entry = functions[(selector % #functions) + 1]
    label = entry[1]
    if entry[3] then listened = true end
    if entry[4] then
        if dearLeft <= 0 then return end
        dearLeft = dearLeft - 1
    end
    local n = (nextByte() or 0) % 6
    args(n)
    local ok, a, b = pcall(entry[2], unpack(list, 1, n))
    if ok then
        checkSealed(a)
        checkSealed(b)
    end
end

local function callMethod(selector, onRemoved)
    local o
    if onRemoved then
        o = removed[(selector % math.max(#removed, 1)) + 1]
    else
        o = liveObject(selector)
    end
    if o == Runtime then listened = true end
    if not o then return end
    local b = nextByte() or 0
    local own = keysOf(o)
    local name
    if #own > 0 and b % 2 == 0 then
        name = own[(math.floor(b / 2) % #own) + 1]
    else
        name = methodNames[(b % #methodNames) + 1]
    end
    if profile then label = (onRemoved and "removed " or "") .. labelOf(o, name) end
    local n = (nextByte() or 0) % 5
    args(n)
    -- The right self, or the wrong one (another object, a foreign proxy...).
    local wrongSelf = (nextByte() or 0) % 3 == 0
    local self = wrongSelf and value(nextByte() or 0) or o
    local ok, f
    if name:byte(1) == HASH then
        local mt = debug.getmetatable(o)
        if type(mt) ~= "table" then return end
        f = rawget(mt, name:sub(2))
        -- A finalizer only with a self of another kind: running one on a
        -- live object of its own kind takes the debug library, which can
        -- break anything anyway.
        if name == "#__gc" and debug.getmetatable(self) == mt then return end
        ok = true
    else
        ok, f = pcall(fetch, o, name)
    end
    if ok and type(f) == "function" then pcall(f, self, unpack(list, 1, n)) end
end

local function property(selector, write)
    local o = liveObject(selector)
    if not o then return end
    local b = nextByte() or 0
    local own = keysOf(o)
    local name
    if #own > 0 and b % 2 == 0 then
        name = own[(math.floor(b / 2) % #own) + 1]
        if name:byte(1) == HASH then name = name:sub(2) end
    else
        name = propertyNames[(b % #propertyNames) + 1]
    end
    if profile then label = labelOf(o, name) .. (write and "=" or "") end
    if write then
        pcall(store, o, name, value(nextByte() or 0))
    else
        local ok, v = pcall(fetch, o, name)
        if ok then checkSealed(v) end
        -- Number keys read children of groups; other values any field.
        pcall(fetch, o, value(nextByte() or 0))
    end
end

local function addListener(selector)
    listened = true
    local b = nextByte() or 0
    if b % 3 == 0 then
        pcall(timer.performWithDelay, 0, listener, selector % 3)
    elseif b % 3 == 1 then
        local names = { "enterFrame", "lateUpdate", "collision" }
        pcall(Runtime.addEventListener, Runtime, names[(selector % 3) + 1], listener)
    else
        local o = liveObject(selector)
        local names = { "touch", "tap", "collision", "finalize", "sprite", "userInput", "create",
            "show", "hide", "destroy" }
        local name = names[(b % #names) + 1]
        registered[#registered + 1] = o
        registered[#registered + 1] = name
        pcall(function()
            o:addEventListener(name, listener)
            o:dispatchEvent({ name = name, target = o, phase = "began" })
        end)
    end
end

-- Runs up to `budget` operations (all of them when nil); true when a frame
-- was asked for before the end.
runOps = function(budget)
    while not budget or budget > 0 do
        if budget then budget = budget - 1 end
        local op = opsLeft > 0 and nextByte()
        if not op then return false end
        opsLeft = opsLeft - 1
        harness.operations = harness.operations + 1
        local selector = nextByte() or 0
        local kind = op % 10
        local t0 = profile and clock()
        if profile then label = "operation " .. kind end
        if kind <= 2 then
            callFunction(selector * 256 + (nextByte() or 0))
        elseif kind == 3 then
            callMethod(selector, false)
        elseif kind == 4 then
            -- Mostly live objects; one in four a removed one.
            callMethod(math.floor(selector / 4), selector % 4 == 0)
        elseif kind == 5 then
            property(selector, true)
        elseif kind == 6 then
            property(selector, false)
        elseif kind == 7 then
            local slot = (selector % #kinds) + 1
            local ok, o = pcall(kinds[slot])
            if ok and o then
                objects[#objects + 1] = o
                kindOf[o] = slot
            end
        elseif kind == 8 then
            addListener(selector)
        elseif not budget then
            return true
        end
        if profile and listenerDepth == 0 then
            local l = (kind == 7 and "new " .. tostring(kindName[(selector % #kinds) + 1])) or label
            profile.ops[l] = (profile.ops[l] or 0) + clock() - t0
            profile.counts[l] = (profile.counts[l] or 0) + 1
        end
    end
    return false
end

-- For KORVEL_FUZZ_STATS: the sizes of what lives from one input to the
-- next (the shared argument values and the biggest of them, the registry
-- by kind of value, Runtime's listeners, the stage and home), to find what
-- grows over a long run.
function harness.census()
    local function count(t, seen)
        local n = 0
        if type(t) ~= "table" or seen[t] then return 0 end
        seen[t] = true
        for _, v in pairs(t) do
            n = n + 1
            if type(v) == "table" and n < 100000 then n = n + count(v, seen) end
        end
        return n
    end
    local values, biggest, biggestAt = 0, 0, 0
    if fixedValues then
        local seen = {}
        for i = 1, fixedValues.n do
            local n = count(fixedValues[i], seen)
            values = values + n
            if n > biggest then biggest, biggestAt = n, i end
        end
    end
    local sample = ""
    if biggest > 1000 then
        local parts = {}
        for k, v in pairs(fixedValues[biggestAt]) do
            parts[#parts + 1] = tostring(k) .. "=" .. tostring(v)
            if #parts >= 6 then break end
        end
        sample = string.format(" (value %d holds %d: %s)", biggestAt, biggest, table.concat(parts, " "))
    end
    local registry, listeners = 0, 0
    local kinds = {}
    for _, v in pairs(debug.getregistry()) do
        registry = registry + 1
        -- Numbers are the free list of released references.
        local t = type(v) == "number" and "free" or type(v)
        if t == "table" then
            local proxy = rawget(v, "_proxy")
            t = proxy ~= nil and "object" or (proxied[v] and "removed" or "table")
        end
        kinds[t] = (kinds[t] or 0) + 1
    end
    local parts = {}
    for k, n in pairs(kinds) do parts[#parts + 1] = k .. " " .. n end
    table.sort(parts)
    if os.getenv("KORVEL_FUZZ_REGISTRY") then
        -- The shapes of the plain tables the registry holds: their keys.
        local shapes = {}
        for _, v in pairs(debug.getregistry()) do
            if type(v) == "table" and rawget(v, "_proxy") == nil and not proxied[v] then
                local keys = {}
                for k in pairs(v) do
                    keys[#keys + 1] = tostring(k)
                    if #keys >= 4 then break end
                end
                table.sort(keys)
                local shape = table.concat(keys, ",")
                shapes[shape] = (shapes[shape] or 0) + 1
            end
        end
        local top = {}
        for shape, n in pairs(shapes) do top[#top + 1] = { shape, n } end
        table.sort(top, function(a, b) return a[2] > b[2] end)
        for i = 1, math.min(#top, 8) do parts[#parts + 1] = "[" .. top[i][1] .. "] " .. top[i][2] end
    end
    for _, field in ipairs({ "_functionListeners", "_tableListeners" }) do
        local lists = rawget(Runtime, field)
        if type(lists) == "table" then
            for _, array in pairs(lists) do
                if type(array) == "table" then listeners = listeners + #array end
            end
        end
    end
    return string.format("values %d, registry %d (%s), Runtime listeners %d, stage %d, home %d%s",
        values, registry, table.concat(parts, ", "), listeners, childCount(stage), childCount(home),
        sample)
end

function harness.run()
    local more = runOps(nil)
    if opened then error(opened, 0) end
    return more
end

local byte = string.byte
function harness.start(input)
    -- The bytes as numbers, read in pieces (string.byte's results go on the
    -- C stack).
    limit = #input
    for first = 1, limit, 256 do
        local piece = { byte(input, first, math.min(first + 255, limit)) }
        for i = 1, #piece do bytes[first + i - 1] = piece[i] end
    end
    pos = 1
    listenerDepth = 0
    dearLeft = 2
    opsLeft = kMaxOperations
end

return harness
)LUA";

// A small screen: a capture of the whole scene (display.captureScreen,
// save...) allocates its size, and one of 320x480 (600 KB) took the sanitizer
// allocator's mapped path, about a tenth of a run's time; 120x180 stays
// under it. The base objects lie within it.
constexpr int kScreenWidth = 120;
// Width and height are used twice, as the content size in config.lua and as the size of the
// renderer, so both places have to keep taking them from these constants to stay equal.
constexpr int kScreenHeight = 180;

// Empty until mkdtemp has made the folder, which is what RemoveGame tests. The string is set up
// before main and RemoveGame is registered later, so at exit the handler runs first and still
// finds the path.
std::string gGame;
// Stays empty unless KORVEL_FUZZ_GL is set and a context could be made current. The platform holds
// a plain pointer to the view, so this owner must not be reset while the platform may still draw.
std::unique_ptr<Qel::LinuxGLView> gGLView;
// Created by Start and not deleted here: one view, with its runtime, serves every input until the
// process ends.
KorvelView* gView = nullptr;
// The platform the view was initialised with, kept so that each input can reach its network pump.
Qel::LinuxPlatform* gPlatform = nullptr;
// Borrowed from the runtime, so nothing here closes it. It is null until the game has run and
// drawn its first frame, and Print and Stats test for that because they could otherwise use a
// state that does not exist.
lua_State* gL = nullptr;
// Registry key of the table the harness chunk returned. The registry entry keeps that table from
// being collected, and since no global variable names it, an input that writes over globals does
// not replace it.
int gHarnessRef = LUA_NOREF;

// Creates the file or empties an existing one, and writes in binary mode so the text lands byte
// for byte. A path that cannot be opened leaves the stream in a failed state, which makes the
// result false.
bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// The target is created before anything is read. Inserting a stream buffer that gives no
// characters sets the fail bit, so a missing source and an empty one both return false and leave
// an empty target behind.
bool CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    // The buffer is passed on directly, so the file is never held as a whole in a string, and NUL
    // bytes or line ends in a picture or sound are copied unchanged.
    out << in.rdbuf();
    return static_cast<bool>(out);
}

// Removes the game folder and all it holds (the run's own files only: no
// link is followed).
void RemoveGame()
{
    // An empty path would mean that no folder was made, and then there is nothing to walk.
    if (!gGame.empty())
    {
        // FTW_DEPTH reports a folder after its contents, so remove() finds it empty by the time it
        // is reached; in the other order removing a filled folder would fail. FTW_PHYS reports a
        // link itself instead of what it points to. The 16 limits how many folders are held open
        // at once. A non-zero result from the callback ends the walk.
        nftw(
            gGame.c_str(),
            [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
}

// Prepares the process in an order the steps depend on: the folder, then its files, then the
// environment, then the platform and view, then the game, and last the harness, which needs the
// running game's libraries. The first failing step that is tested returns false, and the caller
// then aborts, so no input meets a half-built runtime.
bool Start()
{
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/korvel-lua-api-XXXXXX";
    if (!mkdtemp(pattern))
    {
        return false;
    }
    // Stored before the folder is entered, because the paths below and RemoveGame are built from
    // it.
    gGame = pattern;
    // Every file an input makes with a relative name (sqlite3.open("center"),
    // a save without a folder...) lands in the game folder, which goes at the
    // end of the run. libFuzzer's own paths were made absolute beforehand.
    if (chdir(gGame.c_str()) != 0)
    {
        return false;
    }
    // Handlers run in reverse order of registration. Phases::Input registers Print after this one,
    // so the closing report is written before the folder goes. std::abort runs no exit handlers,
    // so a run that ends that way keeps its folder and files.
    std::atexit(&RemoveGame);
    // With the constants above this writes a content size of 120 by 180 at 30 frames a second.
    WriteFile(gGame + "/config.lua",
              "application = {content = {width = " + std::to_string(kScreenWidth) +
                  ", height = " + std::to_string(kScreenHeight) + ", fps = 30}}\n");
    // The game's own script is a single empty line: it puts nothing on the stage, so what is found
    // there later comes from the harness or from an input.
    WriteFile(gGame + "/main.lua", "\n");
    // This path comes from the build and has to be absolute, since the process has already moved
    // into the game folder and a relative one would be looked up there.
    const std::string source = KORVEL_SOURCE_DIR;
    // The harness's sound maker loads the file under this new name, so the name here and the one
    // in the Lua chunk must change together.
    CopyFile(source + "/tests/scenarios/audio/record/voice.wav", gGame + "/mono.wav");
    // Several makers depend on this picture: image, image rectangle, sprite sheet, emitter and
    // mask. Its name also stands in the table of argument values, so inputs can pass a file that
    // really exists.
    CopyFile(source + "/tests/fixtures/images/pixels4x4.png", gGame + "/pixels4x4.png");
    // The widget themes' image sheets, which a game ships beside its code:
    // without them no button, switch or progress view can be made.
    if (DIR* resources = opendir((source + "/resources").c_str()))
    {
        // Entries are copied flat, under their own names, next to main.lua. When the resources
        // folder cannot be opened the whole block is skipped and Start goes on without them.
        while (const dirent* entry = readdir(resources))
        {
            // Leaves out "." and "..", which readdir also reports, along with hidden files.
            if (entry->d_name[0] != '.')
            {
                CopyFile(source + "/resources/" + entry->d_name, gGame + "/" + entry->d_name);
            }
        }
        closedir(resources);
    }
    // A scene whose events run more of the input (composer re-entered from
    // its own listeners).
    WriteFile(gGame + "/scene1.lua",
              "local scene = require('composer').newScene()\n"
              "for _, name in ipairs({'create', 'show', 'hide', 'destroy'}) do\n"
              "  scene:addEventListener(name, function(event)\n"
              "    if korvelFuzzListener then korvelFuzzListener(event) end\n"
              "  end)\n"
              "end\n"
              "return scene\n");
    // The engine's log (every refused argument warns) would cost more than the
    // calls: it goes nowhere unless asked for. Findings come on stderr.
    if (!std::getenv("KORVEL_FUZZ_LOG"))
    {
        // freopen redirects stdout by itself; the result is named and cast only so that it counts
        // as used. Messages on stderr, among them those of CallHarness and the phase reports, are
        // not affected.
        if (FILE* null = std::freopen("/dev/null", "w", stdout))
        {
            (void)null;
        }
    }
    // Headless: no window, no sound, and no URL opener started.
    unsetenv("DISPLAY");
    // Both display variables are removed before the platform is created, so that code looking for
    // a window system through them finds none, even when the run is started from a desktop
    // session.
    unsetenv("WAYLAND_DISPLAY");
    // The final 0 keeps a value that is already set, so a run can still choose another OpenAL
    // driver from outside.
    setenv("ALSOFT_DRIVERS", "null", 0);
    // With zero worker threads Mesa's software rasteriser draws in the calling thread. Phases::Now
    // measures the time of that thread alone, so drawing done by workers would be missing from the
    // frame figures. A value set outside wins here too.
    setenv("LP_NUM_THREADS", "0", 0);

    // The null renderer by default: scenes update, record and replay their
    // commands, and no pixel is rasterised, which keeps the run at hundreds
    // of inputs a second. KORVEL_FUZZ_GL=1 draws with GLES2 instead.
    auto* platform = new Qel::LinuxPlatform(gGame.c_str(), gGame.c_str());
    // Both folders handed to the platform are the game folder, so what it stores under either of
    // them is removed with the rest at the end of the run.
    gPlatform = platform;
    // Only the presence of the variable counts: an empty value, or 0, also selects real drawing.
    if (std::getenv("KORVEL_FUZZ_GL"))
    {
        gGLView = Qel::HeadlessGLView::Create(kScreenWidth, kScreenHeight);
        // A view whose context cannot be made current is of no use for drawing, so it is dropped
        // here and treated like one that could not be created.
        if (gGLView && !gGLView->MakeCurrent())
        {
            gGLView.reset();
        }
        // Passes null when no view is left after the steps above. Ownership stays with gGLView.
        platform->SetGLView(gGLView.get());
    }
    else
    {
        // No surface exists on this path that could tell the renderer its size, so the size is
        // given directly.
        platform->UseNullRenderer(kScreenWidth, kScreenHeight);
    }
    gView = new KorvelView;
    gView->InitializeRuntime(platform, nullptr);
    Qel::Runtime* runtime = gView->GetRuntime();
    // The pointer is tested before the validity call, and both before the properties are set,
    // because everything below goes through this runtime.
    if (!runtime || !runtime->IsValid())
    {
        return false;
    }
    // This property and the next are set after the runtime exists and before Run, so that they are
    // in force when the game folder is loaded.
    runtime->SetProperty(Qel::Runtime::kLoadFromFiles, true);
    runtime->SetProperty(Qel::Runtime::kNoInitialFrame, true);
    KorvelView::Parameters params;
    // Zero means success here; any other result stops the start.
    if (gView->Run(gGame.c_str(), params) != 0)
    {
        return false;
    }
    // The first frame is drawn explicitly, so the harness is loaded into a game that has already
    // been through one.
    gView->DrawView();
    // The harness table, its registry key and every later call belong to this one Lua state. If
    // the runtime were ever restarted with a new state, this pointer and gHarnessRef would both
    // have to be taken again.
    gL = runtime->VMContext();
    if (luaL_loadbuffer(gL, kHarness, sizeof(kHarness) - 1, "=harness") != 0 ||
        lua_pcall(gL, 0, 1, 0) != 0)
    {
        std::fprintf(stderr, "harness: %s\n", lua_tostring(gL, -1));
        return false;
    }
    // luaL_ref pops the table while storing it, so the stack is back where it was before the chunk
    // was loaded.
    gHarnessRef = luaL_ref(gL, LUA_REGISTRYINDEX);
    return true;
}

// Calls harness[name](...) under the engine's protected call; false when the
// harness itself failed (which is a finding: every API call is in pcall).
bool CallHarness(const char* name, const uint8_t* data, size_t size, bool* more)
{
    // The height is saved so that both ways out can restore it. From height 0, the table, the
    // function and one argument take it to 3; the call replaces the last two with one value, and
    // the reset to 0 drops that value and the table. Without this each input would leave values
    // behind until the stack was full.
    const int top = lua_gettop(gL);
    lua_rawgeti(gL, LUA_REGISTRYINDEX, gHarnessRef);
    // A name the table lacks pushes nil, and the call then fails like an error in the harness. The
    // names used in this file must therefore match the functions in the chunk.
    lua_getfield(gL, -1, name);
    int nargs = 0;
    // Null means a call without arguments, as for reset and run. The program of start is passed
    // with its length, so NUL bytes in it reach Lua intact.
    if (data)
    {
        lua_pushlstring(gL, reinterpret_cast<const char*>(data), size);
        nargs = 1;
    }
    // One result is requested from every function. For reset and start, which return nothing, Lua
    // supplies nil, so the stack handling below is the same for all of them.
    const int status = Qel::LuaContext::DoCall(gL, nargs, 1);
    if (status != 0)
    {
        // An error value in Lua can be a table or nil, for which lua_tostring gives null, and that
        // must not be handed to a %s format.
        const char* message = lua_tostring(gL, -1);
        std::fprintf(stderr, "lua_api_fuzz: harness.%s failed: %s\n", name,
                     message ? message : "(not a string)");
        lua_settop(gL, top);
        return false;
    }
    // Used for run, whose true answer means that the program asked for a frame before it ended.
    // The value has to be read here, before the stack is cut back. On failure the caller's
    // variable is left as it was.
    if (more)
    {
        *more = lua_toboolean(gL, -1) != 0;
    }
    lua_settop(gL, top);
    return true;
}

// Runs a script input in a protected call; its errors are fine answers.
void RunScript(const uint8_t* data, size_t size)
{
    // Restoring this height removes whichever value is left: the message of a text that does not
    // compile, or that of a script that failed.
    const int top = lua_gettop(gL);
    // The leading "--lua" is left in the text: Lua reads it as a comment up to the end of the
    // first line, so the code of a script begins on the second line. Text that does not compile is
    // skipped without a report.
    if (luaL_loadbuffer(gL, reinterpret_cast<const char*>(data), size, "=input") == 0)
    {
        // The status is ignored on purpose, since an error raised by the script counts as an
        // answer. The call asks for no results.
        Qel::LuaContext::DoCall(gL, 0, 0);
    }
    lua_settop(gL, top);
}

// KORVEL_FUZZ_TIMES=1: where the processor time of the run went (the
// harness's reset, the calls, scripts, frames, and libFuzzer's own work
// between inputs), printed at the end.
namespace Phases
{
// The values are indexes into kNames, gTotals and gStatsTotals, so kCount has to remain last. A
// new phase goes before it and needs its name at the same position in kNames.
enum Phase
{
    // The time between the last mark of one input and the first mark of the next. The work of
    // Phases::Input falls into it as well, so the statistics lines are counted here too.
    kOther,
    // Covers pumping the network and then harness.reset, because no mark lies between the two.
    kReset,
    // Covers harness.start and the passes of harness.run, including operations that listeners run
    // inside those calls.
    kCalls,
    kScript,
    // Covers the frame before every eighth input, the one after a script and those a program asks
    // for, with the listeners and timers that run in them.
    kFrame,
    kCount
};
// Must follow the order of the enum. The size is fixed by kCount, so a name too many does not
// compile, while one too few leaves a null pointer that the printing loops would pass to %s.
const char* const kNames[kCount] = {"libFuzzer", "reset", "calls", "scripts", "frames"};
// Seconds of processor time for each phase since the first mark.
double gTotals[kCount] = {};
// Time of the previous mark. A negative value means there was none yet, which a processor clock
// cannot report itself.
double gLast = -1;
// Counts inputs while measuring is on; otherwise it stays at 0, because the test in Input stops
// before the increment.
long gInputs = 0;
// Read once, before main. Any of the three variables turns the marks on, since the statistics and
// the profile are printed beside the same phase totals. Their mere presence is enough, whatever
// the value.
bool gOn = std::getenv("KORVEL_FUZZ_TIMES") != nullptr ||
           std::getenv("KORVEL_FUZZ_STATS") != nullptr ||
           std::getenv("KORVEL_FUZZ_PROFILE") != nullptr;

// Processor time of the calling thread, so waiting and the work of other threads are left out. Two
// seconds and 500,000,000 nanoseconds give 2.5.
double Now()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Real time from a clock that does not jump when the system date is changed, so that the rates
// computed from two readings cannot turn negative.
double Wall()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Set when the first counted input arrives; negative until then, so that Print can tell a run
// without inputs.
double gFirstWall = -1;

// Runs as an exit handler. The Lua state is still open at that point because nothing in this file
// closes it, which is what lets the report call back into the harness.
void Print()
{
    // Measured from the first input and not from the start of the process. Zero stands for a run
    // without inputs, and the rate below is then printed as 0 instead of being divided by it.
    const double seconds = gFirstWall >= 0 ? Wall() - gFirstWall : 0.0;
    std::fprintf(stderr,
                 "lua_api_fuzz: %ld inputs in %.0f s (%.0f a second), processor ms per input:",
                 gInputs, seconds, seconds > 0 ? static_cast<double>(gInputs) / seconds : 0.0);
    for (int i = 0; i < kCount; ++i)
    {
        // Totals are in seconds and the factor 1e3 makes them milliseconds: 2.5 seconds over 1,000
        // inputs print as 2.500. The test avoids a division by zero.
        std::fprintf(stderr, " %s %.3f", kNames[i], gInputs ? 1e3 * gTotals[i] / gInputs : 0.0);
    }
    if (gL)
    {
        lua_rawgeti(gL, LUA_REGISTRYINDEX, gHarnessRef);
        // runOps adds to this field and neither reset nor start clears it, so it holds the
        // operations of the whole run, those started by listeners included.
        lua_getfield(gL, -1, "operations");
        // The size is taken before the full collection and again after it; the difference between
        // the two figures is garbage that was still waiting to be collected. The order of these
        // calls therefore matters. None of them pushes a value, so the operation count is still on
        // top when it is printed.
        const int heap = lua_gc(gL, LUA_GCCOUNT, 0);
        lua_gc(gL, LUA_GCCOLLECT, 0);
        std::fprintf(stderr, "; %.0f operations; Lua heap %d KB (%d KB live)", lua_tonumber(gL, -1),
                     heap, lua_gc(gL, LUA_GCCOUNT, 0));
        // Removes the count and the harness table.
        lua_pop(gL, 2);
    }
    std::fprintf(stderr, "\n");
    // KORVEL_FUZZ_HEAP=1: where the live heap was allocated (the biggest
    // allocation stacks), to find what a long run keeps.
    if (std::getenv("KORVEL_FUZZ_HEAP") && __sanitizer_print_memory_profile)
    {
        // Unreachable Lua values are freed first, so that the profile shows what is really held
        // and not what the collector had yet to visit.
        if (gL)
        {
            lua_gc(gL, LUA_GCCOLLECT, 0);
        }
        // Asks for the allocation stacks that together hold 90 percent of the live heap, at most
        // 25 of them.
        __sanitizer_print_memory_profile(90, 25);
    }
    if (gL && std::getenv("KORVEL_FUZZ_PROFILE"))
    {
        // The harness looks at the same variable when it is loaded and gathers operation times
        // only if it is set, so the report belongs under this test.
        lua_rawgeti(gL, LUA_REGISTRYINDEX, gHarnessRef);
        lua_getfield(gL, -1, "report");
        // report returns nothing when profiling is off in the harness, and an error leaves a
        // message; the string test after the status test lets only a real report be printed.
        if (lua_pcall(gL, 0, 1, 0) == 0 && lua_isstring(gL, -1))
        {
            std::fprintf(stderr, "%s\n", lua_tostring(gL, -1));
        }
        // Success and failure both leave exactly one value above the harness table, so two values
        // are popped in either case.
        lua_pop(gL, 2);
    }
}

// KORVEL_FUZZ_STATS=N: every N inputs, the rate since the last line and
// what the process holds (the sanitizer allocator's live bytes and heap,
// resident memory, the Lua heap), to see what grows over a long run.
long gStatsEvery =
    std::getenv("KORVEL_FUZZ_STATS") ? std::atol(std::getenv("KORVEL_FUZZ_STATS")) : 0;
// Counts inputs for the statistics alone, apart from gInputs, and advances only while gStatsEvery
// is above zero.
long gStatsCount = 0;
// Real time of the last statistics call, negative before the first one.
double gStatsWall = -1;
// Copy of gTotals from the last statistics call. Subtracting it gives the time spent in the
// current interval alone, which shows a slowdown that an average over the whole run would hide.
double gStatsTotals[kCount] = {};

// Prints one line for the inputs since the previous call and then stores new starting points. The
// first call has no interval to describe, so it only stores them.
void Stats()
{
    const double now = Wall();
    if (gStatsWall >= 0)
    {
        long pages = 0, resident = 0;
        // The first two numbers of this file are the total and the resident size of the process,
        // counted in pages. If it cannot be opened, the resident size is printed as 0.
        if (FILE* f = std::fopen("/proc/self/statm", "r"))
        {
            // Both numbers must be read for the second to mean anything, so a short read also
            // gives 0.
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            {
                resident = 0;
            }
            std::fclose(f);
        }
        // The rate belongs to the interval: 1,000 inputs in 4 seconds print as 250/s. Shifting
        // right by 20 turns bytes into megabytes, and the resident size is first multiplied by a
        // page size of 4,096, so 51,200 pages give 200 MB. Without the sanitizer its two figures
        // are 0.
        std::fprintf(
            stderr,
            "lua_api_fuzz stats: %ld inputs, %.0f/s; live %zu MB, heap %zu MB, rss %ld MB, "
            "Lua %d KB; ms/input",
            gStatsCount, static_cast<double>(gStatsEvery) / (now - gStatsWall),
            __sanitizer_get_current_allocated_bytes
                ? __sanitizer_get_current_allocated_bytes() >> 20
                : 0,
            __sanitizer_get_heap_size ? __sanitizer_get_heap_size() >> 20 : 0,
            resident * 4096 >> 20, gL ? lua_gc(gL, LUA_GCCOUNT, 0) : 0);
        for (int i = 0; i < kCount; ++i)
        {
            // Milliseconds per input within the interval: a phase that grew by 0.5 seconds over
            // 1,000 inputs prints as 0.500.
            std::fprintf(stderr, " %s %.3f", kNames[i],
                         1e3 * (gTotals[i] - gStatsTotals[i]) / static_cast<double>(gStatsEvery));
        }
        if (gL)
        {
            // The census walks the shared values, the registry and the listener lists in Lua. It
            // has to run between inputs, as here, where no harness function is active.
            lua_rawgeti(gL, LUA_REGISTRYINDEX, gHarnessRef);
            lua_getfield(gL, -1, "census");
            if (lua_pcall(gL, 0, 1, 0) == 0 && lua_isstring(gL, -1))
            {
                std::fprintf(stderr, "; %s", lua_tostring(gL, -1));
            }
            // Drops the census text, or the error message in its place, and the harness table.
            lua_pop(gL, 2);
        }
        std::fprintf(stderr, "\n");
    }
    // This is the time read on entry, so the time spent printing and counting above belongs to the
    // next interval.
    gStatsWall = now;
    for (int i = 0; i < kCount; ++i)
    {
        gStatsTotals[i] = gTotals[i];
    }
}

// Called once for each input, after Start and before the first mark, so that its own cost is
// booked with the time between inputs.
void Input()
{
    // The increment returns the old value, so the block runs for the first input alone. The
    // runtime is up by then, which keeps the time of starting it out of the rate.
    if (gOn && gInputs++ == 0)
    {
        gFirstWall = Wall();
        // Registered after RemoveGame, and so run before it.
        std::atexit(&Print);
    }
    // With N = 1000 this calls Stats at the counts 0, 1000 and 2000: the first stores the starting
    // points, the others print. Testing for a value above zero first also keeps the remainder from
    // dividing by zero, and text that is not a number is read as 0, which turns the lines off.
    if (gStatsEvery > 0 && gStatsCount++ % gStatsEvery == 0)
    {
        Stats();
    }
}

// Books the time since the previous mark under the given phase, so a mark comes after the work it
// names. Because each mark starts where the last one ended, the totals add up to the whole time
// between the first and the last mark. Work that gets no mark of its own is booked under the next
// one.
void Mark(Phase phase)
{
    if (!gOn)
    {
        return;
    }
    const double now = Now();
    // The first mark has nothing before it to measure and only sets the starting point, so the
    // time taken by Start is booked nowhere.
    if (gLast >= 0)
    {
        gTotals[phase] += now - gLast;
    }
    gLast = now;
}
} // namespace Phases

// An absolute form of a relative path, against the folder the run started in.
std::string Absolute(const std::string& cwd, const char* path)
{
    // From the folder /work, "corpus" becomes "/work/corpus", and a path that starts with a slash
    // is returned unchanged. Parts such as ".." are kept as written, since the system resolves
    // them when the file is opened.
    return path[0] == '/' ? path : cwd + "/" + path;
}

} // namespace

// The address sanitizer's defaults for this target (ASAN_OPTIONS still
// overrides each): a smaller quarantine and no fill of new blocks, as the run
// allocates for every Lua value; and freed memory is kept instead of handed
// back to the system every few seconds, which made the next allocations
// fault their pages in again (about a sixth of the processor time).
extern "C" const char* __asan_default_options()
{
    // The sanitizer asks for this text while it sets itself up, before this file's globals are
    // ready, so the function returns a literal and touches nothing else. Options are separated by
    // colons, and -1 switches the periodic release off.
    return "quarantine_size_mb=32:max_malloc_fill_size=0:allocator_release_to_os_interval_ms=-1";
}

// The run moves into its game folder at the first input: libFuzzer's corpus
// folders and files named on the command line are made absolute first, and
// its artefacts (crash-*, slow-unit-*...) still go where the run started
// unless -artifact_prefix says otherwise.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    char buffer[4096];
    // Without a known starting folder nothing can be made absolute, so the arguments are left
    // exactly as they came.
    if (!getcwd(buffer, sizeof(buffer)))
    {
        return 0;
    }
    const std::string cwd = buffer;
    // libFuzzer's options whose value is a path. Each entry ends with "=", so the value starts
    // right behind the match. An option that takes a path and is not listed would be resolved
    // against the game folder once the run has moved there.
    static const char* const kPathFlags[] = {
        "-artifact_prefix=",    "-exact_artifact_path=", "-dict=",
        "-merge_control_file=", "-features_dir=",        "-stop_file=",
        "-mutation_graph_file="};
    // Two places more than there are arguments: one for the prefix that may be added and one for
    // the closing null. Three arguments thus get five places. The array and the copied strings are
    // handed to libFuzzer, which goes on using them after this function returns, so they are not
    // freed.
    auto* args = static_cast<char**>(std::calloc(static_cast<size_t>(*argc) + 2, sizeof(char*)));
    int n = 0;
    bool artifactPrefix = false;
    for (int i = 0; i < *argc; ++i)
    {
        char* arg = (*argv)[i];
        // Index 0 is the program's own name and stays as it is. Any other argument without a
        // leading dash is a corpus folder or an input file.
        if (i > 0 && arg[0] != '-')
        {
            // The joined path is a temporary that ends with this statement, so a copy that
            // outlives it is made.
            arg = strdup(Absolute(cwd, arg).c_str());
        }
        for (const char* flag : kPathFlags)
        {
            const size_t length = std::strlen(flag);
            // An option with nothing after the "=" is left alone, since joining an empty value
            // would turn it into the starting folder.
            if (i > 0 && std::strncmp(arg, flag, length) == 0 && arg[length] != '\0')
            {
                // Remembered across all arguments. An empty -artifact_prefix= does not reach this
                // line, so the default below is still added for it.
                artifactPrefix = artifactPrefix || std::strcmp(flag, "-artifact_prefix=") == 0;
                // A slash at the end of the value survives the joining: "-artifact_prefix=out/"
                // started in /work becomes "-artifact_prefix=/work/out/".
                arg = strdup((flag + Absolute(cwd, arg + length)).c_str());
            }
        }
        args[n++] = arg;
    }
    if (!artifactPrefix)
    {
        // The closing slash is needed because libFuzzer puts the file name directly behind the
        // prefix; without it crash files would land beside the starting folder with its name at
        // their front.
        args[n++] = strdup(("-artifact_prefix=" + cwd + "/").c_str());
    }
    // An argument list ends with a null pointer, and n can be one more than the old count, so the
    // end is marked at the new place before the list is handed over.
    args[n] = nullptr;
    *argc = n;
    *argv = args;
    return 0;
}

// Each input passes through the same steps: finished network requests, the harness's reset, now
// and then a bare frame, and then either a script or a program of calls. Cleaning up at the start
// means that whatever an input left, and whatever its late listeners added, is gone before the
// next one runs. A failure of the harness itself ends in std::abort, which libFuzzer reports
// together with the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A local static is initialised on the first call and not again, so the runtime starts with
    // the first input, after LLVMFuzzerInitialize has made the paths absolute. Start changes the
    // working folder, so it must not run earlier than that.
    static const bool sStarted = Start();
    if (!sStarted)
    {
        std::fprintf(stderr, "lua_api_fuzz: the runtime could not be started\n");
        std::abort();
    }
    Phases::Input();
    // Closes the stretch since the last mark of the previous input.
    Phases::Mark(Phases::kOther);
    // The network is pumped before every input, as the game's loop does
    // before a frame: requests (to a closed local port) end and their
    // listeners run instead of piling up.
    Qel::CurlPump& pump = gPlatform->GetCurlPump();
    // With no request under way, neither the guard nor the pump is needed.
    if (pump.HasTransfers())
    {
        // Held until the end of the block, so that listeners of finished requests, which Pump may
        // call, run while the guard is in place. Pumping comes before the reset so that objects
        // those listeners create are removed by it.
        Qel::RuntimeGuard guard(*gView->GetRuntime());
        pump.Pump();
    }
    // The reset puts Runtime's own fields back, cancels timers and transitions, takes off the
    // harness's listeners and empties the stage except for the group that holds the base objects.
    // Every hundredth input it also removes that group, and the base objects are then made again
    // on first use. The engine calls with uncertain outcomes are wrapped in pcall there, so an
    // error that comes out means the harness can no longer be relied on.
    if (!CallHarness("reset", nullptr, 0, nullptr))
    {
        std::abort();
    }
    Phases::Mark(Phases::kReset);
    // Every eighth input starts with a frame of the bare scene: listeners
    // that take themselves off once their object is gone (a removed scroll
    // view's "enterFrame") do it in a frame, as in a game, and until then
    // hold all the removed object held.
    static unsigned sInputs = 0;
    // The counter is raised first, so this happens at inputs 8, 16 and so on. The harness asks for
    // the orphan collection in resets 1, 9 and 17, so objects let go in this frame can be
    // collected at the beginning of the next input.
    if (++sInputs % 8 == 0)
    {
        gView->DrawView();
        Phases::Mark(Phases::kFrame);
    }
    // An input that starts with "--lua" is a script (the corpus keeps each
    // finding so, readable); any other is a program of calls.
    static const char kScript[] = "--lua";
    // The length is tested first so that memcmp does not read past a short input. The size without
    // the NUL is 5, so "--lu" is still a program of calls.
    if (size >= sizeof(kScript) - 1 && std::memcmp(data, kScript, sizeof(kScript) - 1) == 0)
    {
        RunScript(data, size);
        Phases::Mark(Phases::kScript);
        // Timers, transitions and frame listeners set up by the script get a chance to run before
        // the next input's reset cancels them.
        gView->DrawView();
        Phases::Mark(Phases::kFrame);
        return 0;
    }
    // Copies the bytes into the harness, puts its cursor on the first one and grants 64
    // operations, of which two may be calls that render the whole scene. It has to come before
    // run, which would otherwise go on with the previous program's cursor and budget.
    if (!CallHarness("start", data, size, nullptr))
    {
        std::abort();
    }
    // A frame only where the program asks for one (at most two): frames are
    // most of an input's time.
    for (int frames = 0; frames < 3; ++frames)
    {
        // Each pass runs the program until it ends or asks for a frame, and the next pass goes on
        // from the byte where it stopped. An operation byte with remainder 9 makes the request,
        // for example 9 or 19, and it does so only outside listeners. An empty input ends in the
        // first pass.
        bool more = false;
        // Besides an error that got past pcall, run also fails when a call handed out a userdata
        // whose metatable is visible to scripts. The harness notes the first such value and raises
        // the error when the pass is over.
        if (!CallHarness("run", nullptr, 0, &more))
        {
            std::abort();
        }
        Phases::Mark(Phases::kCalls);
        if (!more)
        {
            break;
        }
        // Timers and frame listeners added by the program are called in this frame, and the
        // harness's listener then takes up to six more operations from the same bytes. The frame
        // can therefore move the cursor, and the next pass starts behind what it used.
        gView->DrawView();
        Phases::Mark(Phases::kFrame);
    }
    return 0;
}
