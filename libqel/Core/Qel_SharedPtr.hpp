#pragma once

#include "Qel_UseCount.hpp"

#include <utility>

namespace Qel
{

// The count block made for a heap object: deletes it when the last strong
// holder leaves.
template <typename T> class UseCountDeleter : public UseCount
{
public:
    explicit UseCountDeleter(T* pointee) : fPointee(pointee) {}
    void FreePointee() override
    {
        T* pointee = fPointee;
        fPointee = nullptr;
        delete pointee;
    }

private:
    T* fPointee;
};

template <typename T> class WeakPtr;

// A reference-counted pointer with plain (not atomic) counts.
template <typename T> class SharedPtr
{
public:
    constexpr SharedPtr() : fPointer(nullptr), fCount() {}
    // Takes ownership of a heap object (null gives an empty pointer).
    explicit SharedPtr(T* pointee)
        : fPointer(pointee), fCount(pointee ? new UseCountDeleter<T>(pointee) : nullptr)
    {
    }
    SharedPtr(const SharedPtr&) = default;
    SharedPtr(SharedPtr&& other) noexcept
        : fPointer(other.fPointer), fCount(std::move(other.fCount))
    {
        other.fPointer = nullptr;
    }
    SharedPtr& operator=(const SharedPtr& other)
    {
        fPointer = other.fPointer;
        fCount = other.fCount;
        return *this;
    }
    SharedPtr& operator=(SharedPtr&& other) noexcept
    {
        if (this != &other)
        {
            fPointer = other.fPointer;
            fCount = std::move(other.fCount);
            other.fPointer = nullptr;
        }
        return *this;
    }

    T* Get() const { return fPointer; }
    T* operator->() const { return fPointer; }
    T& operator*() const { return *fPointer; }
    bool IsNull() const { return fPointer == nullptr; }
    bool NotNull() const { return fPointer != nullptr; }
    const SharedCount& GetCount() const { return fCount; }
    void Reset() { *this = SharedPtr(); }

private:
    friend class WeakPtr<T>;
    SharedPtr(T* pointer, UseCount* block) : fPointer(pointer), fCount() { fCount.Assign(block); }

    T* fPointer;
    SharedCount fCount;
};

// A pointer that does not keep its object alive but can tell whether it lives.
template <typename T> class WeakPtr
{
public:
    constexpr WeakPtr() : fPointer(nullptr), fCount() {}
    WeakPtr(const SharedPtr<T>& strong) : fPointer(strong.Get()), fCount(strong.GetCount()) {}
    WeakPtr(const WeakPtr&) = default;
    WeakPtr& operator=(const WeakPtr&) = default;
    WeakPtr& operator=(const SharedPtr<T>& strong)
    {
        fPointer = strong.Get();
        fCount.Assign(strong.GetCount().GetUseCount());
        return *this;
    }

    bool IsValid() const { return fCount.IsValid(); }
    bool IsNull() const { return !IsValid(); }
    // A strong pointer to the object, empty when it is gone.
    SharedPtr<T> Lock() const
    {
        return IsValid() ? SharedPtr<T>(fPointer, fCount.GetUseCount()) : SharedPtr<T>();
    }
    // The raw pointer while the object lives, else null.
    T* Get() const { return IsValid() ? fPointer : nullptr; }
    const WeakCount& GetCount() const { return fCount; }

private:
    T* fPointer;
    WeakCount fCount;
};

} // namespace Qel
