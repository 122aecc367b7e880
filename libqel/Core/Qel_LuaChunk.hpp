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

// Like luaL_loadfile, under the given chunk name: a first line starting with
// '#' is skipped, and what follows goes through LoadChunkBuffer, so a binary
// chunk loads only in the portable form. LUA_ERRFILE with "cannot open PATH"
// or "cannot read PATH" when the file cannot be had.
int LoadChunkFile(lua_State* L, const char* path, const char* chunkName);

// Makes every way a script loads code from outside go through LoadChunkBuffer:
// the globals loadstring, load, loadfile and dofile (those present) and the
// package.path searcher of require; string.dump writes the portable form, so
// what a script dumps loads again. Call after the standard libraries open.
void InstallChunkLoaders(lua_State* L);

// Dumps the Lua function on top of the stack (left in place) in the portable
// form. False with a reason in *error when the function cannot be represented.
bool DumpChunk(lua_State* L, std::string& out, std::string* error);

// The raw rewriting, exposed for tests and fuzzing: converts a chunk whose header
// has size_t width fromSizeT into one with toSizeT (4 or 8). On failure returns
// false and sets *why to Lua's own wording ("unexpected end", "bad header"...).
bool ConvertChunk(const unsigned char* in, size_t length, int fromSizeT, int toSizeT,
                  std::string& out, const char** why);

} // namespace Qel
