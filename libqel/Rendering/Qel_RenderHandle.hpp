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

// The renderer's objects reach plugins only as handle-box handles, valid
// while the scope that boxed them lives; a stale handle, or one of another
// type, resolves to null.
class Scope
{
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // 0 when the box is full.
    std::uintptr_t Add(void* object, Type type);

private:
    alignas(8) unsigned char fBox[160];
};

void* Lookup(std::uintptr_t handle, Type type);

} // namespace RenderHandle
} // namespace Qel
