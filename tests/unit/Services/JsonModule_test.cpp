/*
 * Runs small Lua scripts against the built-in "json" module and compares the text they return. The
 * fixture makes a plain Lua state for each test and registers a loader for every entry of the
 * embedded module table, so require compiles a module's source on first use. Run() then executes a
 * script and turns its result or its error into a string. Because print is replaced, warnings from
 * the module can be checked through the "printed" table. Scripts in one test share the state, so
 * loaded modules and globals carry over from one Run() to the next.
 */
#include "Qel_EmbeddedModules.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <lua.hpp>
#include <string>

namespace
{

// A bare Lua state whose package.preload holds the built-in modules, and
// whose print collects into the global "printed".
class JsonModule : public testing::Test
{
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_getglobal(L, "package");
        lua_getfield(L, -1, "preload");
        // The table ends with an entry whose name is null.
        for (const Qel::EmbeddedModule* m = Qel::kEmbeddedModules; m->name; ++m)
        {
            lua_pushstring(L, m->name);
            // One C function serves all modules; the name stored as its upvalue tells Open() which
            // one to load.
            lua_pushcclosure(L, &JsonModule::Open, 1);
            lua_setfield(L, -2, m->name);
        }
        lua_settop(L, 0);
        // Replaces print after the libraries are open. Arguments are joined with tabs and nothing
        // reaches the console.
        ASSERT_EQ("", Run("printed = {}; function print(...) "
                          "printed[#printed + 1] = table.concat({...}, '\\t') end"));
    }
    void TearDown() override { lua_close(L); }

    static int Open(lua_State* L)
    {
        const char* name = lua_tostring(L, lua_upvalueindex(1));
        for (const Qel::EmbeddedModule* m = Qel::kEmbeddedModules; m->name; ++m)
        {
            if (std::string(m->name) == name)
            {
                // On failure the error message is left on the stack, and lua_error() raises it to
                // the script that called require.
                if (luaL_loadbuffer(L, reinterpret_cast<const char*>(m->data), m->size, name) != 0)
                {
                    return lua_error(L);
                }
                // Moves the compiled chunk below the arguments, as lua_call() expects. For one
                // argument the stack goes from (name, chunk) to (chunk, name), and gettop - 1
                // gives the argument count 1.
                lua_insert(L, 1);
                lua_call(L, lua_gettop(L) - 1, 1);
                return 1;
            }
        }
        return 0;
    }

    // Runs code as the chunk "game"; returns its string result or "error: ...".
    std::string Run(const std::string& code)
    {
        std::string out;
        // The "=" makes Lua use "game" as the chunk name unchanged, so errors read "game:1: ...".
        if (luaL_loadbuffer(L, code.data(), code.size(), "=game") != 0 ||
            lua_pcall(L, 0, 1, 0) != 0)
        {
            // The message is copied into a C++ string before the stack is cleared, since Lua may
            // free its own copy afterwards.
            out = std::string("error: ") + lua_tostring(L, -1);
        }
        else if (lua_isstring(L, -1))
        {
            // Numbers count as strings here, but nil and booleans leave the result empty, which is
            // why scripts wrap those in tostring().
            out = lua_tostring(L, -1);
        }
        lua_settop(L, 0);
        return out;
    }

    lua_State* L = nullptr;
};

