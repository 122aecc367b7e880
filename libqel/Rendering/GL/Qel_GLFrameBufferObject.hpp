#pragma once

#include "Qel_GPUResource.hpp"

#include <cstdint>

namespace Qel
{

// The GL side of an offscreen render target: a framebuffer whose colour
// attachment is its texture's GL texture.
class GLFrameBufferObject : public GPUResource
{
public:
    GLFrameBufferObject();

    void Create(CPUResource* resource) override;
    void Update(CPUResource* resource) override;
    void Destroy() override;

    // The draw-target form (true) is for framebuffer blits, which GLES2
    // lacks; it binds the same way.
    void Bind(bool asDrawTarget);
    std::uint32_t GetName() const { return fName; }
    // Colour attachment 0 of the framebuffer bound now.
    static std::uint32_t GetTextureName();

    static bool HasFramebufferBlit(bool* canScale);

private:
    std::uint32_t fName;
};

} // namespace Qel
