#pragma once

#include "Qel_Renderer.hpp"

namespace Qel
{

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
};

} // namespace Qel
