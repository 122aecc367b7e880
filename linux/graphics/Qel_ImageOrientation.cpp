/*
 * Turns the orientation tag of an EXIF block into one of four codes, and moves decoded pixels
 * about by such a code. FromExifBlock's result reaches TurnUpright through
 * DecodedImage::fOrientation, which the caller sets in between.
 */
#include "graphics/Qel_ImageOrientation.hpp"

#include "Qel_PlatformBitmap.hpp"

#include <libexif/exif-data.h>

#include <climits>
#include <cstring>

namespace Qel
{

namespace ImageOrientation
{

namespace
{

// EXIF orientations as orientation codes; mirroring is not reproduced.
int OrientationForExif(int exif)
{
    switch (exif)
    {
    case 3:
    case 4:
        return PlatformBitmap::kDown;
    case 5:
    case 6:
        return PlatformBitmap::kRight;
    case 7:
    case 8:
        return PlatformBitmap::kLeft;
    // Takes 1 (upright), 2 (only mirrored) and values the tag does not define.
    default:
        return PlatformBitmap::kUp;
    }
}

} // namespace

int FromExifBlock(const std::uint8_t* block, std::size_t size)
{
    static const char kHeader[6] = {'E', 'x', 'i', 'f', '\0', '\0'};
    if (!block || size < sizeof(kHeader) || size > UINT_MAX ||
        std::memcmp(block, kHeader, sizeof(kHeader)) != 0)
    {
        return PlatformBitmap::kUp;
    }
    ExifData* data = exif_data_new();
    if (!data)
    {
        return PlatformBitmap::kUp;
    }
    // Read only: no entries added or corrected after loading.
    exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data, block, static_cast<unsigned int>(size));
    // 1 is the tag's upright value; it stays when the entry is missing or has another form.
    int exif = 1;
    if (ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION))
    {
        // The tag comes from the file, so its type and length are checked before two bytes are
        // read from it.
        if (entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->data &&
            entry->size >= 2)
        {
            exif = exif_get_short(entry->data, exif_data_get_byte_order(data));
        }
    }
    // The entry belongs to data, so its value must be read before this.
    exif_data_unref(data);
    return OrientationForExif(exif);
}

void TurnUpright(DecodedImage& d, std::uint32_t b)
{
    if (d.fOrientation == PlatformBitmap::kUp)
    {
        return;
    }
    const std::uint32_t w = d.fWidth;
    const std::uint32_t h = d.fHeight;
    const bool quarter = d.fOrientation != PlatformBitmap::kDown;
    const std::uint32_t nw = quarter ? h : w;
    const std::uint32_t nh = quarter ? w : h;
    // A second buffer is needed: turning in place would overwrite pixels not yet moved.
    std::vector<std::uint8_t> turned(d.fPixels.size());
    for (std::uint32_t y = 0; y < h; ++y)
    {
        for (std::uint32_t x = 0; x < w; ++x)
        {
            // With w 4 and h 3, kRight sends the stored top left pixel (0, 0) to (2, 0), the top
            // right corner of the 3 x 4 result.
            std::uint32_t nx, ny;
            switch (d.fOrientation)
            {
            case PlatformBitmap::kRight: // a quarter turn clockwise shows it upright
                nx = h - 1 - y;
                ny = x;
                break;
            case PlatformBitmap::kLeft: // a quarter turn counter-clockwise
                nx = y;
                ny = w - 1 - x;
                break;
            default: // half a turn
                nx = w - 1 - x;
                ny = h - 1 - y;
                break;
            }
            std::memcpy(&turned[(std::size_t(ny) * nw + nx) * b],
                        &d.fPixels[(std::size_t(y) * w + x) * b], b);
        }
    }
    d.fPixels.swap(turned);
    d.fWidth = nw;
    d.fHeight = nh;
}

} // namespace ImageOrientation

} // namespace Qel
