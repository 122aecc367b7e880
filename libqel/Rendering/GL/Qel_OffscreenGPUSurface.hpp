#pragma once

#include "Qel_PlatformSurface.hpp"

namespace Qel
{

// An offscreen GL framebuffer with a power-of-two colour texture, sized from
// another surface. Create and the destructor run where the GL context is
// current (the active render thread, else the caller's); MakeCurrent needs
// the context current.
class OffscreenGPUSurface : public PlatformSurface
{
public:
    // The largest side accepted.
    static constexpr int kMaxSide = 3379;

    // Null (after a log line) when no complete framebuffer can be made: a
    // side that is 0 or larger than kMaxSide, or an incomplete framebuffer.
    static OffscreenGPUSurface* Create(const PlatformSurface& parent);

    // Prefer Create: a surface whose framebuffer could not be made has
    // GetFramebuffer() == 0 and must not be drawn into.
    explicit OffscreenGPUSurface(const PlatformSurface& parent);
    ~OffscreenGPUSurface() override;

    void MakeCurrent() override;
    void Flush() override;
    int Width() const override { return fWidth; }
    int Height() const override { return fHeight; }

    unsigned GetFramebuffer() const { return fFramebuffer; }
    unsigned GetTexture() const { return fTexture; }

private:
    void Release();

    int fWidth;
    int fHeight;
    unsigned fFramebuffer;
    unsigned fTexture;
};

} // namespace Qel
