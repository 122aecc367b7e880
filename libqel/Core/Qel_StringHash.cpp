/*
 * Builds a collision-free hash table over a list of keys and answers lookups with one hash and one
 * string comparison. The constructor copies the keys without their trailing mark, records their
 * first characters and longest shared prefix, then searches hash lengths, table sizes and seeds
 * until each key has its own slot. Build and lookup go through the same Hash function, so the
 * parameters found must stay unchanged afterwards. When the search fails the table has no slots
 * and every lookup misses.
 */
#include "Qel_StringHash.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Qel
{

// Seeds are tried in this order from the starting index, so reordering them can change which one a
// table settles on.
const std::uint32_t StringHash::kSeeds[kSeedCount] = {
    0x11,    0x1505,  0x6B95,  0x7207,  0x73AB,  0x7A59,  0x867D, 0x8F83, 0x9CA3,
    0x9E8F,  0xA65D,  0xB663,  0xC685,  0xD3EB,  0xDE41,  0xE1C1, 0xFEBD, 0x1003F,
    0x10A0F, 0x11989, 0x12973, 0x14A97, 0x15BD1, 0x16D7B, 0x708D, 0x9301, 0xA8C1,
    0xBA0D,  0xEC4D,  0xF9CD,  0x100B1, 0x10EC1, 0x11D31, 0x12C01};

namespace
{

// Slot indexes are 16-bit and a table holds at most this many slots.
constexpr std::uint32_t kMaxSlots = 254;

bool IsCPunct(char c)
{
    // The ASCII ranges are spelled out, so the current locale has no influence.
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
           (u >= 0x7B && u <= 0x7E);
}

char* TrimmedCopy(const char* key)
{
    size_t length = key ? std::strlen(key) : 0;
    // Only one mark is dropped: "a##" becomes "a#". A null key is treated as empty.
    if (length > 0 && IsCPunct(key[length - 1]))
    {
        --length;
    }
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy)
    {
        if (length)
        {
            std::memcpy(copy, key, length);
        }
        copy[length] = '\0';
    }
    return copy;
}

} // namespace

StringHash::StringHash(Qel_Allocator* allocator, const char* const keys[], std::uint32_t count,
                       std::uint32_t, std::uint32_t firstSeedIndex, std::uint32_t firstHashLength,
                       const char* file, int line)
    : fSeedIndex(std::min(firstSeedIndex, kSeedCount - 1)),
      fHashLength(std::max<std::uint32_t>(firstHashLength, 1)), fPrefixLength(0), fCount(count),
      fKeys(keys), fTrimmedKeys(nullptr), fSlotCount(0), fSlots(nullptr), fAllocator(allocator)
{
    if (count == 0 || !keys)
    {
        fCount = 0;
        return;
    }
    // Zeroed entries let the destructor free the whole list even if copying stops halfway.
    fTrimmedKeys = static_cast<char**>(std::calloc(count, sizeof(char*)));
    if (!fTrimmedKeys)
    {
        fCount = 0;
        return;
    }
    std::uint32_t maxLength = 0;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        fTrimmedKeys[i] = TrimmedCopy(keys[i]);
        if (!fTrimmedKeys[i])
        {
            return; // no slots: every lookup misses
        }
        maxLength = std::max<std::uint32_t>(maxLength, std::strlen(fTrimmedKeys[i]));
        const auto first = static_cast<unsigned char>(fTrimmedKeys[i][0]);
        // One bit per byte value, spread over four words: 'x' is 120, so it sets bit 56 of word 1.
        fFirstChars[first >> 6] |= std::uint64_t(1) << (first & 63);
    }

    for (std::uint32_t i = 0; i < count; ++i)
    {
        for (std::uint32_t j = i + 1; j < count; ++j)
        {
            const char* a = fTrimmedKeys[i];
            const char* b = fTrimmedKeys[j];
            std::int32_t shared = 0;
            while (a[shared] && a[shared] == b[shared])
            {
                ++shared;
            }
            // This is the longest prefix that any two keys share, not one common to all: "abc",
            // "abd" and "x" give 2. Hashing starts behind it, where "abc" and "abd" first differ.
            fPrefixLength = std::max(fPrefixLength, shared);
        }
    }

    // A single key needs no search: any hash modulo 1 is slot 0, and the comparison in Lookup
    // decides.
    if (count == 1)
    {
        fSlots = static_cast<std::int16_t*>(std::malloc(sizeof(std::int16_t)));
        if (fSlots)
        {
            fSlots[0] = 0;
            fSlotCount = 1;
        }
        fSeedIndex = 0;
        fHashLength = 1;
        return;
    }

    if (!Build(maxLength))
    {
        std::fprintf(stderr,
                     "Qel::StringHash: no hash separates the %u keys of the table at %s:%d\n",
                     count, file ? file : "?", line);
    }
}

