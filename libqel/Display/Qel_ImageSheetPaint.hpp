#pragma once

#include "Qel_BitmapPaint.hpp"
#include "Qel_ImageSheet.hpp"

namespace Qel
{

class ImageFrame;

// A bitmap paint that shows one frame of an image sheet.
class ImageSheetPaint : public BitmapPaint
{
public:
    // The frame index is clamped to the sheet's frames; null for a sheet
    // without frames or texture.
    static ImageSheetPaint* NewBitmapWithFrame(Qel_Allocator* allocator,
                                               const ImageSheetHandle& sheet, int frameIndex);

    ImageSheetPaint(Qel_Allocator* allocator, const ImageSheetHandle& sheet);

    Paint* AsPaint(Type type) override;
    void MapTextureCoordinates(Array<Vertex2>& points) const override;
    const PaintAdapter& GetAdapter() const override;

    const ImageSheetHandle& GetSheet() const { return fSheet; }
    int GetFrame() const { return fFrame; }
    void SetFrame(int index);
    const ImageFrame* GetImageFrame() const;

private:
    ImageSheetHandle fSheet;
    int fFrame;
};

} // namespace Qel
