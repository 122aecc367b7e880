/*
 * Decodes PNG and JPEG data into tightly packed rows of premultiplied RGBA, or into one luminance
 * byte per pixel for masks. Decode picks the decoder by signature, converts the pixels in place
 * and then turns them upright. The constructor loads the file at once and records its size;
 * FreeBits may drop the pixels later, and Bits reads the file again when they are next wanted.
 * Because that happens in const methods, the pixels, their flag and the error text are mutable.
 */
#include "Qel_LinuxFileBitmap.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace Qel
{

namespace
{

// Larger images would need more memory than any texture can use.
const std::uint32_t kMaxSide = 16384;
// This is 67108864 pixels, or 256 MiB at four bytes each. It is tighter than the side limit alone:
// 16384x4096 just fits, while 16384x16384 does not.
const std::uint64_t kMaxPixels = std::uint64_t(1) << 26;

// Both decoders call this once the size is known and before they allocate pixels, so a huge size
// in a header costs no memory. The product is taken in 64 bits.
bool SizeIsUsable(std::uint32_t w, std::uint32_t h, std::string* error)
{
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || std::uint64_t(w) * h > kMaxPixels)
    {
        if (error)
        {
            *error = "unsupported image size " + std::to_string(w) + "x" + std::to_string(h);
        }
        return false;
    }
    return true;
}

bool DecodePng(const std::uint8_t* data, std::size_t size, LinuxFileBitmap::Decoded& out,
               std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    // libpng checks this field before it reads anything, so it must be set after the memset and
    // before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
    {
        if (error)
        {
            *error = image.message;
        }
        return false;
    }
    if (!SizeIsUsable(image.width, image.height, error))
    {
        // A successful begin leaves libpng state behind that finish_read would normally release;
        // leaving early means freeing it here.
        png_image_free(&image);
        return false;
    }
    // Asking for RGBA makes libpng expand palette, grey and 16-bit images to four 8-bit channels.
    // It must be set before PNG_IMAGE_SIZE, which computes the buffer size from the format.
    image.format = PNG_FORMAT_RGBA;
    out.fPixels.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, out.fPixels.data(), 0, nullptr))
    {
        if (error)
        {
            *error = image.message;
        }
        png_image_free(&image);
        out.fPixels.clear();
        return false;
    }
    out.fWidth = image.width;
    out.fHeight = image.height;
    out.fOrientation = PlatformBitmap::kUp;
    return true;
}

// fManager has to stay the first member: libjpeg hands back only a pointer to it, and
// JpegErrorExit casts that pointer to the whole struct.
struct JpegError
{
    jpeg_error_mgr fManager;
    std::jmp_buf fJump;
    char fMessage[JMSG_LENGTH_MAX];
};

// libjpeg does not expect error_exit to return, so this stores the message and jumps to the setjmp
// in DecodeJpeg, which cleans up and returns false.
void JpegErrorExit(j_common_ptr info)
{
    JpegError* err = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, err->fMessage);
    std::longjmp(err->fJump, 1);
}

// Warnings and trace messages are dropped. They are not fatal to libjpeg, so decoding continues
// after them.
void JpegSilence(j_common_ptr, int) {}

// Joins up to four bytes into a number. The bytes 01 12 read as big-endian give 0x0112, and so do
// 12 01 read as little-endian. The caller checks that the bytes exist.
std::uint32_t ReadExif(const std::uint8_t* p, bool bigEndian, int bytes)
{
    std::uint32_t v = 0;
    for (int k = 0; k < bytes; ++k)
    {
        const int shift = bigEndian ? 8 * (bytes - 1 - k) : 8 * k;
        v |= std::uint32_t(p[k]) << shift;
    }
    return v;
}

// The EXIF orientation tag (1..8) of an APP1 block, 1 when there is none.
int ExifOrientation(const std::uint8_t* p, std::size_t n)
{
    // Fourteen bytes are the 6-byte identifier plus the 8-byte TIFF header, so the byte-order mark
    // and the offset at tiff + 4 can be read without further checks.
    if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0)
    {
        return 1;
    }
    const std::uint8_t* tiff = p + 6;
    const std::size_t size = n - 6;
    bool big;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big = true;
    else if (tiff[0] == 'I' && tiff[1] == 'I')
        big = false;
    else
        return 1;
    const std::uint32_t ifd = ReadExif(tiff + 4, big, 4);
    // Subtracting after the first test avoids the wrap-around that ifd + 2 could have in 32 bits.
    // It leaves room for the two-byte entry count.
    if (ifd > size || size - ifd < 2)
    {
        return 1;
    }
    const std::uint32_t count = ReadExif(tiff + ifd, big, 2);
    for (std::uint32_t k = 0; k < count; ++k)
    {
        // Entries are 12 bytes each and follow the count: with ifd 8, entry 0 starts at 10 and
        // entry 1 at 22. An entry that would pass the end stops the search, whatever the count
        // claims.
        const std::uint64_t entry = std::uint64_t(ifd) + 2 + 12 * std::uint64_t(k);
        if (entry + 12 > size)
        {
            break;
        }
        if (ReadExif(tiff + entry, big, 2) == 0x0112)
        {
            // The value field starts 8 bytes into the entry, after tag, type and count. A 16-bit
            // value fills its first two bytes in either byte order.
            return int(ReadExif(tiff + entry + 8, big, 2));
        }
    }
    return 1;
}

