/*
 * Converts between raw bytes and Base64 text, returning buffers from malloc that the caller has to
 * free. Both directions work out the output size before filling it in one pass, and treat a null
 * input as empty. They are tied together by the digit order: kAlphabet maps a value to its
 * character and DigitOf maps it back, so a change to one needs the same change to the other.
 */
#include "Qel_Base64.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Has to stay a multiple of 3, because the encoder tests for a line break only where a 3-byte
// group starts.
constexpr size_t kLineBytes = 48; // 64 characters

int DigitOf(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
    {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z')
    {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9')
    {
        return c - '0' + 52;
    }
    if (c == '+')
    {
        return 62;
    }
    if (c == '/')
    {
        return 63;
    }
    return -1;
}

} // namespace

extern "C" void* Qel_NewBase64Decode(const char* text, size_t length, size_t* outLength)
{
    if (!text)
    {
        length = 0;
    }
    else if (length == static_cast<size_t>(-1))
    {
        length = std::strlen(text);
    }
    // Rounds up to whole groups without the overflow that adding to length first could cause: 5
    // characters give 2 groups, 6 bytes. Skipped bytes only make the result shorter than this.
    size_t capacity = (length / 4 + (length % 4 != 0)) * 3;
    unsigned char* out = static_cast<unsigned char*>(std::malloc(capacity ? capacity : 1));
    if (!out)
    {
        return nullptr;
    }
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    size_t produced = 0;
    unsigned digits[4];
    int collected = 0;
    for (size_t i = 0; i < length; ++i)
    {
        int d = DigitOf(in[i]);
        if (d < 0)
        {
            continue;
        }
        digits[collected++] = static_cast<unsigned>(d);
        if (collected == 4)
        {
            out[produced++] = static_cast<unsigned char>((digits[0] << 2) | (digits[1] >> 4));
            out[produced++] = static_cast<unsigned char>((digits[1] << 4) | (digits[2] >> 2));
            out[produced++] = static_cast<unsigned char>((digits[2] << 6) | digits[3]);
            collected = 0;
        }
    }
    // Two leftover digits hold one byte and three hold two, so "QUI" gives 'A' and 'B'. A single
    // leftover digit has only 6 bits and is dropped.
    if (collected >= 2)
    {
        out[produced++] = static_cast<unsigned char>((digits[0] << 2) | (digits[1] >> 4));
    }
    if (collected == 3)
    {
        out[produced++] = static_cast<unsigned char>((digits[1] << 4) | (digits[2] >> 2));
    }
    if (outLength)
    {
        *outLength = produced;
    }
    return out;
}

extern "C" char* Qel_NewBase64Encode(const void* bytes, size_t length, bool separateLines,
                                     size_t* outLength)
{
    if (!bytes)
    {
        length = 0;
    }
    size_t groups = length / 3 + (length % 3 != 0);
    size_t lines = separateLines ? length / kLineBytes + (length % kLineBytes != 0) : 1;
    size_t breaks = lines > 0 ? lines - 1 : 0;
    // Keeps the capacity below from wrapping around. Each break is counted as 4 characters here
    // instead of 2, so the limit is slightly stricter than needed.
    if (groups > (std::numeric_limits<size_t>::max() - 1) / 4 - breaks)
    {
        return nullptr;
    }
    size_t capacity = groups * 4 + breaks * 2 + 1;
    char* out = static_cast<char*>(std::malloc(capacity));
    if (!out)
    {
        return nullptr;
    }
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    size_t o = 0;
    for (size_t i = 0; i < length; i += 3)
    {
        // Tested before a group is written, so 48 bytes give no break and 49 give one.
        if (separateLines && i > 0 && i % kLineBytes == 0)
        {
            out[o++] = '\r';
            out[o++] = '\n';
        }
        size_t left = length - i;
        unsigned b0 = in[i];
        unsigned b1 = left > 1 ? in[i + 1] : 0;
        unsigned b2 = left > 2 ? in[i + 2] : 0;
        out[o++] = kAlphabet[b0 >> 2];
        out[o++] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out[o++] = left > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        out[o++] = left > 2 ? kAlphabet[b2 & 63] : '=';
    }
    out[o] = '\0';
    if (outLength)
    {
        *outLength = o;
    }
    return out;
}
