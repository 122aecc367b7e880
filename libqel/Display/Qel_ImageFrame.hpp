#pragma once

#include "Qel_Rect.hpp"

namespace Qel
{

class ImageSheet;

// One frame of an image sheet: its pixel rectangle in the sheet's texture,
// the texture coordinates that select it, and the offset of a trimmed frame
// inside its untrimmed source.
class ImageFrame
{
public:
    // textureWidth/Height: the sheet texture's size in pixels. With
    // insideFrame the texture rectangle is pulled in by half a texel so
    // neighbours do not bleed in.
    ImageFrame(const ImageSheet* sheet, int textureWidth, int textureHeight, int x, int y,
               int width, int height, float sx, float sy, bool insideFrame);

    // (u, v) in 0..1 over the frame -> texture coordinates.
    void ToTextureCoordinates(Vertex2& p) const;
    void SetTrim(int sourceX, int sourceY, int sourceWidth, int sourceHeight);

    const ImageSheet* GetSheet() const { return fSheet; }
    int GetX() const { return fX; }
    int GetY() const { return fY; }
    int GetWidth() const { return fWidth; }
    int GetHeight() const { return fHeight; }
    float GetSx() const { return fSx; }
    float GetSy() const { return fSy; }
    int GetSourceWidth() const { return fSourceWidth; }
    int GetSourceHeight() const { return fSourceHeight; }
    float GetOffsetX() const { return fOffsetX; }
    float GetOffsetY() const { return fOffsetY; }
    const Rect& GetTextureCoordinates() const { return fTextureCoords; }
    bool IsTrimmed() const { return fIsTrimmed; }

private:
    const ImageSheet* fSheet;
    int fX;
    int fY;
    int fWidth;
    int fHeight;
    float fSx;
    float fSy;
    int fSourceWidth;
    int fSourceHeight;
    float fOffsetX;
    float fOffsetY;
    Rect fTextureCoords;
    bool fIsTrimmed;
};

} // namespace Qel
