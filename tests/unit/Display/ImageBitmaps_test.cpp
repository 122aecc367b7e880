// Platform bitmaps: the format and orientation helpers, memory bitmaps and
// the PNG/JPEG file decoder of the Linux host.
#include "Qel_BitmapTexture.hpp"
#include "Qel_MemoryBitmap.hpp"
#include "graphics/Qel_LinuxFileBitmap.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

using Qel::LinuxFileBitmap;
using Qel::MemoryBitmap;
using Qel::PlatformBitmap;

namespace
{

// The source directory comes from the build as a macro, so the tests find the images whatever
// directory they run in.
const std::string kFixtures = std::string(KORVEL_SOURCE_DIR) + "/tests/fixtures/images/";

// Reads the file byte for byte. One that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
}

// Writes into the build directory and returns the full path. A file of the same name is replaced,
// so each case uses its own name.
std::string WriteTemp(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = std::string(KORVEL_BINARY_DIR) + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// A w x h JPEG of one flat colour; with exifOrientation, an APP1 EXIF block
// (little-endian TIFF) carrying that orientation tag.
std::vector<std::uint8_t> MakeJpeg(int w, int h, const std::uint8_t rgb[3], int exifOrientation = 0,
                                   bool darkRightHalf = false)
{
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // The library allocates the output and grows it as needed. out and outSize are only final
    // after jpeg_finish_compress.
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first, and the quality is set
    // afterwards so as not to be overwritten.
    jpeg_set_defaults(&info);
    // Quality 100 keeps flat colours within the few levels the tests allow for.
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (exifOrientation)
    {
        const std::uint8_t exif[] = {
            'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42,
            0,    8,    0,   0,   0, 1, 0, // one entry
            0x12, 0x01, 3,   0,   1, 0, 0,   0,   std::uint8_t(exifOrientation),
            0,    0,    0,   0,   0, 0, 0};
        // An extra marker may only be written between jpeg_start_compress and the first scanline.
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof(exif));
    }
    std::vector<std::uint8_t> row(std::size_t(w) * 3);
    const std::uint8_t black[3] = {0, 0, 0};
    // One row serves the whole image. With w = 8 and darkRightHalf set, columns 0 to 3 get the
    // colour and 4 to 7 are black.
    for (int x = 0; x < w; ++x)
    {
        std::memcpy(&row[std::size_t(x) * 3], darkRightHalf && x >= w / 2 ? black : rgb, 3);
    }
    // The library advances next_scanline itself with each row it takes.
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes(out, out + outSize);
    // Destroying the compressor does not release the memory destination's buffer. It belongs to
    // the caller, who frees it with free once the bytes are copied.
    std::free(out);
    return bytes;
}

// A libpng writer that appends to bytes.
png_structp NewPngWriter(std::vector<std::uint8_t>& bytes, png_infop& info)
{
    // With no handlers given, libpng's own error handling applies. The caller gets both structs
    // and must destroy them.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    info = png_create_info_struct(png);
    // Only the address of bytes is stored, so the vector must outlive the writer. The lambda
    // captures nothing and so can serve as a plain C callback, finding the vector through the io
    // pointer.
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t n)
        {
            auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + n);
        },
        nullptr);
    return png;
}

// A w x h RGBA PNG (optionally interlaced) whose pixels `pixel(x, y, rgba)` gives.
template <typename Pixel>
std::vector<std::uint8_t> MakePng(int w, int h, bool interlaced, Pixel pixel)
{
    std::vector<std::uint8_t> bytes;
    png_infop info = nullptr;
    png_structp png = NewPngWriter(bytes, info);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<std::uint8_t> image(std::size_t(w) * h * 4);
    // libpng takes an array of row pointers. They point into image, which therefore must not be
    // resized or released before the PNG is written.
    std::vector<png_bytep> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            // The callback must set all four bytes itself or leave them at the 0 they start with.
            pixel(x, y, &image[(std::size_t(y) * w + x) * 4]);
        }
        rows[std::size_t(y)] = &image[std::size_t(y) * w * 4];
    }
    png_set_rows(png, info, rows.data());
    // Writes header, pixels and end in one call, and goes through the interlace passes itself, so
    // both kinds of PNG share this code.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// A w x h one-bit grey PNG, white left of `split` and black from it on: a
