/*
 * Backs the renderer with two NullCommandBuffer objects and hands out a new NullGPUResource for a
 * resource that is neither null nor a uniform.
 */
#include "Qel_NullRenderer.hpp"

#include "Qel_CPUResource.hpp"
#include "Qel_NullCommandBuffer.hpp"
#include "Qel_NullGPUResource.hpp"

namespace Qel
{

NullRenderer::NullRenderer(Qel_Allocator* allocator) : Renderer(allocator)
{
    fBackCommandBuffer = new NullCommandBuffer(allocator);
    fFrontCommandBuffer = new NullCommandBuffer(allocator);
}

GPUResource* NullRenderer::Create(const CPUResource* resource)
{
    // Uniforms travel by value in the stream and have no GPU object.
    if (!resource || resource->GetType() == CPUResource::kUniform)
    {
        return nullptr;
    }
    return new NullGPUResource();
}

NullCommandBuffer& NullRenderer::GetBack() const
{
    // The cast holds because the constructor puts a NullCommandBuffer in both slots; storing
    // another type there would break it.
    return *static_cast<NullCommandBuffer*>(fBackCommandBuffer);
}

NullCommandBuffer& NullRenderer::GetFront() const
{
    return *static_cast<NullCommandBuffer*>(fFrontCommandBuffer);
}

} // namespace Qel
