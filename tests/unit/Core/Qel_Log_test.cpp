// The log sink writing to a file (as when standard output is a pipe), and the
// scripts' print on top of it.

#include "KorvelLua.h"
#include "Qel_Log.hpp"
#include "Qel_LogSwitch.hpp"
#include "Qel_LuaLibBase.hpp"
#include "StdoutCapture.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <thread>
#include <vector>

namespace
{

TEST(LogSink, EveryCallIsOneLineOnAPipe)
{
    struct Case
    {
        const char* what;
        const char* text; // logged through "%s"
        const char* expected;
    };
    // One final newline is absorbed into the line's own ending, and inner ones become carriage
    // returns: "a\nb\n" turns into "a\rb" plus a single newline. A reader can therefore split the
    // log at newlines and get one call per line.
    const Case cases[] = {
        {"plain", "hello", "korvel: hello\n"},
        {"final newline kept single", "hello\n", "korvel: hello\n"},
        {"inner newlines joined", "a\nb\nc", "korvel: a\rb\rc\n"},
        {"inner and final", "a\nb\n", "korvel: a\rb\n"},
        {"empty", "", "korvel: \n"},
        {"UTF-8", "h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C \xE2\x9C\x93",
         "korvel: h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C \xE2\x9C\x93\n"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps earlier output out of the comparison.
        StdoutCapture capture;
        Qel_LogPrintf("%s", c.text);
        EXPECT_EQ(c.expected, capture.Take()) << c.what;
    }
}

TEST(LogSink, FormattedLinesFollowTheSameRules)
{
    StdoutCapture capture;
    // Newlines from the format and from the arguments are treated alike, so the joining must work
    // on the formatted text. Only the last one, from the format, ends the line.
    Qel_LogPrintf("ERROR: %s\n%s%s\n", "Runtime error", "main.lua:3: boom",
                  "\nstack traceback:\n\t[C]: ?");
    KorvelLog("%d \xC3\xA9l\xC3\xA8ves, %s\n", 12, "\xE6\x97\xA5\xE6\x9C\xAC");
    KorvelLog("no newline %.1f", 2.5);
    EXPECT_EQ("korvel: ERROR: Runtime error\rmain.lua:3: boom\rstack traceback:\r\t[C]: ?\n"
              "korvel: 12 \xC3\xA9l\xC3\xA8ves, \xE6\x97\xA5\xE6\x9C\xAC\n"
              "korvel: no newline 2.5\n",
              capture.Take());
}

TEST(LogSink, PrefixIsTheProcessName)
{
    // The name given to the capture is the one expected in front of the line.
    StdoutCapture capture("my game");
    Qel_LogPrintf("x");
    EXPECT_EQ("my game: x\n", capture.Take());
}

TEST(LogSink, SwitchedOffWritesNothing)
{
    StdoutCapture capture;
    Qel_LogDisable();
    Qel_LogPrintf("hidden");
    KorvelLog("hidden %d", 1);
    // Switch logging on again before leaving, or later tests would find their output missing.
    Qel_LogEnable();
    Qel_LogPrintf("shown");
    EXPECT_EQ("korvel: shown\n", capture.Take());
}

TEST(LogSink, LinesFromSeveralThreadsNeverInterleave)
{
    const int kThreads = 4;
    const int kLines = 2000;
    std::string log;
    {
        // This scope ends the capture before the checks below, which may print failures
        // themselves.
        StdoutCapture capture;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back(
                [t]
                {
                    for (int i = 0; i < kLines; ++i)
                    {
                        // Alternating between the two entry points makes them compete with each
                        // other as well as with themselves.
                        if (i % 2)
                        {
                            Qel_LogPrintf("%s", "thread line\n");
                        }
                        else
                        {
                            KorvelLog("thread %d line %d", t, i);
                        }
                    }
                });
        }
        for (std::thread& thread : threads)
        {
            // Wait for all threads before taking the text, or late lines would be lost.
            thread.join();
        }
        log = capture.Take();
    }
    int lines = 0;
    size_t start = 0;
    // Each round cuts out the text up to the next newline and starts again after it. If the log
    // ended in the middle of a line, the start would stay short of the log's size.
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
    {
        const std::string line = log.substr(start, end - start);
        int t = -1, i = -1;
        char tail = 0;
        const bool numbered =
            std::sscanf(line.c_str(), "korvel: thread %d line %d%c", &t, &i, &tail) == 2;
        ASSERT_TRUE(line == "korvel: thread line" || numbered) << "line " << lines << ": " << line;
        ++lines;
    }
    EXPECT_EQ(start, log.size());
    // 4 threads with 2000 lines each must give 8000, so a lost or split line shows up here.
    EXPECT_EQ(kThreads * kLines, lines);
}

// Gives each test its own Lua state, in which the global print is replaced by the one from the
// engine's base library.
class ScriptPrint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_pushcfunction(L, &Qel::LuaLibBase::Open);
        // The library opener receives the library's name as its argument, and the next chunk
        // relies on a global table of that name.
        lua_pushstring(L, "korvelbaselib");
        lua_call(L, 1, 0);
        luaL_dostring(L, "print = korvelbaselib.print");
    }
    void TearDown() override { lua_close(L); }

    // Runs a chunk and returns its error message, or "" when it succeeded.
    std::string Run(const char* chunk)
    {
        if (luaL_dostring(L, chunk) == 0)
        {
            return "";
        }
        // Copy the message before the pop, because Lua may collect the string once it is off the
        // stack.
        std::string message = lua_tostring(L, -1);
        lua_pop(L, 1);
        return message;
    }

    lua_State* L = nullptr;
};

TEST_F(ScriptPrint, JoinsArgumentsWithTabsInOneLine)
{
    // Without arguments print still writes a line, holding just the prefix. A newline inside an
    // argument follows the sink's rule and becomes a carriage return.
    StdoutCapture capture;
    EXPECT_EQ("", Run("print(1, nil, true)"));
    EXPECT_EQ("", Run("print()"));
    EXPECT_EQ("", Run("print('two\\nlines', setmetatable({}, {__tostring = function() "
                      "return 'obj' end}))"));
    EXPECT_EQ("korvel: 1\tnil\ttrue\n"
              "korvel: \n"
              "korvel: two\rlines\tobj\n",
              capture.Take());
}

TEST_F(ScriptPrint, ToStringMustReturnAString)
{
    StdoutCapture capture;
    // The first argument is valid, so a print that wrote while converting would leave "before" in
    // the log. The text must be complete before anything goes out.
    const std::string message =
        Run("print('before', setmetatable({}, {__tostring = function() return {} end}))");
    EXPECT_NE(std::string::npos, message.find("'tostring' must return a string to 'print'"))
        << message;
    EXPECT_EQ("", Run("print('still works')"));
    // Nothing of the failed call was printed.
    EXPECT_EQ("korvel: still works\n", capture.Take());
}

} // namespace
