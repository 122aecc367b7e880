/*
 * Moves the two counts that decide when a shared object and its count block die. SharedCount and
 * WeakCount turn their own construction, assignment and destruction into retains and releases on a
 * block, and a null pointer stands for no block. A release may delete the block, so a holder must
 * not touch it afterwards.
 */
#include "Qel_UseCount.hpp"

#include <cstdio>

namespace Qel
{

void UseCount::Release()
{
    if (--fStrong == 0)
    {
        // The strong holders' common weak reference is still counted here, so weak holders that go
        // away while the object is destroyed cannot delete the block under this call.
        FreePointee();
        ReleaseWeak();
    }
}

void UseCount::ReleaseWeak()
{
    if (--fWeak == 0)
    {
        delete this;
    }
}

void UseCount::Log() const
{
    std::printf("\t[%p]\tstrong(%d)\tweak(%d)", static_cast<const void*>(this), fStrong, fWeak);
}

SharedCount::SharedCount(const SharedCount& other) : fCount(other.fCount)
{
    if (fCount)
    {
        fCount->Retain();
    }
}

SharedCount::~SharedCount()
{
    if (fCount)
    {
        fCount->Release();
    }
}

SharedCount& SharedCount::operator=(SharedCount&& other) noexcept
{
    if (this != &other)
    {
        UseCount* old = fCount;
        fCount = other.fCount;
        other.fCount = nullptr;
        if (old)
        {
            old->Release();
        }
    }
    return *this;
}

SharedCount& SharedCount::Assign(UseCount* block)
{
    if (block == fCount)
    {
        return *this;
    }
    // Retained before the old block is released, because destroying the old object may drop
    // another reference to this block.
    if (block)
    {
        block->Retain();
    }
    UseCount* old = fCount;
    fCount = block;
    if (old)
    {
        old->Release();
    }
    return *this;
}

void SharedCount::Log() const
{
    if (fCount)
    {
        fCount->Log();
    }
    else
    {
        std::printf("\t[SharedCount] UseCount is NULL.");
    }
}

WeakCount::WeakCount(const SharedCount& strong) : fCount(strong.GetUseCount())
{
    if (fCount)
    {
        fCount->RetainWeak();
    }
}

WeakCount::WeakCount(const WeakCount& other) : fCount(other.fCount)
{
    if (fCount)
    {
        fCount->RetainWeak();
    }
}

WeakCount::~WeakCount()
{
    if (fCount)
    {
        fCount->ReleaseWeak();
    }
}

WeakCount& WeakCount::Assign(UseCount* block)
{
    if (block == fCount)
    {
        return *this;
    }
    if (block)
    {
        block->RetainWeak();
    }
    UseCount* old = fCount;
    fCount = block;
    if (old)
    {
        old->ReleaseWeak();
    }
    return *this;
}

void WeakCount::Log() const
{
    if (fCount)
    {
        fCount->Log();
    }
    else
    {
        std::printf("\t[WeakCount] UseCount is NULL.");
    }
}

} // namespace Qel
