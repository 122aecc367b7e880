/*
 * Ties the renderer to OpenGL ES: it builds two GL command buffers, collects the GPU's capability
 * answers, picks the GL object for each kind of CPU resource and reads pixels back. Initialize and
 * ReadFrameBuffer pass their GL work to RenderThread::Run, so it happens where the context is.
 * Create makes no GL call for a texture; its GL name comes later, from GLTexture::Create.
 */
#include "GL/Qel_GLRenderer.hpp"

#include "GL/Qel_GLCommandBuffer.hpp"
#include "GL/Qel_GLFrameBufferObject.hpp"
#include "GL/Qel_GLFunctions.hpp"
#include "GL/Qel_GLGeometry.hpp"
#include "GL/Qel_GLProgram.hpp"
#include "GL/Qel_GLTexture.hpp"
#include "Qel_CPUResource.hpp"
#include "Qel_FrameBufferObject.hpp"
#include "Qel_RenderThread.hpp"

namespace Qel
{

namespace
{
// Shared by all renderers; while it is null, video textures fall back to GLTexture.
GLRenderer::VideoTextureMaker sVideoTextureMaker = nullptr;
}

void GLRenderer::SetVideoTextureMaker(VideoTextureMaker maker)
{
    sVideoTextureMaker = maker;
}

GLRenderer::GLRenderer(Qel_Allocator* allocator) : Renderer(allocator)
{
    fBackCommandBuffer = new GLCommandBuffer(allocator);
    fFrontCommandBuffer = new GLCommandBuffer(allocator);
}

void GLRenderer::Initialize()
{
    auto initialize = []
    {
        // A new context answers the capability queries afresh.
        GLFunctions::Reset();
        // Cached answers must be dropped before the getters below run, or they could still
        // describe the previous context.
        CommandBuffer::ResetCapabilityCaches();
        GLFunctions::InstallCapabilityQueries();
        // Answered once, here, so that recording on another thread than the
        // context's only reads them.
        GLFunctions::ResolveAll();
        CommandBuffer::GetMaxTextureSize();
        CommandBuffer::GetMaxVertexTextureUnits();
        CommandBuffer::GetGpuSupportsHighPrecisionFragmentShaders();
    };
    RenderThread::Run(initialize);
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
    case CPUResource::kVideoTexture:
        return sVideoTextureMaker ? sVideoTextureMaker() : new GLTexture();
    case CPUResource::kTexture:
        return new GLTexture();
    default:
        return nullptr; // uniforms have no GPU side
    }
}

bool GLRenderer::ReadFrameBuffer(FrameBufferObject* fbo, int x, int y, int w, int h,
                                 std::uint8_t* out)
{
    if (!out || w <= 0 || h <= 0)
    {
        return false;
    }
    // After the frame's replay, where the context is.
    bool ok = false;
    // The lambda writes to a local by reference, so the result relies on Run finishing before it
    // returns.
    auto read = [&] { ok = ReadFrameBufferHere(fbo, x, y, w, h, out); };
    RenderThread::Run(read);
    return ok;
}

bool GLRenderer::ReadFrameBufferHere(FrameBufferObject* fbo, int x, int y, int w, int h,
                                     std::uint8_t* out)
{
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    if (fbo)
    {
        GLFrameBufferObject* target = static_cast<GLFrameBufferObject*>(fbo->GetGPUResource());
        if (!target)
        {
            // Nothing has been bound yet, so no binding needs restoring here.
            return false;
        }
        target->Bind(false);
    }
    else
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Packs rows without padding, so out needs exactly w * h * 4 bytes. Under an alignment of 8, a
    // row of 3 pixels (12 bytes) would take 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Drains older errors, so that the check after glReadPixels reports on that call alone.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
    const bool ok = glGetError() == GL_NO_ERROR;
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return ok;
}

} // namespace Qel
