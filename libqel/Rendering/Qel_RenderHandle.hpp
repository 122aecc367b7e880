#pragma once

#include <cstdint>

namespace Qel
{
namespace RenderHandle
{

enum Type
{
    kRenderer = 0,
    kRenderData,
    kShader,
    kShaderData,
    kCommandBuffer,
};

// Engine objects reach plugins only as handles that are valid while the
// scope that made them lives; a stale handle, or one of another type,
// resolves to null.
class Scope
{
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // 0 when the scope table is full.
    std::uintptr_t Add(void* object, Type type);

private:
    std::uint32_t fStart;
};

void* Lookup(std::uintptr_t handle, Type type);

} // namespace RenderHandle
} // namespace Qel
