/*
 * Checks how fonts are found by name or file, how text is measured, wrapped and drawn into
 * one-byte-per-pixel masks, and how the platform object hands both out. Exact numbers rest on
 * DejaVu Sans being installed: at size 20 a line is 24 pixels high after padding. Warnings go to
 * standard output, so tests capture it and take an empty capture as proof that no fallback
 * happened. Fonts and glyphs are cached across tests; ReleaseRegisteredFonts empties those caches,
 * and tests that make their own font files call it before deleting them.
 */
#include "Qel_PlatformBitmap.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "graphics/Qel_LinuxFont.hpp"
#include "graphics/Qel_LinuxTextBitmap.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qel;

namespace
{

// Large enough for the ordinary texts here to be drawn unclipped; the tests of the limit pass 64
// instead.
const int kMaxTexture = 2048;

// Rows that hold any ink, counted from the top.
int InkedRows(const LinuxTextBitmap& bitmap)
{
    // A bitmap without bits, such as that of empty text, counts as zero rows.
    const unsigned char* px = static_cast<const unsigned char*>(bitmap.Bits(nullptr));
    int rows = 0;
    for (std::uint32_t y = 0; px && y < bitmap.Height(); ++y)
    {
        for (std::uint32_t x = 0; x < bitmap.Width(); ++x)
        {
            // Rows follow one another without gaps, because the padding to a multiple of 4 is
            // already part of Width().
            if (px[y * bitmap.Width() + x] > 0)
            {
                ++rows;
                // One inked pixel is enough; going on would count the row again.
                break;
            }
        }
    }
    return rows;
}

// Leftmost and rightmost inked columns of rows [first, first + rows).
void InkColumns(const LinuxTextBitmap& bitmap, std::uint32_t rows, int& left, int& right,
                std::uint32_t first = 0)
{
    const unsigned char* px = static_cast<const unsigned char*>(bitmap.Bits(nullptr));
    // Starting past both ends means that rows without ink leave left at the width and right at -1,
    // a pair no real ink can give.
    left = int(bitmap.Width());
    right = -1;
    for (std::uint32_t y = first; y < first + rows && y < bitmap.Height(); ++y)
    {
        for (std::uint32_t x = 0; x < bitmap.Width(); ++x)
        {
            if (px[y * bitmap.Width() + x] > 0)
            {
                left = std::min(left, int(x));
                right = std::max(right, int(x));
            }
        }
    }
}

} // namespace

TEST(LinuxFont, SystemFontsAreDejaVuSans)
{
    LinuxFont regular(LinuxFont::kSystemFont, 20.0f);
    LinuxFont bold(LinuxFont::kSystemFontBold, 20.0f);
    EXPECT_STREQ("DejaVuSans", regular.FontName());
    EXPECT_STREQ("DejaVuSans-Bold", bold.FontName());
    EXPECT_FLOAT_EQ(20.0f, regular.PointSize());
}

TEST(LinuxFont, InstalledNamesAreFoundByFamilyFullAndPostScriptName)
{
    for (const char* name : {"DejaVu Sans", "DejaVu Sans Bold", "DejaVuSans-Bold"})
    {
        // A name that is not found prints a warning, so silence shows that the font itself was
        // matched. The font pointer alone would not tell, as the fallback is a working font too.
        testing::internal::CaptureStdout();
        LinuxFont font(name, 12.0f, nullptr);
        EXPECT_EQ("", testing::internal::GetCapturedStdout()) << name;
        EXPECT_NE(nullptr, font.NativeFont()) << name;
    }
    // The temporary font lives until the end of the whole expression, so the name it returns is
    // still valid when compared.
    EXPECT_STREQ("DejaVuSans-Bold", LinuxFont("DejaVu Sans Bold", 12.0f, nullptr).FontName());
}

TEST(LinuxFont, MissingFontWarnsAndFallsBackToTheSystemFont)
{
    // Every use warns, not only the first (later ones come from the cache).
    for (int use = 0; use < 2; ++use)
    {
        testing::internal::CaptureStdout();
        LinuxFont font("NoSuchFontAnywhere", 14.0f, "/nonexistent");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos,
                  out.find("WARNING: The font (NoSuchFontAnywhere) could not be found. Using "
                           "system font instead."))
            << out;
        EXPECT_STREQ("DejaVuSans", font.FontName());
        EXPECT_FLOAT_EQ(14.0f, font.PointSize());
    }
}

