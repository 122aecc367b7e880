#pragma once

#include "Qel_Renderer.hpp"

namespace Qel
{

class GLTexture;

// The renderer over OpenGL ES 2.0: GL command buffers, and the GL side of
// each kind of CPU resource.
class GLRenderer : public Renderer
{
public:
    explicit GLRenderer(Qel_Allocator* allocator);

    // Needs the GL context current.
    void Initialize() override;
    GPUResource* Create(const CPUResource* resource) override;
    bool ReadFrameBuffer(FrameBufferObject* fbo, int x, int y, int w, int h,
                         std::uint8_t* out) override;

    // The host's GL side of camera textures; without one a camera texture
    // is a plain texture showing black.
    typedef GLTexture* (*VideoTextureMaker)();
    static void SetVideoTextureMaker(VideoTextureMaker maker);

private:
    bool ReadFrameBufferHere(FrameBufferObject* fbo, int x, int y, int w, int h, std::uint8_t* out);
};

} // namespace Qel