StringHash::~StringHash()
{
    if (fTrimmedKeys)
    {
        for (std::uint32_t i = 0; i < fCount; ++i)
        {
            std::free(fTrimmedKeys[i]);
        }
        std::free(fTrimmedKeys);
    }
    std::free(fSlots);
}

const char* StringHash::GetTrimmedKey(std::uint32_t index) const
{
    return fTrimmedKeys && index < fCount ? fTrimmedKeys[index] : nullptr;
}

std::uint32_t StringHash::Hash(const char* key, std::uint32_t seedIndex, std::uint32_t hashLength,
                               std::uint32_t slotCount) const
{
    std::uint32_t pos = 0;
    // Skip the prefix every key shares; a short key wraps round (never past
    // its terminator).
    if (key[0] != '\0')
    {
        for (std::int32_t i = 0; i < fPrefixLength; ++i)
        {
            // Stepping from the terminator goes to 1, as if wrapped to 0 and moved on. With a
            // prefix length of 4, "ab" visits 1, 2, 1, 2.
            pos = key[pos] == '\0' ? 1 : pos + 1;
        }
    }
    std::uint32_t h = kSeeds[seedIndex];
    for (std::uint32_t i = 0; i < hashLength; ++i)
    {
        if (key[pos] == '\0')
        {
            pos = 0;
        }
        std::uint32_t c = static_cast<std::uint32_t>(
            static_cast<std::int32_t>(static_cast<signed char>(key[pos])));
        // Adds the hash rotated right by 6 bits to the hash xored with the character; the sum
        // wraps at 32 bits.
        h = (h ^ c) + ((h >> 6) | (h << 26));
        ++pos;
    }
    return slotCount ? h % slotCount : h;
}

bool StringHash::Build(std::uint32_t maxLength)
{
    // The smallest table has seven slots more than keys, so 247 keys are the most that fit.
    if (fCount + 7 > kMaxSlots)
    {
        return false;
    }
    for (std::uint32_t length = fHashLength; length <= maxLength; ++length)
    {
        // Every table size is tried before the hash reads one more character, which favours short
        // hashes over small tables. Five keys try 12, 23, 34 and so on up to 254 slots.
        for (std::uint32_t slots = fCount + 7; slots <= kMaxSlots; slots += 11)
        {
            if (TrySeeds(slots, length, fSeedIndex))
            {
                return true;
            }
        }
    }
    return false;
}

bool StringHash::TrySeeds(std::uint32_t slotCount, std::uint32_t hashLength,
                          std::uint32_t firstSeedIndex)
{
    std::int16_t trial[kMaxSlots];
    for (std::uint32_t seed = firstSeedIndex; seed < kSeedCount; ++seed)
    {
        // Each seed starts with all slots free, marked -1, because the seed before may have filled
        // some.
        std::fill(trial, trial + slotCount, static_cast<std::int16_t>(-1));
        bool separated = true;
        for (std::uint32_t j = 0; j < fCount && separated; ++j)
        {
            std::uint32_t slot = Hash(fTrimmedKeys[j], seed, hashLength, slotCount);
            // Two keys met in one slot, so this seed is out. Keys equal after trimming, such as
            // "a" and "a#", collide under every seed and make the build fail.
            if (trial[slot] >= 0)
            {
                separated = false;
            }
            else
            {
                trial[slot] = static_cast<std::int16_t>(j);
            }
        }
        if (separated)
        {
            // The members change only once a seed has separated all keys, so a failed attempt
            // leaves the starting values for the next one.
            fSlots = static_cast<std::int16_t*>(std::malloc(sizeof(std::int16_t) * slotCount));
            if (!fSlots)
            {
                return false;
            }
            std::copy(trial, trial + slotCount, fSlots);
            fSlotCount = slotCount;
            fSeedIndex = seed;
            fHashLength = hashLength;
            return true;
        }
    }
    return false;
}

std::int32_t StringHash::Lookup(const char* key) const
{
    // A table whose build failed has no slots: nothing can be found in it.
    if (!key || key[0] == '\0' || !fSlots)
    {
        return -1;
    }
    // Most keys a table does not know are turned away by their first
    // character (a property write tries a kind's table before its parent's).
    const auto first = static_cast<unsigned char>(key[0]);
    if (((fFirstChars[first >> 6] >> (first & 63)) & 1) == 0)
    {
        return -1;
    }
    std::int32_t index = fSlots[Hash(key, fSeedIndex, fHashLength, fSlotCount)];
    // An unknown key can land in a used slot, so the text must match too. The key passed in is not
    // trimmed: for a listed "a#", "a" is found and "a#" misses.
    if (index < 0 || std::strcmp(key, fTrimmedKeys[index]) != 0)
    {
        return -1;
    }
    return index;
}

} // namespace Qel