TEST(LinuxFont, FontFileInTheDirectoryIsFoundWithOrWithoutItsSuffix)
{
    // A copy under a name no installed font has; a non-font with the bare
    // name is skipped on the way to the ".otf" file.
    char dir[] = "/tmp/korvel-fontXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string copy = std::string(dir) + "/Gamefont.otf";
    {
        // Both streams close at the end of this block, which puts the whole copy on disk before
        // the lookups below open it.
        std::ifstream in(LinuxFont(LinuxFont::kSystemFontBold, 10.0f).FilePath(), std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
        std::ofstream junk(std::string(dir) + "/Gamefont");
        junk << "not a font";
    }
    for (const char* name : {"Gamefont", "Gamefont.otf"})
    {
        testing::internal::CaptureStdout();
        LinuxFont font(name, 16.0f, dir);
        EXPECT_EQ("", testing::internal::GetCapturedStdout()) << name;
        // Comparing the path shows that the copy was chosen, not an installed font or the junk
        // file of the same bare name.
        EXPECT_EQ(copy, font.FilePath()) << name;
    }
    // Forgets the font before its file goes, so that no later lookup meets a cached entry for a
    // deleted path. The two files are removed before rmdir, which takes only an empty directory.
    LinuxFont::ReleaseRegisteredFonts();
    std::remove(copy.c_str());
    std::remove((std::string(dir) + "/Gamefont").c_str());
    rmdir(dir);
}

TEST(LinuxFont, DuplicateAndResize)
{
    LinuxFont font(LinuxFont::kSystemFont, 20.0f);
    // A null allocator is refused with a null result.
    EXPECT_EQ(nullptr, font.Duplicate(nullptr));
    char allocator = 0; // only checked for null
    PlatformFont* copy = font.Duplicate(reinterpret_cast<Qel_Allocator*>(&allocator));
    ASSERT_NE(nullptr, copy);
    copy->ResizeTo(40.0f);
    EXPECT_FLOAT_EQ(40.0f, copy->PointSize());
    EXPECT_FLOAT_EQ(20.0f, font.PointSize());
    // The size belongs to each font object while the native font is shared, so resizing the copy
    // leaves the original at 20.
    EXPECT_EQ(font.NativeFont(), copy->NativeFont());
    delete copy;
}

TEST(LinuxTextBitmap, SingleLineIsMeasuredAndPaddedToFour)
{
    LinuxFont font(LinuxFont::kSystemFont, 20.0f);
    // An unlikely start value, so that a baseline left unset would fail the check below.
    float baseline = 99.0f;
    LinuxTextBitmap bitmap("Hello, Korvel", font, 0.0f, 0.0f, "left", baseline, kMaxTexture);
    EXPECT_FALSE(bitmap.IsMultiline());
    EXPECT_EQ(PlatformBitmap::kMask, bitmap.GetFormat());
    // DejaVu Sans at 20 pixels: 128 wide (already a multiple of 4), 23.3 high
    // (padded to 24).
    EXPECT_EQ(128u, bitmap.Width());
    EXPECT_EQ(24u, bitmap.Height());
    // The baseline is half the padded height less the ascent: 12 - 19 = -7, measured from the
    // middle of the bitmap.
    EXPECT_NEAR(0.5f * 24.0f - 19.0f, baseline, 0.5f);
    EXPECT_EQ(0u, bitmap.Width() % 4);
    const int rows = InkedRows(bitmap);
    // Ink must cover a fair part of the line but not all 24 rows, which rules out both a blank and
    // a filled bitmap.
    EXPECT_GT(rows, 12);
    EXPECT_LT(rows, 24);
}

namespace
{

// Returns the mask with the low byte of its width added at the end, so that equal bytes laid out
// at different widths do not compare equal. The height then follows from the length.
std::vector<unsigned char> Pixels(const char* text, const LinuxFont& font, float width = 0.0f)
{
    float baseline = 0.0f;
    LinuxTextBitmap bitmap(text, font, width, 0.0f, "center", baseline, kMaxTexture);
    const auto* px = static_cast<const unsigned char*>(bitmap.Bits(nullptr));
    std::vector<unsigned char> out(px, px + bitmap.Width() * bitmap.Height());
    out.push_back(static_cast<unsigned char>(bitmap.Width()));
    return out;
}

} // namespace

TEST(LinuxTextBitmap, CachedFacesSizesAndGlyphsDrawTheSamePixels)
{
    // Drawn with every cache empty, then again after other sizes and faces
    // (same glyph indices, sizes a fraction apart), after more sizes than
    // are kept and after more glyph pixels than are kept.
    LinuxFont::ReleaseRegisteredFonts();
    const LinuxFont regular(LinuxFont::kSystemFont, 16.0f);
    const LinuxFont bold(LinuxFont::kSystemFontBold, 16.0f);
    // Only 0.4 away from the regular size: a cache that rounded sizes to whole numbers would
    // return the glyphs of size 16 and fail the comparison below.
    const LinuxFont near(LinuxFont::kSystemFont, 16.4f);
    const char* text = "Row 17, fi Wave";
    const auto first = Pixels(text, regular);
    const auto firstWrapped = Pixels(text, regular, 50.0f);
    EXPECT_NE(first, Pixels(text, bold));
    EXPECT_NE(first, Pixels(text, near));
    EXPECT_EQ(first, Pixels(text, regular));
    EXPECT_EQ(firstWrapped, Pixels(text, regular, 50.0f));
    // Eighty sizes, 20 to 99, crowd out the entry for size 16, so the next comparison covers a
    // face that had to be set up again.
    for (int size = 20; size < 100; ++size)
    {
        Pixels("Row", LinuxFont(LinuxFont::kSystemFont, float(size)));
    }
    EXPECT_EQ(first, Pixels(text, regular));
    std::string every;
    // The 94 printable ASCII characters apart from the space, drawn below at size 300 to overfill
    // the glyph cache. That line is far wider than the 2048 limit, and its pixels are not looked
    // at.
    for (char c = '!'; c <= '~'; ++c)
    {
        every += c;
    }
    Pixels(every.c_str(), LinuxFont(LinuxFont::kSystemFontBold, 300.0f));
    EXPECT_EQ(first, Pixels(text, regular));
    EXPECT_EQ(firstWrapped, Pixels(text, regular, 50.0f));
}

TEST(LinuxTextBitmap, WrapsAtTheWidthAndAligns)
{
    LinuxFont font(LinuxFont::kSystemFont, 20.0f);
    float baseline = 0.0f;
    LinuxTextBitmap one("Hello", font, 0.0f, 0.0f, "left", baseline, kMaxTexture);
    // An unknown alignment and a null one both count as left, code 0.
    struct Case
    {
        const char* alignment;
        int code;
    } cases[] = {{"left", 0}, {"center", 1}, {"right", 2}, {"justified", 0}, {nullptr, 0}};
    // Indexed by alignment code. Three cases share code 0, so that slot ends up with the value
    // from the null alignment.
    int lefts[3] = {0, 0, 0};
    for (const Case& c : cases)
    {
        // One word fits in 80 pixels but two with a space do not, so the text breaks at both
        // spaces.
        LinuxTextBitmap box("Hello Hello Hello", font, 80.0f, 0.0f, c.alignment, baseline,
                            kMaxTexture);
        EXPECT_TRUE(box.IsMultiline());
        EXPECT_EQ(c.code, box.GetAlignment());
        EXPECT_EQ(80u, box.Width());
        // Three lines of one word each.
        EXPECT_EQ(3 * 24u, box.Height()) << (c.alignment ? c.alignment : "null");
        int left = 0, right = 0;
        // The first line is enough, as it holds the same word as the other two.
        InkColumns(box, 24, left, right);
        lefts[c.code] = left;
    }
    EXPECT_LT(lefts[0], 3);
    // Centring moves the word by half the free space and right alignment by all of it, so the
    // three left edges must lie clearly apart.
    EXPECT_GT(lefts[1], lefts[0] + 10);
    EXPECT_GT(lefts[2], lefts[1] + 10);
}

TEST(LinuxTextBitmap, WordWiderThanTheBoxBreaksInsideIt)
{
    LinuxFont font(LinuxFont::kSystemFont, 20.0f);
    float baseline = 0.0f;
    // About 200 pixels of one word in a 60-pixel box: at least four lines,
    // where keeping the word whole would give one clipped line.
    LinuxTextBitmap box("Supercalifragilistic", font, 60.0f, 0.0f, "left", baseline, kMaxTexture);
    EXPECT_EQ(60u, box.Width());
    EXPECT_GE(box.Height(), 4 * 24u);
    // Spaces at a break are not drawn at the start of the next line.
    LinuxTextBitmap spaced("Hello      Hello", font, 60.0f, 0.0f, "left", baseline, kMaxTexture);
    EXPECT_EQ(2 * 24u, spaced.Height());
    int left = 0, right = 0;
    // Looks at rows 24 to 47, the second line. Any of the six spaces carried over would push its
    // first ink to the right.
    InkColumns(spaced, 24u, left, right, 24u);
    EXPECT_LT(left, 3);
}

TEST(LinuxTextBitmap, LineBreakWithoutWidthIsMeasuredAsLines)
{
    LinuxFont font(LinuxFont::kSystemFont, 20.0f);
    float baseline = 0.0f;
    LinuxTextBitmap two("Hello\nKorvel", font, 0.0f, 50.0f, "left", baseline, kMaxTexture);
    EXPECT_TRUE(two.IsMultiline());
    LinuxTextBitmap longer("Korvel", font, 0.0f, 0.0f, "left", baseline, kMaxTexture);
    // Without a width to wrap at, the widest line sets the bitmap's width, here "Korvel".
    EXPECT_EQ(longer.Width(), two.Width());
    EXPECT_EQ(48u, two.Height()); // the height asked for is ignored
}

TEST(LinuxTextBitmap, EmptyTextHasALineButNoWidth)
{
    LinuxFont font(LinuxFont::kSystemFont, 20.0f);
    float baseline = 0.0f;
    LinuxTextBitmap empty("", font, 0.0f, 0.0f, "left", baseline, kMaxTexture);
    EXPECT_EQ(0u, empty.Width());
    // Empty text still has the height of a line, but with no columns there are no bits to return.
    EXPECT_EQ(24u, empty.Height());
    EXPECT_EQ(nullptr, empty.Bits(nullptr));
    LinuxTextBitmap space(" ", font, 0.0f, 0.0f, "left", baseline, kMaxTexture);
    // A space does have a width, padded up to 8, so its bits exist and are all zero.
    EXPECT_EQ(8u, space.Width());
    ASSERT_NE(nullptr, space.Bits(nullptr));
    EXPECT_EQ(0, InkedRows(space));
}

TEST(LinuxTextBitmap, OversizedTextIsClippedWithAWarning)
{
    LinuxFont font(LinuxFont::kSystemFont, 20.0f);
    float baseline = 0.0f;
    testing::internal::CaptureStdout();
    // The text needs 128 pixels and the limit is 64. Measured text is cut down to the limit and
    // still drawn, unlike an oversized box that the caller asked for.
    LinuxTextBitmap wide("Hello, Korvel", font, 0.0f, 0.0f, "left", baseline, 64);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              out.find("WARNING: The text object containing the following text will not render "
                       "correctly because the width (128) exceeds max texture dimensions (64): "
                       "Hello, Korvel"))
        << out;
    EXPECT_EQ(64u, wide.Width());
    EXPECT_NE(nullptr, wide.Bits(nullptr));
}

