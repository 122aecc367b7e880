#pragma once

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
