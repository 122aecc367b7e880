#include "GL/Qel_GLRenderer.hpp"

#include "GL/Qel_GLCommandBuffer.hpp"
#include "GL/Qel_GLFrameBufferObject.hpp"
#include "GL/Qel_GLFunctions.hpp"
#include "GL/Qel_GLGeometry.hpp"
#include "GL/Qel_GLProgram.hpp"
#include "GL/Qel_GLTexture.hpp"
#include "Qel_CPUResource.hpp"

namespace Qel
{

GLRenderer::GLRenderer(Qel_Allocator* allocator) : Renderer(allocator)
{
    fBackCommandBuffer = new GLCommandBuffer(allocator);
    fFrontCommandBuffer = new GLCommandBuffer(allocator);
}

void GLRenderer::Initialize()
{
    // A new context answers the capability queries afresh.
    GLFunctions::Reset();
    CommandBuffer::ResetCapabilityCaches();
    GLFunctions::InstallCapabilityQueries();
    Renderer::Initialize();
}

GPUResource* GLRenderer::Create(const CPUResource* resource)
{
    if (!resource)
    {
        return nullptr;
    }
    switch (resource->GetType())
    {
    case CPUResource::kFrameBufferObject:
        return new GLFrameBufferObject();
    case CPUResource::kGeometry:
        return new GLGeometry();
    case CPUResource::kProgram:
        return new GLProgram();
    case CPUResource::kTexture:
    case CPUResource::kVideoTexture: // black until a camera exists
        return new GLTexture();
    default:
        return nullptr; // uniforms have no GPU side
    }
}

} // namespace Qel
