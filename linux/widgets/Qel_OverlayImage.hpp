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

// A picture of the overlay layer: RGBA rows, top row first, straight
// (not premultiplied) alpha. Its memory is kept when it is painted again
// at the same or a smaller size.
//
// A picture may hold only part of what it shows (a window onto a larger
// item): Width and Height are the item's whole size, the one painters lay
// out with, and the pixels cover PixelWidth x PixelHeight of it from
// (OriginX, OriginY). Drawing takes item coordinates and is clipped to the
// pixels held, so an item of any size is painted into memory bounded by
// the part that is shown.
class OverlayImage
{
public:
    // Holds the whole item.
    void Resize(int width, int height);
    // Holds the part of a width x height item from (originX, originY) of
    // pixelWidth x pixelHeight.
    void ResizeWindow(int width, int height, int originX, int originY, int pixelWidth,
                      int pixelHeight);
    void Clear(OverlayColor color);
    void FillRect(double x, double y, double w, double h, OverlayColor color);
    void FillRoundRect(double x, double y, double w, double h, double radius, OverlayColor color);
    void StrokeRect(double x, double y, double w, double h, double thickness, OverlayColor color);
    // Draws the shaped line with its baseline at (x, baseline), clipped to
    // [clipLeft, clipRight).
    void DrawText(const OverlayTextLine& line, double x, double baseline, OverlayColor color,
                  double clipLeft, double clipRight);
    // Shapes and draws in one step; returns the width drawn.
    double DrawText(const LinuxFont& font, const std::string& text, double x, double baseline,
                    OverlayColor color);
    // Copies a picture of the whole item (RGB or RGBA rows of `stride`
    // bytes, `channels` 3 or 4), the part that is held.
    void CopyPicture(const std::uint8_t* pixels, int width, int height, std::size_t stride,
                     int channels);
    // The pixel at item coordinates (x, y), or null when it is not held.
    std::uint8_t* PixelAt(int x, int y);

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    int OriginX() const { return fOriginX; }
    int OriginY() const { return fOriginY; }
    int PixelWidth() const { return fPixelWidth; }
    int PixelHeight() const { return fPixelHeight; }
    const std::uint8_t* Pixels() const { return fPixels.data(); }
    std::uint8_t* Pixels() { return fPixels.data(); }
    // Grows each time the picture changes.
    unsigned Version() const { return fVersion; }
    void Touch() { ++fVersion; }

private:
    // x, y in held pixels.
    void Blend(int x, int y, OverlayColor color, int coverage);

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
