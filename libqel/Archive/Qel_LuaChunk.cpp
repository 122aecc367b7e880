/*
 * Rewrites precompiled Lua chunks between a 4-byte and an 8-byte size_t, which affects one header
 * byte and the length in front of each string. ChunkRewriter walks the input once, function by
 * function, copying fields to the output and testing lengths against the bytes left before using
 * them. LoadChunkBuffer converts to the native width before Lua gets the chunk, and DumpChunk
 * converts what lua_dump produced to the portable width. Both go through ConvertChunk, whose
 * output is usable only when it returns true.
 */
#include "Qel_LuaChunk.hpp"

#include <lua.hpp>

#include <cstdint>
#include <cstring>

namespace Qel
{

// Byte 8 is the width of size_t; Header() replaces it with the width expected or produced.
const unsigned char kChunkHeader[12] = {0x1B, 0x4C, 0x75, 0x61, 0x51, 0x00,
                                        0x01, 0x04, 0x04, 0x04, 0x08, 0x00};

namespace
{

// Lua's own loader gives up at this nesting depth too ("code too deep").
const int kMaxDepth = 200;

enum ConstantType
{
    kNil = 0,
    kBoolean = 1,
    kNumber = 3,
    kString = 4
};

// The cursor only moves forward and stays within fEnd, because each step tests Left() first.
// Output is appended during the walk, so a failure leaves a partial chunk in fOut.
class ChunkRewriter
{
public:
    ChunkRewriter(const unsigned char* in, size_t length, int fromSizeT, int toSizeT,
                  std::string& out)
        : fCursor(in), fEnd(in + length), fFrom(fromSizeT), fTo(toSizeT), fOut(out)
    {
    }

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

    // Keeps the first reason given and returns false, so a caller can return the call itself.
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
        // All 12 bytes have to match, so the version, the byte order and the other widths cannot
        // differ, only size_t.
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
        value = (uint32_t)fCursor[0] | (uint32_t)fCursor[1] << 8 | (uint32_t)fCursor[2] << 16 |
                (uint32_t)fCursor[3] << 24;
        // Lua stores these as signed ints, so a set top bit would mean a negative count.
        if (value > 0x7FFFFFFFu)
        {
            return Fail("bad integer");
        }
        // The bytes were only looked at so far; Copy writes them out and moves past them.
        return Copy(4);
    }

    // A count of items that each take at least itemSize bytes: a count the rest
    // of the chunk cannot hold is refused before anything loops over it.
    bool Count(uint32_t& n, size_t itemSize)
    {
        // The product is taken in 64 bits, so a huge count cannot wrap. With 300 bytes left, 100
        // items of 4 bytes are refused.
        return Int(n) && ((uint64_t)n * itemSize <= Left() || Fail("unexpected end"));
    }

    // A string is a length of size_t width followed by that many bytes, the closing zero included.
    // A length of 0 stands for no string and copies nothing more.
    bool String()
    {
        if (Left() < (size_t)fFrom)
        {
            return Fail("unexpected end");
        }
        uint64_t n = 0;
        // Starts at the highest byte because the length is little-endian.
        for (int i = fFrom - 1; i >= 0; --i)
        {
            n = n << 8 | fCursor[i];
        }
        fCursor += fFrom;
        if (n > Left())
        {
            return Fail("unexpected end");
        }
        if (fTo == 4 && n > 0xFFFFFFFFu)
        {
            return Fail("string too long");
        }
        // Widening the length 5 from 4 to 8 bytes writes 05 and seven zeros.
        for (int i = 0; i < fTo; ++i)
        {
            fOut.push_back((char)(i < 8 ? (n >> (8 * i)) & 0xFF : 0));
        }
        return Copy((size_t)n);
    }

    // Copies one function in the order Lua stores its parts and calls itself for the nested ones.
    // Nothing in a chunk labels the parts, so the order of the steps is the format. The main
    // function has depth 0 and depth 200 is refused, which bounds the recursion.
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
        if (!Count(n, 4) || !Copy((size_t)n * 4)) // code
        {
            return false;
        }
        // Constants differ in size, so only their type byte can be counted on here.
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
            case kNumber:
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
        // Nested functions: the same minimum of one byte each is enough to bound the loop.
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
        // A local takes at least the length of its name and two 4-byte ints: 12 bytes with a
        // 4-byte size_t, 16 with an 8-byte one.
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
    if (*chunkName == LUA_SIGNATURE[0])
    {
        return "binary string";
    }
    return chunkName;
}

// lua_dump delivers the chunk in pieces; returning 0 tells it to go on.
int Writer(lua_State*, const void* p, size_t size, void* ud)
{
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
    return 0;
}

} // namespace

bool ConvertChunk(const unsigned char* in, size_t length, int fromSizeT, int toSizeT,
                  std::string& out, const char** why)
{
    out.clear();
    if ((fromSizeT != 4 && fromSizeT != 8) || (toSizeT != 4 && toSizeT != 8))
    {
        *why = "bad header";
        return false;
    }
    // Only a guess that spares reallocations: the string still grows if widened lengths need more.
    out.reserve(length + length / 2);
    ChunkRewriter rewriter(in, length, fromSizeT, toSizeT, out);
    return rewriter.Run(why);
}

int LoadChunkBuffer(lua_State* L, const char* bytes, size_t size, const char* chunkName)
{
    // The size is tested before the first byte is read. Input that does not begin with Lua's
    // signature byte is source text and needs no conversion.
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

bool DumpChunk(lua_State* L, std::string& out, std::string* error)
{
    std::string native;
    // C functions have no bytecode to dump. lua_dump leaves the function on the stack.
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
