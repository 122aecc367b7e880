#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Qel
{

class LinuxFont;

// Colours are packed 0xAABBGGRR (red in the low byte), as the display's.
using OverlayColor = std::uint32_t;

inline OverlayColor MakeOverlayColor(int r, int g, int b, int a = 255)
{
    return std::uint32_t(r & 255) | std::uint32_t(g & 255) << 8 | std::uint32_t(b & 255) << 16 |
           std::uint32_t(a & 255) << 24;
}

// One line of text shaped with HarfBuzz: glyph positions and, for every
// byte offset of the text, where a caret before it stands.
class OverlayTextLine
{
public:
    // Shapes `text` (UTF-8, `length` bytes) with the font at its size.
    void Shape(const LinuxFont& font, const char* text, std::size_t length);
    double Width() const { return fWidth; }
    double Ascender() const { return fAscender; }
    double Descender() const { return fDescender; } // negative: below the baseline
    // Caret position (pixels from the line's start) before byte `offset`.
    double CaretX(std::size_t offset) const;
    // Byte offset of the caret closest to x.
    std::size_t OffsetAt(double x) const;

    struct Glyph
    {
        unsigned index;
        double x;
        double y;
        std::size_t cluster;
    };
    const std::vector<Glyph>& Glyphs() const { return fGlyphs; }
    const LinuxFont* Font() const { return fFont; }

private:
    std::vector<Glyph> fGlyphs;
    std::vector<double> fCarets; // one per byte offset, and one past the end
    const LinuxFont* fFont = nullptr;
    double fWidth = 0.0;
    double fAscender = 0.0;
    double fDescender = 0.0;
};

// A picture of the overlay layer, drawn with cairo: rows of cairo's
// ARGB32 pixels (32-bit native-endian words 0xAARRGGBB, premultiplied
// alpha), top row first, without padding. Its memory is kept when it is
// painted again at the same or a smaller size.
//
// A picture may hold only part of what it shows (a window onto a larger
// item): Width and Height are the item's whole size, the one painters lay
// out with, and the pixels cover PixelWidth x PixelHeight of it from
// (OriginX, OriginY). Drawing takes item coordinates and is clipped to the
// pixels held, so an item of any size is painted into memory bounded by
// the part that is shown. Shapes with a coordinate or size that is not
// finite are not drawn; coordinates far outside the pixels held are brought
// to their edge first (cairo's fixed-point coordinates reach only a few
// million pixels).
class OverlayImage
{
public:
    // Holds the whole item.
    void Resize(int width, int height);
    // Holds the part of a width x height item from (originX, originY) of
    // pixelWidth x pixelHeight.
    void ResizeWindow(int width, int height, int originX, int originY, int pixelWidth,
                      int pixelHeight);
    // Every pixel held becomes `color` (not blended).
    void Clear(OverlayColor color);
    // Edges rounded to whole pixels, so rules and bars stay sharp.
    void FillRect(double x, double y, double w, double h, OverlayColor color);
    // Anti-aliased; the radius is at most half the shorter side (and
    // 100000 pixels).
    void FillRoundRect(double x, double y, double w, double h, double radius, OverlayColor color);
    // A frame `thickness` wide inside the rectangle.
    void StrokeRect(double x, double y, double w, double h, double thickness, OverlayColor color);
    // An anti-aliased line with round ends.
    void StrokeLine(double x0, double y0, double x1, double y1, double width, OverlayColor color);
    // Draws the shaped line with its baseline at (x, baseline), clipped to
    // [clipLeft, clipRight).
    void DrawText(const OverlayTextLine& line, double x, double baseline, OverlayColor color,
                  double clipLeft, double clipRight);
    // Shapes and draws in one step; returns the width drawn.
    double DrawText(const LinuxFont& font, const std::string& text, double x, double baseline,
                    OverlayColor color);
    // Copies a picture of the whole item (RGB or RGBA rows of `stride`
    // bytes, `channels` 3 or 4, straight alpha), the part that is held.
    void CopyPicture(const std::uint8_t* pixels, int width, int height, std::size_t stride,
                     int channels);
    // Draws RGBA rows (`stride` bytes each; straight alpha unless
    // `premultiplied`) scaled into the rectangle (left, top, w, h), over
    // what is there. Nothing is drawn for an empty picture or a rectangle
    // that is not finite or lies a million pixels away.
    void DrawImage(const std::uint8_t* rgba, int width, int height, std::size_t stride,
                   bool premultiplied, double left, double top, double w, double h);

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    int OriginX() const { return fOriginX; }
    int OriginY() const { return fOriginY; }
    int PixelWidth() const { return fPixelWidth; }
    int PixelHeight() const { return fPixelHeight; }
    const std::uint8_t* Pixels() const { return fPixels.data(); }
    // The pixel word at item coordinates (x, y), 0 when it is not held.
    std::uint32_t PixelWord(int x, int y) const;
    // Grows each time the picture changes.
    unsigned Version() const { return fVersion; }

private:
    friend class OverlayPainter;

    std::vector<std::uint8_t> fPixels;
    int fWidth = 0;
    int fHeight = 0;
    int fOriginX = 0;
    int fOriginY = 0;
    int fPixelWidth = 0;
    int fPixelHeight = 0;
    unsigned fVersion = 0;
};

// UTF-8 helpers for offsets counted in UTF-16 units, as scripts see them.
namespace Utf16
{
std::size_t Length(const std::string& utf8);
// Byte offset of the UTF-16 offset (clamped to the text; inside a
// surrogate pair, the character's start).
std::size_t ToByte(const std::string& utf8, std::size_t units);
std::size_t FromByte(const std::string& utf8, std::size_t byte);
// Byte offset of the character before / after `byte`.
std::size_t PreviousChar(const std::string& utf8, std::size_t byte);
std::size_t NextChar(const std::string& utf8, std::size_t byte);
} // namespace Utf16

} // namespace Qel
