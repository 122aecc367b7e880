/*
 * Feeds camera pictures into a GL texture. Create chooses the source, makes the base texture and
 * starts the capture; after that Bind is the place where pixels move, at most one new picture per
 * call. The uploaded size is shared between them: zeroing it in Create and Destroy makes the next
 * upload allocate storage again.
 */
#include "backends/gl/Qel_LinuxGLVideoTexture.hpp"

#include "Qel_Texture.hpp"
#include "media/Qel_LinuxCamera.hpp"

#include <GLES2/gl2.h>

namespace Qel
{

LinuxGLVideoTexture::LinuxGLVideoTexture() = default;

LinuxGLVideoTexture::~LinuxGLVideoTexture() = default;

GLTexture* LinuxGLVideoTexture::Make()
{
    return new LinuxGLVideoTexture();
}

void LinuxGLVideoTexture::Create(CPUResource* resource)
{
    const int source = static_cast<VideoTexture*>(resource)->GetSource();
    if (!fCamera)
    {
        fCamera.reset(new LinuxCamera(source));
    }
    else
    {
        fCamera->SetSource(source);
    }
    GLTexture::Create(resource);
    fUploadedWidth = fUploadedHeight = 0;
    fCamera->Start();
}

void LinuxGLVideoTexture::Update(CPUResource* resource)
{
    if (fCamera)
    {
        fCamera->SetSource(static_cast<VideoTexture*>(resource)->GetSource());
    }
}

void LinuxGLVideoTexture::Destroy()
{
    if (fCamera)
    {
        fCamera->Stop();
    }
    GLTexture::Destroy();
    fUploadedWidth = fUploadedHeight = 0;
}

void LinuxGLVideoTexture::Bind(std::uint32_t unit)
{
    // The base bind comes first because the upload below goes to whatever texture is bound.
    GLTexture::Bind(unit);
    if (!fCamera || !GetName() || !fCamera->TakeNewFrame())
    {
        return;
    }
    const int width = fCamera->Width();
    const int height = fCamera->Height();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // After Create the size is 0x0, so a first 640x480 picture takes the glTexImage2D path; the
    // next 640x480 one reuses that storage.
    if (width == fUploadedWidth && height == fUploadedHeight)
    {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                        fCamera->Pixels());
    }
    else
    {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     fCamera->Pixels());
        fUploadedWidth = width;
        fUploadedHeight = height;
    }
}

} // namespace Qel