TEST_F(JsonModule, LoadsOnceOverDkjson)
{
    // Both names give the same table, so the version seen through "json" is the field of the
    // dkjson table itself.
    EXPECT_EQ("true true dkjson 2.6-1", Run(R"(
        local a = require "json"
        local b = require "json"
        return tostring(a == b) .. " " .. tostring(a == require "dkjson") .. " " .. a.version
    )"));
    // Loading the source again (a cleared package.loaded) tags the version once.
    EXPECT_EQ("dkjson 2.6-1", Run(R"(
        require "json"
        package.loaded.json = nil
        return require("json").version
    )"));
}

TEST_F(JsonModule, NilArgumentsRaiseAtTheCallersLevel)
{
    EXPECT_EQ("error: game:3: json.decode called with nil string", Run(R"(
        local json = require "json"
        json.decode(nil)
    )"));
    EXPECT_EQ("error: game:1: json.prettify called with nil string",
              Run("require('json').prettify(nil)"));
    EXPECT_EQ("error: game:1: json.prettify takes a string or a table (got number)",
              Run("require('json').prettify(5)"));
    std::string invalid = Run("require('json').prettify('{\"a\":')");
    // Compares just the beginning, as the text after "invalid input: " comes from the decoder.
    EXPECT_EQ(0u, invalid.find("error: game:1: json.prettify: invalid input: ")) << invalid;
}

TEST_F(JsonModule, PrettifyAcceptsOnlyTrailingWhiteSpace)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    // The double backslashes pass the escapes through C++, so Lua is the one that turns "\\n" into
    // a line break inside its quoted string.
    for (const Case& c : {Case{"[1,2]", true}, Case{"[1,2]\\n", true},
                          Case{"[1,2] \\r\\n\\t ", true}, Case{"[1,2]x", false},
                          Case{"[1,2]\\nx", false}, Case{"[1]]", false}, Case{"{}  {}", false}})
    {
        std::string result =
            Run(std::string("printed = {}; local r = require('json').prettify('") + c.text +
                "'); return tostring(r ~= nil) .. '|' .. " + "table.concat(printed, ';')");
        if (c.accepted)
        {
            EXPECT_EQ("true|", result) << c.text;
        }
        else
        {
            // Rejected text gives nil and a printed warning, not a raised error; otherwise Run()
            // would have returned "error: ...".
            EXPECT_EQ("false|Warning: json.prettify: extra data at end of JSON", result) << c.text;
        }
    }
}

TEST_F(JsonModule, PrettifySortsTopLevelKeysAndIndents)
{
    std::string out = Run("return require('json').prettify('{\"b\":1,\"a\":{\"y\":2,\"x\":3}}')");
    size_t a = out.find("\"a\"");
    size_t b = out.find("\"b\"");
    ASSERT_NE(std::string::npos, a) << out;
    // "b" comes first in the input, so finding "a" earlier shows that the keys were sorted.
    EXPECT_LT(a, b) << out;
    EXPECT_NE(std::string::npos, out.find("\n  ")) << out;
    // Keys of both kinds: numbers first, no comparison error.
    EXPECT_EQ("ok", Run(R"(
        local s = require('json').prettify({ [2] = "two", z = 1, [1] = "one", a = 2 })
        assert(s:find('"a"') < s:find('"z"'), s)
        return "ok"
    )"));
}

TEST_F(JsonModule, EncodeTurnsUnsupportedValuesIntoText)
{
    EXPECT_EQ("[1,\"<type 'function' is not supported by JSON.>\"]",
              Run("return require('json').encode({1, print})"));
    // An exception callback that returns nil and a message makes encode raise an error, which
    // pcall turns into false and text containing "mine".
    std::string custom = Run(R"(
        local ok, err = pcall(require('json').encode, {print}, { exception = function() return nil, "mine" end })
        return tostring(ok) .. " " .. tostring(err)
    )");
    EXPECT_NE(std::string::npos, custom.find("false")) << custom;
    EXPECT_NE(std::string::npos, custom.find("mine")) << custom;
    // Passing j.null to decode keeps the null as a value, so it survives the round trip. The extra
    // parentheses cut decode's results down to the first; otherwise the position would reach
    // encode as its second argument.
    EXPECT_EQ("{\"k\":[true,null]}",
              Run("local j = require('json'); "
                  "return j.encode((j.decode('{\"k\":[true,null]}', 1, j.null)))"));
}

TEST_F(JsonModule, AFailedEncodeLeavesNothingInTheCallersState)
{
    // A state table kept for many calls (a game's options) stays usable after
    // a call that failed: each later call answers its own text.
    EXPECT_EQ("false [1,2] [3] 1 nil nil", Run(R"(
        local json = require "json"
        local options = { indent = false }
        local failing = setmetatable({}, { __tojson = function() error("no") end })
        local ok = pcall(json.encode, failing, options)
        local first = json.encode({1, 2}, options)
        local second = json.encode({3}, options)
        local keys = 0
        for k in pairs(options) do if k ~= "exception" then keys = keys + 1 end end
        return table.concat({tostring(ok), first, second, keys, tostring(options.buffer),
                             tostring(options.bufferlen)}, " ")
    )"));
    // A buffer the caller gives is filled as dkjson documents.
    EXPECT_EQ("true [1] 3", Run(R"(
        local json = require "json"
        local buffer = {}
        local state = { buffer = buffer }
        local answer = json.encode({1}, state)
        return tostring(answer) .. " " .. table.concat(buffer) .. " " .. state.bufferlen
    )"));
}

TEST_F(JsonModule, DecodeFile)
{
    char path[] = "/tmp/korvel-json-XXXXXX";
    // mkstemp() creates the file and opens it. fdopen() takes over the descriptor, so fclose()
    // closes both.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    std::fputs("{\"n\": 3}", f);
    std::fclose(f);
    // A good file gives the value, position 0 and no error.
    EXPECT_EQ("3 0 nil", Run(std::string("local v, p, e = require('json').decodeFile('") + path +
                             "'); return v.n .. ' ' .. p .. ' ' .. tostring(e)"));
    f = std::fopen(path, "w");
    std::fputs("{\"n\": ", f);
    std::fclose(f);
    std::string bad = Run(std::string("local v, p, e = require('json').decodeFile('") + path +
                          "'); return tostring(v) .. ' ' .. p .. ' ' .. tostring(e)");
    EXPECT_EQ(0u, bad.find("nil ")) << bad;
    // For broken JSON the position is not 0, which tells it apart from a file that could not be
    // opened.
    EXPECT_EQ(std::string::npos, bad.find(" 0 ")) << bad;
    // The path is now known to be missing, as the next call needs.
    std::remove(path);
    EXPECT_EQ(std::string("nil 0 Cannot open file ") + path + ": No such file or directory",
              Run(std::string("local v, p, e = require('json').decodeFile('") + path +
                  "'); return tostring(v) .. ' ' .. p .. ' ' .. e"));
    // A directory opens but cannot be read: the same answer, no internal error.
    EXPECT_EQ("nil 0 Cannot open file Is a directory",
              Run("local v, p, e = require('json').decodeFile('/tmp'); "
                  "return tostring(v) .. ' ' .. p .. ' ' .. e"));
}

TEST_F(JsonModule, DeepNestingIsAnAnswerNotAnError)
{
    // With 100000 levels left open, decode has to give up through its return values: nil, a
    // position and a message. A raised error would come back from Run() as "error: ...".
    for (const char* open : {"[", "{\"a\":"})
    {
        const std::string result =
            Run(std::string("local v, p, e = require('json').decode(string.rep('") + open +
                "', 100000)); return tostring(v) .. '|' .. type(p) .. '|' .. type(e)");
        EXPECT_EQ("nil|number|string", result) << open;
    }
}

} // namespace
