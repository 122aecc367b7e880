/*
 * Computes digests and HMACs of Lua strings through the platform's crypto object. Open publishes
 * the algorithm constants as light userdata, and Digest and Hmac map such a pointer back to an
 * algorithm number. Both then read their strings, ask for the digest length, compute into a stack
 * buffer and push the bytes raw or as hex. The algorithm is tested first, so an unknown one is
 * reported before a bad string or an absent crypto object.
 */
#include "Qel_LuaLibCrypto.hpp"

#include "KorvelLua.h"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_MCrypto.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_UserdataWrapper.hpp"

namespace Qel
{

namespace
{

// The algorithm constants are the addresses of these bytes.
const unsigned char kAlgorithmTokens[MCrypto::kNumAlgorithms] = {};

// Open makes one field of the library table from each entry, so an algorithm missing here has no
// constant in Lua.
const struct
{
    const char* name;
    MCrypto::Algorithm algorithm;
} kAlgorithmNames[] = {
    {"md4", MCrypto::kMD4Algorithm},       {"md5", MCrypto::kMD5Algorithm},
    {"sha1", MCrypto::kSHA1Algorithm},     {"sha224", MCrypto::kSHA224Algorithm},
    {"sha256", MCrypto::kSHA256Algorithm}, {"sha384", MCrypto::kSHA384Algorithm},
    {"sha512", MCrypto::kSHA512Algorithm},
};

// A value that is not userdata arrives as a null pointer; callers take a negative result as an
// unknown algorithm.
int ToAlgorithm(lua_State* L, int index)
{
    return Lua::EnumForPointer(kAlgorithmTokens, lua_touserdata(L, index), MCrypto::kNumAlgorithms,
                               -1);
}

const MCrypto& CheckCrypto(lua_State* L)
{
    MPlatform* platform = LuaContext::GetPlatform(L);
    const MCrypto* crypto = platform ? platform->GetCrypto() : nullptr;
    // luaL_error does not return, so the dereference below is reached only with a crypto object.
    if (!crypto)
    {
        luaL_error(L, "crypto is not available on this platform");
    }
    return *crypto;
}

MCrypto::Data CheckData(lua_State* L, int index)
{
    // The length comes from Lua and not from a terminator, so strings with embedded zero bytes
    // count in full.
    size_t length = 0;
    const char* bytes = luaL_checklstring(L, index, &length);
    return MCrypto::Data{reinterpret_cast<const unsigned char*>(bytes), length};
}

// Pushes the n bytes of output, as they are or as lower-case hex.
int PushResult(lua_State* L, const unsigned char* output, unsigned int n, bool raw)
{
    if (raw)
    {
        lua_pushlstring(L, reinterpret_cast<const char*>(output), n);
        return 1;
    }
    static const char kHex[] = "0123456789abcdef";
    // Room for 64 bytes as hex; both callers refuse a longer digest before they get here.
    char text[2 * 64 + 1];
    for (unsigned int i = 0; i < n; ++i)
    {
        // High half first: the byte 0xa7 becomes "a7".
        text[2 * i] = kHex[output[i] >> 4];
        text[2 * i + 1] = kHex[output[i] & 0x0f];
    }
    lua_pushlstring(L, text, 2 * n);
    return 1;
}

// The length of a SHA-512 digest, the longest in the table above; it must not exceed what
// PushResult has room for.
const unsigned int kMaxDigestLength = 64;
const char* const kDigestUnknown =
    "crypto.digest() unknown message digest algorithm. No bytes returned";
const char* const kHmacUnknown = "crypto.hmac() unknown HMAC digest algorithm. No bytes returned";

} // namespace

int LuaLibCrypto::Open(lua_State* L)
{
    const luaL_Reg functions[] = {
        {"digest", &LuaLibCrypto::Digest},
        {"hmac", &LuaLibCrypto::Hmac},
        {nullptr, nullptr},
    };
    Qel::Lua::Register(L, "crypto", functions);
    for (const auto& entry : kAlgorithmNames)
    {
        // Register has left the library table on top, so with the pointer pushed the table is at
        // -2.
        lua_pushlightuserdata(
            L, const_cast<void*>(Lua::PointerForEnum(kAlgorithmTokens, entry.algorithm)));
        lua_setfield(L, -2, entry.name);
    }
    return 1;
}

int LuaLibCrypto::Digest(lua_State* L)
{
    const int algorithm = ToAlgorithm(L, 1);
    if (algorithm < 0)
    {
        KorvelLuaError(L, kDigestUnknown);
        return 0;
    }
    const MCrypto::Data data = CheckData(L, 2);
    const bool raw = lua_toboolean(L, 3) != 0;
    const MCrypto& crypto = CheckCrypto(L);
    const unsigned int n = crypto.DigestLength(algorithm);
    unsigned char output[kMaxDigestLength];
    // The length tests must stay in front: they stop the calculation from being asked to write
    // past output.
    if (n == 0 || n > kMaxDigestLength || !crypto.CalculateDigest(algorithm, data, output))
    {
        KorvelLuaError(L, kDigestUnknown);
        return 0;
    }
    return PushResult(L, output, n, raw);
}

int LuaLibCrypto::Hmac(lua_State* L)
{
    const int algorithm = ToAlgorithm(L, 1);
    if (algorithm < 0)
    {
        KorvelLuaError(L, kHmacUnknown);
        return 0;
    }
    const MCrypto::Data data = CheckData(L, 2);
    // Lua passes the data before the key, while CalculateHmac takes the key first.
    const MCrypto::Data key = CheckData(L, 3);
    const bool raw = lua_toboolean(L, 4) != 0;
    const MCrypto& crypto = CheckCrypto(L);
    const unsigned int n = crypto.DigestLength(algorithm);
    unsigned char output[kMaxDigestLength];
    // A failure (an algorithm this host cannot compute) is never a digest.
    if (n == 0 || n > kMaxDigestLength || !crypto.CalculateHmac(algorithm, key, data, output))
    {
        KorvelLuaError(L, kHmacUnknown);
        return 0;
    }
    return PushResult(L, output, n, raw);
}

} // namespace Qel
