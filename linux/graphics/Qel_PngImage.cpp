/*
 * Reads and writes whole PNG files through libpng's simplified API, holding the pixels as 8-bit
 * RGBA in memory.
 */
#include "graphics/Qel_PngImage.hpp"

#include <png.h>

#include <cstring>

namespace Qel
{
namespace PngImage
{

namespace
{

// Builds messages such as "cannot read PNG 'a.png': detail". The detail is left out when null or
// empty.
void SetError(std::string* error, const char* what, const char* path, const char* detail)
{
    if (error)
    {
        *error = std::string(what) + " '" + (path ? path : "") + "'";
        if (detail && *detail)
        {
            *error += ": ";
            *error += detail;
        }
    }
}

} // namespace

// `out` is emptied first and again when decoding fails, so a failed read leaves no partial pixels.
bool Read(const char* path, Pixels& out, std::string* error)
{
    out = Pixels();
    if (!path)
    {
        SetError(error, "cannot read PNG", path, "no path");
        return false;
    }
    png_image image;
    // libpng expects the structure zeroed, with only the version set, before reading begins.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
    {
        SetError(error, "cannot read PNG", path, image.message);
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    // The size depends on the format, so RGBA must be chosen first: 3 by 2 pixels need 24 bytes.
    const std::size_t size = PNG_IMAGE_SIZE(image);
    out.fData.resize(size);
    // A row stride of 0 means tightly packed rows.
    if (!png_image_finish_read(&image, nullptr, out.fData.data(), 0, nullptr))
    {
        SetError(error, "cannot read PNG", path, image.message);
        png_image_free(&image);
        out = Pixels();
        return false;
    }
    out.fWidth = static_cast<int>(image.width);
    out.fHeight = static_cast<int>(image.height);
    png_image_free(&image);
    return true;
}

// `rgba` must hold width * height * 4 bytes, top row first.
bool Write(const char* path, int width, int height, const std::uint8_t* rgba, std::string* error)
{
    if (!path || !rgba || width <= 0 || height <= 0)
    {
        SetError(error, "cannot write PNG", path, "empty image");
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path, 0, rgba, 0, nullptr))
    {
        SetError(error, "cannot write PNG", path, image.message);
        png_image_free(&image);
        return false;
    }
    return true;
}

} // namespace PngImage
} // namespace Qel
