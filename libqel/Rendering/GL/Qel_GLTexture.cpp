/*
 * Keeps a GL texture in step with a CPU texture. Create and Update bind the name, apply filter and
 * wraps, then call Upload, which works on whatever texture is bound to the active unit. Upload
 * remembers the format and size it last specified, to choose between replacing pixels in place and
 * specifying the image again. Both callers release the CPU pixels at the end, whether or not the
 * upload succeeded.
 */
#include "GL/Qel_GLTexture.hpp"

#include "Qel_CommandBuffer.hpp"
#include "Qel_RenderLog.hpp"
#include "Qel_Texture.hpp"

#include <GLES2/gl2.h>

#include <vector>

namespace Qel
{

// A zero name means there is no GL texture; a zero width means no image has been specified yet,
// which Update tests.
GLTexture::GLTexture() : fName(0), fFormat(0), fWidth(0), fHeight(0) {}

std::uint32_t GLTexture::GLFormatFor(int textureFormat)
{
    switch (textureFormat)
    {
    case Texture::kLuminance:
        return GL_LUMINANCE;
    case Texture::kRGB:
        return GL_RGB;
    case Texture::kRGBA:
        return GL_RGBA;
    default:
        return GL_ALPHA;
    }
}

std::uint32_t GLTexture::BytesPerPixelOfGLFormat(std::uint32_t glFormat)
{
    switch (glFormat)
    {
    case GL_ALPHA:
    case GL_LUMINANCE:
        return 1;
    case GL_RGB:
        return 3;
    default:
        return 4;
    }
}

// Finds the largest of 8, 4, 2 and 1 that divides the row size, so GL expects no padding between
// rows. For RGB, a width of 8 gives 24 bytes and 8, a width of 4 gives 12 and 4, 6 gives 18 and 2,
// and 5 gives 15 and 1.
int GLTexture::CalculateOptimalAlignment(std::uint32_t width, std::uint32_t glFormat)
{
    const std::uint32_t rowBytes = BytesPerPixelOfGLFormat(glFormat) * width;
    if (rowBytes % 8 == 0)
        return 8;
    if (rowBytes % 4 == 0)
        return 4;
    if (rowBytes % 2 == 1)
        return 1;
    return 2;
}

// Uploads the CPU pixels; `create` re-specifies the image, otherwise a same
// sized image is replaced in place. Returns false when the size is unusable,
// in which case no GL call with it is made.
bool GLTexture::Upload(CPUResource* resource, bool create, bool requireData)
{
    Texture* texture = static_cast<Texture*>(resource);
    const std::uint32_t width = texture->GetWidth();
    const std::uint32_t height = texture->GetHeight();
    const std::uint32_t format = GLFormatFor(texture->GetFormat());
    const int maxSize = CommandBuffer::GetMaxTextureSize();
    if (width == 0 || height == 0 || width > std::uint32_t(maxSize) ||
        height > std::uint32_t(maxSize))
    {
        RenderLog::Printf("ERROR: a texture of %ux%u pixels cannot be made (this GPU takes 1 to "
                          "%d pixels a side); it is not drawn\n",
                          width, height, maxSize);
        return false;
    }
    const std::uint8_t* data = texture->GetData();
    // Declared at function level so that the placeholder bytes outlive the GL call that reads them
    // through data.
    std::vector<std::uint8_t> black;
    if (resource->GetType() == CPUResource::kVideoTexture)
    {
        // No camera on this host: a black placeholder.
        black.assign(std::size_t(width) * height * BytesPerPixelOfGLFormat(format), 0);
        data = black.data();
    }
    if (!data && requireData)
    {
        return false;
    }
    // Computed in 64 bits because the product can pass 32: 32768 x 32768 RGBA needs 4294967296
    // bytes, which would wrap to 0.
    const std::uint64_t needed = std::uint64_t(width) * height * BytesPerPixelOfGLFormat(format);
    if (data && texture->GetSizeInBytes() < needed && black.empty())
    {
        RenderLog::Printf("ERROR: a texture of %ux%u pixels holds only %llu bytes of pixels; it "
                          "is not uploaded\n",
                          width, height, (unsigned long long)texture->GetSizeInBytes());
        // When creating, null pixels still allocate storage, with undefined contents; otherwise
        // the existing image is kept.
        data = nullptr;
        if (!create)
        {
            return false;
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, CalculateOptimalAlignment(width, format));
    if (!create && format == fFormat && width == fWidth && height == fHeight)
    {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), format,
                        GL_UNSIGNED_BYTE, data);
    }
    else
    {
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), GLsizei(width), GLsizei(height), 0, format,
                     GL_UNSIGNED_BYTE, data);
        // Early returns skip this, so after a failed first upload fWidth stays 0 and the next
        // Update specifies the image in full.
        fFormat = format;
        fWidth = width;
        fHeight = height;
    }
    return true;
}

void GLTexture::Create(CPUResource* resource)
{
    Texture* texture = static_cast<Texture*>(resource);
    glGenTextures(1, &fName);
    fBackendData = NameToHandle(fName);
    glBindTexture(GL_TEXTURE_2D, fName);
    ApplyParameters(*texture);
    Upload(resource, true);
    texture->ReleaseData();
}

void GLTexture::ApplyParameters(const Texture& texture)
{
    const GLint filter = texture.GetFilter() == Texture::kLinear ? GL_LINEAR : GL_NEAREST;
    // Only level 0 is ever uploaded, so the filter must be one without mipmaps; GL's default
    // minifying filter would leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    auto wrap = [](Texture::Wrap w) -> GLint
    {
        switch (w)
        {
        case Texture::kRepeat:
            return GL_REPEAT;
        case Texture::kMirroredRepeat:
            return GL_MIRRORED_REPEAT;
        default:
            return GL_CLAMP_TO_EDGE;
        }
    };
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(texture.GetWrapX()));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(texture.GetWrapY()));
}

void GLTexture::Update(CPUResource* resource)
{
    Texture* texture = static_cast<Texture*>(resource);
    if (fName)
    {
        // A render target changes its filter or wrap without new pixels.
        // The pixels are asked for once (a plugin's texture answers each
        // request with a fresh acquire); without any, the GPU copy stays.
        glBindTexture(GL_TEXTURE_2D, fName);
        ApplyParameters(*texture);
        // The second argument asks for a full specification if no image exists yet; the third
        // keeps the current image when there are no pixels.
        Upload(resource, fWidth == 0, true);
    }
    texture->ReleaseData();
}

void GLTexture::Destroy()
{
    if (fName)
    {
        glDeleteTextures(1, &fName);
        // Zeroing the name makes a repeated Destroy harmless and stops Update from touching GL.
        // The old size may stay, since Create always specifies the image anew.
        fName = 0;
        fBackendData = nullptr;
    }
}

void GLTexture::Bind(std::uint32_t unit)
{
    // The unit stays active afterwards, so later texture binds act on it too.
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, fName);
}

} // namespace Qel