// EXIF orientations as orientation codes; mirroring is not reproduced.
int OrientationForExif(int exif)
{
    // Each mirrored code shares the result of the unmirrored code with the same turn, so 4 is
    // treated like 3 and 5 like 6. Code 2 and values outside 1..8 count as upright.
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
    default:
        return PlatformBitmap::kUp;
    }
}

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, LinuxFileBitmap::Decoded& out,
                std::string* error)
{
    // Everything the error jump may skip lives before setjmp; no C++ object
    // is made between it and the last libjpeg call.
    jpeg_decompress_struct info;
    JpegError err;
    // Zeroing first lets the error branch call jpeg_destroy_decompress even when
    // jpeg_create_decompress itself fails.
    std::memset(&info, 0, sizeof(info));
    info.err = jpeg_std_error(&err.fManager);
    err.fManager.error_exit = &JpegErrorExit;
    err.fManager.emit_message = &JpegSilence;
    err.fMessage[0] = '\0';
    std::vector<std::uint8_t>& pixels = out.fPixels;
    pixels.clear();
    // Reached a second time, with a nonzero result, when JpegErrorExit jumps here. The pixels
    // belong to the caller's out, so the jump does not lose them, and Decode empties them.
    if (setjmp(err.fJump))
    {
        jpeg_destroy_decompress(&info);
        if (error)
        {
            *error = err.fMessage;
        }
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    // libjpeg skips APP1 blocks unless told to keep them, and it must be told before the header is
    // read.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    int exif = 1;
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
    {
        if (m->marker == JPEG_APP0 + 1)
        {
            exif = ExifOrientation(m->data, m->data_length);
            break;
        }
    }
    // jpeg_read_header picks a default colour space, so this must come after it and before
    // decompression starts. The fourth byte of each pixel is filled with 255, which Decode then
    // treats as opaque.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    if (!SizeIsUsable(info.output_width, info.output_height, error))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const std::size_t stride = std::size_t(info.output_width) * 4;
    pixels.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height)
    {
        // jpeg_read_scanlines advances output_scanline, so each pass points at the next row of the
        // buffer.
        JSAMPROW row = pixels.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    out.fWidth = info.output_width;
    out.fHeight = info.output_height;
    out.fOrientation = OrientationForExif(exif);
    jpeg_destroy_decompress(&info);
    return true;
}

// Turns b-byte pixels upright: the stored image lies turned by the code.
void TurnUpright(LinuxFileBitmap::Decoded& d, std::uint32_t b)
{
    if (d.fOrientation == PlatformBitmap::kUp)
    {
        return;
    }
    const std::uint32_t w = d.fWidth;
    const std::uint32_t h = d.fHeight;
    // Quarter turns swap width and height; a half turn keeps them.
    const bool quarter = d.fOrientation != PlatformBitmap::kDown;
    const std::uint32_t nw = quarter ? h : w;
    const std::uint32_t nh = quarter ? w : h;
    std::vector<std::uint8_t> turned(d.fPixels.size());
    for (std::uint32_t y = 0; y < h; ++y)
    {
        for (std::uint32_t x = 0; x < w; ++x)
        {
            std::uint32_t nx, ny;
            switch (d.fOrientation)
            {
            case PlatformBitmap::kRight: // a quarter turn clockwise shows it upright
                // For a stored image 3 wide and 2 high, the result is 2 wide and 3 high: pixel
                // (0,0) goes to (1,0), the top right, and (2,1) goes to (0,2).
                nx = h - 1 - y;
                ny = x;
                break;
            case PlatformBitmap::kLeft: // a quarter turn counter-clockwise
                // With the same 3x2 image, pixel (0,0) goes to (0,2), the bottom left.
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

} // namespace

// A failure of either decoder leaves out at 0x0 without pixels. On success the size is the upright
// one, while fOrientation still tells how the image was stored.
bool LinuxFileBitmap::Decode(const std::uint8_t* data, std::size_t size, bool isMask, Decoded& out,
                             std::string* error)
{
    out = Decoded();
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bool ok;
    if (data && size >= 8 && std::memcmp(data, kPng, 8) == 0)
    {
        ok = DecodePng(data, size, out, error);
    }
    else if (data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
    {
        ok = DecodeJpeg(data, size, out, error);
    }
    else
    {
        if (error)
        {
            *error = "not a PNG or JPEG image";
        }
        ok = false;
    }
    if (!ok)
    {
        out = Decoded();
        return false;
    }
    std::vector<std::uint8_t>& px = out.fPixels;
    const std::size_t count = std::size_t(out.fWidth) * out.fHeight;
    if (isMask)
    {
        // Luminance over black, as drawn into a grey context without alpha.
        for (std::size_t i = 0; i < count; ++i)
        {
            const std::uint8_t* p = &px[i * 4];
            // The weights add up to 1000 and the 500 rounds to nearest: pure red gives (76245 +
            // 500) / 1000 = 76, and white gives 255.
            const unsigned lum = (299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u;
            // Writing into the buffer being read works because i is never greater than i * 4, so
            // no unread pixel is overwritten. With lum 76 and alpha 128 the byte is (9728 + 127) /
            // 255 = 38.
            px[i] = std::uint8_t((lum * p[3] + 127u) / 255u);
        }
        px.resize(count);
    }
    else
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            std::uint8_t* p = &px[i * 4];
            const unsigned a = p[3];
            if (a != 255)
            {
                for (int c = 0; c < 3; ++c)
                {
                    // A channel of 200 at alpha 128 becomes (25600 + 127) / 255 = 100. At alpha 0
                    // each colour becomes 0.
                    p[c] = std::uint8_t((p[c] * a + 127u) / 255u);
                }
            }
        }
    }
    // Turning comes after the conversion, so a mask moves one byte per pixel instead of four.
    TurnUpright(out, isMask ? 1 : 4);
    return true;
}

// A null path becomes an empty one. When loading fails the size stays 0x0, which also tells Bits
// not to try again.
LinuxFileBitmap::LinuxFileBitmap(const char* path, bool isMask)
    : fPath(path ? path : ""), fHasPixels(false), fWidth(0), fHeight(0), fOrientation(kUp),
      fProperties(kIsPremultiplied | kIsBitsAutoRotated), fIsMask(isMask)
{
    Decoded decoded;
    if (Load(decoded))
    {
        fWidth = decoded.fWidth;
        fHeight = decoded.fHeight;
        fOrientation = static_cast<signed char>(decoded.fOrientation);
        fPixels.swap(decoded.fPixels);
        fHasPixels = true;
    }
}

bool LinuxFileBitmap::Load(Decoded& out) const
{
    std::ifstream in(fPath, std::ios::binary);
    if (!in)
    {
        fError = "cannot open file";
        return false;
    }
    // A memory failure while reading or decoding is a decode failure like
    // any other: the bitmap stays 0x0 with its reason.
    try
    {
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        std::string error;
        if (!Decode(bytes.data(), bytes.size(), fIsMask, out, &error))
        {
            fError = error;
            return false;
        }
    }
    catch (const std::bad_alloc&)
    {
        out = Decoded();
        fError = "not enough memory to decode the image";
        return false;
    }
    return true;
}

// The pointer refers to fPixels and holds until FreeBits. Null means that the first decode failed,
// or that the file could not be reread at the same size.
const void* LinuxFileBitmap::Bits(Qel_Allocator*) const
{
    if (!fHasPixels && fWidth > 0)
    {
        // The pixels were handed to the GPU and dropped; read the file again,
        // and use it only when it still has the size textures were made with.
        Decoded decoded;
        if (Load(decoded) && decoded.fWidth == fWidth && decoded.fHeight == fHeight)
        {
            fPixels.swap(decoded.fPixels);
            fHasPixels = true;
        }
    }
    return fHasPixels ? fPixels.data() : nullptr;
}

void LinuxFileBitmap::FreeBits() const
{
    // Swapping with an empty vector gives the memory back, which clear() need not do. The size
    // stays, so Bits can tell dropped pixels from a failed decode.
    std::vector<std::uint8_t>().swap(fPixels);
    fHasPixels = false;
}

void LinuxFileBitmap::SetProperty(PropertyMask mask, bool value)
{
    // Colours are always premultiplied and pixels always upright.
    const int changed = int(mask) & ~int(kIsPremultiplied | kIsBitsAutoRotated);
    if (value)
        fProperties = std::uint8_t(fProperties | changed);
    else
        fProperties = std::uint8_t(fProperties & ~changed);
}

} // namespace Qel
