/*
 * Provides a framebuffer that draws into a texture instead of the screen. Create runs the
 * constructor through RenderThread::Run and takes a zero fFramebuffer as failure; the destructor
 * releases the GL names by the same route. MakeCurrent calls GL directly, so its caller must
 * already be where the context is current.
 */
#include "GL/Qel_OffscreenGPUSurface.hpp"

#include "Qel_Log.hpp"
#include "Qel_PowerOf2.hpp"
#include "Qel_RenderThread.hpp"

#include <GLES2/gl2.h>

namespace Qel
{

OffscreenGPUSurface* OffscreenGPUSurface::Create(const PlatformSurface& parent)
{
    // Made where the context is current: on the render thread when frames
    // are pipelined.
    OffscreenGPUSurface* surface = nullptr;
    auto make = [&] { surface = new OffscreenGPUSurface(parent); };
    RenderThread::Run(make);
    if (surface->fFramebuffer == 0)
    {
        delete surface;
        return nullptr;
    }
    return surface;
}

OffscreenGPUSurface::OffscreenGPUSurface(const PlatformSurface& parent)
    : fWidth(parent.Width()), fHeight(parent.Height()), fFramebuffer(0), fTexture(0)
{
    // Checked before any GL call, so a refused size leaves both names at 0 and nothing to release.
    if (fWidth <= 0 || fHeight <= 0 || fWidth > kMaxSide || fHeight > kMaxSide)
    {
        Qel_LogPrintf("ERROR: cannot create an offscreen surface of %dx%d pixels (each side "
                      "must be 1 to %d)",
                      fWidth, fHeight, kMaxSide);
        return;
    }
    // Saved so that making a surface does not redirect drawing already under way.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);

    glGenFramebuffers(1, &fFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, fFramebuffer);
    glGenTextures(1, &fTexture);
    glBindTexture(GL_TEXTURE_2D, fTexture);
    // Power-of-two storage; the surface keeps its exact size.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(NextPowerOf2(fWidth)),
                 static_cast<GLsizei>(NextPowerOf2(fHeight)), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fTexture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);

    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        Qel_LogPrintf("ERROR: the offscreen framebuffer of %dx%d pixels is incomplete (status "
                      "0x%04x)",
                      fWidth, fHeight, status);
        // Sets fFramebuffer back to 0, which tells Create to delete the object and return null.
        Release();
    }
}

OffscreenGPUSurface::~OffscreenGPUSurface()
{
    auto release = [this] { Release(); };
    RenderThread::Run(release);
}

// Each name is zeroed once deleted, so the destructor can call this again after a failed
// construction.
void OffscreenGPUSurface::Release()
{
    if (fTexture)
    {
        glDeleteTextures(1, &fTexture);
        fTexture = 0;
    }
    if (fFramebuffer)
    {
        glDeleteFramebuffers(1, &fFramebuffer);
        fFramebuffer = 0;
    }
}

void OffscreenGPUSurface::MakeCurrent()
{
    // Without a framebuffer, binding 0 would draw on the screen instead.
    if (fFramebuffer)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, fFramebuffer);
    }
}

void OffscreenGPUSurface::Flush() {}

} // namespace Qel
