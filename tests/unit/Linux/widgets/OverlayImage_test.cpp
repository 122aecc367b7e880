// Pictures of the overlay layer drawn with cairo: exact colours inside
// shapes, anti-aliased corners, whole-pixel rectangles, windows onto items
// far larger than the pixels held, refused non-finite shapes, and the pixel
// form the canvas reads (premultiplied ARGB32 words).
#include "widgets/Qel_OverlayImage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{

using Qel::MakeOverlayColor;
using Qel::OverlayImage;

std::uint32_t Alpha(std::uint32_t word)
{
    return word >> 24;
}

// Opaque red as the picture holds it.
const std::uint32_t kRedWord = 0xFFFF0000u;

TEST(OverlayImage, RoundedRectangleIsExactInsideAndSmoothAtItsCorners)
{
    OverlayImage image;
    image.Resize(40, 30);
    image.Clear(0);
    image.FillRoundRect(0, 0, 40, 30, 8, MakeOverlayColor(255, 0, 0));
    EXPECT_EQ(image.PixelWord(20, 15), kRedWord);
    EXPECT_EQ(image.PixelWord(0, 15), kRedWord); // straight edge
    EXPECT_EQ(image.PixelWord(0, 0), 0u);        // the corner is cut
    // Along each corner's diagonal the coverage goes from none through
    // partial to full, about the same in every corner (cairo's coverage
    // sampling is not exactly symmetric).
    int partial = 0;
    for (int i = 0; i < 8; ++i)
    {
        const int a = int(Alpha(image.PixelWord(i, i)));
        partial += a > 0 && a < 255;
        EXPECT_NEAR(a, int(Alpha(image.PixelWord(39 - i, i))), 4) << i;
        EXPECT_NEAR(a, int(Alpha(image.PixelWord(i, 29 - i))), 4) << i;
        EXPECT_NEAR(a, int(Alpha(image.PixelWord(39 - i, 29 - i))), 4) << i;
    }
    EXPECT_GT(partial, 0);
    EXPECT_EQ(Alpha(image.PixelWord(7, 7)), 255u);
}

TEST(OverlayImage, TranslucentColoursArePremultiplied)
{
    OverlayImage image;
    image.Resize(4, 4);
    image.Clear(MakeOverlayColor(255, 255, 255, 128));
    EXPECT_EQ(image.PixelWord(1, 1), 0x80808080u);
    image.Clear(0);
    image.FillRect(0, 0, 4, 4, MakeOverlayColor(0, 0, 255, 51));
    EXPECT_EQ(image.PixelWord(2, 2), 0x33000033u);
}

TEST(OverlayImage, RectanglesCoverWholePixels)
{
    OverlayImage image;
    image.Resize(6, 3);
    image.Clear(0);
    image.FillRect(0.6, 0.0, 2.8, 3.0, MakeOverlayColor(255, 0, 0)); // 1 to 3
    EXPECT_EQ(image.PixelWord(0, 1), 0u);
    EXPECT_EQ(image.PixelWord(1, 1), kRedWord);
    EXPECT_EQ(image.PixelWord(2, 1), kRedWord);
    EXPECT_EQ(image.PixelWord(3, 1), 0u);
}

TEST(OverlayImage, WindowOntoAHugeItemIsFilledAsTheItemIs)
{
    // A 100 x 100 window in the middle of items wider than cairo can count.
    for (const double width : {1e6, 1e9, 1e30})
    {
        OverlayImage image;
        image.ResizeWindow(1000000000, 100, 500000, 0, 100, 100);
        image.Clear(0);
        image.FillRoundRect(0, 0, width, 100, 12, MakeOverlayColor(255, 0, 0));
        EXPECT_EQ(image.PixelWord(500000, 50), kRedWord) << width;
        EXPECT_EQ(image.PixelWord(500099, 50), kRedWord) << width;
        // Its top and bottom edges are straight here, not a corner.
        EXPECT_EQ(image.PixelWord(500050, 0), kRedWord) << width;
        EXPECT_EQ(image.PixelWord(500050, 99), kRedWord) << width;
        EXPECT_EQ(image.PixelWord(0, 50), 0u) << "not held";
    }
}

