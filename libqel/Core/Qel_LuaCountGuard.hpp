#pragma once

#include <cstdint>

struct lua_State;

namespace Qel
{
namespace LuaCountGuard
{

// Arguments a guard checks: bit i for argument i + 1; kAllArguments for all.
constexpr std::uint32_t kAllArguments = 0xFFFFFFFFu;

// Replaces the function at key `name` of the table at `table` with a closure
// that first checks each number among the chosen arguments: NaN, the
// infinities and values outside [lo, hi] raise "bad argument #N to 'name'
// (number out of range)"; then it calls the original with the same
// arguments and returns its results. Other values pass untouched. A key that
// does not hold a function is left alone.
void Wrap(lua_State* L, int table, const char* name, double lo, double hi,
          std::uint32_t arguments = kAllArguments);

// package.preload's opener for "lpeg": Debian's module with every function
// and every operator of its patterns guarded, since a number there is a
// pattern size or a repetition count the module allocates for unchecked.
int OpenLpeg(lua_State* L);

} // namespace LuaCountGuard
} // namespace Qel
