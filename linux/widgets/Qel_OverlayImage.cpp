#include "widgets/Qel_OverlayImage.hpp"

#include "graphics/Qel_LinuxFont.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <cmath>

namespace Qel
{

// ------------------------------------------------------------ text lines

void OverlayTextLine::Shape(const LinuxFont& font, const char* text, std::size_t length)
{
    fFont = &font;
    fGlyphs.clear();
    fCarets.assign(length + 1, 0.0);
    fWidth = 0.0;
    FT_Face face = static_cast<FT_Face>(font.FaceAtSize());
    if (!face)
    {
        return;
    }
    fAscender = face->size->metrics.ascender / 64.0;
    fDescender = face->size->metrics.descender / 64.0;
    if (length == 0)
    {
        return;
    }
    hb_font_t* hbFont = static_cast<hb_font_t*>(font.ShaperAtSize());
    if (!hbFont)
    {
        return;
    }
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text, int(length), 0, int(length));
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(hbFont, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    double x = 0.0;
    std::vector<double> clusterStart(length + 1, -1.0);
    for (unsigned i = 0; i < count; ++i)
    {
        const std::size_t cluster = infos[i].cluster;
        fGlyphs.push_back({infos[i].codepoint, x + positions[i].x_offset / 64.0,
                           positions[i].y_offset / 64.0, cluster});
        if (cluster < length && clusterStart[cluster] < 0.0)
        {
            clusterStart[cluster] = x;
        }
        x += positions[i].x_advance / 64.0;
    }
    fWidth = x;
    clusterStart[length] = x;
    // Offsets inside a cluster stand at the cluster's start.
    double last = 0.0;
    for (std::size_t i = 0; i <= length; ++i)
    {
        if (clusterStart[i] >= 0.0)
        {
            last = clusterStart[i];
        }
        fCarets[i] = last;
    }
    hb_buffer_destroy(buffer);
}

double OverlayTextLine::CaretX(std::size_t offset) const
{
    if (fCarets.empty())
    {
        return 0.0;
    }
    return fCarets[std::min(offset, fCarets.size() - 1)];
}

std::size_t OverlayTextLine::OffsetAt(double x) const
{
    std::size_t best = 0;
    double bestDistance = 1e30;
    for (std::size_t i = 0; i < fCarets.size(); ++i)
    {
        const double d = std::fabs(fCarets[i] - x);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// ------------------------------------------------------------ pictures

namespace
{

// A coordinate as a whole pixel, whatever the double holds: NaN is 0 and
// anything beyond a billion pixels stops there, so what follows never
// overflows an int.
int PixelOf(double v, double (*round)(double))
{
    if (!(v == v))
    {
        return 0;
    }
    const double r = round(std::min(1e9, std::max(-1e9, v)));
    return int(r);
}

double RoundHalfAway(double v)
{
    return std::round(v);
}

} // namespace

void OverlayImage::Resize(int width, int height)
{
    ResizeWindow(width, height, 0, 0, width, height);
}

void OverlayImage::ResizeWindow(int width, int height, int originX, int originY, int pixelWidth,
                                int pixelHeight)
{
    fWidth = std::max(width, 1);
    fHeight = std::max(height, 1);
    fOriginX = originX;
    fOriginY = originY;
    fPixelWidth = std::max(pixelWidth, 1);
    fPixelHeight = std::max(pixelHeight, 1);
    const std::size_t size = std::size_t(fPixelWidth) * std::size_t(fPixelHeight) * 4;
    if (fPixels.size() < size)
    {
        fPixels.resize(size);
    }
    ++fVersion;
}

void OverlayImage::Clear(OverlayColor color)
{
    std::uint8_t* p = fPixels.data();
    const std::size_t n = std::size_t(fPixelWidth) * std::size_t(fPixelHeight);
    for (std::size_t i = 0; i < n; ++i, p += 4)
    {
        p[0] = std::uint8_t(color);
        p[1] = std::uint8_t(color >> 8);
        p[2] = std::uint8_t(color >> 16);
        p[3] = std::uint8_t(color >> 24);
    }
    ++fVersion;
}

std::uint8_t* OverlayImage::PixelAt(int x, int y)
{
    const long px = long(x) - fOriginX;
    const long py = long(y) - fOriginY;
    if (px < 0 || py < 0 || px >= fPixelWidth || py >= fPixelHeight)
    {
        return nullptr;
    }
    return &fPixels[(std::size_t(py) * std::size_t(fPixelWidth) + std::size_t(px)) * 4];
}

void OverlayImage::Blend(int x, int y, OverlayColor color, int coverage)
{
    if (x < 0 || y < 0 || x >= fPixelWidth || y >= fPixelHeight || coverage <= 0)
    {
        return;
    }
    std::uint8_t* p = &fPixels[(std::size_t(y) * std::size_t(fPixelWidth) + std::size_t(x)) * 4];
    const double sa = double(color >> 24) / 255.0 * double(std::min(coverage, 255)) / 255.0;
    const double da = p[3] / 255.0;
    const double oa = sa + da * (1.0 - sa);
    if (oa <= 0.0)
    {
        return;
    }
    for (int c = 0; c < 3; ++c)
    {
        const double s = double((color >> (8 * c)) & 255);
        const double v = (s * sa + p[c] * da * (1.0 - sa)) / oa;
        p[c] = std::uint8_t(std::lround(std::min(255.0, std::max(0.0, v))));
    }
    p[3] = std::uint8_t(std::lround(oa * 255.0));
}

void OverlayImage::FillRect(double x, double y, double w, double h, OverlayColor color)
{
    const int x0 = std::max(0, PixelOf(x, RoundHalfAway) - fOriginX);
    const int y0 = std::max(0, PixelOf(y, RoundHalfAway) - fOriginY);
    const int x1 = std::min(fPixelWidth, PixelOf(x + w, RoundHalfAway) - fOriginX);
    const int y1 = std::min(fPixelHeight, PixelOf(y + h, RoundHalfAway) - fOriginY);
    for (int j = y0; j < y1; ++j)
    {
        for (int i = x0; i < x1; ++i)
        {
            Blend(i, j, color, 255);
        }
    }
    ++fVersion;
}

void OverlayImage::FillRoundRect(double x, double y, double w, double h, double radius,
                                 OverlayColor color)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
    {
        return;
    }
    radius = std::max(0.0, std::min(radius, std::min(w, h) / 2.0));
    if (!(radius == radius))
    {
        radius = 0.0;
    }
    const int x0 = std::max(0, PixelOf(x, std::floor) - fOriginX);
    const int y0 = std::max(0, PixelOf(y, std::floor) - fOriginY);
    const int x1 = std::min(fPixelWidth, PixelOf(x + w, std::ceil) - fOriginX);
    const int y1 = std::min(fPixelHeight, PixelOf(y + h, std::ceil) - fOriginY);
    for (int j = y0; j < y1; ++j)
    {
        for (int i = x0; i < x1; ++i)
        {
            // Distance outside the rounded rectangle, sampled at the centre.
            const double px = i + fOriginX + 0.5, py = j + fOriginY + 0.5;
            const double cx = std::min(std::max(px, x + radius), x + w - radius);
            const double cy = std::min(std::max(py, y + radius), y + h - radius);
            const double d = std::hypot(px - cx, py - cy) - radius;
            const double inside = std::min(1.0, std::max(0.0, 0.5 - d));
            // Straight edges: coverage of the pixel by the rectangle.
            const double ex = std::min(1.0, std::max(0.0, std::min(px - x, x + w - px) + 0.5));
            const double ey = std::min(1.0, std::max(0.0, std::min(py - y, y + h - py) + 0.5));
            Blend(i, j, color, int(std::lround(255.0 * inside * ex * ey)));
        }
    }
    ++fVersion;
}

void OverlayImage::StrokeRect(double x, double y, double w, double h, double t, OverlayColor color)
{
    FillRect(x, y, w, t, color);
    FillRect(x, y + h - t, w, t, color);
    FillRect(x, y + t, t, h - 2 * t, color);
    FillRect(x + w - t, y + t, t, h - 2 * t, color);
}

void OverlayImage::DrawText(const OverlayTextLine& line, double x, double baseline,
                            OverlayColor color, double clipLeft, double clipRight)
{
    if (!line.Font() || !std::isfinite(x) || !std::isfinite(baseline))
    {
        return;
    }
    for (const OverlayTextLine::Glyph& g : line.Glyphs())
    {
        const LinuxFont::GlyphImage* image = line.Font()->GlyphAtSize(g.index);
        if (!image || !image->valid)
        {
            continue;
        }
        const int left = PixelOf(x + g.x, RoundHalfAway) + image->left;
        const int top = PixelOf(baseline - g.y, RoundHalfAway) - image->top;
        for (unsigned row = 0; row < image->rows; ++row)
        {
            const int py = top + int(row) - fOriginY;
            if (py < 0 || py >= fPixelHeight)
            {
                continue;
            }
            const unsigned char* src = image->coverage.data() + std::size_t(row) * image->width;
            for (unsigned col = 0; col < image->width; ++col)
            {
                const int px = left + int(col);
                if (px < clipLeft || px >= clipRight)
                {
                    continue;
                }
                Blend(px - fOriginX, py, color, src[col]);
            }
        }
    }
    ++fVersion;
}

double OverlayImage::DrawText(const LinuxFont& font, const std::string& text, double x,
                              double baseline, OverlayColor color)
{
    OverlayTextLine line;
    line.Shape(font, text.data(), text.size());
    DrawText(line, x, baseline, color, 0.0, double(fWidth));
    return line.Width();
}

void OverlayImage::CopyPicture(const std::uint8_t* pixels, int width, int height,
                               std::size_t stride, int channels)
{
    if (!pixels || (channels != 3 && channels != 4))
    {
        return;
    }
    const int x0 = std::max(0, fOriginX);
    const int y0 = std::max(0, fOriginY);
    const int x1 = std::min({width, fWidth, fOriginX + fPixelWidth});
    const int y1 = std::min({height, fHeight, fOriginY + fPixelHeight});
    for (int y = y0; y < y1; ++y)
    {
        const std::uint8_t* row = pixels + std::size_t(y) * stride;
        std::uint8_t* dst = PixelAt(x0, y);
        for (int x = x0; x < x1; ++x, dst += 4)
        {
            const std::uint8_t* src = row + std::size_t(x) * std::size_t(channels);
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = channels == 4 ? src[3] : 255;
        }
    }
    ++fVersion;
}

// ------------------------------------------------------------ UTF-16 offsets

namespace Utf16
{

namespace
{

// Bytes of the sequence starting with lead byte c (1 for a stray byte).
std::size_t SequenceLength(unsigned char c)
{
    if (c >= 0xF0 && c < 0xF8)
    {
        return 4;
    }
    if (c >= 0xE0)
    {
        return c < 0xF0 ? 3 : 1;
    }
    if (c >= 0xC0)
    {
        return 2;
    }
    return 1;
}

} // namespace

std::size_t Length(const std::string& utf8)
{
    return FromByte(utf8, utf8.size());
}

std::size_t ToByte(const std::string& utf8, std::size_t units)
{
    std::size_t byte = 0;
    std::size_t counted = 0;
    while (byte < utf8.size())
    {
        const std::size_t n =
            std::min(SequenceLength((unsigned char)utf8[byte]), utf8.size() - byte);
        const std::size_t u = n == 4 ? 2 : 1;
        if (counted + u > units)
        {
            break;
        }
        counted += u;
        byte += n;
    }
    return byte;
}

std::size_t FromByte(const std::string& utf8, std::size_t byteOffset)
{
    std::size_t byte = 0;
    std::size_t units = 0;
    byteOffset = std::min(byteOffset, utf8.size());
    while (byte < byteOffset)
    {
        const std::size_t n =
            std::min(SequenceLength((unsigned char)utf8[byte]), utf8.size() - byte);
        units += n == 4 ? 2 : 1;
        byte += n;
    }
    return units;
}

std::size_t PreviousChar(const std::string& utf8, std::size_t byte)
{
    byte = std::min(byte, utf8.size());
    if (byte == 0)
    {
        return 0;
    }
    --byte;
    while (byte > 0 && (((unsigned char)utf8[byte]) & 0xC0) == 0x80)
    {
        --byte;
    }
    return byte;
}

std::size_t NextChar(const std::string& utf8, std::size_t byte)
{
    if (byte >= utf8.size())
    {
        return utf8.size();
    }
    return std::min(utf8.size(), byte + SequenceLength((unsigned char)utf8[byte]));
}

} // namespace Utf16

} // namespace Qel
