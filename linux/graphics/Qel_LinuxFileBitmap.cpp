#include "graphics/Qel_LinuxFileBitmap.hpp"

#include <png.h>

#include "Qel_PowerOf2.hpp"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace Qel
{

namespace
{

// Larger images would need more memory than any texture can use.
const std::uint32_t kMaxSide = 16384;
const std::uint64_t kMaxPixels = std::uint64_t(1) << 26;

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

// Receives decoded rows of straight r, g, b, a, top to bottom, converts them
// (premultiplied colour or a luminance mask) and either stores them at full
// size or folds them into a smaller image by area averaging, so a reduced
// image never needs a full-size copy.
class RowSink
{
public:
    RowSink(LinuxFileBitmap::Decoded& out, bool isMask) : fOut(out), fChannels(isMask ? 1 : 4) {}

    // The stored image's size and the size wanted (0 or the same: full size).
    bool Begin(std::uint32_t w, std::uint32_t h, std::uint32_t targetW, std::uint32_t targetH,
               std::string* error)
    {
        if (!SizeIsUsable(w, h, error))
        {
            return false;
        }
        fSourceW = w;
        fSourceH = h;
        fTargetW = (targetW == 0 || targetW > w) ? w : targetW;
        fTargetH = (targetH == 0 || targetH > h) ? h : targetH;
        fReduce = fTargetW != w || fTargetH != h;
        fOut.fWidth = fTargetW;
        fOut.fHeight = fTargetH;
        fOut.fPixels.assign(std::size_t(fTargetW) * fTargetH * fChannels, 0);
        fConverted.resize(std::size_t(w) * fChannels);
        if (fReduce)
        {
            Spans(w, fTargetW, fColumns);
            fColumnSums.assign(fTargetW, 0.0f);
            for (std::uint32_t x = 0; x < w; ++x)
            {
                fColumnSums[fColumns[x].index] += fColumns[x].first;
                if (fColumns[x].index + 1 < fTargetW)
                {
                    fColumnSums[fColumns[x].index + 1] += fColumns[x].second;
                }
            }
            Spans(h, fTargetH, fRows);
            fHorizontal.assign(std::size_t(fTargetW) * fChannels, 0.0f);
            fAccumulated[0].assign(fHorizontal.size(), 0.0f);
            fAccumulated[1].assign(fHorizontal.size(), 0.0f);
        }
        fRow = 0;
        fTargetRow = 0;
        fRowSums[0] = fRowSums[1] = 0.0f;
        return true;
    }

    // A row of straight RGBA, `fSourceW` pixels.
    void AddRow(const std::uint8_t* rgba)
    {
        Convert(rgba);
        if (!fReduce)
        {
            std::memcpy(&fOut.fPixels[std::size_t(fRow) * fConverted.size()], fConverted.data(),
                        fConverted.size());
            ++fRow;
            return;
        }
        const Span& span = fRows[fRow++];
        while (fTargetRow < span.index)
        {
            EmitRow();
        }
        std::fill(fHorizontal.begin(), fHorizontal.end(), 0.0f);
        for (std::uint32_t x = 0; x < fSourceW; ++x)
        {
            const Span& column = fColumns[x];
            const std::uint8_t* p = &fConverted[std::size_t(x) * fChannels];
            float* to = &fHorizontal[std::size_t(column.index) * fChannels];
            const bool spills = column.second > 0.0f && column.index + 1 < fTargetW;
            for (int c = 0; c < fChannels; ++c)
            {
                to[c] += column.first * p[c];
                if (spills)
                {
                    to[fChannels + c] += column.second * p[c];
                }
            }
        }
        Accumulate(0, span.first);
        if (span.second > 0.0f && span.index + 1 < fTargetH)
        {
            Accumulate(1, span.second);
        }
    }

    void End()
    {
        while (fReduce && fTargetRow < fTargetH)
        {
            EmitRow();
        }
    }

private:
    // How one source pixel of a line of `from` covers a line of `to` (<= from)
    // target pixels: `first` of it falls on target pixel `index`, `second` on
    // the next.
    struct Span
    {
        std::uint32_t index;
        float first;
        float second;
    };

    static void Spans(std::uint32_t from, std::uint32_t to, std::vector<Span>& spans)
    {
        spans.resize(from);
        const double scale = double(to) / double(from);
        for (std::uint32_t i = 0; i < from; ++i)
        {
            const double begin = i * scale;
            const double end = (i + 1) * scale;
            std::uint32_t index = std::uint32_t(begin);
            if (index >= to)
            {
                index = to - 1;
            }
            const double split = double(index) + 1.0;
            if (end <= split)
            {
                spans[i] = {index, float(end - begin), 0.0f};
            }
            else
            {
                spans[i] = {index, float(split - begin), float(end - split)};
            }
        }
    }

    void Convert(const std::uint8_t* rgba)
    {
        std::uint8_t* out = fConverted.data();
        if (fChannels == 1)
        {
            // Luminance over black, as drawn into a grey context without alpha.
            for (std::uint32_t x = 0; x < fSourceW; ++x, rgba += 4)
            {
                const unsigned lum =
                    (299u * rgba[0] + 587u * rgba[1] + 114u * rgba[2] + 500u) / 1000u;
                out[x] = std::uint8_t((lum * rgba[3] + 127u) / 255u);
            }
            return;
        }
        for (std::uint32_t x = 0; x < fSourceW; ++x, rgba += 4, out += 4)
        {
            const unsigned a = rgba[3];
            for (int c = 0; c < 3; ++c)
            {
                out[c] = a == 255 ? rgba[c] : std::uint8_t((rgba[c] * a + 127u) / 255u);
            }
            out[3] = rgba[3];
        }
    }

    void Accumulate(int slot, float weight)
    {
        fRowSums[slot] += weight;
        float* to = fAccumulated[slot].data();
        for (std::size_t i = 0; i < fHorizontal.size(); ++i)
        {
            to[i] += weight * fHorizontal[i];
        }
    }

    void EmitRow()
    {
        std::uint8_t* out = &fOut.fPixels[std::size_t(fTargetRow) * fTargetW * fChannels];
        const float* from = fAccumulated[0].data();
        for (std::uint32_t x = 0; x < fTargetW; ++x)
        {
            const float area = fRowSums[0] * fColumnSums[x];
            for (int c = 0; c < fChannels; ++c)
            {
                const float v = area > 0.0f ? from[x * fChannels + c] / area : 0.0f;
                out[x * fChannels + c] = std::uint8_t(std::min(255.0f, v + 0.5f));
            }
        }
        fAccumulated[0].swap(fAccumulated[1]);
        std::fill(fAccumulated[1].begin(), fAccumulated[1].end(), 0.0f);
        fRowSums[0] = fRowSums[1];
        fRowSums[1] = 0.0f;
        ++fTargetRow;
    }

    LinuxFileBitmap::Decoded& fOut;
    const int fChannels;
    std::uint32_t fSourceW = 0, fSourceH = 0, fTargetW = 0, fTargetH = 0;
    bool fReduce = false;
    std::uint32_t fRow = 0, fTargetRow = 0;
    std::vector<std::uint8_t> fConverted;
    std::vector<Span> fColumns, fRows;
    std::vector<float> fColumnSums, fHorizontal, fAccumulated[2];
    float fRowSums[2] = {0.0f, 0.0f};
};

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

// The libpng reader, row by row into the sink. Interlaced images come
// whole (their rows arrive in passes), then go through the sink as rows.
bool DecodePng(const std::uint8_t* data, std::size_t size, RowSink& sink, std::uint32_t targetW,
               std::uint32_t targetH, int& orientation, std::string* error)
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
    // the error jump would skip it. Buffers are libpng's own allocations.
    png_bytep row = nullptr;
    png_bytep whole = nullptr;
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
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != png_size_t(w) * 4 ||
        !sink.Begin(w, h, targetW, targetH, error))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        if (error && error->empty())
        {
            *error = "unsupported PNG layout";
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
    orientation = PlatformBitmap::kUp;
    return true;
}

struct JpegError
{
    jpeg_error_mgr fManager;
    std::jmp_buf fJump;
    char fMessage[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info)
{
    JpegError* err = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, err->fMessage);
    std::longjmp(err->fJump, 1);
}

void JpegSilence(j_common_ptr, int) {}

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
    if (ifd > size || size - ifd < 2)
    {
        return 1;
    }
    const std::uint32_t count = ReadExif(tiff + ifd, big, 2);
    for (std::uint32_t k = 0; k < count; ++k)
    {
        const std::uint64_t entry = std::uint64_t(ifd) + 2 + 12 * std::uint64_t(k);
        if (entry + 12 > size)
        {
            break;
        }
        if (ReadExif(tiff + entry, big, 2) == 0x0112)
        {
            return int(ReadExif(tiff + entry + 8, big, 2));
        }
    }
    return 1;
}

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
    default:
        return PlatformBitmap::kUp;
    }
}

