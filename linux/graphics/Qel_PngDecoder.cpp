// PNG decoding with libpng, row by row into an ImageRowSink.
#include "graphics/Qel_ImageCodecs.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace Qel
{

namespace ImageCodecs
{

namespace
{

struct PngReader
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset;
    char message[200];
};

void PngRead(png_structp png, png_bytep out, png_size_t count)
{
    PngReader* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    if (count > reader->size - reader->offset)
    {
        png_error(png, "the image data is truncated");
    }
    std::memcpy(out, reader->data + reader->offset, count);
    reader->offset += count;
}

void PngError(png_structp png, png_const_charp message)
{
    PngReader* reader = static_cast<PngReader*>(png_get_error_ptr(png));
    std::snprintf(reader->message, sizeof(reader->message), "%s", message ? message : "");
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

} // namespace

bool IsPng(const std::uint8_t* data, std::size_t size)
{
    return data && size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

bool ReadPngSize(const std::uint8_t* data, std::size_t size, std::uint32_t& width,
                 std::uint32_t& height)
{
    width = height = 0;
    if (!IsPng(data, size))
    {
        return false;
    }
    PngReader reader{data, size, 0, {0}};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, &PngError, &PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, &PngRead);
    // The size as stored, even beyond what is decoded: callers report it.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return width > 0 && height > 0;
}

// Interlaced images come whole (their rows arrive in passes), then go
// through the sink as rows; so they are held to the decoded-image limit.
bool DecodePng(const std::uint8_t* data, std::size_t size, ImageRowSink& sink,
               std::uint32_t targetW, std::uint32_t targetH, std::string* error)
{
    PngReader reader{data, size, 0, {0}};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, &PngError, &PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        if (error)
        {
            *error = "not enough memory to decode the image";
        }
        return false;
    }
    // Nothing with a destructor lives between here and the last libpng call:
    // the error jump would skip it. Buffers are libpng's own allocations,
    // volatile: set after setjmp, an optimised build may otherwise keep them
    // in registers the jump restores, and free nothing.
    png_bytep volatile row = nullptr;
    png_bytep volatile whole = nullptr;
    const char* refusal = nullptr;
    if (setjmp(png_jmpbuf(png)))
    {
        png_free(png, row);
        png_free(png, whole);
        png_destroy_read_struct(&png, &info, nullptr);
        if (error)
        {
            *error = reader.message[0] ? reader.message : "the PNG image cannot be decoded";
        }
        return false;
    }
    png_set_read_fn(png, &reader, &PngRead);
#ifdef PNG_IGNORE_ADLER32
    // The chunks' CRCs still guard the data; zlib's own checksum of the
    // image data would cost a sixth of the decoding.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    // The stored size is checked here, to say what it is.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    if (!ImageLimits::StoredSizeIsUsable(w, h, error))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != png_size_t(w) * 4)
    {
        refusal = "unsupported PNG layout";
    }
    else if (passes > 1 && std::uint64_t(w) * h > ImageLimits::kMaxPixels)
    {
        refusal = "an interlaced PNG image is decoded whole: at most 67108864 pixels";
    }
    ImageLimits::FitTarget(w, h, targetW, targetH);
    if (refusal || !sink.Begin(w, h, targetW, targetH, error))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        if (error && refusal)
        {
            *error = refusal;
        }
        return false;
    }
    if (passes > 1)
    {
        whole = static_cast<png_bytep>(png_malloc(png, png_alloc_size_t(w) * 4 * h));
        for (int pass = 0; pass < passes; ++pass)
        {
            for (png_uint_32 y = 0; y < h; ++y)
            {
                png_read_row(png, whole + std::size_t(y) * w * 4, nullptr);
            }
        }
        for (png_uint_32 y = 0; y < h; ++y)
        {
            sink.AddRow(whole + std::size_t(y) * w * 4);
        }
    }
    else
    {
        row = static_cast<png_bytep>(png_malloc(png, png_alloc_size_t(w) * 4));
        for (png_uint_32 y = 0; y < h; ++y)
        {
            png_read_row(png, row, nullptr);
            sink.AddRow(row);
        }
    }
    png_read_end(png, nullptr);
    png_free(png, row);
    png_free(png, whole);
    png_destroy_read_struct(&png, &info, nullptr);
    sink.End();
    return true;
}

} // namespace ImageCodecs

} // namespace Qel