// large image made quickly (8 pixels a byte, every row the same).
std::vector<std::uint8_t> MakeLargeGreyPng(std::uint32_t w, std::uint32_t h, std::uint32_t split)
{
    std::vector<std::uint8_t> bytes;
    png_infop info = nullptr;
    png_structp png = NewPngWriter(bytes, info);
    // Lifts libpng's own limits on width and height, so that the size of the test image is up to
    // the caller.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(png, info, w, h, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The lightest compression is enough for identical rows and keeps the large images quick to
    // make.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // Rounded up to whole bytes: 10200 pixels take 1275 bytes. All bits start at 0, which is
    // black.
    std::vector<std::uint8_t> row((w + 7) / 8, 0);
    for (std::uint32_t x = 0; x < split && x < w; ++x)
    {
        // The leftmost pixel is the highest bit. Pixel 9 is in byte 1 with mask 0x40, so a split
        // of 10 gives the bytes 0xFF, 0xC0 and then zeros.
        row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
    }
    for (std::uint32_t y = 0; y < h; ++y)
    {
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

TEST(PlatformBitmap, FormatsAndOrientations)
{
    // A value that is no format has no pixel size, and asking for it gives 0.
    EXPECT_EQ(0u, PlatformBitmap::BytesPerPixel(PlatformBitmap::Format(0)));
    MemoryBitmap b565(nullptr, 10, 10, PlatformBitmap::kLuminanceAlpha);
    // 10 * 10 pixels of two bytes each.
    EXPECT_EQ(200u, PlatformBitmap::SizeInBytes(b565));

    int a, r, g, b;
    ASSERT_TRUE(PlatformBitmap::GetColorByteIndexesFor(PlatformBitmap::kRGBA, &a, &r, &g, &b));
    EXPECT_EQ(3, a);
    EXPECT_EQ(0, r);
    ASSERT_TRUE(
        PlatformBitmap::GetColorByteIndexesFor(PlatformBitmap::kLuminanceAlpha, &a, &r, &g, &b));
    // -1 stands for a channel that the format reports no byte for.
    EXPECT_EQ(-1, a);
    EXPECT_EQ(-1, b);
    // With nowhere to put the answers the call returns false.
    EXPECT_FALSE(PlatformBitmap::GetColorByteIndexesFor(PlatformBitmap::kRGBA, nullptr, nullptr,
                                                        nullptr, nullptr));

    // Turns come out between -90 and 180, the short way round: from 0 to 3 is three quarter turns
    // forward, given as -90 instead of 270.
    const struct
    {
        int from, to, degrees;
    } turns[] = {{1, 1, 0}, {1, 2, 90}, {1, 0, -90}, {0, 3, -90}, {3, 0, 90}, {1, 3, 180}};
    for (const auto& t : turns)
    {
        EXPECT_EQ(t.degrees,
                  PlatformBitmap::DegreesBetweenOrientations(PlatformBitmap::Orientation(t.from),
                                                             PlatformBitmap::Orientation(t.to)))
            << t.from << " -> " << t.to;
    }

    // Stored 1 wide and 32 high but lying on its side, so the upright size has the two swapped.
    MemoryBitmap sideways(nullptr, 1, 32, PlatformBitmap::kMask, PlatformBitmap::kRight);
    EXPECT_EQ(32u, sideways.UprightWidth());
    EXPECT_EQ(1u, sideways.UprightHeight());
    EXPECT_TRUE(sideways.IsLandscape());
    EXPECT_EQ(90, PlatformBitmap::DegreesToUpright(sideways));
    // The property says that the bits have been turned already, so no turn is left to make
    // although the orientation is unchanged.
    sideways.SetProperty(PlatformBitmap::kIsBitsAutoRotated, true);
    EXPECT_EQ(0, PlatformBitmap::DegreesToUpright(sideways));
}

// display.capture's unpremultiplied bitmaps and the host's image writer
// undo premultiplied alpha by this one rounding: to the nearest.
TEST(PlatformBitmap, UnpremultipliedRoundsToTheNearest)
{
    // Each plain value is value * 255 / alpha, rounded: 64 at alpha 128 is 127.5, so 128. With
    // alpha 0 there is nothing to divide by and the value stays. A value above its alpha is held
    // at 255, as 200 at alpha 100 would be 510.
    const struct
    {
        std::uint8_t value, alpha, plain;
    } cases[] = {
        {0, 0, 0},       {9, 0, 9},       {200, 255, 200},
        {64, 128, 128},  {101, 102, 253}, // 252.5: truncated it was 252
        {126, 128, 251}, {1, 3, 85},      {2, 3, 170},
        {200, 100, 255}, {255, 1, 255},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.plain, PlatformBitmap::Unpremultiplied(c.value, c.alpha))
            << int(c.value) << " at alpha " << int(c.alpha);
    }
    // Premultiplying (rounded) and undoing gives every colour back within
    // one step, at every alpha of at least 128.
    for (int alpha = 128; alpha <= 255; ++alpha)
    {
        for (int colour = 0; colour <= 255; ++colour)
        {
            // Adding 127 rounds the division: colour 200 at alpha 128 gives 25727 / 255 = 100,
            // which comes back as 199.
            const int premultiplied = (colour * alpha + 127) / 255;
            const int back =
                PlatformBitmap::Unpremultiplied(std::uint8_t(premultiplied), std::uint8_t(alpha));
            ASSERT_LE(std::abs(back - colour), 1) << colour << " at alpha " << alpha;
        }
    }
}

// display.save and the host's image writer choose PNG by this one rule.
TEST(PlatformBitmap, PngFileNames)
{
    // Case does not matter, dots in a directory name do no harm, and a name may be nothing but the
    // extension.
    for (const char* png : {"a.png", "shot.PNG", "dir.x/b.Png", ".png"})
    {
        EXPECT_TRUE(PlatformBitmap::IsPngFileName(png)) << png;
    }
    // The extension has to be the very end of the name, dot included: a trailing space or a second
    // extension makes it something else.
    for (const char* other : {"a.jpg", "a.png.jpg", "png", "a.pn", "", "a.png "})
    {
        EXPECT_FALSE(PlatformBitmap::IsPngFileName(other)) << other;
    }
    EXPECT_FALSE(PlatformBitmap::IsPngFileName(nullptr));
}

TEST(PlatformBitmap, UndoPremultipliedAlphaAndFlip)
{
    // Two pixels, the second with alpha 0: its colour bytes must come through as they were.
    MemoryBitmap px(nullptr, 2, 1, PlatformBitmap::kRGBA);
    const std::uint8_t in[8] = {64, 32, 0, 128, 9, 9, 9, 0};
    std::memcpy(px.GetWritableBits(), in, 8);
    PlatformBitmap::UndoPremultipliedAlpha(px);
    // 64 * 255 / 128 = 127.5 rounds to 128, 32 * 255 / 128 = 63.75 to 64.
    const std::uint8_t want[8] = {128, 64, 0, 128, 9, 9, 9, 0};
    EXPECT_EQ(0, std::memcmp(want, px.Bits(nullptr), 8));

    // Rows and columns of a 3x2 mask: A B C / D E F.
    const struct
    {
        bool h, v;
        const char* result;
    } flips[] = {{true, false, "CBAFED"},
                 {false, true, "DEFABC"},
                 {true, true, "FEDCBA"},
                 {false, false, "ABCDEF"}};
    // A horizontal flip reverses each row, a vertical one swaps the rows, and both together
    // reverse all six bytes. A new bitmap is made for each case because Flip changes the pixels in
    // place.
    for (const auto& f : flips)
    {
        MemoryBitmap m(nullptr, 3, 2, PlatformBitmap::kMask);
        std::memcpy(m.GetWritableBits(), "ABCDEF", 6);
        m.Flip(f.h, f.v);
        EXPECT_EQ(std::string(f.result), std::string(static_cast<const char*>(m.Bits(nullptr)), 6))
            << f.h << f.v;
    }
}

// The fixture holds opaque, half-transparent and fully transparent pixels, so the values below
// show the colour multiplied by alpha.
TEST(LinuxFileBitmap, DecodesPngPremultiplied)
{
    LinuxFileBitmap bitmap((kFixtures + "pixels4x4.png").c_str(), false);
    ASSERT_EQ(4u, bitmap.Width());
    ASSERT_EQ(4u, bitmap.Height());
    EXPECT_EQ(PlatformBitmap::kRGBA, bitmap.GetFormat());
    EXPECT_TRUE(bitmap.IsProperty(PlatformBitmap::kIsPremultiplied));
    const std::uint8_t* p = static_cast<const std::uint8_t*>(bitmap.Bits(nullptr));
    ASSERT_NE(nullptr, p);
    // Four pixels a row and four bytes a pixel: (2, 1) starts at byte (1 * 4 + 2) * 4 = 24. It
    // reads through p, so it is only used before the texture releases the pixels.
    auto at = [p](int x, int y)
    { return std::vector<int>(p + (y * 4 + x) * 4, p + (y * 4 + x) * 4 + 4); };
    EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), at(0, 0));
    EXPECT_EQ((std::vector<int>{0, 0, 255, 255}), at(2, 0));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), at(3, 0));
    // Full red at alpha 128 is stored as 128.
    EXPECT_EQ((std::vector<int>{128, 0, 0, 128}), at(2, 1));
    EXPECT_EQ((std::vector<int>{0, 0, 64, 64}), at(3, 1));
    EXPECT_EQ((std::vector<int>{200, 100, 50, 255}), at(3, 3));

    // After the upload drops the pixels, they are read again on request.
    Qel::BitmapTexture texture(nullptr, bitmap);
    EXPECT_EQ(Qel::Texture::kRGBA, texture.GetFormat());
    // 4 * 4 pixels of four bytes.
    EXPECT_EQ(64u, texture.GetSizeInBytes());
    texture.ReleaseData();
    const std::uint8_t* again = texture.GetData();
    ASSERT_NE(nullptr, again);
    // The red of pixel (2, 1) once more, still premultiplied in the second reading.
    EXPECT_EQ(128, again[(1 * 4 + 2) * 4]);
}

