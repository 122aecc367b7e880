#pragma once

#include <cstdint>

struct Qel_Allocator;

namespace Qel
{

// A static perfect-hash table over a fixed list of property names, built once
// and then used on every property access to turn a key into a switch index.
// A key may carry one trailing punctuation mark ("xOrigin#") that lookups
// ignore.
class StringHash
{
public:
    static constexpr std::uint32_t kSeedCount = 34;
    static const std::uint32_t kSeeds[kSeedCount];

    // sizeHint is unused; file and line name the calling table in the
    // diagnostic printed when no hash separates the keys.
    StringHash(Qel_Allocator* allocator, const char* const keys[], std::uint32_t count,
               std::uint32_t sizeHint, std::uint32_t firstSeedIndex, std::uint32_t firstHashLength,
               const char* file, int line);
    ~StringHash();

    StringHash(const StringHash&) = delete;
    StringHash& operator=(const StringHash&) = delete;

    // Index of key in the caller's list, -1 when null, empty or unknown.
    std::int32_t Lookup(const char* key) const;

    bool IsValid() const { return fSlots != nullptr; }
    std::uint32_t GetSeedIndex() const { return fSeedIndex; }
    std::uint32_t GetHashLength() const { return fHashLength; }
    std::uint32_t GetSlotCount() const { return fSlotCount; }
    std::int32_t GetPrefixLength() const { return fPrefixLength; }
    const char* GetTrimmedKey(std::uint32_t index) const;

private:
    std::uint32_t Hash(const char* key, std::uint32_t seedIndex, std::uint32_t hashLength,
                       std::uint32_t slotCount) const;
    bool Build(std::uint32_t maxLength);
    bool TrySeeds(std::uint32_t slotCount, std::uint32_t hashLength, std::uint32_t firstSeedIndex);

    std::uint32_t fSeedIndex;
    std::uint32_t fHashLength;
    std::int32_t fPrefixLength;
    std::uint32_t fCount;
    const char* const* fKeys;
    char** fTrimmedKeys;
    std::uint32_t fSlotCount;
    std::int16_t* fSlots;
    Qel_Allocator* fAllocator;
    // A bit for each first character of a key.
    std::uint64_t fFirstChars[4] = {};
};

} // namespace Qel
