#include "Qel_RenderHandle.hpp"

namespace Qel
{
namespace RenderHandle
{

namespace
{
const std::uint32_t kCapacity = 255;

struct Entry
{
    void* fObject;
    Type fType;
    std::uint32_t fSerial;
};

Entry sEntries[kCapacity];
std::uint32_t sTop = 0;
std::uint32_t sSerial = 0;
} // namespace

Scope::Scope() : fStart(sTop) {}

Scope::~Scope()
{
    for (std::uint32_t i = fStart; i < sTop; ++i)
    {
        sEntries[i].fObject = nullptr;
    }
    sTop = fStart;
}

std::uintptr_t Scope::Add(void* object, Type type)
{
    if (sTop >= kCapacity)
    {
        return 0;
    }
    // Serials start at 1 so that no handle is 0.
    std::uint32_t serial = (++sSerial & 0xFFFFFFu) | 0x1u;
    sEntries[sTop] = Entry{object, type, serial};
    std::uintptr_t handle = (static_cast<std::uintptr_t>(serial) << 8) | (sTop + 1);
    ++sTop;
    return handle;
}

void* Lookup(std::uintptr_t handle, Type type)
{
    std::uint32_t index = static_cast<std::uint32_t>(handle & 0xFFu);
    if (index == 0 || index > sTop)
    {
        return nullptr;
    }
    const Entry& entry = sEntries[index - 1];
    if (entry.fSerial != static_cast<std::uint32_t>(handle >> 8) || entry.fType != type)
    {
        return nullptr;
    }
    return entry.fObject;
}

} // namespace RenderHandle
} // namespace Qel
