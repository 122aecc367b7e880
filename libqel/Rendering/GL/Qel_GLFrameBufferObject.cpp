/*
 * Gives a framebuffer its GL name, attaches the engine texture's GL texture to it, and binds or
 * deletes it on request. Create makes the name and then goes through Update, so the attaching and
 * the completeness check sit in one place. The texture's GPU resource should exist before either
 * runs, as without it colour attachment 0 is left empty.
 */
#include "GL/Qel_GLFrameBufferObject.hpp"

#include "GL/Qel_GLTexture.hpp"
#include "Qel_FrameBufferObject.hpp"
#include "Qel_RenderLog.hpp"
#include "Qel_Texture.hpp"

#include <GLES2/gl2.h>

namespace Qel
{

GLFrameBufferObject::GLFrameBufferObject() : fName(0) {}

void GLFrameBufferObject::Create(CPUResource* resource)
{
    glGenFramebuffers(1, &fName);
    fBackendData = NameToHandle(fName);
    Update(resource);
}

void GLFrameBufferObject::Update(CPUResource* resource)
{
    FrameBufferObject* fbo = static_cast<FrameBufferObject*>(resource);
    // The attachment call works on the bound framebuffer, so the caller's binding is saved here
    // and put back at the end.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, fName);
    Texture* texture = fbo->GetTexture();
    GLTexture* glTexture = texture ? static_cast<GLTexture*>(texture->GetGPUResource()) : nullptr;
    const GLuint textureName = glTexture ? glTexture->GetName() : 0;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textureName, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        RenderLog::Printf("WARNING: render target framebuffer is incomplete (status 0x%04x); "
                          "what is drawn into it is lost\n",
                          status);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
}

void GLFrameBufferObject::Destroy()
{
    // Zeroing the name makes a second Destroy do nothing and lets Create start afresh.
    if (fName)
    {
        glDeleteFramebuffers(1, &fName);
        fName = 0;
        fBackendData = nullptr;
    }
}

void GLFrameBufferObject::Bind(bool)
{
    glBindFramebuffer(GL_FRAMEBUFFER, fName);
}

std::uint32_t GLFrameBufferObject::GetTextureName()
{
    // Stays 0 when nothing is attached.
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return std::uint32_t(name);
}

bool GLFrameBufferObject::HasFramebufferBlit(bool* canScale)
{
    if (canScale)
    {
        *canScale = false;
    }
    return false;
}

} // namespace Qel
