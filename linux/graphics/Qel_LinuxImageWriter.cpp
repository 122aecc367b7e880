/*
 * Saves a bitmap as PNG or JPEG, chosen by the file name. The pixels are first copied into a
 * tightly packed buffer and the bitmap's own bits released; the encoder then writes a temporary
 * file, which is renamed to the wanted path only after it has been flushed and closed. A save that
 * fails on the way therefore leaves an earlier file of that name as it was, and the reason comes
 * back in the error string.
 */
#include "graphics/Qel_LinuxImageWriter.hpp"

#include "Qel_FileUtils.hpp"
#include "Qel_PlatformBitmap.hpp"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace Qel
{

namespace
{

// The manager has to stay the first member: libjpeg hands back a pointer to it, which JpegFail
// casts to the whole struct.
struct JpegFailure
{
    jpeg_error_mgr fManager;
    std::jmp_buf fJump;
    char fMessage[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which would end the process. It must not return to the
// library, so it jumps back into WriteJpeg.
void JpegFail(j_common_ptr info)
{
    JpegFailure* failure = reinterpret_cast<JpegFailure*>(info->err);
    (*info->err->format_message)(info, failure->fMessage);
    std::longjmp(failure->fJump, 1);
}

// Pixels as tightly packed gray (1), RGB (3) or straight-alpha RGBA (4)
// bytes; false for formats without a meaning here.
bool Unpack(const PlatformBitmap& bitmap, bool wantAlpha, std::vector<std::uint8_t>& out,
            int& channels, std::string& error)
{
    const std::uint32_t w = bitmap.Width();
    const std::uint32_t h = bitmap.Height();
    const PlatformBitmap::Format format = bitmap.GetFormat();
    const std::uint32_t bpp = PlatformBitmap::BytesPerPixel(format);
    const std::uint8_t* src = static_cast<const std::uint8_t*>(bitmap.Bits(nullptr));
    if (w == 0 || h == 0 || !src || bpp == 0 || format == PlatformBitmap::kLuminanceAlpha)
    {
        error = "the image has no pixels";
        return false;
    }
    const std::size_t count = std::size_t(w) * h;
    if (format == PlatformBitmap::kMask)
    {
        channels = 1;
        out.assign(src, src + count);
        return true;
    }
    // An alpha index still at -1 means the format has none; such pixels count as opaque.
    int a = -1, r = -1, g = -1, b = -1;
    PlatformBitmap::GetColorByteIndexesFor(format, &a, &r, &g, &b);
    const bool premultiplied = a >= 0 && bitmap.IsProperty(PlatformBitmap::kIsPremultiplied);
    channels = wantAlpha && a >= 0 ? 4 : 3;
    out.resize(count * std::size_t(channels));
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint8_t* p = src + i * bpp;
        std::uint8_t* q = &out[i * std::size_t(channels)];
        const unsigned alpha = a >= 0 ? p[a] : 255u;
        const int index[3] = {r, g, b};
        for (int c = 0; c < 3; ++c)
        {
            unsigned v = p[index[c]];
            // Colours are divided by alpha only when alpha is written too: 64 at alpha 128 becomes
            // about 128 in a PNG. In a JPEG it stays 64, which is the image over black.
            if (channels == 4 && premultiplied)
            {
                v = PlatformBitmap::Unpremultiplied(std::uint8_t(v), std::uint8_t(alpha));
            }
            q[c] = std::uint8_t(v);
        }
        if (channels == 4)
        {
            q[3] = std::uint8_t(alpha);
        }
    }
    return true;
}

bool WritePng(std::FILE* file, const std::vector<std::uint8_t>& pixels, std::uint32_t w,
              std::uint32_t h, int channels, std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format =
        channels == 4 ? PNG_FORMAT_RGBA : (channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY);
    // A row stride of 0 tells libpng that the rows are packed without gaps, as Unpack leaves them.
    if (!png_image_write_to_stdio(&image, file, 0, pixels.data(), 0, nullptr))
    {
        error = image.message[0] ? image.message : "PNG encoding failed";
        png_image_free(&image);
        return false;
    }
    return true;
}

bool WriteJpeg(std::FILE* file, const std::vector<std::uint8_t>& pixels, std::uint32_t w,
               std::uint32_t h, int channels, int quality, std::string& error)
{
    jpeg_compress_struct info;
    JpegFailure failure;
    // The handler is installed before the compressor is created, because creating it can already
    // raise an error.
    info.err = jpeg_std_error(&failure.fManager);
    failure.fManager.error_exit = &JpegFail;
    failure.fMessage[0] = '\0';
    // Zero on the first pass; a later libjpeg error arrives here a second time with 1.
    if (setjmp(failure.fJump))
    {
        error = failure.fMessage[0] ? failure.fMessage : "JPEG encoding failed";
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = w;
    info.image_height = h;
    info.input_components = channels;
    info.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set before, and they reset the
    // quality, so that is set after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t(w) * std::size_t(channels);
    while (info.next_scanline < info.image_height)
    {
        // libjpeg advances next_scanline itself, which ends the loop. At 100 RGB pixels a row, row
        // 2 starts at byte 600.
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[info.next_scanline * stride]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

bool LinuxImageWriter::Write(const PlatformBitmap& bitmap, const std::string& path,
                             float jpegQuality, std::string& error)
{
    if (path.empty())
    {
        error = "no file name";
        return false;
    }
    const bool png = PlatformBitmap::IsPngFileName(path.c_str());
    std::vector<std::uint8_t> pixels;
    int channels = 0;
    const bool unpacked = Unpack(bitmap, png, pixels, channels, error);
    // The pixels are copied by now, so the bits are released on success and failure alike.
    bitmap.FreeBits();
    if (!unpacked)
    {
        return false;
    }
    std::string temporary;
    const int fd = Qel_CreateTemporaryBeside(path, temporary);
    if (fd < 0)
    {
        error = std::strerror(errno);
        return false;
    }
    // The rename carries the temporary file's mode along, so it is set to what the finished image
    // should have.
    fchmod(fd, 0644);
    std::FILE* file = fdopen(fd, "wb");
    if (!file)
    {
        error = std::strerror(errno);
        // Without a stream nothing else closes the descriptor; from here on fclose does.
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    const float q = std::isfinite(jpegQuality) ? jpegQuality : 1.f;
    // 0.85 gives 85, 0 gives 1 and 2 gives 100; a quality that is not finite counts as 1, so 100.
    const int quality = std::max(1, std::min(100, int(std::lround(100.0 * q))));
    bool ok =
        png ? WritePng(file, pixels, bitmap.Width(), bitmap.Height(), channels, error)
            : WriteJpeg(file, pixels, bitmap.Width(), bitmap.Height(), channels, quality, error);
    // Buffered writes may fail only now, for example on a full disk. An encoder's own message is
    // kept over the errno text.
    if (std::fflush(file) != 0 || std::ferror(file))
    {
        if (ok)
        {
            error = std::strerror(errno);
        }
        ok = false;
    }
    // The close comes first in the condition so that it runs even after a failure.
    if (std::fclose(file) != 0 && ok)
    {
        error = std::strerror(errno);
        ok = false;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        error = std::strerror(errno);
        ok = false;
    }
    if (!ok)
    {
        unlink(temporary.c_str());
    }
    return ok;
}

} // namespace Qel
