#pragma once

#include "Qel_ArrayStorage.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace Qel
{

// A typed array over ArrayStorage. Elements are relocated with memmove when
// the buffer grows or a gap opens, so T must not point into itself (every
// engine element type - numbers, vertices, raw, shared and weak pointers - is
// relocatable). Non-trivial elements are constructed and destroyed properly.
template <typename T> class Array
{
public:
    explicit Array(Qel_Allocator* allocator) : fStorage(allocator) {}
    ~Array()
    {
        DestroyRange(0, fStorage.fLength);
        fStorage.fLength = 0;
    }

    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    // Removes every element (the buffer is kept).
    virtual void Empty()
    {
        DestroyRange(0, fStorage.fLength);
        fStorage.fLength = 0;
    }

    std::int32_t Length() const { return fStorage.fLength; }
    std::int32_t Capacity() const { return fStorage.fCapacity; }
    Qel_Allocator* Allocator() const { return fStorage.fAllocator; }

    T& operator[](std::int32_t index) { return WriteAccess()[index]; }
    const T& operator[](std::int32_t index) const { return ReadAccess()[index]; }
    const T* ReadAccess() const { return static_cast<const T*>(fStorage.fStorage); }
    T* WriteAccess() { return static_cast<T*>(fStorage.fStorage); }

    // Reserves room for n elements on an array that has no buffer yet.
    void Preallocate(std::int32_t n)
    {
        if (!fStorage.fStorage && n > 0)
        {
            fStorage.Preallocate(n, sizeof(T));
        }
    }

    void Append(const T& value)
    {
        T copy(value);
        Reserve1();
        new (WriteAccess() + fStorage.fLength) T(std::move(copy));
        ++fStorage.fLength;
    }

    // index -1 (or the length) appends; indexes outside are ignored.
    void Insert(std::int32_t index, const T& value)
    {
        if (index < 0)
        {
            index = fStorage.fLength;
        }
        if (index > fStorage.fLength)
        {
            return;
        }
        T copy(value);
        Reserve1();
        if (index < fStorage.fLength)
        {
            fStorage.ShiftTail(index, 1, sizeof(T));
        }
        new (WriteAccess() + index) T(std::move(copy));
        ++fStorage.fLength;
    }

    // Removes count elements from index (clamped to the end).
    void Remove(std::int32_t index, std::int32_t count)
    {
        if (count < 1 || index < 0 || index >= fStorage.fLength)
        {
            return;
        }
        if (count > fStorage.fLength - index)
        {
            count = fStorage.fLength - index;
        }
        DestroyRange(index, index + count);
        if (index + count < fStorage.fLength)
        {
            fStorage.ShiftTail(index + count, -count, sizeof(T));
        }
        fStorage.fLength -= count;
    }

    // Grows to length elements; new ones are value (trivial types) or zeroed.
    void PadToSize(std::int32_t length, const T& value)
    {
        std::int32_t old = fStorage.fLength;
        if (length <= old)
        {
            return;
        }
        T copy(value);
        fStorage.GrowToLength(sizeof(T), length);
        for (std::int32_t i = old; i < length; ++i)
        {
            new (WriteAccess() + i) T(copy);
        }
    }

    // Drops elements past length (never grows).
    void Truncate(std::int32_t length)
    {
        if (length >= 0 && length < fStorage.fLength)
        {
            Remove(length, fStorage.fLength - length);
        }
    }

    // Replaces the contents with a copy of other's; false when allocation failed.
    bool Copy(const Array& other)
    {
        if (&other == this)
        {
            return true;
        }
        Empty();
        if (other.Length() == 0)
        {
            return true;
        }
        if (fStorage.CopyAllocate(other.fStorage, sizeof(T)) == 0)
        {
            return false;
        }
        for (std::int32_t i = 0; i < other.Length(); ++i)
        {
            new (WriteAccess() + i) T(other[i]);
        }
        return true;
    }

    ArrayStorage& Storage() { return fStorage; }

protected:
    void DestroyRange(std::int32_t from, std::int32_t to)
    {
        if (!std::is_trivially_destructible<T>::value)
        {
            for (std::int32_t i = from; i < to; ++i)
            {
                WriteAccess()[i].~T();
            }
        }
    }

    void Reserve1()
    {
        if (fStorage.fLength == fStorage.fCapacity)
        {
            void* old = fStorage.Expand(sizeof(T), 0);
            if (old)
            {
                std::memcpy(static_cast<void*>(fStorage.fStorage), old,
                            sizeof(T) * static_cast<size_t>(fStorage.fLength));
                std::free(old);
            }
        }
    }

    ArrayStorage fStorage;
};

// An array of pointers that owns what they point to.
template <typename T> class PtrArray : public Array<T*>
{
public:
    explicit PtrArray(Qel_Allocator* allocator) : Array<T*>(allocator) {}
    ~PtrArray() { Remove(0, this->Length(), true); }

    void Empty() override { Remove(0, this->Length(), true); }

    // Removes count pointers from index, deleting the targets when asked.
    void Remove(std::int32_t index, std::int32_t count, bool deleteItems)
    {
        std::int32_t length = this->Length();
        if (count < 1 || length == 0 || index < 0 || index >= length)
        {
            return;
        }
        if (count > length - index)
        {
            count = length - index;
        }
        if (deleteItems)
        {
            T** items = this->WriteAccess();
            for (std::int32_t i = index; i < index + count; ++i)
            {
                delete items[i];
                items[i] = nullptr;
            }
        }
        Array<T*>::Remove(index, count);
    }

    // Takes the pointer out of the array without deleting it.
    T* Release(std::int32_t index)
    {
        if (index < 0 || index >= this->Length())
        {
            return nullptr;
        }
        T* item = (*this)[index];
        Array<T*>::Remove(index, 1);
        return item;
    }
};

// An array of pointers that owns nothing.
template <typename T> class LightPtrArray : public PtrArray<T>
{
public:
    explicit LightPtrArray(Qel_Allocator* allocator) : PtrArray<T>(allocator) {}
    ~LightPtrArray() { PtrArray<T>::Remove(0, this->Length(), false); }

    void Empty() override { PtrArray<T>::Remove(0, this->Length(), false); }
};

} // namespace Qel