// The same image read as a mask: one byte a pixel, made from its brightness with transparent parts
// counting as black.
TEST(LinuxFileBitmap, MaskIsLuminanceOverBlack)
{
    LinuxFileBitmap mask((kFixtures + "pixels4x4.png").c_str(), true);
    ASSERT_EQ(4u, mask.Width());
    EXPECT_EQ(PlatformBitmap::kMask, mask.GetFormat());
    const std::uint8_t* p = static_cast<const std::uint8_t*>(mask.Bits(nullptr));
    ASSERT_NE(nullptr, p);
    // At one byte a pixel, index 4 is the first pixel of the second row, and index 9 is pixel (1,
    // 2).
    EXPECT_EQ(255, p[4]);     // white
    EXPECT_EQ(0, p[5]);       // black
    EXPECT_EQ(0, p[3]);       // transparent
    EXPECT_NEAR(85, p[9], 1); // grey ramp
    // 4 * 4 pixels of one byte, a quarter of the RGBA size.
    EXPECT_EQ(16u, Qel::BitmapTexture(nullptr, mask).GetSizeInBytes());
}

TEST(LinuxFileBitmap, DecodesJpegAndTurnsItUpright)
{
    const std::uint8_t orange[3] = {240, 120, 16};
    // The stored image is 8 x 2 each time. A quarter turn (6 and 8) swaps the sides to 2 x 8,
    // while half a turn keeps them.
    const struct
    {
        int exif;
        std::uint32_t w, h;
        int orientation;
    } cases[] = {{0, 8, 2, PlatformBitmap::kUp},
                 {6, 2, 8, PlatformBitmap::kRight},
                 {8, 2, 8, PlatformBitmap::kLeft},
                 {3, 8, 2, PlatformBitmap::kDown}};
    for (const auto& c : cases)
    {
        const std::string path =
            WriteTemp("orange" + std::to_string(c.exif) + ".jpg", MakeJpeg(8, 2, orange, c.exif));
        LinuxFileBitmap bitmap(path.c_str(), false);
        EXPECT_EQ(c.w, bitmap.Width()) << "exif " << c.exif;
        EXPECT_EQ(c.h, bitmap.Height()) << "exif " << c.exif;
        EXPECT_EQ(c.orientation, bitmap.GetOrientation());
        // The orientation is still reported, but the pixels are upright already, so a caller must
        // not turn them again.
        EXPECT_EQ(0, PlatformBitmap::DegreesToUpright(bitmap));
        const std::uint8_t* p = static_cast<const std::uint8_t*>(bitmap.Bits(nullptr));
        ASSERT_NE(nullptr, p);
        // JPEG is lossy, hence the small tolerance. Alpha is exact because a JPEG has none and
        // gets 255.
        EXPECT_NEAR(240, p[0], 3);
        EXPECT_NEAR(120, p[1], 3);
        EXPECT_NEAR(16, p[2], 3);
        EXPECT_EQ(255, p[3]);
    }

    // Stored white on the left, black on the right: turned a quarter
    // clockwise (EXIF 6) the white half is on top, counter-clockwise (8) at
    // the bottom, half a turn (3) on the right.
    const std::uint8_t white[3] = {255, 255, 255};
    // The sample points are near the middle of each half, well away from the edge between them,
    // where compression blurs black into white.
    const struct
    {
        int exif;
        std::uint32_t w, h;
        std::uint32_t whiteX, whiteY, blackX, blackY;
    } turns[] = {{6, 8, 16, 4, 2, 4, 13}, {8, 8, 16, 4, 13, 4, 2}, {3, 16, 8, 13, 4, 2, 4}};
    for (const auto& t : turns)
    {
        // Decodes straight from memory, with no target size given, so only the turn changes the
        // dimensions.
        LinuxFileBitmap::Decoded d;
        std::vector<std::uint8_t> jpeg = MakeJpeg(16, 8, white, t.exif, true);
        ASSERT_TRUE(LinuxFileBitmap::Decode(jpeg.data(), jpeg.size(), false, d));
        ASSERT_EQ(t.w, d.fWidth) << "exif " << t.exif;
        ASSERT_EQ(t.h, d.fHeight) << "exif " << t.exif;
        // The red byte alone tells white from black, and the wide limits leave room for
        // compression errors.
        EXPECT_GT(d.fPixels[(t.whiteY * d.fWidth + t.whiteX) * 4], 200) << "exif " << t.exif;
        EXPECT_LT(d.fPixels[(t.blackY * d.fWidth + t.blackX) * 4], 50) << "exif " << t.exif;
    }
}

