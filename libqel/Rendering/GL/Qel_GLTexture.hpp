#pragma once

#include "Qel_GPUResource.hpp"

#include <cstdint>

namespace Qel
{

class Texture;

// The GL side of a texture.
class GLTexture : public GPUResource
{
public:
    GLTexture();

    void Create(CPUResource* resource) override;
    void Update(CPUResource* resource) override;
    void Destroy() override;

    // A host's texture kinds (a camera's) may bring new pixels when bound.
    virtual void Bind(std::uint32_t unit);
    std::uint32_t GetName() const { return fName; }
    std::uint32_t GetWidth() const { return fWidth; }
    std::uint32_t GetHeight() const { return fHeight; }

    // GL format and bytes per pixel of a texture format.
    static std::uint32_t GLFormatFor(int textureFormat);
    static std::uint32_t BytesPerPixelOfGLFormat(std::uint32_t glFormat);
    // Unpack alignment for rows of `width` pixels.
    static int CalculateOptimalAlignment(std::uint32_t width, std::uint32_t glFormat);

private:
    // Filter and wraps of the bound texture.
    static void ApplyParameters(const Texture& texture);
    // With requireData, a texture without pixels is left as it is.
    bool Upload(CPUResource* resource, bool create, bool requireData = false);

    std::uint32_t fName;
    std::uint32_t fFormat;
    std::uint32_t fWidth;
    std::uint32_t fHeight;
};

// GL names are stored as they are.
inline void* NameToHandle(std::uint32_t name)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(name));
}
inline std::uint32_t HandleToName(const void* handle)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
}

} // namespace Qel
