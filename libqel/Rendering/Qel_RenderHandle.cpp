/*
 * Boxes renderer objects as typed handles and resolves them again. Each Scope builds a HandleBox
 * inside its own byte array, and Add and Lookup pass the same type record for a given Type, which
 * is what lets a handle be matched to its type.
 */
#include "Qel_RenderHandle.hpp"

#include "Qel_HandleBox.hpp"
#include "Qel_HandleType.hpp"

#include <new>

namespace Qel
{
namespace RenderHandle
{

namespace
{
HandleType* TypeRecord(Type type)
{
    switch (type)
    {
    case kRenderer:
        return GetRendererHandleType()->EnsureRegistered();
    case kRenderData:
        return GetRenderDataHandleType()->EnsureRegistered();
    case kShader:
        return GetShaderHandleType()->EnsureRegistered();
    case kShaderData:
    {
        static HandleType sShaderData("ShaderData");
        return sShaderData.EnsureRegistered();
    }
    case kCommandBuffer:
    default:
        return GetCommandBufferHandleType()->EnsureRegistered();
    }
}

// Keeps the handle-box header out of every renderer file.
static_assert(sizeof(HandleBox) <= 160, "scope storage too small for a handle box");
} // namespace

Scope::Scope()
{
    // Placement new builds the box inside the Scope itself, so the destructor has to end its
    // lifetime by hand.
    new (fBox) HandleBox();
}

Scope::~Scope()
{
    reinterpret_cast<HandleBox*>(fBox)->~HandleBox();
}

std::uintptr_t Scope::Add(void* object, Type type)
{
    return static_cast<std::uintptr_t>(
        reinterpret_cast<HandleBox*>(fBox)->Add(object, TypeRecord(type)));
}

void* Lookup(std::uintptr_t handle, Type type)
{
    return HandleBox::Lookup(static_cast<std::uint64_t>(handle), TypeRecord(type));
}

} // namespace RenderHandle
} // namespace Qel
