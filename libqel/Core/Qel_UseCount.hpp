#pragma once

#include <cstdint>

namespace Qel
{

// The count block shared by every holder of one object. The weak count is
// the number of weak holders plus one for all strong holders together, so the
// block outlives the object while weak holders remain. Counts are plain
// integers: a shared object and its holders stay on one thread at a time.
class UseCount
{
public:
    UseCount() : fStrong(1), fWeak(1) {}
    virtual ~UseCount() = default;

    UseCount(const UseCount&) = delete;
    UseCount& operator=(const UseCount&) = delete;

    // Destroys the shared object.
    virtual void FreePointee() = 0;

    void Retain() { ++fStrong; }
    void RetainWeak() { ++fWeak; }
    // The last strong release frees the object, then drops the strong
    // holders' weak reference.
    void Release();
    // The last weak release deletes the block.
    void ReleaseWeak();

    std::int32_t GetStrongCount() const { return fStrong; }
    std::int32_t GetWeakCount() const { return fWeak; }
    void Log() const;

private:
    std::int32_t fStrong;
    std::int32_t fWeak;
};

// One strong reference to a block (or none).
class SharedCount
{
public:
    constexpr SharedCount() : fCount(nullptr) {}
    explicit SharedCount(UseCount* adopted) : fCount(adopted) {}
    SharedCount(const SharedCount& other);
    SharedCount(SharedCount&& other) noexcept : fCount(other.fCount) { other.fCount = nullptr; }
    ~SharedCount();

    SharedCount& operator=(const SharedCount& other) { return Assign(other.fCount); }
    SharedCount& operator=(SharedCount&& other) noexcept;
    // Takes a new strong reference on block.
    SharedCount& Assign(UseCount* block);

    bool IsValid() const { return fCount && fCount->GetStrongCount() > 0; }
    UseCount* GetUseCount() const { return fCount; }
    void Log() const;

private:
    UseCount* fCount;
};

// One weak reference to a block (or none).
class WeakCount
{
public:
    constexpr WeakCount() : fCount(nullptr) {}
    explicit WeakCount(const SharedCount& strong);
    WeakCount(const WeakCount& other);
    ~WeakCount();

    WeakCount& operator=(const WeakCount& other) { return Assign(other.fCount); }
    WeakCount& Assign(UseCount* block);

    // Whether the object still lives.
    bool IsValid() const { return fCount && fCount->GetStrongCount() > 0; }
    UseCount* GetUseCount() const { return fCount; }
    void Log() const;

private:
    UseCount* fCount;
};

} // namespace Qel
