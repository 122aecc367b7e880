// korvel-imgcmp EXPECTED ACTUAL DIFF TOLERANCE
//
// Compares two PNGs channel by channel. Exit 0 when both have the same size
// and no channel of any pixel differs by more than TOLERANCE; otherwise
// writes DIFF (differing pixels red over a faded copy of the expected image)
// and exits 1. Bad arguments or unreadable files exit 2.
#include "graphics/Qel_PngImage.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

int Usage()
{
    std::fprintf(stderr, "usage: korvel-imgcmp EXPECTED ACTUAL DIFF TOLERANCE\n");
    return 2;
}

// Accepts a whole decimal number from 0 to 255, the span of a channel difference; out is written
// only on success. Leading blanks and a plus sign pass because strtol skips them, so " +8" gives
// 8.
bool ParseTolerance(const char* text, int& out)
{
    // strtol sets errno on overflow but never clears it, so a stale value would reject good input.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // end == text catches text with no digits, and *end catches trailing characters as in "12px".
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 255)
    {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// Returns the pixel's four channel bytes, or null when the point lies beyond this image's right or
// bottom edge. Only upper bounds are tested, so x and y must not be negative. At width 10, pixel
// (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
const std::uint8_t* PixelAt(const Qel::PngImage::Pixels& image, int x, int y)
{
    if (x >= image.fWidth || y >= image.fHeight)
    {
        return nullptr;
    }
    return &image.fData[(static_cast<std::size_t>(y) * image.fWidth + x) * 4];
}

} // namespace

int main(int argc, char** argv)
{
    int tolerance = 0;
    if (argc != 5 || !ParseTolerance(argv[4], tolerance))
    {
        return Usage();
    }
    Qel::PngImage::Pixels expected;
    Qel::PngImage::Pixels actual;
    std::string error;
    if (!Qel::PngImage::Read(argv[1], expected, &error) ||
        !Qel::PngImage::Read(argv[2], actual, &error))
    {
        std::fprintf(stderr, "korvel-imgcmp: %s\n", error.c_str());
        return 2;
    }

    const bool sameSize = expected.fWidth == actual.fWidth && expected.fHeight == actual.fHeight;
    // The larger extent on each axis makes the loop visit pixels that only one image has.
    const int width = std::max(expected.fWidth, actual.fWidth);
    const int height = std::max(expected.fHeight, actual.fHeight);
    std::vector<std::uint8_t> diff(static_cast<std::size_t>(width) * height * 4);
    long differing = 0;
    int largest = 0;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const std::uint8_t* e = PixelAt(expected, x, y);
            const std::uint8_t* a = PixelAt(actual, x, y);
            std::uint8_t* d = &diff[(static_cast<std::size_t>(y) * width + x) * 4];
            // A pixel missing from either image counts as differing whatever the tolerance, but
            // leaves largest alone: 2x1 against 3x1 with equal overlap reports 1 of 3 pixels and a
            // largest difference of 0.
            bool differs = !e || !a;
            for (int c = 0; c < 4 && e && a; ++c)
            {
                int delta = std::abs(int(e[c]) - int(a[c]));
                largest = std::max(largest, delta);
                differs = differs || delta > tolerance;
            }
            if (differs)
            {
                ++differing;
                d[0] = 255, d[1] = 0, d[2] = 0, d[3] = 255;
            }
            else
            {
                // Both pointers are non-null here, since a null one forces differs. Dividing the
                // sum by 12 is a quarter of the average, so white becomes 765 / 12 = 63 and red
                // stands out.
                std::uint8_t grey =
                    static_cast<std::uint8_t>((int(e[0]) + int(e[1]) + int(e[2])) / 12);
                d[0] = d[1] = d[2] = grey;
                d[3] = 255;
            }
        }
    }
    if (sameSize && differing == 0)
    {
        return 0;
    }
    if (!sameSize)
    {
        std::fprintf(stderr, "korvel-imgcmp: size %dx%d, expected %dx%d\n", actual.fWidth,
                     actual.fHeight, expected.fWidth, expected.fHeight);
    }
    std::fprintf(stderr,
                 "korvel-imgcmp: %ld of %ld pixels differ by more than %d (largest channel "
                 "difference %d)\n",
                 differing, static_cast<long>(width) * height, tolerance, largest);
    // A failed write is reported but the status stays 1, because the images did differ.
    if (!Qel::PngImage::Write(argv[3], width, height, diff.data(), &error))
    {
        std::fprintf(stderr, "korvel-imgcmp: %s\n", error.c_str());
    }
    return 1;
}
