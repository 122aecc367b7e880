/*
 * Shapes lines of UTF-8 text with HarfBuzz and paints shapes, text and pictures with cairo into a
 * block of premultiplied ARGB pixels. The block may cover only a window of a larger item, so
 * drawing code works in item coordinates and an OverlayPainter shifts them by the window's origin.
 * ResizeWindow sets the window and keeps old memory, so Clear or a full repaint has to follow it
 * before the pixels mean anything. Each change raises a version number that users of the picture
 * compare to see whether their copy is out of date. The Utf16 helpers at the end convert between
 * byte offsets and UTF-16 offsets by walking lead bytes.
 */
#include "widgets/Qel_OverlayImage.hpp"

#include "graphics/Qel_LinuxFont.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Qel
{

// ------------------------------------------------------------ text lines

void OverlayTextLine::Shape(const LinuxFont& font, const char* text, std::size_t length)
{
    // Only the address is kept, and DrawText fetches glyphs through it later, so the font must
    // outlive the shaped line.
    fFont = &font;
    fGlyphs.clear();
    // Set before the early returns, so a line whose font has no face still answers CaretX with 0
    // for each offset.
    fCarets.assign(length + 1, 0.0);
    fWidth = 0.0;
    FT_Face face = static_cast<FT_Face>(font.FaceAtSize());
    if (!face)
    {
        return;
    }
    // FreeType metrics are 26.6 fixed point: 1088 / 64 is 17 pixels. They are read before the
    // empty-text return, so an empty line still has a height for placing a caret.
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
    // The direction is set before the guess, which fills in only what is unset. Text is therefore
    // laid out left to right whatever its script, and the caret table relies on x growing with the
    // byte offset.
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(hbFont, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    double x = 0.0;
    // Pen position at which each byte's cluster begins, with -1 for bytes that start none.
    // HarfBuzz numbers clusters by byte offset because the text was added as UTF-8.
    std::vector<double> clusterStart(length + 1, -1.0);
    for (unsigned i = 0; i < count; ++i)
    {
        const std::size_t cluster = infos[i].cluster;
        fGlyphs.push_back({infos[i].codepoint, x + positions[i].x_offset / 64.0,
                           positions[i].y_offset / 64.0, cluster});
        // Only the first glyph of a cluster sets its start, so a mark drawn over a base letter
        // does not move the caret.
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
    // For a two-byte letter and then a one-byte letter, each 10 wide, the starts are 0, -1, 10, 20
    // and the carets become 0, 0, 10, 20.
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

// Offsets past the end give the caret after the last character; a line that was never shaped gives
// 0.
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
        // The strict comparison keeps the lowest offset among equal distances. Bytes inside a
        // character share its start's caret, so the result is the start of the character and not
        // its middle.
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

bool Finite(double a, double b, double c, double d)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// The low byte is red, matching the packed colour order. Cairo takes straight alpha here and
// premultiplies it itself, unlike the words written by Word.
void SetSource(cairo_t* cr, OverlayColor color)
{
    cairo_set_source_rgba(cr, double(color & 255) / 255.0, double((color >> 8) & 255) / 255.0,
                          double((color >> 16) & 255) / 255.0, double(color >> 24) / 255.0);
}

// One straight or premultiplied RGBA pixel as a cairo ARGB32 word.
std::uint32_t Word(const std::uint8_t* p, int alpha, bool premultiplied)
{
    // Cairo expects each channel to be no larger than alpha. Straight channels are scaled with
    // rounding, so 128 at alpha 128 gives (16384 + 127) / 255 = 64; channels already premultiplied
    // are only capped at alpha.
    const auto mul = [&](int c)
    {
        return premultiplied ? std::uint32_t(std::min(c, alpha))
                             : std::uint32_t((c * alpha + 127) / 255);
    };
    return std::uint32_t(alpha) << 24 | mul(p[0]) << 16 | mul(p[1]) << 8 | mul(p[2]);
}

} // namespace

// A cairo context over the pixels held, in item coordinates; the picture's
// version grows when it ends.
class OverlayPainter
{
public:
    explicit OverlayPainter(OverlayImage& image) : fImage(image)
    {
        // The surface draws straight into fPixels without a copy, so the vector must not be
        // resized while a painter is alive.
        fSurface = cairo_image_surface_create_for_data(image.fPixels.data(), CAIRO_FORMAT_ARGB32,
                                                       image.fPixelWidth, image.fPixelHeight,
                                                       image.fPixelWidth * 4);
        fCairo = cairo_create(fSurface);
        // With the origin at (100, 0), item x 130 lands on column 30 of the pixels held.
        cairo_translate(fCairo, -double(image.fOriginX), -double(image.fOriginY));
    }
    // The context goes first because it holds the surface, and the flush completes the drawing
    // before the pixels are read directly. The version grows even when nothing was in fact drawn.
    ~OverlayPainter()
    {
        cairo_destroy(fCairo);
        cairo_surface_flush(fSurface);
        cairo_surface_destroy(fSurface);
        ++fImage.fVersion;
    }
    OverlayPainter(const OverlayPainter&) = delete;
    OverlayPainter& operator=(const OverlayPainter&) = delete;

    cairo_t* operator*() const { return fCairo; }

    // x (or y) brought within `margin` pixels of the pixels held.
    double ClampX(double x, double margin) const
    {
        // With origin 100, 50 pixels held and a margin of 2, an x of -5000 becomes 98 and 5000
        // becomes 152. Two edges beyond the same side become equal, which callers use to detect a
        // shape that is out of view.
        return std::min(std::max(x, fImage.fOriginX - margin),
                        fImage.fOriginX + fImage.fPixelWidth + margin);
    }
    double ClampY(double y, double margin) const
    {
        return std::min(std::max(y, fImage.fOriginY - margin),
                        fImage.fOriginY + fImage.fPixelHeight + margin);
    }

private:
    OverlayImage& fImage;
    cairo_surface_t* fSurface = nullptr;
    cairo_t* fCairo = nullptr;
};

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
    // Widened before multiplying, so a large picture does not overflow int.
    const std::size_t size = std::size_t(fPixelWidth) * std::size_t(fPixelHeight) * 4;
    // The vector only grows, so it can be longer than the current picture and still hold old
    // pixels in the old row layout.
    if (fPixels.size() < size)
    {
        fPixels.resize(size);
    }
    ++fVersion;
}

void OverlayImage::Clear(OverlayColor color)
{
    const std::uint8_t straight[4] = {std::uint8_t(color), std::uint8_t(color >> 8),
                                      std::uint8_t(color >> 16), std::uint8_t(color >> 24)};
    // Writes the premultiplied word directly instead of painting through cairo, so a transparent
    // colour erases what was there. Only the pixels in use are filled, not the spare memory behind
    // them.
    const std::uint32_t word = Word(straight, straight[3], false);
    std::uint32_t* p = reinterpret_cast<std::uint32_t*>(fPixels.data());
    std::fill(p, p + std::size_t(fPixelWidth) * std::size_t(fPixelHeight), word);
    ++fVersion;
}

std::uint32_t OverlayImage::PixelWord(int x, int y) const
{
    const long px = long(x) - fOriginX;
    const long py = long(y) - fOriginY;
    if (px < 0 || py < 0 || px >= fPixelWidth || py >= fPixelHeight)
    {
        return 0;
    }
    std::uint32_t word = 0;
    // The byte buffer is read through memcpy, which avoids reading it as another type.
    std::memcpy(&word, &fPixels[(std::size_t(py) * std::size_t(fPixelWidth) + std::size_t(px)) * 4],
                4);
    return word;
}

void OverlayImage::FillRect(double x, double y, double w, double h, OverlayColor color)
{
    // Written as !(w > 0) so that zero and negative sizes both leave here, before a painter raises
    // the version.
    if (!Finite(x, y, w, h) || !(w > 0.0) || !(h > 0.0))
    {
        return;
    }
    OverlayPainter painter(*this);
    // Both edges are rounded, not the width: x 10.4 with width 5 fills columns 10 to 15, and
    // adjoining rectangles share an edge without a gap. A sliver whose edges round to the same
    // column draws nothing.
    const double x0 = std::round(painter.ClampX(x, 2.0)),
                 x1 = std::round(painter.ClampX(x + w, 2.0));
    const double y0 = std::round(painter.ClampY(y, 2.0)),
                 y1 = std::round(painter.ClampY(y + h, 2.0));
    if (x1 > x0 && y1 > y0)
    {
        cairo_rectangle(*painter, x0, y0, x1 - x0, y1 - y0);
        SetSource(*painter, color);
        cairo_fill(*painter);
    }
}

void OverlayImage::FillRoundRect(double x, double y, double w, double h, double radius,
                                 OverlayColor color)
{
    if (!Finite(x, y, w, h) || !(w > 0.0) || !(h > 0.0))
    {
        return;
    }
    // At most half the shorter side, and a hundred thousand pixels.
    const double r =
        std::isfinite(radius) ? std::max(0.0, std::min({radius, std::min(w, h) / 2.0, 1e5})) : 0.0;
    OverlayPainter painter(*this);
    // An edge brought in to this margin keeps its corners out of sight and
    // leaves a shape at least 2r across wherever it reaches the pixels held.
    const double margin = 2.0 * r + 2.0;
    const double x0 = painter.ClampX(x, margin), x1 = painter.ClampX(x + w, margin);
    const double y0 = painter.ClampY(y, margin), y1 = painter.ClampY(y + h, margin);
    if (!(x1 > x0) || !(y1 > y0))
    {
        return;
    }
    cairo_t* cr = *painter;
    cairo_new_path(cr);
    // The arcs run clockwise from the top right corner, and cairo joins the end of each to the
    // start of the next with the straight sides.
    cairo_arc(cr, x1 - r, y0 + r, r, -M_PI / 2.0, 0.0);
    cairo_arc(cr, x1 - r, y1 - r, r, 0.0, M_PI / 2.0);
    cairo_arc(cr, x0 + r, y1 - r, r, M_PI / 2.0, M_PI);
    cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
    SetSource(cr, color);
    cairo_fill(cr);
}

void OverlayImage::StrokeRect(double x, double y, double w, double h, double t, OverlayColor color)
{
    // The top and bottom bars take the full width and the side bars fit between them, so a
    // translucent colour is not laid twice at the corners. Once the height is 2t or less, FillRect
    // drops the side bars.
    FillRect(x, y, w, t, color);
    FillRect(x, y + h - t, w, t, color);
    FillRect(x, y + t, t, h - 2 * t, color);
    FillRect(x + w - t, y + t, t, h - 2 * t, color);
}

void OverlayImage::StrokeLine(double x0, double y0, double x1, double y1, double width,
                              OverlayColor color)
{
    // The ends are not clamped as in the fills, because moving one would change the line's slope;
    // lines reaching beyond a million pixels are skipped instead.
    if (!Finite(x0, y0, x1, y1) || !std::isfinite(width) || !(width > 0.0) ||
        std::max({std::fabs(x0), std::fabs(y0), std::fabs(x1), std::fabs(y1), width}) > 1e6)
    {
        return;
    }
    OverlayPainter painter(*this);
    cairo_t* cr = *painter;
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    SetSource(cr, color);
    cairo_stroke(cr);
}

void OverlayImage::DrawText(const OverlayTextLine& line, double x, double baseline,
                            OverlayColor color, double clipLeft, double clipRight)
{
    if (!line.Font() || !std::isfinite(x) || !std::isfinite(baseline) || !(std::fabs(x) < 1e6) ||
        !(std::fabs(baseline) < 1e6))
    {
        return;
    }
    OverlayPainter painter(*this);
    cairo_t* cr = *painter;
    const double left = painter.ClampX(std::isfinite(clipLeft) ? clipLeft : -1e9, 2.0);
    const double right = painter.ClampX(std::isfinite(clipRight) ? clipRight : 1e9, 2.0);
    if (!(right > left))
    {
        return;
    }
    cairo_rectangle(cr, left, painter.ClampY(-1e9, 2.0), right - left,
                    painter.ClampY(1e9, 2.0) - painter.ClampY(-1e9, 2.0));
    cairo_clip(cr);
    SetSource(cr, color);
    std::vector<unsigned char> rows;
    for (const OverlayTextLine::Glyph& g : line.Glyphs())
    {
        const LinuxFont::GlyphImage* image = line.Font()->GlyphAtSize(g.index);
        if (!image || !image->valid || image->width == 0 || image->rows == 0)
        {
            continue;
        }
        // Glyph coverage as an A8 mask at whole pixels, as FreeType drew it.
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, int(image->width));
        // Cairo's A8 rows are padded to its own stride while the glyph's rows are tight, so they
        // are copied one by one. The buffer is reused between glyphs, so each mask must be
        // destroyed before the next assign.
        rows.assign(std::size_t(stride) * image->rows, 0);
        for (unsigned row = 0; row < image->rows; ++row)
        {
            std::memcpy(&rows[std::size_t(row) * std::size_t(stride)],
                        image->coverage.data() + std::size_t(row) * image->width, image->width);
        }
        cairo_surface_t* mask = cairo_image_surface_create_for_data(
            rows.data(), CAIRO_FORMAT_A8, int(image->width), int(image->rows), stride);
        // The pen position is rounded as a sum, so fractions of advances do not add up to a drift
        // along the line. Vertical offsets point up from the baseline, hence the subtraction.
        const double gx = std::round(x + g.x) + image->left;
        const double gy = std::round(baseline - g.y) - image->top;
        cairo_mask_surface(cr, mask, gx, gy);
        cairo_surface_destroy(mask);
    }
}

double OverlayImage::DrawText(const LinuxFont& font, const std::string& text, double x,
                              double baseline, OverlayColor color)
{
    OverlayTextLine line;
    line.Shape(font, text.data(), text.size());
    DrawText(line, x, baseline, color, 0.0, double(fWidth));
    // The full shaped width, even where the item's edge cut the text off.
    return line.Width();
}

void OverlayImage::CopyPicture(const std::uint8_t* pixels, int width, int height,
                               std::size_t stride, int channels)
{
    if (!pixels || (channels != 3 && channels != 4))
    {
        return;
    }
    // The picture, the item and the window are intersected: with a picture 300 wide and 150
    // columns held from 100, columns 100 to 249 are copied. Pixels beyond a smaller picture keep
    // what they had.
    const int x0 = std::max(0, fOriginX);
    const int y0 = std::max(0, fOriginY);
    const int x1 = std::min({width, fWidth, fOriginX + fPixelWidth});
    const int y1 = std::min({height, fHeight, fOriginY + fPixelHeight});
    for (int y = y0; y < y1; ++y)
    {
        const std::uint8_t* row = pixels + std::size_t(y) * stride;
        std::uint8_t* dst = &fPixels[(std::size_t(y - fOriginY) * std::size_t(fPixelWidth) +
                                      std::size_t(x0 - fOriginX)) *
                                     4];
        for (int x = x0; x < x1; ++x, dst += 4)
        {
            const std::uint8_t* src = row + std::size_t(x) * std::size_t(channels);
            const std::uint32_t word = Word(src, channels == 4 ? src[3] : 255, false);
            std::memcpy(dst, &word, 4);
        }
    }
    ++fVersion;
}

void OverlayImage::DrawImage(const std::uint8_t* rgba, int width, int height, std::size_t stride,
                             bool premultiplied, double left, double top, double w, double h)
{
    if (!rgba || width <= 0 || height <= 0 || !Finite(left, top, w, h) || !(w > 0.0) ||
        !(h > 0.0) || std::max({std::fabs(left), std::fabs(top), w, h}) > 1e6)
    {
        return;
    }
    // Leaves before the conversion below, so a picture out of view costs no memory and does not
    // raise the version.
    if (left + w <= fOriginX || top + h <= fOriginY || left >= fOriginX + fPixelWidth ||
        top >= fOriginY + fPixelHeight)
    {
        return;
    }
    // Cairo draws from this buffer without copying it, so it must outlive the picture surface. The
    // whole source is converted even if only part of it shows.
    std::vector<std::uint32_t> words(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* src = rgba + std::size_t(y) * stride;
        for (int x = 0; x < width; ++x, src += 4)
        {
            words[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                Word(src, src[3], premultiplied);
        }
    }
    cairo_surface_t* picture =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(words.data()),
                                            CAIRO_FORMAT_ARGB32, width, height, width * 4);
    {
        // The inner scope ends the painter, whose context still refers to the picture, before the
        // picture is destroyed.
        OverlayPainter painter(*this);
        cairo_t* cr = *painter;
        // Clipped before the scaling, while coordinates are still item pixels. After it, source
        // pixel u sits at left + u * w / width.
        cairo_rectangle(cr, left, top, w, h);
        cairo_clip(cr);
        cairo_translate(cr, left, top);
        cairo_scale(cr, w / width, h / height);
        cairo_set_source_surface(cr, picture, 0.0, 0.0);
        // Edge pixels carry on to the rectangle's edge instead of fading.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
    }
    cairo_surface_destroy(picture);
}

// ------------------------------------------------------------ UTF-16 offsets

namespace Utf16
{

namespace
{

// Bytes of the sequence starting with lead byte c (1 for a stray byte).
std::size_t SequenceLength(unsigned char c)
{
    // Lead bytes F0 to F7 start four bytes; F8 and above, and stray continuation bytes, count as
    // one so that every walk moves forward.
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
        // A sequence cut short at the end of the text is limited to the bytes left.
        const std::size_t n =
            std::min(SequenceLength((unsigned char)utf8[byte]), utf8.size() - byte);
        const std::size_t u = n == 4 ? 2 : 1;
        // Four-byte characters take two units and are not split. For a one-byte letter followed by
        // a four-byte character, 2 units give byte 1 and 3 units give byte 5.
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
        // A character is counted whole as soon as the offset lies past its first byte, so offsets
        // inside it give the position after it.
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
    // Continuation bytes have the form 10xxxxxx; stepping over them reaches the lead byte.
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
