/*
 * Implements a bitmap paint that uses the sheet's whole texture but maps geometry onto one frame
 * of it. The factory checks the sheet first, since the constructor and SetFrame dereference it;
 * changing the frame invalidates the texture transform, and MapTextureCoordinates then picks up
 * the new rectangle.
 */
#include "Qel_ImageSheetPaint.hpp"

#include "Qel_Array.hpp"
#include "Qel_ImageFrame.hpp"
#include "Qel_ImageSheetPaintAdapter.hpp"
#include "Qel_Vertex2.hpp"

namespace Qel
{

ImageSheetPaint* ImageSheetPaint::NewBitmapWithFrame(Qel_Allocator* allocator,
                                                     const ImageSheetHandle& sheet, int frameIndex)
{
    if (sheet.IsNull() || sheet->GetNumFrames() < 1 || sheet->GetTextureResource().IsNull())
    {
        return nullptr;
    }
    ImageSheetPaint* paint = new ImageSheetPaint(allocator, sheet);
    paint->SetFrame(frameIndex);
    return paint;
}

ImageSheetPaint::ImageSheetPaint(Qel_Allocator* allocator, const ImageSheetHandle& sheet)
    : BitmapPaint(allocator, sheet->GetTextureResource()), fSheet(sheet), fFrame(0)
{
    SetType(kImageSheet);
}

// Answers to the bitmap type as well, so code that handles plain bitmaps accepts this paint too.
Paint* ImageSheetPaint::AsPaint(Type type)
{
    return type == kImageSheet || type == kBitmap ? this : nullptr;
}

const PaintAdapter& ImageSheetPaint::GetAdapter() const
{
    return ImageSheetPaintAdapter::Constant();
}

void ImageSheetPaint::SetFrame(int index)
{
    const int last = fSheet->GetNumFrames() - 1;
    // With 5 frames, index 9 becomes 4 and -2 becomes 0.
    fFrame = index < 0 ? 0 : (index > last ? last : index);
    Invalidate(kTextureTransformFlag);
}

const ImageFrame* ImageSheetPaint::GetImageFrame() const
{
    return fSheet->GetFrame(fFrame);
}

// Rewrites the points in place, so they must be fresh 0..1 values; mapping them twice would give a
// rectangle inside the frame's rectangle.
void ImageSheetPaint::MapTextureCoordinates(Array<Vertex2>& points) const
{
    if (const ImageFrame* frame = GetImageFrame())
    {
        for (std::int32_t i = 0, n = points.Length(); i < n; ++i)
        {
            frame->ToTextureCoordinates(points[i]);
        }
    }
}

} // namespace Qel