TEST(LinuxFileBitmap, BrokenFilesGiveAnEmptyBitmapAndAReason)
{
    const std::vector<std::uint8_t> png = ReadFile(kFixtures + "pixels4x4.png");
    const std::uint8_t grey[3] = {90, 90, 90};
    const std::vector<std::uint8_t> jpeg = MakeJpeg(16, 16, grey);
    // A PNG cut in half, a JPEG that ends after 40 bytes, text under an image name and a file of
    // no bytes.
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"truncated.png", std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2)},
        {"truncated.jpg", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 40)},
        {"text.png", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'}},
        {"empty.png", {}},
    };
    for (const auto& c : cases)
    {
        // The constructor has to cope with each of these: the failure shows as zero size, null
        // bits and a reason in GetError.
        LinuxFileBitmap bitmap(WriteTemp(c.name, c.bytes).c_str(), false);
        EXPECT_EQ(0u, bitmap.Width()) << c.name;
        EXPECT_EQ(0u, bitmap.Height()) << c.name;
        EXPECT_EQ(nullptr, bitmap.Bits(nullptr)) << c.name;
        EXPECT_FALSE(bitmap.GetError().empty()) << c.name;
        EXPECT_EQ(0u, PlatformBitmap::SizeInBytes(bitmap));
    }
    LinuxFileBitmap missing((kFixtures + "no-such-file.png").c_str(), false);
    EXPECT_EQ(0u, missing.Width());
}

