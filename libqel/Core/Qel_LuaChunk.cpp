/*
 * Converts Lua 5.1 precompiled chunks between 4-byte and 8-byte size_t and puts that conversion in
 * front of Lua's own loading functions. The portable form uses 4-byte lengths: DumpChunk turns a
 * native dump into it, and LoadChunkBuffer turns it into this build's width before luaL_loadbuffer
 * sees it. Source text bypasses the conversion. Both directions run through ConvertChunk, whose
 * ChunkRewriter walks the input once and appends to the output as it goes. InstallChunkLoaders
 * swaps the script-facing functions for ones that end in LoadChunkBuffer or DumpChunk, so the
 * standard libraries must be open before it runs.
 */
#include "Qel_LuaChunk.hpp"

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace Qel
{

// Byte 8 holds the width of size_t, and the 4 stored here is the portable form's. Header
// overwrites that byte in a local copy, first with the source width and then with the target
// width; the other eleven bytes must match the input exactly.
const unsigned char kChunkHeader[12] = {0x1B, 0x4C, 0x75, 0x61, 0x51, 0x00,
                                        0x01, 0x04, 0x04, 0x04, 0x08, 0x00};

namespace
{

// Lua's own loader gives up at this nesting depth too ("code too deep").
const int kMaxDepth = 200;

// The tag byte in front of each constant, numbered as Lua numbers its types. A tag outside this
// list makes the chunk fail with "bad constant", because the length of what follows it would be
// unknown.
enum ConstantType
{
    kNil = 0,
    kBoolean = 1,
    kChunkNumber = 3,
    kString = 4
};

// A single forward pass over one chunk. Fields are written in the order they are read, so apart
// from the width byte in the header only string lengths change size. It borrows the input bytes
// and the output string, and both must outlive it. The cursor moves only after a check against
// Left(), which therefore cannot go negative.
class ChunkRewriter
{
public:
    ChunkRewriter(const unsigned char* in, size_t length, int fromSizeT, int toSizeT,
                  std::string& out)
        : fCursor(in), fEnd(in + length), fFrom(fromSizeT), fTo(toSizeT), fOut(out)
    {
    }

    // On failure the output keeps whatever was written before the bad spot, so callers must not
    // use it. The reasons are string literals and need no freeing. Bytes after the main function
    // are neither read nor copied.
    bool Run(const char** why)
    {
        fWhy = nullptr;
        if (!Header() || !Function(0))
        {
            *why = fWhy ? fWhy : "unexpected end";
            return false;
        }
        return true;
    }

private:
    size_t Left() const { return (size_t)(fEnd - fCursor); }

    // Keeps the first reason given and returns false, so a check can fail with a single return
    // statement.
    bool Fail(const char* why)
    {
        if (!fWhy)
        {
            fWhy = why;
        }
        return false;
    }

    bool Copy(size_t n)
    {
        if (n > Left())
        {
            return Fail("unexpected end");
        }
        fOut.append((const char*)fCursor, n);
        fCursor += n;
        return true;
    }

    bool Header()
    {
        if (Left() < sizeof(kChunkHeader))
        {
            return Fail("unexpected end");
        }
        unsigned char expected[sizeof(kChunkHeader)];
        std::memcpy(expected, kChunkHeader, sizeof(expected));
        expected[8] = (unsigned char)fFrom;
        if (std::memcmp(fCursor, expected, sizeof(expected)) != 0)
        {
            return Fail("bad header");
        }
        expected[8] = (unsigned char)fTo;
        fOut.append((const char*)expected, sizeof(expected));
        fCursor += sizeof(expected);
        return true;
    }

    // A non-negative 4-byte int, copied through.
    bool Int(uint32_t& value)
    {
        if (Left() < 4)
        {
            return Fail("unexpected end");
        }
        // Assembled byte by byte, low byte first, so neither the alignment of the cursor nor the
        // byte order of the host matters. The cursor has not moved yet; the Copy below writes the
        // same four bytes out and steps over them.
        value = (uint32_t)fCursor[0] | (uint32_t)fCursor[1] << 8 | (uint32_t)fCursor[2] << 16 |
                (uint32_t)fCursor[3] << 24;
        // Lua reads these fields as signed int, where a set top bit would mean a negative count.
        if (value > 0x7FFFFFFFu)
        {
            return Fail("bad integer");
        }
        return Copy(4);
    }

    // A count of items that each take at least itemSize bytes: a count the rest
    // of the chunk cannot hold is refused before anything loops over it.
    bool Count(uint32_t& n, size_t itemSize)
    {
        // The product is taken in 64 bits so it cannot wrap: n is below 2^31 and the item sizes
        // used here are at most 16. With n = 3 and itemSize 4, at least 12 bytes must remain after
        // the count itself.
        return Int(n) && ((uint64_t)n * itemSize <= Left() || Fail("unexpected end"));
    }

    // Rewrites one length-prefixed string, changing the width of the prefix and copying the
    // contents as they are. Going from 8 to 4, the prefix 05 00 00 00 00 00 00 00 becomes 05 00 00
    // 00 and five bytes follow. A length of zero, Lua's mark for an absent string, copies nothing
    // after the prefix.
    bool String()
    {
        if (Left() < (size_t)fFrom)
        {
            return Fail("unexpected end");
        }
        uint64_t n = 0;
        // The prefix is little-endian, so reading from its last byte down puts the high byte in
        // first.
        for (int i = fFrom - 1; i >= 0; --i)
        {
            n = n << 8 | fCursor[i];
        }
        fCursor += fFrom;
        if (n > Left())
        {
            return Fail("unexpected end");
        }
        // The narrow prefix cannot hold such a length, and writing it anyway would silently drop
        // the high bytes.
        if (fTo == 4 && n > 0xFFFFFFFFu)
        {
            return Fail("string too long");
        }
        for (int i = 0; i < fTo; ++i)
        {
            fOut.push_back((char)(i < 8 ? (n >> (8 * i)) & 0xFF : 0));
        }
        return Copy((size_t)n);
    }

    // Rewrites one function and, by recursion, those nested in it; the main function has depth 0,
    // so depths 0 to 199 pass. The sections must be visited in exactly the order of Lua's dump
    // format, since nothing in the data marks where one starts. A step skipped or swapped would
    // make later bytes be read as counts.
    bool Function(int depth)
    {
        if (depth >= kMaxDepth)
        {
            return Fail("code too deep");
        }
        uint32_t n = 0;
        // source, line defined, last line defined, upvalues, parameters, vararg, stack size
        if (!String() || !Copy(4 + 4 + 4))
        {
            return false;
        }
        // Instructions have the same size in both forms and are copied as one block. Count has
        // already shown that n * 4 fits in the remaining bytes, so the size_t product cannot
        // overflow.
        if (!Count(n, 4) || !Copy((size_t)n * 4)) // code
        {
            return false;
        }
        // One byte is the least a constant can take: a nil is just its tag.
        if (!Count(n, 1))
        {
            return false;
        }
        for (uint32_t i = 0; i < n; ++i)
        {
            if (Left() < 1)
            {
                return Fail("unexpected end");
            }
            // Read before Copy, which moves the cursor past the tag.
            int type = *fCursor;
            if (!Copy(1))
            {
                return false;
            }
            bool ok = true;
            switch (type)
            {
            case kNil:
                break;
            case kBoolean:
                ok = Copy(1);
                break;
            case kChunkNumber:
                ok = Copy(8);
                break;
            case kString:
                ok = String();
                break;
            default:
                return Fail("bad constant");
            }
            if (!ok)
            {
                return false;
            }
        }
        // One byte per nested function is only a lower bound; a count that is still too large
        // fails inside the loop when the input runs out.
        if (!Count(n, 1))
        {
            return false;
        }
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!Function(depth + 1))
            {
                return false;
            }
        }
        if (!Count(n, 4) || !Copy((size_t)n * 4)) // line info
        {
            return false;
        }
        // The smallest local is an empty name, which is just its length prefix, plus two 4-byte
        // ints: 12 bytes with a 4-byte size_t, 16 with an 8-byte one.
        if (!Count(n, (size_t)fFrom + 8)) // locals: name, start pc, end pc
        {
            return false;
        }
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!String() || !Copy(8))
            {
                return false;
            }
        }
        if (!Count(n, (size_t)fFrom)) // upvalue names
        {
            return false;
        }
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!String())
            {
                return false;
            }
        }
        return true;
    }

    const unsigned char* fCursor;
    const unsigned char* fEnd;
    int fFrom;
    int fTo;
    std::string& fOut;
    const char* fWhy = nullptr;
};

