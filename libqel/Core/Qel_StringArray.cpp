/*
 * Owns a block of strings that Reserve replaces as a whole. Indexes outside the current count are
 * ignored on writing and give null on reading.
 */
#include "Qel_StringArray.hpp"

#include "Qel_String.hpp"

#include <new>

namespace Qel
{

StringArray::StringArray(Qel_Allocator* allocator)
    : fCount(0), fItems(nullptr), fAllocator(allocator)
{
}

StringArray::~StringArray()
{
    Clear();
}

void StringArray::Clear()
{
    delete[] fItems;
    fItems = nullptr;
    fCount = 0;
}

String* StringArray::Reserve(std::int32_t count)
{
    if (count < 0)
    {
        return nullptr;
    }
    // At least one element is allocated, so null means failure even for a count of 0.
    String* items = new (std::nothrow) String[count > 0 ? count : 1];
    if (!items)
    {
        return nullptr;
    }
    for (std::int32_t i = 0; i < count; ++i)
    {
        // Array new can only default-construct, so the allocator arrives by move assignment.
        items[i] = String(fAllocator);
    }
    // The old strings go only once the new block is ready.
    Clear();
    fItems = items;
    fCount = count;
    return items;
}

void StringArray::SetString(std::int32_t index, const char* text)
{
    if (index >= 0 && index < fCount)
    {
        fItems[index].Set(text);
    }
}

const char* StringArray::GetString(std::int32_t index) const
{
    return index >= 0 && index < fCount ? fItems[index].GetString() : nullptr;
}

} // namespace Qel