TEST(LinuxTextBitmap, BoxBeyondTheLargestTextureIsRefused)
{
    // Asked for, not measured: no maximum-size bitmap is made, as the warning says.
    LinuxFont font(LinuxFont::kSystemFont, 20.0f);
    // Covers both sides too large, the width alone, a huge height, and infinity, which has no
    // integer value to convert to.
    const struct
    {
        float width, height;
    } boxes[] = {{1e9f, 1e9f}, {1e9f, 0.0f}, {100.0f, 1e9f}, {INFINITY, 0.0f}};
    for (const auto& box : boxes)
    {
        float baseline = 0.0f;
        testing::internal::CaptureStdout();
        LinuxTextBitmap huge("too big", font, box.width, box.height, "left", baseline, 64);
        const std::string out = testing::internal::GetCapturedStdout();
        // The warning must appear even though no pixels are made, since an empty bitmap alone
        // would not tell the user why the text is missing.
        EXPECT_NE(std::string::npos, out.find("will not render")) << box.width << "x" << box.height;
        EXPECT_EQ(0u, huge.Width());
        EXPECT_EQ(0u, huge.Height());
        EXPECT_EQ(nullptr, huge.Bits(nullptr));
    }
}

TEST(PlatformBitmap, OrientationTurnsAndPixelSizes)
{
    // Left is +90 from up and right is -90. Going from right on to down keeps the same direction
    // and the same sign, and the way back has the opposite one.
    struct
    {
        PlatformBitmap::Orientation from, to;
        int degrees;
    } turns[] = {{PlatformBitmap::kUp, PlatformBitmap::kUp, 0},
                 {PlatformBitmap::kUp, PlatformBitmap::kLeft, 90},
                 {PlatformBitmap::kUp, PlatformBitmap::kRight, -90},
                 {PlatformBitmap::kRight, PlatformBitmap::kDown, -90},
                 {PlatformBitmap::kDown, PlatformBitmap::kRight, 90},
                 {PlatformBitmap::kUp, PlatformBitmap::kDown, 180}};
    for (const auto& t : turns)
    {
        EXPECT_EQ(t.degrees, PlatformBitmap::DegreesBetweenOrientations(t.from, t.to))
            << int(t.from) << "->" << int(t.to);
    }
    // Values outside the known formats give 0 bytes, not a guess.
    EXPECT_EQ(0u, PlatformBitmap::BytesPerPixel(PlatformBitmap::Format(0)));
    EXPECT_EQ(0u, PlatformBitmap::BytesPerPixel(PlatformBitmap::Format(8)));
    EXPECT_EQ(2u, PlatformBitmap::BytesPerPixel(PlatformBitmap::kLuminanceAlpha));
    int a, r, g, b;
    EXPECT_TRUE(PlatformBitmap::GetColorByteIndexesFor(PlatformBitmap::kRGBA, &a, &r, &g, &b));
    EXPECT_EQ(3, a);
    EXPECT_EQ(0, r);
    // A mask has no colour channels, so the indexes come back as -1. Outputs the caller does not
    // want may be null.
    PlatformBitmap::GetColorByteIndexesFor(PlatformBitmap::kMask, &a, &r, nullptr, nullptr);
    EXPECT_EQ(-1, a);
    EXPECT_EQ(-1, r);
}

