/*
 * Checks digest lengths, digests and HMACs against known hexadecimal values, and what happens for
 * codes that have no such algorithm. Inputs are passed as pointer and size pairs, and results land
 * in a 64-byte buffer, enough for the longest digest. Shorter results fill only its start, so each
 * check names the number of bytes to read.
 */
#include "Qel_PosixCrypto.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

using Qel::MCrypto;

// Points into the string without copying it. A temporary made from a literal lives until the end
// of the full call, which is long enough here.
MCrypto::Data Bytes(const std::string& s)
{
    return MCrypto::Data{reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

std::string Hex(const unsigned char* bytes, unsigned int n)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i)
    {
        // High half first: 0x5a gives '5' and then 'a'.
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

TEST(PosixCrypto, LengthsAndUnknownAlgorithms)
{
    Qel::PosixCrypto crypto;
    // Indexed by algorithm code, so the order matters; code 7 is the first one past the table.
    const unsigned int lengths[] = {16, 16, 20, 28, 32, 48, 64};
    for (int a = 0; a < MCrypto::kNumAlgorithms; ++a)
    {
        EXPECT_EQ(lengths[a], crypto.DigestLength(a)) << a;
    }
    EXPECT_EQ(0u, crypto.DigestLength(7));
    EXPECT_EQ(0u, crypto.DigestLength(-1));

    // Codes without a digest or an HMAC leave the caller's buffer as it was.
    unsigned char out[64];
    std::memset(out, 0x5a, sizeof out);
    crypto.CalculateDigest(7, Bytes("abc"), out);
    crypto.CalculateHmac(MCrypto::kMD4Algorithm, Bytes("key"), Bytes("abc"), out);
    crypto.CalculateHmac(-1, Bytes("key"), Bytes("abc"), out);
    for (unsigned char byte : out)
    {
        ASSERT_EQ(0x5a, byte);
    }
}

TEST(PosixCrypto, DigestsOfEmptyAndBinaryInput)
{
    Qel::PosixCrypto crypto;
    unsigned char out[64] = {};
    crypto.CalculateDigest(MCrypto::kSHA256Algorithm, Bytes("abc"), out);
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", Hex(out, 32));
    // An empty range may come with a null pointer.
    crypto.CalculateDigest(MCrypto::kMD4Algorithm, MCrypto::Data{nullptr, 0}, out);
    EXPECT_EQ("31d6cfe0d16ae931b73c59d7e0c089c0", Hex(out, 16));
    crypto.CalculateHmac(MCrypto::kSHA1Algorithm, MCrypto::Data{nullptr, 0},
                         MCrypto::Data{nullptr, 0}, out);
    EXPECT_EQ("fbdb1d1b18aa6c08324b7d64b71fb76370690e1d", Hex(out, 20));
}

} // namespace
