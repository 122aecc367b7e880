#pragma once

#include "Qel_CPUResource.hpp"

namespace Qel
{

class Texture;

// An off-screen render target drawing into a texture (not owned).
class FrameBufferObject : public CPUResource
{
public:
    struct ExtraOptions
    {
        unsigned char fOption0;
        unsigned char fOption1;
        unsigned char fOption2;
    };

    FrameBufferObject(Qel_Allocator* allocator, Texture* texture,
                      const ExtraOptions* options = nullptr);

    ResourceType GetType() const override { return kFrameBufferObject; }
    Texture* GetTexture() const { return fTexture; }
    const unsigned char* GetOptions() const { return fOptions; }

private:
    Texture* fTexture;
    // Stored for callers that ask for depth or stencil attachments; the GL
    // backend attaches colour only.
    unsigned char fOptions[3];
};

} // namespace Qel
