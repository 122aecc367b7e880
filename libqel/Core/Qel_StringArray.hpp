#pragma once

#include <cstdint>

struct Qel_Allocator;

namespace Qel
{

class String;

// A fixed-length array of strings, sized once.
class StringArray
{
public:
    explicit StringArray(Qel_Allocator* allocator);
    ~StringArray();

    StringArray(const StringArray&) = delete;
    StringArray& operator=(const StringArray&) = delete;

    // count empty strings; null (array unchanged) when allocation fails.
    String* Reserve(std::int32_t count);
    void SetString(std::int32_t index, const char* text);
    const char* GetString(std::int32_t index) const;
    std::int32_t GetCount() const { return fCount; }

private:
    void Clear();

    std::int32_t fCount;
    String* fItems;
    Qel_Allocator* fAllocator;
};

} // namespace Qel