// How far an image is reduced: the screen rounded up to powers of two, the
// larger limit on the image's larger side, the texture limit over all; at
// full resolution only the texture limit counts.
TEST(LinuxFileBitmap, DownscaleFactors)
{
    using Limits = LinuxFileBitmap::Limits;
    // A factor of -1 means no reduction. For 4000 x 3000 on a 750 x 1334 screen the limits round
    // up to 1024 and 2048, giving 2048 / 4000 = 0.512 and 1024 / 3000 = 0.341, and the smaller one
    // wins. A screen of 0 x 0 leaves only the texture limit. tooLarge is set only where full
    // resolution was asked for and the texture limit prevents it.
    const struct
    {
        std::uint32_t w, h;
        Limits limits;
        bool full;
        float factor;
        bool tooLarge;
    } cases[] = {
        {4000,
         3000,
         {750, 1334, 4096},
         false,
         std::min(2048.0f / 4000.0f, 1024.0f / 3000.0f),
         false},
        {3000,
         4000,
         {750, 1334, 4096},
         false,
         std::min(1024.0f / 3000.0f, 2048.0f / 4000.0f),
         false},
        {4000, 3000, {750, 1334, 4096}, true, -1.0f, false},
        {5000, 100, {750, 1334, 4096}, true, 4096.0f / 5000.0f, true},
        {4000, 3000, {320, 480, 8192}, false, 0.128f, false},
        {512, 512, {320, 480, 8192}, false, -1.0f, false},
        {4000, 3000, {0, 0, 2048}, false, 2048.0f / 4000.0f, false},
        {100, 100, {320, 480, 64}, false, 0.64f, false},
    };
    for (const auto& c : cases)
    {
        // Starts as the opposite of the expected value, so a call that never writes it fails the
        // check.
        bool tooLarge = !c.tooLarge;
        EXPECT_FLOAT_EQ(c.factor,
                        LinuxFileBitmap::DownscaleFactor(c.w, c.h, c.limits, c.full, &tooLarge))
            << c.w << "x" << c.h << " full " << c.full;
        EXPECT_EQ(c.tooLarge, tooLarge) << c.w << "x" << c.h;
    }
}

