/*
 * Turns a frame's pixel rectangle into texture coordinates once, in the constructor, and later
 * maps 0..1 points into them by linear interpolation. SetTrim may follow, to record the larger
 * source size and the offset between the two centres; it leaves the texture rectangle alone.
 */
#include "Qel_ImageFrame.hpp"

#include "Qel_MathConstants.hpp"

#include <cmath>

namespace Qel
{

ImageFrame::ImageFrame(const ImageSheet* sheet, int textureWidth, int textureHeight, int x, int y,
                       int width, int height, float sx, float sy, bool insideFrame)
    : fSheet(sheet), fX(x), fY(y), fWidth(width), fHeight(height), fSx(sx), fSy(sy),
      fSourceWidth(width), fSourceHeight(height), fOffsetX(0.f), fOffsetY(0.f),
      fTextureCoords(0.f, 0.f, 0.f, 0.f), fIsTrimmed(false)
{
    // A scale within kEpsilon of 1 counts as exactly 1 here, while GetSx still returns the raw
    // value. With scale 2, x 32, width 32 and a 128-pixel texture, u runs from 64/128 = 0.5 to
    // 128/128 = 1.
    const float scaleX = std::fabs(sx - 1.f) < kEpsilon ? 1.f : sx;
    const float scaleY = std::fabs(sy - 1.f) < kEpsilon ? 1.f : sy;
    // Without a texture size the coordinates stay zero, which avoids a division by zero.
    if (textureWidth <= 0 || textureHeight <= 0)
    {
        return;
    }
    const float tw = static_cast<float>(textureWidth);
    const float th = static_cast<float>(textureHeight);
    fTextureCoords = Rect(static_cast<float>(x) * scaleX / tw, static_cast<float>(y) * scaleY / th,
                          static_cast<float>(x + width) * scaleX / tw,
                          static_cast<float>(y + height) * scaleY / th);
    if (insideFrame)
    {
        const float du = 0.5f / tw;
        const float dv = 0.5f / th;
        fTextureCoords.xMin += du;
        fTextureCoords.xMax -= du;
        fTextureCoords.yMin += dv;
        fTextureCoords.yMax -= dv;
    }
}

void ImageFrame::ToTextureCoordinates(Vertex2& p) const
{
    p.x = fTextureCoords.xMin + p.x * (fTextureCoords.xMax - fTextureCoords.xMin);
    p.y = fTextureCoords.yMin + p.y * (fTextureCoords.yMax - fTextureCoords.yMin);
}

void ImageFrame::SetTrim(int sourceX, int sourceY, int sourceWidth, int sourceHeight)
{
    if (fWidth >= sourceWidth && fHeight >= sourceHeight)
    {
        return;
    }
    // Width 20 in a source of 31 with sourceX 3 gives 3 + (-11 >> 1) = 3 - 6 = -3.
    fSourceWidth = sourceWidth;
    fSourceHeight = sourceHeight;
    // Arithmetic shifts: halves round toward minus infinity.
    fOffsetX = static_cast<float>(sourceX + ((fWidth - sourceWidth) >> 1));
    fOffsetY = static_cast<float>(sourceY + ((fHeight - sourceHeight) >> 1));
    fIsTrimmed = std::fabs(fOffsetX) >= kEpsilon || std::fabs(fOffsetY) >= kEpsilon;
}

} // namespace Qel
