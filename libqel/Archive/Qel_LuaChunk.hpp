#pragma once

#include <cstddef>
#include <string>

struct lua_State;

namespace Qel
{

// Compiled chunks travel in one portable form: Lua 5.1, little-endian, 4-byte int,
// 4-byte size_t, 4-byte instructions, 8-byte floating-point numbers. Our VM is a
// stock 64-bit Lua whose chunks carry an 8-byte size_t, so chunks are rewritten in
// memory on the way in (LoadChunkBuffer) and on the way out (DumpChunk).
extern const unsigned char kChunkHeader[12];

// Like luaL_loadbuffer: pushes the compiled function (status 0) or a message
// (LUA_ERRSYNTAX or LUA_ERRMEM). Source text loads as usual; a binary chunk
// loads only with kChunkHeader. Any other binary header, a truncated chunk or a
// length running past the end is refused before Lua sees a byte of it.
int LoadChunkBuffer(lua_State* L, const char* bytes, size_t size, const char* chunkName);

// Dumps the Lua function on top of the stack (left in place) in the portable
// form. False with a reason in *error when the function cannot be represented.
bool DumpChunk(lua_State* L, std::string& out, std::string* error);

// The raw rewriting, exposed for tests and fuzzing: converts a chunk whose header
// has size_t width fromSizeT into one with toSizeT (4 or 8). On failure returns
// false and sets *why to Lua's own wording ("unexpected end", "bad header"...).
bool ConvertChunk(const unsigned char* in, size_t length, int fromSizeT, int toSizeT,
                  std::string& out, const char** why);

} // namespace Qel