// Reduced decoding averages areas of premultiplied pixels, for PNGs read
// row by row (interlaced ones too) and JPEGs scaled by the decoder first.
TEST(LinuxFileBitmap, ReducesWhileDecoding)
{
    // Left half opaque red, right half blue at half alpha; one stripe of
    // alternating black and white columns along the top.
    auto pattern = [](int x, int y, std::uint8_t* p)
    {
        const bool left = x < 150;
        p[0] = left ? 255 : 0;
        p[1] = 0;
        p[2] = left ? 0 : 255;
        p[3] = left ? 255 : 128;
        if (y < 10)
        {
            p[0] = p[1] = p[2] = (x % 2) ? 255 : 0;
            p[3] = 255;
        }
    };
    // Interlaced images arrive in passes instead of complete rows, yet must give the same result.
    for (bool interlaced : {false, true})
    {
        const std::vector<std::uint8_t> png = MakePng(300, 200, interlaced, pattern);
        LinuxFileBitmap::Decoded d;
        std::string error;
        ASSERT_TRUE(LinuxFileBitmap::Decode(png.data(), png.size(), false, d, &error, 30, 20))
            << error;
        ASSERT_EQ(30u, d.fWidth);
        ASSERT_EQ(20u, d.fHeight);
        auto at = [&](int x, int y) { return &d.fPixels[(std::size_t(y) * 30 + x) * 4]; };
        EXPECT_EQ(255, at(5, 10)[0]);
        EXPECT_EQ(255, at(5, 10)[3]);
        EXPECT_EQ(0, at(20, 10)[0]);
        // Blue 255 at alpha 128 premultiplies to 128, the same as the alpha.
        EXPECT_EQ(128, at(20, 10)[2]); // premultiplied
        EXPECT_EQ(128, at(20, 10)[3]);
        // Five white and five black columns in each block average to 127.5, so either rounding is
        // accepted.
        EXPECT_NEAR(128, at(7, 0)[1], 1) << "the stripe averages to grey";
    }

    const std::uint8_t orange[3] = {255, 128, 0};
    const std::vector<std::uint8_t> jpeg = MakeJpeg(4000, 3000, orange, 6, true);
    LinuxFileBitmap::Decoded d;
    // The target size is meant for the image as stored, before the turn: 4000 x 3000 times 0.128
    // is 512 x 384.
    ASSERT_TRUE(LinuxFileBitmap::Decode(jpeg.data(), jpeg.size(), false, d, nullptr, 512, 384));
    // Stored 512 x 384, then turned upright by a quarter turn.
    ASSERT_EQ(384u, d.fWidth);
    ASSERT_EQ(512u, d.fHeight);
    // Row 10 and row 500 at the middle column are far from the border between the halves at row
    // 256.
    EXPECT_GT(d.fPixels[(10 * 384 + 192) * 4 + 0], 240) << "stored left half: orange on top";
    EXPECT_LT(d.fPixels[(500 * 384 + 192) * 4 + 0], 15) << "stored right half: black below";

    // Through the bitmap: the screen limit reduces it, full resolution
    // (within the texture limit) does not.
    const std::string path = WriteTemp("large.jpg", jpeg);
    // 320 and 480 both round up to 512, so the larger side decides: 512 / 4000 = 0.128.
    LinuxFileBitmap::Limits limits;
    limits.screenWidth = 320;
    limits.screenHeight = 480;
    limits.maxTexture = 8192;
    LinuxFileBitmap reduced(path.c_str(), false, limits);
    EXPECT_EQ(384u, reduced.Width());
    EXPECT_EQ(512u, reduced.Height());
    EXPECT_FLOAT_EQ(0.128f, reduced.GetScale());
    ASSERT_NE(nullptr, reduced.Bits(nullptr));
    LinuxFileBitmap full(path.c_str(), false, limits);
    // Set before the size is first asked for, so that the size below is the one at full
    // resolution.
    full.SetProperty(PlatformBitmap::kIsBitsFullResolution, true);
    EXPECT_EQ(3000u, full.Width());
    EXPECT_EQ(4000u, full.Height());
    // Both sides are within 8192, so nothing had to be reduced.
    EXPECT_FALSE(full.IsScaled());
}