// Lua's own rendering of a chunk name in load messages.
const char* DisplayName(const char* chunkName)
{
    if (!chunkName)
    {
        return "?";
    }
    if (*chunkName == '@' || *chunkName == '=')
    {
        return chunkName + 1;
    }
    // LoadStringChecked uses the text itself as the default name, so a binary chunk loaded without
    // a name would otherwise put its raw bytes in the message.
    if (*chunkName == LUA_SIGNATURE[0])
    {
        return "binary string";
    }
    return chunkName;
}

// The lua_dump callback: appends each piece to the string passed as ud. Returning 0 tells Lua to
// go on; another value would stop the dump.
int Writer(lua_State*, const void* p, size_t size, void* ud)
{
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
    return 0;
}

} // namespace

// The input must not point into `out`, which is cleared before anything is read. Equal widths are
// accepted too, and the chunk is still walked and checked in full.
bool ConvertChunk(const unsigned char* in, size_t length, int fromSizeT, int toSizeT,
                  std::string& out, const char** why)
{
    out.clear();
    if ((fromSizeT != 4 && fromSizeT != 8) || (toSizeT != 4 && toSizeT != 8))
    {
        *why = "bad header";
        return false;
    }
    // Only an estimate: widening adds 4 bytes per string, so a chunk of many short strings can
    // outgrow it and the string then reallocates.
    out.reserve(length + length / 2);
    ChunkRewriter rewriter(in, length, fromSizeT, toSizeT, out);
    return rewriter.Run(why);
}

