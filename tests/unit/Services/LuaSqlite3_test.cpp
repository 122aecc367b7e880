/*
 * Tests the "sqlite3" Lua module from the script's side, with most of the work done in Lua code
 * and the outcome compared as one line of text. Each test gets a fresh Lua state with the module
 * in a global, and Run() executes a chunk and joins its results. Globals such as db and stmt last
 * between the Run() calls of a test, so an early call often prepares what later ones use. Much of
 * the checking concerns lifetimes: what a statement, loop, callback or function context does once
 * its database or query has ended.
 */
#include "Qel_LuaSqlite3.hpp"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A bare Lua state where `require "sqlite3"` finds the module.
class LuaSqlite3 : public testing::Test
{
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_getglobal(L, "package");
        lua_getfield(L, -1, "preload");
        // Putting the open function in package.preload lets require find the module without
        // searching for a file.
        lua_pushcfunction(L, &luaopen_lsqlite3);
        lua_setfield(L, -2, "sqlite3");
        lua_settop(L, 0);
        // Stored in a global so that every later chunk of the test can use it.
        ASSERT_EQ("", Run("sqlite3 = require 'sqlite3'"));
    }
    // Closing the state also finalizes databases and statements that a test left in globals.
    void TearDown() override { lua_close(L); }

    // Runs code; returns its results joined by spaces, or "error: ...".
    std::string Run(const std::string& code)
    {
        std::string out;
        // LUA_MULTRET keeps all results, so a script can return a code, a value and a message
        // together. The "=" makes errors begin with "test:" and the line number.
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 ||
            lua_pcall(L, 0, LUA_MULTRET, 0) != 0)
        {
            out = std::string("error: ") + lua_tostring(L, -1);
        }
        else
        {
            for (int i = 1; i <= lua_gettop(L); ++i)
            {
                // Goes through Lua's own tostring, so nil, booleans and objects with a __tostring
                // method come out as a script would see them, for example "sqlite3 database
                // (closed)".
                lua_getglobal(L, "tostring");
                lua_pushvalue(L, i);
                lua_call(L, 1, 1);
                out += (i > 1 ? " " : "") + std::string(lua_tostring(L, -1));
                // Removes the converted text so that lua_gettop() is again the number of results,
                // which the loop condition relies on.
                lua_pop(L, 1);
            }
        }
        lua_settop(L, 0);
        return out;
    }

    lua_State* L = nullptr;
};