// The smallest scale M/8 libjpeg can decode at whose result is not below
// the target on either side.
unsigned JpegScale(std::uint32_t w, std::uint32_t h, std::uint32_t targetW, std::uint32_t targetH)
{
    if (targetW == 0 || targetH == 0)
    {
        return 8;
    }
    for (unsigned m = 1; m < 8; ++m)
    {
        if ((std::uint64_t(w) * m + 7) / 8 >= targetW && (std::uint64_t(h) * m + 7) / 8 >= targetH)
        {
            return m;
        }
    }
    return 8;
}

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, RowSink& sink, std::uint32_t targetW,
                std::uint32_t targetH, int& orientation, std::string* error)
{
    // Everything the error jump may skip lives before setjmp; no C++ object
    // is made between it and the last libjpeg call.
    jpeg_decompress_struct info;
    JpegError err;
    std::memset(&info, 0, sizeof(info));
    info.err = jpeg_std_error(&err.fManager);
    err.fManager.error_exit = &JpegErrorExit;
    err.fManager.emit_message = &JpegSilence;
    err.fMessage[0] = '\0';
    JSAMPROW row = nullptr;
    if (setjmp(err.fJump))
    {
        std::free(row);
        jpeg_destroy_decompress(&info);
        if (error)
        {
            *error = err.fMessage;
        }
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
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
    if (!SizeIsUsable(info.image_width, info.image_height, error))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The target is the reduced size of the whole stored image; scale the
    // decoder down as far as it stays at or above it.
    const std::uint32_t fullW = info.image_width;
    const std::uint32_t fullH = info.image_height;
    info.scale_num = JpegScale(fullW, fullH, targetW, targetH);
    info.scale_denom = 8;
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    const std::uint32_t wantW = targetW ? targetW : fullW;
    const std::uint32_t wantH = targetH ? targetH : fullH;
    row = static_cast<JSAMPROW>(std::malloc(std::size_t(info.output_width) * 4));
    if (!row || !sink.Begin(info.output_width, info.output_height, wantW, wantH, error))
    {
        std::free(row);
        jpeg_destroy_decompress(&info);
        if (error && error->empty())
        {
            *error = "not enough memory to decode the image";
        }
        return false;
    }
    while (info.output_scanline < info.output_height)
    {
        jpeg_read_scanlines(&info, &row, 1);
        sink.AddRow(row);
    }
    jpeg_finish_decompress(&info);
    std::free(row);
    row = nullptr;
    sink.End();
    orientation = OrientationForExif(exif);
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

} // namespace

bool LinuxFileBitmap::Decode(const std::uint8_t* data, std::size_t size, bool isMask, Decoded& out,
                             std::string* error, std::uint32_t targetWidth,
                             std::uint32_t targetHeight)
{
    out = Decoded();
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    RowSink sink(out, isMask);
    int orientation = kUp;
    bool ok;
    try
    {
        if (data && size >= 8 && std::memcmp(data, kPng, 8) == 0)
        {
            ok = DecodePng(data, size, sink, targetWidth, targetHeight, orientation, error);
        }
        else if (data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        {
            ok = DecodeJpeg(data, size, sink, targetWidth, targetHeight, orientation, error);
        }
        else
        {
            if (error)
            {
                *error = "not a PNG or JPEG image";
            }
            ok = false;
        }
    }
    catch (const std::bad_alloc&)
    {
        if (error)
        {
            *error = "not enough memory to decode the image";
        }
        ok = false;
    }
    if (!ok)
    {
        out = Decoded();
        return false;
    }
    out.fOrientation = orientation;
    TurnUpright(out, isMask ? 1 : 4);
    return true;
}

bool LinuxFileBitmap::ReadHeader(const std::uint8_t* data, std::size_t size, std::uint32_t& width,
                                 std::uint32_t& height)
{
    width = height = 0;
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data && size >= 24 && std::memcmp(data, kPng, 8) == 0 &&
        std::memcmp(data + 12, "IHDR", 4) == 0)
    {
        width = ReadExif(data + 16, true, 4);
        height = ReadExif(data + 20, true, 4);
        return width > 0 && height > 0;
    }
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
    {
        return false;
    }
    // The first start-of-frame marker holds the size.
    std::size_t i = 2;
    while (i + 4 <= size)
    {
        if (data[i] != 0xFF)
        {
            return false;
        }
        const std::uint8_t marker = data[i + 1];
        if (marker == 0xFF)
        {
            ++i;
            continue;
        }
        const std::size_t length = ReadExif(data + i + 2, true, 2);
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
        {
            if (i + 9 > size)
            {
                return false;
            }
            height = ReadExif(data + i + 5, true, 2);
            width = ReadExif(data + i + 7, true, 2);
            return width > 0 && height > 0;
        }
        if (length < 2)
        {
            return false;
        }
        i += 2 + length;
    }
    return false;
}

float LinuxFileBitmap::DownscaleFactor(std::uint32_t w, std::uint32_t h, const Limits& limits,
                                       bool fullResolution, bool* tooLarge)
{
    if (tooLarge)
    {
        *tooLarge = false;
    }
    if (w == 0 || h == 0)
    {
        return -1.0f;
    }
    std::uint64_t limitA = w;
    std::uint64_t limitB = h;
    if (limits.screenWidth > 0 && limits.screenHeight > 0)
    {
        limitA = NextPowerOf2(limits.screenWidth);
        limitB = NextPowerOf2(limits.screenHeight);
    }
    const std::uint64_t maxTexture = limits.maxTexture ? limits.maxTexture : kMaxSide;
    if (fullResolution)
    {
        if (w <= maxTexture && h <= maxTexture)
        {
            return -1.0f;
        }
        if (tooLarge)
        {
            *tooLarge = true;
        }
        limitA = limitB = maxTexture;
    }
    else
    {
        limitA = std::min(limitA, maxTexture);
        limitB = std::min(limitB, maxTexture);
    }
    // The larger limit goes to the image's larger side.
    std::uint64_t limitW = limitB;
    std::uint64_t limitH = limitA;
    if ((w > h) != (limitA <= limitB))
    {
        limitW = limitA;
        limitH = limitB;
    }
    if (w <= limitW && h <= limitH)
    {
        return -1.0f;
    }
    return std::min(float(limitW) / float(w), float(limitH) / float(h));
}

LinuxFileBitmap::LinuxFileBitmap(const char* path, bool isMask)
    : LinuxFileBitmap(path, isMask, Limits())
{
}

LinuxFileBitmap::LinuxFileBitmap(const char* path, bool isMask, const Limits& limits)
    : fPath(path ? path : ""), fLimits(limits), fHasPixels(false), fDecoded(false), fWidth(0),
      fHeight(0), fStoredWidth(0), fStoredHeight(0), fFactor(-1.0f), fOrientation(kUp),
      fProperties(kIsPremultiplied | kIsBitsAutoRotated), fIsMask(isMask)
{
    // Only the size is read now: the pixels are decoded on first use, at the
    // size the properties set by then ask for.
    // The bytes are kept for the first decode, so the file is read once.
    if (ReadFile(fPendingBytes) &&
        ReadHeader(fPendingBytes.data(), fPendingBytes.size(), fStoredWidth, fStoredHeight))
    {
        UpdateFactor();
    }
}

bool LinuxFileBitmap::ReadFile(std::vector<std::uint8_t>& bytes) const
{
    // Plain system calls: a folder, a device or a file cut short while it is
    // read is a reason to give, never an exception out of a stream.
    const int fd = fPath.empty() ? -1 : open(fPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        fError = "cannot open file";
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(fd);
        fError = "not a file";
        return false;
    }
    // Far beyond any image a texture can take, even reduced.
    const off_t kMaxFileBytes = off_t(1) << 30;
    if (info.st_size > kMaxFileBytes)
    {
        close(fd);
        fError = "the file is too large for an image";
        return false;
    }
    try
    {
        bytes.resize(std::size_t(info.st_size));
    }
    catch (const std::bad_alloc&)
    {
        close(fd);
        fError = "not enough memory to decode the image";
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            break;
        }
        done += std::size_t(n);
    }
    close(fd);
    if (done != bytes.size())
    {
        bytes.clear();
        fError = "cannot read file";
        return false;
    }
    return true;
}

