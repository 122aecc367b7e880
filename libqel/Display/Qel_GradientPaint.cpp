/*
 * Builds a gradient as a small bitmap texture and keeps it in step with its two end colours. New
 * picks the strip's shape from the direction, stores the colours and calls Generate, which writes
 * the texels through SetTexel and TexelAddress. Later, the setters replace one end colour and run
 * DidChange to refill the strip. The colours as given are kept beside the texels because
 * premultiplying loses detail that the texels cannot give back.
 */
#include "Qel_GradientPaint.hpp"

#include "Qel_GradientPaintAdapter.hpp"
#include "Qel_MPaintObserver.hpp"
#include "Qel_MathConstants.hpp"
#include "Qel_Texture.hpp"

#include <cmath>
#include <cstring>

namespace Qel
{

GradientPaint::Direction GradientPaint::DirectionForString(const char* name)
{
    if (name)
    {
        if (std::strcmp(name, "up") == 0)
            return kUp;
        if (std::strcmp(name, "right") == 0)
            return kRight;
        if (std::strcmp(name, "left") == 0)
            return kLeft;
    }
    return kDown;
}

GradientPaint* GradientPaint::New(Qel_Allocator* allocator, std::uint32_t color1,
                                  std::uint32_t color2, int direction, float angle)
{
    // A direction outside 0 to 3 would make a vertical strip that TexelAddress lays out as for up,
    // so it is replaced before anything uses it.
    if (direction < kUp || direction > kLeft)
    {
        direction = kDown;
    }
    // The strip is stored already turned: vertical for up and down, across
    // for right and left, so that texture coordinates need no turn.
    const bool across = direction == kRight || direction == kLeft;
    TextureBitmap* texture =
        new TextureBitmap(allocator, across ? kTexelCount : 1, across ? 1 : kTexelCount,
                          Texture::kRGBA, Texture::kLinear);
    GradientPaint* paint = new GradientPaint(allocator, TextureHandle(texture), direction);

    paint->fColor1 = color1;
    paint->fColor2 = color2;
    paint->Generate();
    if (std::fabs(angle) >= kEpsilon)
    {
        paint->GetTransform().SetProperty(Transform::kRotation, angle);
    }
    paint->Invalidate(kTextureTransformFlag);
    return paint;
}

GradientPaint::GradientPaint(Qel_Allocator* allocator, const TextureHandle& texture, int direction)
    : BitmapPaint(allocator, texture), fDirection(direction), fColor1(0), fColor2(0)
{
    SetType(kGradient);
}

Paint* GradientPaint::AsPaint(Type type)
{
    return (type == kBitmap || type == kGradient) ? this : nullptr;
}

const PaintAdapter& GradientPaint::GetAdapter() const
{
    return GradientPaintAdapter::Constant();
}

std::uint8_t* GradientPaint::TexelAddress(int index) const
{
    // The cast relies on New, which puts a TextureBitmap in the handle.
    TextureBitmap* texture = static_cast<TextureBitmap*>(GetTextureHandle().Get());
    if (!texture || !texture->GetWritableData() || index < 0 || index >= kTexelCount)
    {
        return nullptr;
    }
    // Texel 0 (colour 2) sits where the gradient ends: at the top going up,
    // at the bottom going down, on the right going right, on the left going left.
    int position = index;
    switch (fDirection)
    {
    case kDown:
    case kRight:
        // For down, index 0 becomes position 31, at byte offset 124; for up it stays at offset 0.
        position = kTexelCount - 1 - index;
        break;
    default:
        break;
    }
    return texture->GetWritableData() + 4 * position;
}

std::uint32_t GradientPaint::GetTexel(int index) const
{
    const std::uint8_t* p = TexelAddress(index);
    return p ? std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                   (std::uint32_t(p[3]) << 24)
             : 0;
}

void GradientPaint::SetTexel(int index, std::uint32_t color)
{
    if (std::uint8_t* p = TexelAddress(index))
    {
        // Red goes to the lowest address whatever the machine's byte order, matching the way
        // GetTexel reads it back.
        for (int k = 0; k < 4; ++k)
            p[k] = std::uint8_t((color >> (8 * k)) & 0xFF);
    }
}

void GradientPaint::Generate()
{
    // Premultiplied in single precision; the texels in between interpolate
    // the premultiplied channels and truncate.
    float c1[4];
    float c2[4];
    const float p1 = float((fColor1 >> 24) & 0xFF) / 255.0f;
    const float p2 = float((fColor2 >> 24) & 0xFF) / 255.0f;
    for (int k = 0; k < 3; ++k)
    {
        c1[k] = p1 * float((fColor1 >> (8 * k)) & 0xFF);
        c2[k] = p2 * float((fColor2 >> (8 * k)) & 0xFF);
    }
    // Alpha stays unscaled; it is the factor the other three channels were multiplied by.
    c1[3] = float((fColor1 >> 24) & 0xFF);
    c2[3] = float((fColor2 >> 24) & 0xFF);
    for (int i = 0; i < kTexelCount; ++i)
    {
        float channels[4];
        if (i == kTexelCount - 1)
        {
            std::memcpy(channels, c1, sizeof channels);
        }
        else if (i == 0)
        {
            std::memcpy(channels, c2, sizeof channels);
        }
        else
        {
            // With 255 at colour 1 and 0 at colour 2, texel 16 has t = 16/31 and holds 131, cut
            // from about 131.6.
            const float t = float(i) / float(kTexelCount - 1);
            for (int k = 0; k < 4; ++k)
                channels[k] = c2[k] * (1.0f - t) + c1[k] * t;
        }
        std::uint32_t packed = 0;
        for (int k = 0; k < 4; ++k)
            packed |= (std::uint32_t(channels[k]) & 0xFF) << (8 * k);
        SetTexel(i, packed);
    }
}

void GradientPaint::DidChange()
{
    // The strip is refilled first, so that the texture holds the new texels when it is uploaded
    // again. A paint with no observer skips the stage update.
    Generate();
    if (Texture* texture = GetTexture())
        texture->Invalidate();
    if (GetObserver())
        GetObserver()->InvalidateStage();
}

void GradientPaint::SetColor1(std::uint32_t color)
{
    // DidChange rebuilds from this field, so it is set first. An unchanged colour is not filtered
    // out and still costs a full refill.
    fColor1 = color;
    DidChange();
}

void GradientPaint::SetColor2(std::uint32_t color)
{
    fColor2 = color;
    DidChange();
}

} // namespace Qel