TEST_F(LuaSqlite3, MisuseRaisesClearErrors)
{
    // Leaves four globals for the cases: an open database, a statement with one parameter, a
    // finalized statement and a closed database.
    ASSERT_EQ("", Run(R"lua(
        db = sqlite3.open_memory()
        db:exec("CREATE TABLE t (a, b); INSERT INTO t VALUES (1, 'x')")
        stmt = db:prepare("SELECT a, b FROM t WHERE a = ?")
        done = db:prepare("SELECT 1"); done:finalize()
        closed = sqlite3.open_memory(); closed:close()
    )lua"));
    // The cases share these globals and depend on their order. The one that steps stmt leaves it
    // on a row, and the next reads "x" and "a" from it. Columns count from 0, so with two columns
    // index 2 is out of range. The plain numbers are SQLite result codes: 25 for a parameter index
    // out of range, 21 for misuse and 14 for a file that cannot be opened.
    const struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"return closed:exec('SELECT 1')", "error: test:1: attempt to use closed database"},
        {"return closed:prepare('SELECT 1')", "error: test:1: attempt to use closed database"},
        {"return closed:nrows('SELECT 1')", "error: test:1: attempt to use closed database"},
        {"return closed:errmsg()", "error: test:1: attempt to use closed database"},
        {"return closed:close()", "error: test:1: attempt to use closed database"},
        {"return closed:isopen(), tostring(closed)", "false sqlite3 database (closed)"},
        {"return done:step()", "error: test:1: attempt to use closed statement"},
        {"return done:bind_values()", "error: test:1: attempt to use closed statement"},
        {"return done:get_values()", "error: test:1: attempt to use closed statement"},
        {"return done:urows()", "error: test:1: attempt to use closed statement"},
        {"return done:finalize(), done:isopen()", "0 false"},
        {"return db.exec(stmt, 'SELECT 1')",
         "error: test:1: bad argument #1 to 'exec' (sqlite3 database expected, got userdata)"},
        {"return stmt.step(db)",
         "error: test:1: bad argument #1 to 'step' (sqlite3 statement expected, got userdata)"},
        {"return sqlite3.open({})",
         "error: test:1: bad argument #1 to 'open' (string expected, got table)"},
        {"return db:exec('SELECT 1', 42)",
         "error: test:1: bad argument #2 to 'exec' (function expected, got number)"},
        {"return stmt:bind(1, {})",
         "error: test:1: bad argument #3 to 'bind' (unsupported type table)"},
        {"return stmt:bind_values(print)",
         "error: test:1: bad argument #2 to 'bind_values' (unsupported type function)"},
        {"return stmt:bind_values(1, 2)",
         "error: test:1: incorrect number of parameters to bind (2 given, 1 to bind)"},
        {"return stmt:bind(5, 1)", "25"},
        {"stmt:bind(1, 1); stmt:step(); return stmt:get_value(2)",
         "error: test:1: bad argument #1 to 'get_value' (column index out of range)"},
        {"return stmt:get_value(1), stmt:get_name(0)", "x a"},
        {"return db:prepare('  -- nothing')", "nil 21 no SQL statement to prepare"},
        {"return sqlite3.open('a\\0b')", "nil 14 file name contains a zero byte"},
    };
    for (const auto& c : cases)
    {
        // The script is added to a failure message because all cases fail on this same line.
        EXPECT_EQ(c.expected, Run(c.code)) << c.code;
    }
}

