#pragma once

#include "Qel_BitmapPaint.hpp"

#include <cstdint>

namespace Qel
{

class TextureBitmap;

// A two-colour linear gradient: a 32-texel strip, colour 1 at one end and
// colour 2 at the other, premultiplied, turned to point in its direction.
class GradientPaint : public BitmapPaint
{
public:
    enum Direction
    {
        kUp = 0,
        kRight,
        kDown,
        kLeft,
    };

    enum
    {
        kTexelCount = 32
    };

    // "up", "right", "left"; anything else (and null) is down.
    static Direction DirectionForString(const char* name);
    // Colours packed as r | g << 8 | b << 16 | a << 24; angle in degrees
    // turns the texture transform.
    static GradientPaint* New(Qel_Allocator* allocator, std::uint32_t color1, std::uint32_t color2,
                              int direction, float angle);

    Paint* AsPaint(Type type) override;
    const PaintAdapter& GetAdapter() const override;

    // The end texels, as stored (premultiplied).
    std::uint32_t GetColor1() const { return GetTexel(kTexelCount - 1); }
    std::uint32_t GetColor2() const { return GetTexel(0); }
    // The end colours as given (not premultiplied).
    std::uint32_t GetEndColor1() const { return fColor1; }
    std::uint32_t GetEndColor2() const { return fColor2; }
    // A new end colour (not premultiplied): every texel is made again and
    // the texture is uploaded again.
    void SetColor1(std::uint32_t color);
    void SetColor2(std::uint32_t color);

private:
    GradientPaint(Qel_Allocator* allocator, const TextureHandle& texture, int direction);

    // Texel i of the strip (i = 0 holds colour 2), wherever the turn put it.
    std::uint8_t* TexelAddress(int index) const;
    std::uint32_t GetTexel(int index) const;
    void SetTexel(int index, std::uint32_t color);
    // Fills the strip from colour 2 (texel 0) to colour 1, premultiplied.
    void Generate();
    void DidChange();

    int fDirection;
    std::uint32_t fColor1;
    std::uint32_t fColor2;
};

} // namespace Qel