TEST(LinuxPlatformFonts, FontsMetricsAndTextBitmapsFromThePlatform)
{
    char root[] = "/tmp/korvel-gameXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(root));
    const std::string game = std::string(root) + "/game";
    ASSERT_EQ(0, mkdir(game.c_str(), 0755));
    {
        // The block closes the copy before the platform below searches the directory for it.
        std::ifstream in(LinuxFont(LinuxFont::kSystemFont, 10.0f).FilePath(), std::ios::binary);
        std::ofstream out(game + "/Shipped.ttf", std::ios::binary);
        out << in.rdbuf();
    }
    {
        LinuxPlatform platform(game.c_str(), (std::string(root) + "/home").c_str());
        // A font file beside the game's scripts is found by its bare name.
        std::unique_ptr<PlatformFont> shipped(platform.CreateFont("Shipped", 20.0f));
        ASSERT_NE(nullptr, shipped);
        EXPECT_EQ(game + "/Shipped.ttf", static_cast<LinuxFont&>(*shipped).FilePath());

        // A number instead of a name picks a system font, and 1 is the bold one.
        std::unique_ptr<PlatformFont> bold(platform.CreateFont(1, 20.0f));
        EXPECT_STREQ("DejaVuSans-Bold", bold->FontName());
        PlatformFontMetrics metrics;
        ASSERT_TRUE(platform.GetFontMetrics(*bold, metrics));
        EXPECT_TRUE(metrics.valid);
        EXPECT_GT(metrics.ascent, 15.0f);
        EXPECT_LT(metrics.descent, -3.0f);
        // Descent is negative below the baseline, so subtracting it adds: an ascent of 19 and a
        // descent of -5 would give a height of 24.
        EXPECT_FLOAT_EQ(metrics.ascent - metrics.descent, metrics.height);
        EXPECT_GE(metrics.leading, 0.0f);

        float baseline = 0.0f;
        std::unique_ptr<PlatformBitmap> text(
            platform.CreateTextBitmap("Hi", *bold, 0.0f, 0.0f, "left", baseline));
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(PlatformBitmap::kMask, text->GetFormat());
        EXPECT_EQ(24u, text->Height());
        // The same rule as for a bitmap made directly: half of the 24 rows less the ascent.
        EXPECT_FLOAT_EQ(12.0f - metrics.ascent, baseline);
    }
    // Runs after the inner block has destroyed the platform and its fonts, and before their file
    // is deleted.
    LinuxFont::ReleaseRegisteredFonts();
    std::system((std::string("rm -rf '") + root + "'").c_str());
}
