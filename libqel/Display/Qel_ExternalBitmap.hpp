#pragma once

#include "KorvelRendering.h"
#include "Qel_PlatformBitmap.hpp"

namespace Qel
{

// A bitmap whose pixels a native plugin supplies through its callback block:
// sizes, format and pixels are asked for when the texture uploads. The
// plugin's finalize callback runs exactly once, at `Teardown` or on
// destruction, whichever comes first; afterwards the bitmap is empty.
class ExternalBitmap : public PlatformBitmap
{
public:
    ExternalBitmap(const KorvelExternalTextureCallbacks& callbacks, void* context);
    ~ExternalBitmap() override;

    const void* Bits(Qel_Allocator* allocator) const override;
    void FreeBits() const override;
    std::uint32_t Width() const override;
    std::uint32_t Height() const override;
    Format GetFormat() const override;

    // Runs finalize (once) and forgets the callbacks: the GPU keeps what it
    // has, but nothing more is asked of the plugin.
    void Teardown();

    void* GetContext() const { return fContext; }
    const KorvelExternalTextureCallbacks& GetCallbacks() const { return fCallbacks; }

private:
    KorvelExternalTextureCallbacks fCallbacks;
    void* fContext;
};

} // namespace Qel
