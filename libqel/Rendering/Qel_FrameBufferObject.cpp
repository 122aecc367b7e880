/*
 * Binds a render target to its texture, flagging the texture as a target on construction.
 */
#include "Qel_FrameBufferObject.hpp"

#include "Qel_Texture.hpp"

namespace Qel
{

FrameBufferObject::FrameBufferObject(Qel_Allocator* allocator, Texture* texture,
                                     const ExtraOptions* options)
    : CPUResource(allocator), fTexture(texture)
{
    fOptions[0] = options ? options->fOption0 : 0;
    fOptions[1] = options ? options->fOption1 : 0;
    // Only the low bit survives, so 2 gives 0.
    fOptions[2] = options ? (options->fOption2 & 1) : 1;
    if (fTexture)
    {
        fTexture->SetTarget(true);
    }
}

} // namespace Qel
