/*
 * Builds random UUID text: NewRandom fills sixteen bytes from OpenSSL, and FormatRandom stamps and
 * prints them.
 */
#include "system/Qel_Uuid.hpp"

#include <openssl/rand.h>

namespace Qel
{
namespace Uuid
{

std::string FormatRandom(std::uint8_t bytes[16])
{
    // The low bits stay random: 0xFF becomes 0x4F here and 0xBF on the next line.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i)
    {
        // Dashes before these bytes give the 8-4-4-4-12 grouping.
        if (i == 4 || i == 6 || i == 8 || i == 10)
        {
            text += '-';
        }
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0xF];
    }
    return text;
}

std::string NewRandom()
{
    std::uint8_t bytes[16] = {};
    if (RAND_bytes(bytes, sizeof(bytes)) != 1)
    {
        return std::string();
    }
    return FormatRandom(bytes);
}

} // namespace Uuid
} // namespace Qel
