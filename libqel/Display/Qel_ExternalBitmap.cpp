/*
 * Forwards each bitmap query to the plugin callback for it, passing the stored context, and
 * answers with null, zero or RGBA when that callback is absent.
 */
#include "Qel_ExternalBitmap.hpp"

#include "Qel_Log.hpp"

#include <cstring>

namespace Qel
{

ExternalBitmap::ExternalBitmap(const KorvelExternalTextureCallbacks& callbacks, void* context)
    : fCallbacks(callbacks), fContext(context)
{
}

ExternalBitmap::~ExternalBitmap()
{
    Teardown();
}

void ExternalBitmap::Teardown()
{
    if (fCallbacks.finalize)
    {
        fCallbacks.finalize(fContext);
    }
    // Zeroing the block is what keeps finalize from running twice: a later Teardown, such as the
    // destructor's, finds a null pointer, and the other methods fall back to their empty answers.
    std::memset(&fCallbacks, 0, sizeof(fCallbacks));
}

const void* ExternalBitmap::Bits(Qel_Allocator*) const
{
    if (!fCallbacks.acquireBitmap)
    {
        return nullptr;
    }
    const void* pixels = fCallbacks.acquireBitmap(fContext);
    if (!pixels)
    {
        Qel_LogPrintf("ERROR: TextureResourceExternal - received null pointer for bitmap data\n");
    }
    return pixels;
}

void ExternalBitmap::FreeBits() const
{
    if (fCallbacks.releaseBitmap)
    {
        fCallbacks.releaseBitmap(fContext);
    }
}

std::uint32_t ExternalBitmap::Width() const
{
    return fCallbacks.queryWidth ? fCallbacks.queryWidth(fContext) : 0;
}

std::uint32_t ExternalBitmap::Height() const
{
    return fCallbacks.queryHeight ? fCallbacks.queryHeight(fContext) : 0;
}

PlatformBitmap::Format ExternalBitmap::GetFormat() const
{
    // A missing callback counts as 0 and so, like any code other than 1 and 2, gives RGBA.
    switch (fCallbacks.queryFormat ? fCallbacks.queryFormat(fContext) : 0)
    {
    case 1:
        return kMask;
    case 2:
        return kRGB;
    default:
        return kRGBA;
    }
}

} // namespace Qel
