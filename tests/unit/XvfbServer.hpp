#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// The display number a test's own xvfb-run starts looking from. `xvfb-run -a`
// takes the first number without a lock file, so two runs started at the same
// moment can both pick :99; one X server then fails and its client may reach
// the other test's screen. Starting each process at its own number keeps
// parallel tests on their own servers.
inline int XvfbFirstServer()
{
    return 100 + static_cast<int>(getpid() % 4000);
}

// The path of the running test program.
inline std::string XvfbSelfPath()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

// Without a display, runs the program's tests that `filter` (a gtest filter)
// selects again under one xvfb-run on a 320x240 screen, reports that run and
// returns from the calling test; skips when xvfb-run is missing too. The
// shard settings are left out of that run, or a sharded run would give the
// child only its share of the filter's tests. The server runs with -noreset:
// by default Xvfb resets when its last client disconnects, and a test that
// opens its next window during the reset finds no X server (SDL then falls
// back to another video driver, with a 1024x768 screen and no X window) or
// has its connection cut (SIGPIPE).
#define RUN_UNDER_XVFB(filter)                                                                     \
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))                                       \
    {                                                                                              \
        if (std::getenv("KORVEL_UNDER_XVFB"))                                                      \
        {                                                                                          \
            FAIL() << "xvfb-run gave no display";                                                  \
        }                                                                                          \
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)                               \
        {                                                                                          \
            GTEST_SKIP() << "no display and no xvfb-run";                                          \
        }                                                                                          \
        const std::string command =                                                                \
            "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX KORVEL_UNDER_XVFB=1 xvfb-run -a -n " + \
            std::to_string(XvfbFirstServer()) + " -s '-screen 0 320x240x24 -noreset' '" +          \
            XvfbSelfPath() + "' --gtest_filter=" + std::string(filter);                            \
        const int status = std::system(command.c_str());                                           \
        ASSERT_TRUE(WIFEXITED(status));                                                            \
        EXPECT_EQ(WEXITSTATUS(status), 0) << command;                                              \
        return;                                                                                    \
    }
