// Decodes arbitrary bytes as an image file (PNG or JPEG, colour and mask, at
// full size and reduced to a third of the header's size) and checks that
// whatever decodes has exactly the pixels its size promises.
#include "graphics/Qel_LinuxFileBitmap.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::uint32_t w = 0, h = 0;
    Qel::LinuxFileBitmap::ReadHeader(data, size, w, h);
    // A few hundred bytes can declare a picture of millions of pixels that
    // the decoder then fills; under the sanitizers and coverage that takes
    // seconds an input. Large pictures are covered by the decoder's unit
    // tests; here the header is read and the rest is left.
    if (std::uint64_t(w) * h > (std::uint64_t(1) << 16))
    {
        return 0;
    }
    for (int pass = 0; pass < 4; ++pass)
    {
        const bool isMask = pass % 2 != 0;
        const bool reduce = pass >= 2;
        const std::uint32_t targetW = reduce ? w / 3 + 1 : 0;
        const std::uint32_t targetH = reduce ? h / 3 + 1 : 0;
        Qel::LinuxFileBitmap::Decoded decoded;
        if (Qel::LinuxFileBitmap::Decode(data, size, isMask, decoded, nullptr, targetW, targetH))
        {
            const std::size_t bytes = isMask ? 1 : 4;
            if (decoded.fWidth == 0 || decoded.fHeight == 0 ||
                decoded.fPixels.size() != std::size_t(decoded.fWidth) * decoded.fHeight * bytes)
            {
                std::abort();
            }
            if (!isMask)
            {
                // Premultiplied: no colour channel above its alpha.
                for (std::size_t i = 0; i < decoded.fPixels.size(); i += 4)
                {
                    const std::uint8_t* p = &decoded.fPixels[i];
                    if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3])
                    {
                        std::abort();
                    }
                }
            }
        }
        else if (!decoded.fPixels.empty() || decoded.fWidth || decoded.fHeight)
        {
            std::abort();
        }
    }
    return 0;
}