void LinuxFileBitmap::UpdateFactor()
{
    bool tooLarge = false;
    fFactor = DownscaleFactor(fStoredWidth, fStoredHeight, fLimits,
                              (fProperties & kIsBitsFullResolution) != 0, &tooLarge);
    if (tooLarge)
    {
        const long maxTexture = fLimits.maxTexture ? long(fLimits.maxTexture) : long(kMaxSide);
        std::fprintf(stderr,
                     "WARNING: Image size (%ld,%ld) exceeds max texture dimension (%ld). Image "
                     "will be resized to fit.\n",
                     long(fStoredWidth), long(fStoredHeight), maxTexture);
    }
}

void LinuxFileBitmap::TargetSize(std::uint32_t& w, std::uint32_t& h) const
{
    w = h = 0; // full size
    if (fFactor > 0.0f)
    {
        w = std::max<std::uint32_t>(1, std::uint32_t(float(fStoredWidth) * fFactor));
        h = std::max<std::uint32_t>(1, std::uint32_t(float(fStoredHeight) * fFactor));
    }
}

bool LinuxFileBitmap::Load(Decoded& out) const
{
    std::vector<std::uint8_t> bytes;
    bytes.swap(fPendingBytes);
    if (bytes.empty() && !ReadFile(bytes))
    {
        return false;
    }
    std::uint32_t w = 0, h = 0;
    TargetSize(w, h);
    std::string error;
    if (!Decode(bytes.data(), bytes.size(), fIsMask, out, &error, w, h))
    {
        fError = error;
        return false;
    }
    return true;
}

