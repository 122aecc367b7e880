/*
 * Compares the digests and HMACs of PosixCrypto with known results, and checks how it answers
 * unknown algorithms, null pointers and empty ranges. Inputs are wrapped by Bytes, and the output
 * buffer is turned into text by Hex, over the digest's length, for comparison. The last test
 * removes one algorithm from OpenSSL and follows the effect from the platform's crypto object up
 * to the Lua library and its log messages.
 */
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibCrypto.hpp"
#include "StdoutCapture.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "system/Qel_PosixCrypto.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{

using Qel::MCrypto;

// The range points into s and copies nothing. A temporary string is fine within a single call,
// where it lives to the end of the full expression, but a range kept in a variable would outlive
// it.
MCrypto::Data Bytes(const std::string& s)
{
    return MCrypto::Data{reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// The high half of each byte comes first: 0xba gives index 11, "b", then index 10, "a".
std::string Hex(const unsigned char* bytes, unsigned int n)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i)
    {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

TEST(PosixCrypto, LengthsAndUnknownAlgorithms)
{
    Qel::PosixCrypto crypto;
    // Indexed by the algorithm's number, so the order has to follow the constants, and a new
    // algorithm needs an entry here or the loop reads past the end.
    const unsigned int lengths[] = {16, 16, 20, 28, 32, 48, 64};
    for (int a = 0; a < MCrypto::kNumAlgorithms; ++a)
    {
        EXPECT_EQ(lengths[a], crypto.DigestLength(a)) << a;
    }
    EXPECT_EQ(0u, crypto.DigestLength(7));
    EXPECT_EQ(0u, crypto.DigestLength(-1));

    // 64 bytes hold the longest digest, SHA-512. A null output is refused as an unknown algorithm
    // is, with false.
    unsigned char out[64];
    EXPECT_FALSE(crypto.CalculateDigest(7, Bytes("abc"), out));
    EXPECT_FALSE(crypto.CalculateHmac(-1, Bytes("key"), Bytes("abc"), out));
    EXPECT_FALSE(crypto.CalculateDigest(MCrypto::kSHA1Algorithm, Bytes("abc"), nullptr));
}

// HMACs of "what do ya want for nothing?" under "Jefe", every algorithm.
TEST(PosixCrypto, HmacVectors)
{
    const struct
    {
        int algorithm;
        const char* hex;
    } cases[] = {
        {MCrypto::kMD4Algorithm, "be192c588a8e914d8a59b474a828128f"},
        {MCrypto::kMD5Algorithm, "750c783e6ab0b503eaa86e310a5db738"},
        {MCrypto::kSHA1Algorithm, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {MCrypto::kSHA224Algorithm, "a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44"},
        {MCrypto::kSHA256Algorithm,
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {MCrypto::kSHA384Algorithm, "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322"
                                    "445e8e2240ca5e69e2c78b3239ecfab21649"},
        {MCrypto::kSHA512Algorithm,
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f"
         "65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
    };
    Qel::PosixCrypto crypto;
    for (const auto& c : cases)
    {
        // Cleared for each case, so bytes left by the previous one cannot pass for a result.
        unsigned char out[64] = {};
        ASSERT_TRUE(crypto.CalculateHmac(c.algorithm, Bytes("Jefe"),
                                         Bytes("what do ya want for nothing?"), out))
            << c.algorithm;
        // The reported length decides how much is compared, so a wrong DigestLength fails here
        // too.
        EXPECT_EQ(c.hex, Hex(out, crypto.DigestLength(c.algorithm))) << c.algorithm;
    }
}

TEST(PosixCrypto, DigestsOfEmptyLongAndBinaryInput)
{
    Qel::PosixCrypto crypto;
    unsigned char out[64] = {};
    ASSERT_TRUE(crypto.CalculateDigest(MCrypto::kSHA256Algorithm, Bytes("abc"), out));
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", Hex(out, 32));
    ASSERT_TRUE(
        crypto.CalculateDigest(MCrypto::kSHA256Algorithm, Bytes(std::string(1000000, 'a')), out));
    EXPECT_EQ("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0", Hex(out, 32));
    // An empty range may come with a null pointer.
    ASSERT_TRUE(crypto.CalculateDigest(MCrypto::kMD4Algorithm, MCrypto::Data{nullptr, 0}, out));
    EXPECT_EQ("31d6cfe0d16ae931b73c59d7e0c089c0", Hex(out, 16));
    ASSERT_TRUE(crypto.CalculateHmac(MCrypto::kSHA1Algorithm, MCrypto::Data{nullptr, 0},
                                     MCrypto::Data{nullptr, 0}, out));
    EXPECT_EQ("fbdb1d1b18aa6c08324b7d64b71fb76370690e1d", Hex(out, 20));
    // Three bytes with a zero in the middle. The value below is the MD5 of "a" alone, which would
    // appear if the input were treated as a C string.
    const std::string binary("a\0b", 3);
    ASSERT_TRUE(crypto.CalculateDigest(MCrypto::kMD5Algorithm, Bytes(binary), out));
    EXPECT_NE("0cc175b9c0f1b6a831c399e269772661", Hex(out, 16)) << "digested past the zero";
}

// Without OpenSSL's legacy provider MD4 is an algorithm this host lacks: no
// length, no digest, no HMAC, and the library says so instead of answering
// zeros; the other algorithms work. (Each test runs in a process of its own.)
TEST(PosixCrypto, WithoutTheLegacyProviderMD4IsUnknown)
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/korvel-no-modules-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    // OpenSSL looks in this folder when it loads a provider module, so the variable is set before
    // the platform is made. The folder is empty and the legacy provider cannot be found; the
    // default one is normally part of the library itself.
    setenv("OPENSSL_MODULES", folder, 1);
    // Starts before the platform exists, to catch the MD4 message whenever it is printed. The
    // results are kept in variables and checked after Take(), so that the test's own failure
    // output does not end up in the captured log.
    StdoutCapture capture;
    Qel::LinuxPlatform platform("/tmp", "/tmp/korvel-crypto-test-home");
    const MCrypto& crypto = *platform.GetCrypto();
    const unsigned int md4Length = crypto.DigestLength(MCrypto::kMD4Algorithm);
    unsigned char out[64];
    const bool md4Digest = crypto.CalculateDigest(MCrypto::kMD4Algorithm, Bytes("abc"), out);
    const bool md4Hmac = crypto.CalculateHmac(MCrypto::kMD4Algorithm, Bytes("k"), Bytes("a"), out);
    const bool sha256 = crypto.CalculateDigest(MCrypto::kSHA256Algorithm, Bytes("abc"), out);

    Qel::LuaContext* context = Qel::LuaContext::New(platform.GetAllocator(), platform, nullptr);
    lua_State* L = context ? context->L() : nullptr;
    // Stays -1 if no context could be made, which the check of status below turns into a failure.
    int status = -1;
    std::string results;
    if (L)
    {
        lua_pushcfunction(L, &Qel::LuaLibCrypto::Open);
        lua_call(L, 0, 0);
        // n counts what a call returned: nothing gives 0, while a string, even one of zeros, would
        // give 1. Hence the expected "0 0" before the SHA-256 digest.
        status = luaL_dostring(L, "local function n(...) return #{...} end"
                                  " return n(crypto.digest(crypto.md4, 'abc')) .. ' ' .."
                                  " n(crypto.hmac(crypto.md4, 'abc', 'k')) .. ' ' .."
                                  " crypto.digest(crypto.sha256, 'abc')");
        // Copied before the context is deleted, since the string belongs to the Lua state.
        results = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        Qel::LuaContext::Delete(context);
    }
    const std::string log = capture.Take();

    EXPECT_EQ(0u, md4Length);
    EXPECT_FALSE(md4Digest);
    EXPECT_FALSE(md4Hmac);
    EXPECT_TRUE(sha256);
    ASSERT_EQ(0, status) << results;
    EXPECT_EQ("0 0 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", results);
    EXPECT_NE(std::string::npos, log.find("MD4 is unavailable")) << log;
    EXPECT_NE(std::string::npos,
              log.find("crypto.digest() unknown message digest algorithm. No bytes returned"));
    EXPECT_NE(std::string::npos,
              log.find("crypto.hmac() unknown HMAC digest algorithm. No bytes returned"));
    unsetenv("OPENSSL_MODULES");
    rmdir(folder);
}

} // namespace