// Follows lua_load's contract: 0 with the function pushed, or an error status with one message
// pushed. The first byte decides between text and binary. A binary chunk must be in the portable
// form, so on a build with 8-byte size_t a raw native dump is refused with "bad header".
int LoadChunkBuffer(lua_State* L, const char* bytes, size_t size, const char* chunkName)
{
    if (size == 0 || !bytes || bytes[0] != LUA_SIGNATURE[0])
    {
        return luaL_loadbuffer(L, bytes ? bytes : "", size, chunkName);
    }
    std::string native;
    const char* why = nullptr;
    if (!ConvertChunk(reinterpret_cast<const unsigned char*>(bytes), size, 4, (int)sizeof(size_t),
                      native, &why))
    {
        lua_pushfstring(L, "%s: %s in precompiled chunk", DisplayName(chunkName), why);
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbuffer(L, native.data(), native.size(), chunkName);
}

int LoadChunkFile(lua_State* L, const char* path, const char* chunkName)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
    {
        lua_pushfstring(L, "cannot open %s", path ? path : "(null)");
        return LUA_ERRFILE;
    }
    std::string bytes;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    {
        bytes.append(buffer, got);
    }
    // The read loop ends alike on end of file and on error, and the error flag must be fetched
    // before fclose releases the stream.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
    {
        lua_pushfstring(L, "cannot read %s", path);
        return LUA_ERRFILE;
    }
    size_t start = 0;
    if (!bytes.empty() && bytes[0] == '#')
    {
        // A first line starting with '#' (a shell line) is skipped; its line
        // break stays so line numbers keep counting from the file's top.
        start = bytes.find('\n');
        if (start == std::string::npos)
        {
            start = bytes.size();
        }
        if (start < bytes.size() && bytes[start + 1] == LUA_SIGNATURE[0])
        {
            ++start; // a binary chunk begins right after the line
        }
    }
    return LoadChunkBuffer(L, bytes.data() + start, bytes.size() - start, chunkName);
}

