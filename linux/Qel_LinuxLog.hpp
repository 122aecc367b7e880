#pragma once

// The host layer's log lines go to the engine's log sink once it exists in the
// build; until then straight to standard output, one unbuffered line a call.
#if __has_include("Qel_Log.hpp")
#include "Qel_Log.hpp"
#define QEL_LINUX_LOG(...) Qel_LogPrintf(__VA_ARGS__)
#else
#include <cstdio>
#define QEL_LINUX_LOG(...)                                                                         \
    do                                                                                             \
    {                                                                                              \
        std::printf(__VA_ARGS__);                                                                  \
        std::printf("\n");                                                                         \
        std::fflush(stdout);                                                                       \
    } while (0)
#endif