// Lua may collect a database before or after its statements; closing one
// finalizes the statements still open, which then report themselves closed.
TEST_F(LuaSqlite3, StatementsOutliveOrPrecedeTheirDatabase)
{
    EXPECT_EQ("0 false test:6: attempt to use closed statement", Run(R"lua(
        local db = sqlite3.open_memory()
        local s = db:prepare("SELECT 1")
        s:step()
        local rc = db:close()
        return rc, s:isopen(), select(2, pcall(function() return s:step() end))
    )lua"));
    // Unreachable databases and statements in every order, and loops left
    // half way: the collector finalizes all of it (the sanitizer build
    // checks that nothing is touched after release).
    EXPECT_EQ("ok", Run(R"lua(
        for i = 1, 20 do
            local db = sqlite3.open_memory()
            db:exec("CREATE TABLE t (a); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)")
            local keep = db:prepare("SELECT a FROM t")
            if i % 2 == 0 then keep:step() end
            for a in db:urows("SELECT a FROM t") do break end
            if i % 3 == 0 then db:close() end
        end
        collectgarbage(); collectgarbage()
        return "ok"
    )lua"));
}

TEST_F(LuaSqlite3, IteratorsAndExecCallbacks)
{
    // Fills the table with (1, r1), (2, r2) and (3, r3), which the following scripts read. The
    // reset after each step is needed because SQLite refuses new bindings on a statement that has
    // been stepped and not reset.
    ASSERT_EQ("", Run(R"lua(
        db = sqlite3.open_memory()
        db:exec("CREATE TABLE t (a INTEGER, b TEXT)")
        local s = db:prepare("INSERT INTO t VALUES (?, ?)")
        for i = 1, 3 do s:bind_values(i, "r" .. i); s:step(); s:reset() end
        s:finalize()
    )lua"));
    // A prepared statement's loop can run again; it is reset at its end.
    EXPECT_EQ("3 3 r1 true", Run(R"lua(
        local s = db:prepare("SELECT a, b FROM t ORDER BY a")
        local n, m = 0, 0
        for row in s:rows() do n = n + 1 end
        local first
        for a, b in s:urows() do m = m + 1; first = first or b end
        return n, m, first, s:finalize() == sqlite3.OK
    )lua"));
    // Rows reach the callback with names; a non-zero answer stops the run.
    EXPECT_EQ("4 a=1,b=r1;a=2,b=r2;", Run(R"lua(
        local seen = ""
        local rc = db:exec("SELECT a, b FROM t ORDER BY a", function(udata, n, values, names)
            for i = 1, n do seen = seen .. names[i] .. "=" .. values[i] .. (i < n and "," or ";") end
            udata.count = udata.count + 1
            if udata.count == 2 then return 1 end
            return 0
        end, {count = 0})
        return rc, seen
    )lua"));
    // An error in the callback reaches the caller and leaves no statement
    // running: the table can be dropped at once.
    EXPECT_EQ("false test:3: boom 0", Run(R"lua(
        local ok, message = pcall(db.exec, db, "SELECT a FROM t", function()
            error("boom")
        end)
        return ok, message, db:exec("DROP TABLE t")
    )lua"));
    // Closing the database inside a loop ends the loop with an error rather
    // than stepping a finalized statement.
    EXPECT_EQ("false test:5: attempt to use closed statement", Run(R"lua(
        local other = sqlite3.open_memory()
        other:exec("CREATE TABLE t (a); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)")
        return pcall(function()
            for a in other:urows("SELECT a FROM t") do other:close() end
        end)
    )lua"));
    // Here the callback closes the database that is running it and then returns 0 to go on, so
    // exec itself has to notice. The message has no "test:" position because pcall calls exec
    // directly and there is no Lua line to name.
    EXPECT_EQ("false attempt to use closed database", Run(R"lua(
        local other = sqlite3.open_memory()
        other:exec("CREATE TABLE t (a); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)")
        return pcall(other.exec, other, "SELECT a FROM t", function() other:close() return 0 end)
    )lua"));
}

TEST_F(LuaSqlite3, FunctionsWrittenInLua)
{
    // Registers both ways of answering: "twice" sets its result through the context, and "tag"
    // returns it and reads the "#" given at registration as user data. "product" keeps its running
    // value in the aggregate data, which is nil on the first row of a group, hence the "or 1".
    ASSERT_EQ("", Run(R"lua(
        db = sqlite3.open_memory()
        db:exec("CREATE TABLE t (g TEXT, v INTEGER)")
        local s = db:prepare("INSERT INTO t VALUES (?, ?)")
        for _, row in ipairs{{"a", 1}, {"a", 2}, {"b", 5}} do
            s:bind_values(row[1], row[2]); s:step(); s:reset()
        end
        s:finalize()
        db:create_function("twice", 1, function(ctx, x) ctx:result(x * 2) end)
        db:create_function("tag", 1, function(ctx, x) return ctx:user_data() .. x end, "#")
        db:create_aggregate("product", 1, function(ctx, x)
            ctx:set_aggregate_data((ctx:get_aggregate_data() or 1) * x)
        end, function(ctx) ctx:result(ctx:get_aggregate_data() or 0) end)
    )lua"));
    // Ordered by v, the first row is ("a", 1), so the values are 1 * 2 = 2, 2 * 2 = 4 and "#"
    // joined with "a".
    EXPECT_EQ("2 4 #a", Run(R"lua(
        local s = db:prepare("SELECT twice(v), twice(2), tag(g) FROM t ORDER BY v")
        s:step()
        local a, b, c = s:get_uvalues()
        s:finalize()
        return a, b, c
    )lua"));
    // Group a gives 1 * 2 = 2 and group b gives 5, so data must not leak between groups. The last
    // query matches no row: the step function is not called, the final function finds nil and
    // answers 0.
    EXPECT_EQ("a=2 b=5 empty=0", Run(R"lua(
        local out = {}
        for g, p in db:urows("SELECT g, product(v) FROM t GROUP BY g ORDER BY g") do
            out[#out + 1] = g .. "=" .. p
        end
        for p in db:urows("SELECT product(v) FROM t WHERE v > 100") do
            out[#out + 1] = "empty=" .. p
        end
        return table.concat(out, " ")
    )lua"));
    // A group cut short by a reset leaves nothing behind for the next run.
    EXPECT_EQ("a=2 b=5", Run(R"lua(
        local s = db:prepare("SELECT g, product(v) FROM t GROUP BY g ORDER BY g")
        s:step(); s:reset()
        local out = {}
        for g, p in s:urows() do out[#out + 1] = g .. "=" .. p end
        s:finalize()
        return table.concat(out, " ")
    )lua"));
    // Errors inside a function become the statement's error; the database
    // cannot be closed, nor the running statement finalized, from inside.
    EXPECT_EQ("1 test:2: bad | 1 attempt to close a database while one of its functions runs | "
              "true",
              Run(R"lua(
        db:create_function("bad", 0, function() error("bad") end)
        db:create_function("closer", 0, function() db:close() end)
        local out = {}
        for _, sql in ipairs{"SELECT bad()", "SELECT closer()"} do
            local s = db:prepare(sql)
            out[#out + 1] = s:step() .. " " .. db:errmsg():gsub("^.-: attempt", "attempt")
            s:finalize()
        end
        out[#out + 1] = tostring(db:isopen())
        return table.concat(out, " | ")
    )lua"));
    // s is declared before the function so that the closure sees the statement assigned to it
    // later. The attempt to finalize fails the step with code 1, and the same call works once the
    // step has returned.
    EXPECT_EQ("1 test:3: attempt to finalize a running statement", Run(R"lua(
        local s
        db:create_function("finalizer", 0, function() s:finalize() end)
        s = db:prepare("SELECT finalizer()")
        local rc = s:step()
        s:finalize()
        return rc, db:errmsg()
    )lua"));
    // The context is good for the duration of the call. The script keeps it in a variable, and
    // using it after the query raises an error instead of writing a result.
    EXPECT_EQ("false test:5: attempt to use an expired function context", Run(R"lua(
        local kept
        db:create_function("keep", 0, function(ctx) kept = ctx; return 1 end)
        for _ in db:nrows("SELECT keep()") do end
        return pcall(function() kept:result(1) end)
    )lua"));
    // A database only reachable through a running loop stays open.
    EXPECT_EQ("2", Run(R"lua(
        local n = 0
        local function open()
            local d = sqlite3.open_memory()
            d:exec("CREATE TABLE x (a); INSERT INTO x VALUES (1); INSERT INTO x VALUES (2)")
            return d
        end
        for a in open():urows("SELECT a FROM x") do collectgarbage(); n = n + 1 end
        return n
    )lua"));
}

// A name beginning "file:" is a file in the current directory, whatever
// query it carries, unless the script asks for URIs.
TEST_F(LuaSqlite3, PathsOpenAsGiven)
{
    char folder[] = "/tmp/korvel-sqlite-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    // Remembers the working directory, because the test has to change it to open a file by a
    // relative name.
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof previous));
    ASSERT_EQ(0, chdir(folder));
    const char* const kName = "file:game.db?mode=memory";
    // The two zeros are the codes of the exec and of the close, evaluated in that order.
    EXPECT_EQ("0 0", Run(R"lua(
        local db = sqlite3.open("file:game.db?mode=memory")
        return db:exec("CREATE TABLE t (a)"), db:close()
    )lua"));
    struct stat info;
    // A file with the full name, query part included, shows that the name was taken literally; a
    // database in memory would have left no file.
    EXPECT_EQ(0, stat(kName, &info));
    // Opens the same name again and counts the tables. One means that the table was stored on
    // disk; a memory database would start empty and give 0.
    EXPECT_EQ("1", Run(R"lua(
        local db = sqlite3.open("file:game.db?mode=memory")
        local n = 0
        for _ in db:nrows("SELECT name FROM sqlite_master") do n = n + 1 end
        db:close()
        return n
    )lua"));
    // rmdir() removes empty folders only, so the database file goes first, and the old working
    // directory is restored before the folder is deleted.
    unlink(kName);
    EXPECT_EQ(0, chdir(previous));
    rmdir(folder);
}

} // namespace