// Above 64 megapixels an image is decoded reduced to fit, never refused
// and never held whole: PNGs row by row, JPEGs through the decoder's own
// scaling first. The screen's limit reduces further; past the stored limits
// the reason is given. (The PNGs are decoded as masks, one byte a pixel,
// which keeps the sanitizer build's run short.)
TEST(LinuxFileBitmap, ImagesAboveSixtyFourMegapixelsAreDecodedReduced)
{
    // 10200 * 6800 is 69,360,000 pixels, just over the 67,108,864 of 2 to the power of 26. The
    // split at 5100 puts the edge in the middle.
    const std::string png = WriteTemp("large.png", MakeLargeGreyPng(10200, 6800, 5100));
    const std::uint8_t orange[3] = {255, 128, 0};
    const std::string jpeg = WriteTemp("large69.jpg", MakeJpeg(10200, 6800, orange, 0, true));
    LinuxFileBitmap::Limits screen;
    screen.screenWidth = 320;
    screen.screenHeight = 480;
    screen.maxTexture = 16384;
    LinuxFileBitmap::Limits textureOnly;
    // 16384 is more than either side, so in the full-resolution case the pixel count alone forces
    // a reduction.
    textureOnly.maxTexture = 16384;
    // Paths and limits are held by reference, so the locals above must outlive the table. A mask
    // uses only the first entry of left.
    const struct
    {
        const std::string& path;
        bool isMask;
        const LinuxFileBitmap::Limits& limits;
        bool full;
        std::uint8_t left[3];
    } cases[] = {
        {png, true, screen, false, {255}},
        {png, true, textureOnly, true, {255}},
        {jpeg, false, screen, false, {255, 128, 0}},
    };
    for (const auto& c : cases)
    {
        LinuxFileBitmap bitmap(c.path.c_str(), c.isMask, c.limits);
        // As above, the property goes in before the first question about the size.
        bitmap.SetProperty(PlatformBitmap::kIsBitsFullResolution, c.full);
        const std::uint32_t w = bitmap.Width();
        const std::uint32_t h = bitmap.Height();
        ASSERT_GT(w, 0u) << c.path << " " << bitmap.GetError();
        EXPECT_LE(std::uint64_t(w) * h, std::uint64_t(1) << 26) << c.path;
        // The content size is the stored one: the scale gives it back.
        EXPECT_NEAR(10200.0, w / bitmap.GetScale(), 10200.0 / w) << c.path;
        EXPECT_NEAR(6800.0, h / bitmap.GetScale(), 6800.0 / h) << c.path;
        EXPECT_NEAR(1.5, double(w) / h, 0.01) << c.path;
        if (c.full)
        {
            // The image may not be shrunk more than the limit demands: the factor is about 0.984,
            // and at least 99 percent of the allowed pixels must be used.
            EXPECT_GT(std::uint64_t(w) * h, (std::uint64_t(1) << 26) * 99 / 100)
                << "as large as allowed";
        }
        else
        {
            // 480 rounds up to 512, and the width is the larger side.
            EXPECT_EQ(512u, w) << c.path;
        }
        const std::uint8_t* p = static_cast<const std::uint8_t*>(bitmap.Bits(nullptr));
        ASSERT_NE(nullptr, p);
        const int channels = c.isMask ? 1 : 4;
        // Both samples lie on the middle row, an eighth of the width in from either end: columns
        // 64 and 448 at a width of 512.
        const std::size_t leftPixel = (std::size_t(h / 2) * w + w / 8) * channels;
        const std::size_t rightPixel = (std::size_t(h / 2) * w + w - w / 8) * channels;
        // Only colour is compared, so the alpha byte of the JPEG is left out.
        for (int k = 0; k < (c.isMask ? 1 : 3); ++k)
        {
            EXPECT_NEAR(c.left[k], p[leftPixel + k], 3) << c.path;
            EXPECT_NEAR(0, p[rightPixel + k], 3) << c.path;
        }
    }

    // Beyond 65535 pixels a side: not decoded, and the reason says why.
    LinuxFileBitmap wide(WriteTemp("wide.png", MakeLargeGreyPng(70000, 2, 10)).c_str(), false,
                         screen);
    EXPECT_EQ(0u, wide.Width());
    // The reason has to name the size, so that a user can tell which image was too big.
    EXPECT_NE(std::string::npos, wide.GetError().find("70000x2")) << wide.GetError();
}

} // namespace
