#pragma once

#include <lua.hpp>

namespace Qel
{

// A script's os.exit. The process does not end inside the script: the call
// records the status, unwinds the script (a pcall in it cannot catch the
// unwinding and go on), and the host then takes the same orderly end as
// after native.requestExit (what was written is committed, transfers are
// cancelled and their temporary files removed) and exits with the status.
class ExitRequest
{
public:
    // Replaces os.exit in the state's `os` table.
    static void Install(lua_State* L);

    // True once a script called os.exit.
    static bool IsRequested();
    // The status os.exit was given (0 before).
    static int Status();
    // True while the scripts that were running still unwind: their errors
    // are the exit, not failures to report. The host ends this before the
    // end of the game runs Lua again ("applicationExit", finalizers).
    static bool IsUnwinding();
    static void EndUnwinding();
    // Forgets a request (tests that make several runtimes in one process).
    static void Reset();

    // os.exit([status]): true or nothing is 0, false is 1, a number is
    // taken modulo 256 as the shell sees it.
    static int Exit(lua_State* L);
};

} // namespace Qel
