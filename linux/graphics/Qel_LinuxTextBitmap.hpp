#pragma once

#include "Qel_PlatformBitmap.hpp"

#include <memory>
#include <string>

namespace Qel
{

class LinuxFont;

// Text drawn as a one-byte coverage mask (255 where glyphs are fully inked).
// Lines are shaped with HarfBuzz and drawn with FreeType; with a width the
// text wraps at word boundaries and lines are aligned left, centre or right.
class LinuxTextBitmap : public PlatformBitmap
{
public:
    enum Alignment
    {
        kLeft = 0,
        kCenter = 1,
        kRight = 2,
    };

    // width and height in pixels, 0 = measure; the baseline offset (half the
    // height less the ascender) is written here. Texts beyond maxTextureSize
    // are clipped to it with a warning.
    LinuxTextBitmap(const char* text, const LinuxFont& font, float width, float height,
                    const char* alignment, float& baselineOffset, int maxTextureSize);
    ~LinuxTextBitmap() override;

    const void* Bits(Qel_Allocator* allocator) const override;
    void FreeBits() const override;
    std::uint32_t Width() const override;
    std::uint32_t Height() const override;
    Format GetFormat() const override { return kMask; }
    // Rows are tightly packed.
    std::uint32_t GetByteAlignment() const override { return 1; }

    bool IsMultiline() const { return fMultiline; }
    int GetAlignment() const { return fAlignment; }

private:
    struct Lines;

    std::string fText;
    LinuxFont* fFont; // owned copy: the face and size to draw with
    double fWidth;
    double fHeight;
    bool fMultiline;
    int fAlignment;
    mutable unsigned char* fPixels;
    // The lines as measured, kept for drawing when they wrap the same way.
    mutable std::unique_ptr<Lines> fLines;
};

} // namespace Qel
