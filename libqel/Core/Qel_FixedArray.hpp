#pragma once

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace Qel
{

// An integer array sized once; it never grows.
template <typename T> class FixedArray
{
    static_assert(std::is_integral<T>::value, "FixedArray holds integers");

public:
    FixedArray() : fCount(0), fItems(nullptr) {}
    ~FixedArray() { std::free(fItems); }

    FixedArray(const FixedArray&) = delete;
    FixedArray& operator=(const FixedArray&) = delete;

    // Allocates count items set to value; null (array unchanged) on failure.
    T* Allocate(std::uint32_t count, T value)
    {
        if (count > std::numeric_limits<size_t>::max() / sizeof(T))
        {
            return nullptr;
        }
        T* items = static_cast<T*>(std::malloc(sizeof(T) * (count ? count : 1)));
        if (!items)
        {
            return nullptr;
        }
        for (std::uint32_t i = 0; i < count; ++i)
        {
            items[i] = value;
        }
        std::free(fItems);
        fItems = items;
        fCount = count;
        return items;
    }

    // Unchecked: pair with IsValidIndex.
    T* ItemAt(std::uint32_t index) const { return fItems + index; }
    bool IsValidIndex(std::uint32_t index) const { return index < fCount; }
    std::uint32_t Count() const { return fCount; }

private:
    std::uint32_t fCount;
    T* fItems;
};

} // namespace Qel