TEST(OverlayImage, CornersSeenThroughAWindowAreTheCornersOfTheWholeItem)
{
    // The right end of a rounded bar ten million pixels long looks as the
    // right end of a short one does.
    OverlayImage whole;
    whole.Resize(60, 40);
    whole.Clear(0);
    whole.FillRoundRect(0, 0, 60, 40, 15, MakeOverlayColor(255, 0, 0));
    OverlayImage window;
    window.ResizeWindow(10000000, 40, 10000000 - 40, 0, 40, 40);
    window.Clear(0);
    window.FillRoundRect(0, 0, 1e7, 40, 15, MakeOverlayColor(255, 0, 0));
    for (int y = 0; y < 40; ++y)
    {
        for (int x = 0; x < 40; ++x)
        {
            ASSERT_EQ(window.PixelWord(10000000 - 40 + x, y), whole.PixelWord(20 + x, y))
                << x << "," << y;
        }
    }
}

TEST(OverlayImage, ShapesThatAreNotFiniteDrawNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    OverlayImage image;
    image.Resize(10, 10);
    image.Clear(0);
    const unsigned before = image.Version();
    image.FillRoundRect(nan, 0, 5, 5, 2, MakeOverlayColor(255, 0, 0));
    image.FillRoundRect(0, 0, inf, 5, 2, MakeOverlayColor(255, 0, 0));
    image.FillRect(0, 0, 5, nan, MakeOverlayColor(255, 0, 0));
    image.StrokeLine(0, 0, inf, 5, 2, MakeOverlayColor(255, 0, 0));
    image.StrokeLine(0, 0, 5, 5, nan, MakeOverlayColor(255, 0, 0));
    const std::uint8_t pixel[4] = {255, 0, 0, 255};
    image.DrawImage(pixel, 1, 1, 4, false, 0, 0, nan, 5);
    image.DrawImage(pixel, 1, 1, 4, false, 1e300, 0, 5, 5);
    for (int y = 0; y < 10; ++y)
    {
        for (int x = 0; x < 10; ++x)
        {
            ASSERT_EQ(image.PixelWord(x, y), 0u) << x << "," << y;
        }
    }
    EXPECT_EQ(image.Version(), before);
    // A NaN radius is no radius.
    image.FillRoundRect(0, 0, 10, 10, nan, MakeOverlayColor(255, 0, 0));
    EXPECT_EQ(image.PixelWord(0, 0), kRedWord);
}

TEST(OverlayImage, ImagesAreScaledAndPicturesCopiedIntoThePictureForm)
{
    // 2 x 1 straight RGBA: opaque green, then blue at half alpha.
    const std::uint8_t pixels[8] = {0, 255, 0, 255, 0, 0, 255, 128};
    OverlayImage image;
    image.Resize(8, 4);
    image.Clear(0);
    image.DrawImage(pixels, 2, 1, 8, false, 0, 0, 8, 4);
    EXPECT_EQ(image.PixelWord(0, 2), 0xFF00FF00u);
    EXPECT_EQ(image.PixelWord(7, 2), 0x80000080u);
    // The whole-item copy used by web pages and plugins, RGB and RGBA.
    image.CopyPicture(pixels, 2, 1, 8, 4);
    EXPECT_EQ(image.PixelWord(0, 0), 0xFF00FF00u);
    EXPECT_EQ(image.PixelWord(1, 0), 0x80000080u);
    const std::uint8_t rgb[3] = {10, 20, 30};
    image.CopyPicture(rgb, 1, 1, 3, 3);
    EXPECT_EQ(image.PixelWord(0, 0), 0xFF0A141Eu);
}

TEST(OverlayImage, LinesHaveRoundEnds)
{
    OverlayImage image;
    image.Resize(20, 20);
    image.Clear(0);
    image.StrokeLine(5, 10, 15, 10, 4, MakeOverlayColor(255, 255, 255));
    EXPECT_EQ(image.PixelWord(10, 10), 0xFFFFFFFFu);
    EXPECT_GT(Alpha(image.PixelWord(3, 10)), 0u); // the cap beyond the end
    EXPECT_EQ(image.PixelWord(3, 7), 0u);         // but no square corner
    EXPECT_EQ(image.PixelWord(10, 5), 0u);
}

} // namespace
