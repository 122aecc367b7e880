#pragma once

#include <lua.hpp>

// The `sqlite3` Lua module: databases and prepared statements over SQLite.
// Found by `require "sqlite3"` and, for native code, by its opener's name.
extern "C" __attribute__((visibility("default"))) int luaopen_lsqlite3(lua_State* L);