namespace
{

// loadstring (s [, chunkname])
int LoadStringChecked(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const char* chunkName = luaL_optstring(L, 2, text);
    if (LoadChunkBuffer(L, text, length, chunkName) == 0)
    {
        return 1;
    }
    // Failure is reported as nil plus message; the message is already on top, so nil is slipped in
    // beneath it.
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// load (function [, chunkname]): the pieces are gathered, then loaded whole.
int LoadChecked(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* chunkName = luaL_optstring(L, 2, "=(load)");
    std::string text;
    for (;;)
    {
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1))
        {
            lua_pop(L, 1);
            break;
        }
        // Numbers pass this test as well, and lua_tolstring turns them into strings.
        if (!lua_isstring(L, -1))
        {
            return luaL_error(L, "reader function must return a string");
        }
        size_t length = 0;
        const char* piece = lua_tolstring(L, -1, &length);
        // Copied before the pop, after which Lua may collect the piece.
        text.append(piece, length);
        lua_pop(L, 1);
        // An empty piece ends the input just as nil does.
        if (length == 0)
        {
            break;
        }
    }
    if (LoadChunkBuffer(L, text.data(), text.size(), chunkName) == 0)
    {
        return 1;
    }
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int LoadPath(lua_State* L, const char* path)
{
    if (!path)
    {
        // Standard input, as the stock loader reads it.
        std::string text;
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        {
            text.append(buffer, got);
        }
        return LoadChunkBuffer(L, text.data(), text.size(), "=stdin");
    }
    lua_pushfstring(L, "@%s", path);
    // An own copy, because the pushed string may be collected once it is popped.
    const std::string chunkName = lua_tostring(L, -1);
    lua_pop(L, 1);
    return LoadChunkFile(L, path, chunkName.c_str());
}

// loadfile ([filename])
int LoadFileChecked(lua_State* L)
{
    if (LoadPath(L, luaL_optstring(L, 1, nullptr)) == 0)
    {
        return 1;
    }
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// dofile ([filename])
int DoFileChecked(lua_State* L)
{
    const int base = lua_gettop(L);
    if (LoadPath(L, luaL_optstring(L, 1, nullptr)) != 0)
    {
        return lua_error(L);
    }
    lua_call(L, 0, LUA_MULTRET);
    // The call replaces the loaded function with its results, so everything above base is a
    // result. With one argument base is 1; a chunk returning two values leaves the top at 3, and 2
    // is returned.
    return lua_gettop(L) - base;
}

// The package.path searcher of require: finds NAME's file as the stock one
// does and loads it through the checks.
int SearchLuaPath(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    const char* templates = lua_tostring(L, -1);
    if (!templates)
    {
        return luaL_error(L, "'package.path' must be a string");
    }
    std::string file = name;
    for (char& c : file)
    {
        if (c == '.')
        {
            c = '/';
        }
    }
    std::string tried;
    std::string found;
    // Copied because the path string is popped before the function ends. Reading package.path on
    // each call means later changes to it take effect.
    const std::string all = templates;
    size_t position = 0;
    // Tries the templates from left to right and stops at the first file that opens. For module
    // "a.b" and path "./?.lua;./?/init.lua" it tries "./a/b.lua", then "./a/b/init.lua". After the
    // last template, position is one past the size, which ends the loop.
    while (found.empty() && position <= all.size())
    {
        size_t end = all.find(';', position);
        if (end == std::string::npos)
        {
            end = all.size();
        }
        std::string candidate = all.substr(position, end - position);
        position = end + 1;
        if (candidate.empty())
        {
            continue;
        }
        // The search resumes after the inserted name, so a '?' within the name is not replaced
        // again.
        for (size_t q = candidate.find('?'); q != std::string::npos;
             q = candidate.find('?', q + file.size()))
        {
            candidate.replace(q, 1, file);
        }
        if (FILE* f = std::fopen(candidate.c_str(), "r"))
        {
            std::fclose(f);
            found = candidate;
        }
        else
        {
            tried += "\n\tno file '" + candidate + "'";
        }
    }
    lua_pop(L, 2);
    if (found.empty())
    {
        // Returning a string instead of a function tells require to move on to its next searcher
        // and to add this text to its final error.
        lua_pushlstring(L, tried.data(), tried.size());
        return 1;
    }
    if (LoadChunkFile(L, found.c_str(), ("@" + found).c_str()) != 0)
    {
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, found.c_str(),
                          lua_tostring(L, -1));
    }
    return 1;
}

// string.dump (function): the portable form, so what a script dumps it can
// load again through the checks.
int DumpPortable(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    // DumpChunk takes the function from the top of the stack, so extra arguments must go first.
    lua_settop(L, 1);
    std::string out;
    std::string error;
    if (!DumpChunk(L, out, &error))
    {
        return luaL_error(L, "unable to dump given function");
    }
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// Replaces a global only if it exists, so a state set up without one of these functions does not
// gain it here.
void ReplaceGlobal(lua_State* L, const char* name, lua_CFunction f)
{
    lua_getglobal(L, name);
    const bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (present)
    {
        lua_pushcfunction(L, f);
        lua_setglobal(L, name);
    }
}

} // namespace

void InstallChunkLoaders(lua_State* L)
{
    ReplaceGlobal(L, "loadstring", &LoadStringChecked);
    ReplaceGlobal(L, "load", &LoadChecked);
    ReplaceGlobal(L, "loadfile", &LoadFileChecked);
    ReplaceGlobal(L, "dofile", &DoFileChecked);
    lua_getglobal(L, "string");
    if (lua_istable(L, -1))
    {
        lua_pushcfunction(L, &DumpPortable);
        lua_setfield(L, -2, "dump");
    }
    lua_pop(L, 1);
    // package.loaders[2] is the stock package.path searcher.
    lua_getglobal(L, "package");
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "loaders");
        // The length test keeps the slot assignment from adding a searcher to a shorter list.
        if (lua_istable(L, -1) && lua_objlen(L, -1) >= 2)
        {
            lua_pushcfunction(L, &SearchLuaPath);
            lua_rawseti(L, -2, 2);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// Dumps the function on top of the stack and leaves it there. C functions are refused since they
// have no bytecode. `error` may be null, and after a false return `out` must not be used: it is
// either untouched or partly written.
bool DumpChunk(lua_State* L, std::string& out, std::string* error)
{
    std::string native;
    if (!lua_isfunction(L, -1) || lua_iscfunction(L, -1) || lua_dump(L, Writer, &native) != 0)
    {
        if (error)
        {
            *error = "not a Lua function";
        }
        return false;
    }
    const char* why = nullptr;
    if (!ConvertChunk(reinterpret_cast<const unsigned char*>(native.data()), native.size(),
                      (int)sizeof(size_t), 4, out, &why))
    {
        if (error)
        {
            *error = why;
        }
        return false;
    }
    return true;
}

} // namespace Qel
