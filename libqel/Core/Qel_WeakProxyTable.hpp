#pragma once

#include <cstddef>

struct lua_State;
struct luaL_Reg;

namespace Qel
{

// The plumbing of userdata that stand for a native object, one userdata per
// object while Lua holds it: a registry table with weak values, found by the
// address of a static byte (`table`), maps a native address (`key`) to the
// userdata. The entry of a collected userdata disappears with it; an entry
// left by an earlier object at the same address is told apart by comparing
// the userdata with the box the object knows.
namespace WeakProxyTable
{

// Pushes the userdata recorded under `key` and returns true when it is
// `box`; otherwise pushes nothing and returns false.
bool PushRecorded(lua_State* L, const char* table, const void* key, const void* box);

// Pushes a new userdata of `size` bytes whose metatable is the registry's
// `metatableName`, filled with `methods` when first made; returns its memory.
void* NewBox(lua_State* L, std::size_t size, const char* metatableName, const luaL_Reg* methods);

// Records the userdata on the top of the stack under `key` (it stays there).
void Record(lua_State* L, const char* table, const void* key);

} // namespace WeakProxyTable

} // namespace Qel