void LinuxFileBitmap::EnsureDecoded() const
{
    if (fDecoded)
    {
        return;
    }
    fDecoded = true;
    Decoded decoded;
    if (Load(decoded))
    {
        fWidth = decoded.fWidth;
        fHeight = decoded.fHeight;
        fOrientation = static_cast<signed char>(decoded.fOrientation);
        fPixels.swap(decoded.fPixels);
        fHasPixels = true;
    }
    else
    {
        fWidth = fHeight = 0;
    }
}

std::uint32_t LinuxFileBitmap::Width() const
{
    EnsureDecoded();
    return fWidth;
}

std::uint32_t LinuxFileBitmap::Height() const
{
    EnsureDecoded();
    return fHeight;
}

PlatformBitmap::Orientation LinuxFileBitmap::GetOrientation() const
{
    EnsureDecoded();
    return Orientation(fOrientation);
}

float LinuxFileBitmap::GetScale() const
{
    return fFactor > 0.0f ? fFactor : 1.0f;
}

const std::string& LinuxFileBitmap::GetError() const
{
    EnsureDecoded();
    return fError;
}

const void* LinuxFileBitmap::Bits(Qel_Allocator*) const
{
    EnsureDecoded();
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
    std::vector<std::uint8_t>().swap(fPixels);
    fHasPixels = false;
}

void LinuxFileBitmap::SetProperty(PropertyMask mask, bool value)
{
    // Colours are always premultiplied and pixels always upright.
    const int changed = int(mask) & ~int(kIsPremultiplied | kIsBitsAutoRotated);
    const std::uint8_t before = fProperties;
    if (value)
        fProperties = std::uint8_t(fProperties | changed);
    else
        fProperties = std::uint8_t(fProperties & ~changed);
    if (mask == kIsBitsFullResolution && fProperties != before && fStoredWidth > 0)
    {
        const float oldFactor = fFactor;
        UpdateFactor();
        if (fDecoded && oldFactor != fFactor)
        {
            // Decoded at the other size: decode again when next asked.
            FreeBits();
            fDecoded = false;
        }
    }
}

} // namespace Qel
