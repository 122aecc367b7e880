/*
 * Turns a string into a coverage mask in two stages, measuring and drawing. The constructor
 * settles the bitmap's size, laying the text out with HarfBuzz when some dimension has to be
 * measured, and keeps those lines in fLines. Bits() takes them over if they were wrapped the way
 * the final size needs, or lays the text out again, then blends FreeType glyph images into a
 * buffer that FreeBits() releases. Both stages go through LayOut, which shapes one paragraph at a
 * time and cuts it into lines with AddLine.
 */
#include "graphics/Qel_LinuxTextBitmap.hpp"

#include "Qel_Log.hpp"
#include "graphics/Qel_LinuxFont.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Qel
{

namespace
{

struct Glyph
{
    // A glyph index in the font, not a character: HarfBuzz replaces the code point with it during
    // shaping.
    unsigned int fIndex;
    double fX; // pen position on the line, pixels
    double fY; // offset above the baseline, pixels
    bool fIsSpace;
};

struct Line
{
    std::vector<Glyph> fGlyphs;
    double fWidth; // trailing spaces left out when wrapped
};

// fWidestLine is kept up to date by AddLine. Without a shaper font there are metrics but no lines.
struct Layout
{
    std::vector<Line> fLines;
    double fAscender = 0.0;
    double fLineHeight = 0.0;
    double fWidestLine = 0.0;
};

// One shaped glyph before line breaking: it has an advance but no position, because the pen
// restarts at 0 on each line.
struct Shaped
{
    unsigned int fIndex;
    double fOffsetX;
    double fOffsetY;
    double fAdvance;
    bool fIsSpace;
    bool fBreakBefore; // a line may start here (a word after spaces)
};

// Shapes one paragraph without its newline. HarfBuzz works in 1/64 pixel here, hence the divisions
// by 64.
std::vector<Shaped> ShapeParagraph(hb_font_t* font, const char* text, int length)
{
    std::vector<Shaped> out;
    if (length <= 0)
    {
        return out;
    }
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text, length, 0, length);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    bool previousSpace = false;
    for (unsigned int i = 0; i < count; ++i)
    {
        // The cluster is the byte offset of the glyph's source text, which leads back to the
        // character and tells whether it was a space.
        const unsigned int cluster = infos[i].cluster;
        const char c = cluster < unsigned(length) ? text[cluster] : 0;
        const bool isSpace = c == ' ' || c == '\t';
        out.push_back({infos[i].codepoint, positions[i].x_offset / 64.0,
                       positions[i].y_offset / 64.0, positions[i].x_advance / 64.0, isSpace,
                       previousSpace && !isSpace});
        // In "a  b" only the glyph of b gets fBreakBefore: the second space follows a space but is
        // one itself, so a run of spaces stays on the line it ends.
        previousSpace = isSpace;
    }
    hb_buffer_destroy(buffer);
    return out;
}

// Appends the glyphs [begin, end) as one line, with the pen starting at 0. An empty range still
// adds a line, which is how blank lines keep their height.
void AddLine(Layout& layout, const std::vector<Shaped>& glyphs, size_t begin, size_t end,
             bool trimTrailingSpaces)
{
    Line line;
    double x = 0.0;
    double inked = 0.0;
    for (size_t i = begin; i < end; ++i)
    {
        const Shaped& g = glyphs[i];
        line.fGlyphs.push_back({g.fIndex, x + g.fOffsetX, g.fOffsetY, g.fIsSpace});
        x += g.fAdvance;
        if (!g.fIsSpace)
        {
            // The pen position after the last glyph that is not a space. With advances 10, 10 and
            // a trailing space of 5, x ends at 25 and inked at 20, so centred and right-aligned
            // lines ignore the space.
            inked = x;
        }
    }
    line.fWidth = trimTrailingSpaces ? inked : x;
    layout.fWidestLine = std::max(layout.fWidestLine, line.fWidth);
    layout.fLines.push_back(std::move(line));
}

// Lines of the text: one per paragraph, and with wrapWidth > 0 broken
// greedily at word starts (inside a word only when the word alone is too wide).
Layout LayOut(const LinuxFont& linuxFont, FT_Face face, const std::string& text, bool multiline,
              double wrapWidth)
{
    Layout layout;
    layout.fAscender = face->size->metrics.ascender / 64.0;
    // FreeType's descender is negative below the baseline, so subtracting it adds: 768 and -256
    // give 1024 / 64 = 16 pixels.
    layout.fLineHeight = (face->size->metrics.ascender - face->size->metrics.descender) / 64.0;
    hb_font_t* font = static_cast<hb_font_t*>(linuxFont.ShaperAtSize());
    if (!font)
    {
        return layout;
    }
    size_t start = 0;
    // Runs once even for empty text, giving one empty line. "a\n" gives two lines, the second
    // empty.
    for (;;)
    {
        size_t stop = multiline ? text.find('\n', start) : std::string::npos;
        const size_t end = stop == std::string::npos ? text.size() : stop;
        const std::vector<Shaped> glyphs =
            ShapeParagraph(font, text.c_str() + start, int(end - start));
        size_t lineStart = 0;
        double x = 0.0;
        size_t lastBreak = 0;
        for (size_t i = 0; i < glyphs.size(); ++i)
        {
            if (glyphs[i].fBreakBefore)
            {
                lastBreak = i;
            }
            // A space never starts a new line, however far it runs past the edge. i > lineStart
            // leaves at least one glyph on each line, so a glyph wider than the box cannot produce
            // empty lines. The small tolerance absorbs rounding in the summed advances.
            if (wrapWidth > 0.0 && !glyphs[i].fIsSpace && i > lineStart &&
                x + glyphs[i].fAdvance > wrapWidth + 1e-6)
            {
                // With wrapWidth 50 and advances of 10, "aaa bbb" overflows at i = 5 (50 + 10).
                // lastBreak is 4, so the line takes glyphs 0 to 3 and measures 30 without its
                // space. If no word started after lineStart, the cut falls at i, inside the word.
                const size_t cut = lastBreak > lineStart ? lastBreak : i;
                AddLine(layout, glyphs, lineStart, cut, true);
                lineStart = cut;
                x = 0.0;
                // Glyphs from the cut up to i move to the new line, so their advances must be
                // counted again: 10 in the example above.
                for (size_t j = cut; j < i; ++j)
                {
                    x += glyphs[j].fAdvance;
                }
            }
            x += glyphs[i].fAdvance;
        }
        // The rest of the paragraph. A single-line text keeps its trailing spaces in the measured
        // width.
        AddLine(layout, glyphs, lineStart, glyphs.size(), multiline);
        if (stop == std::string::npos)
        {
            break;
        }
        start = stop + 1;
    }
    return layout;
}

// Null and unknown names fall back to left.
int AlignmentCode(const char* alignment)
{
    if (alignment && std::strcmp(alignment, "center") == 0)
    {
        return LinuxTextBitmap::kCenter;
    }
    if (alignment && std::strcmp(alignment, "right") == 0)
    {
        return LinuxTextBitmap::kRight;
    }
    return LinuxTextBitmap::kLeft;
}

// Sizes are padded to a multiple of 4 pixels (rows of a texture upload).
double PadToFour(double value)
{
    // Sizes beyond 32 bits (or infinite) are larger than any texture anyway.
    if (!(value < 4294967292.0))
    {
        // NaN fails the comparison too, so the cast below only sees values it can hold.
        return value;
    }
    const unsigned int whole = value > 0.0 ? unsigned(value) : 0u;
    if (whole % 4 != 0)
    {
        // For example 201.7 becomes 201, then 204 / 4 * 4 = 204.
        return double((whole + 3) / 4 * 4);
    }
    return value;
}

} // namespace

// A measured layout with the settings it was made with, so that Bits() can tell whether it still
// applies.
struct LinuxTextBitmap::Lines
{
    Layout layout;
    bool multiline;
    double wrapWidth;
};

// A width above 0 makes a wrapped box, otherwise the text is a single line unless it contains a
// newline. The order matters: measure, apply the requested width, pad, clip to the texture limit,
// and only then derive the baseline offset.
LinuxTextBitmap::LinuxTextBitmap(const char* text, const LinuxFont& font, float width, float height,
                                 const char* alignment, float& baselineOffset, int maxTextureSize)
    : fText(text ? text : ""), fFont(new LinuxFont(font)), fWidth(0.0), fHeight(0.0),
      fMultiline(width > 0.0f), fAlignment(AlignmentCode(alignment)), fPixels(nullptr)
{
    const double maxTex = maxTextureSize > 0 ? maxTextureSize : 1024;
    if (!fMultiline && fText.find('\n') != std::string::npos)
    {
        fMultiline = true;
        // Forces the measuring branch below, since no width was given to go with the height.
        height = 0.0f;
    }
    FT_Face face = static_cast<FT_Face>(fFont->FaceAtSize());
    double ascender = 0.0;
    if (face)
    {
        ascender = face->size->metrics.ascender / 64.0;
    }
    if (fMultiline)
    {
        fWidth = width;
        fHeight = height;
        if (height <= 0.0f && face)
        {
            // Without a requested width, lines break only at the texture limit.
            const double wrap = width > 0.0f ? width : maxTex;
            fLines.reset(new Lines{LayOut(*fFont, face, fText, true, wrap), true, wrap});
            fWidth = std::ceil(fLines->layout.fWidestLine);
            fHeight = std::ceil(fLines->layout.fLineHeight * fLines->layout.fLines.size());
        }
    }
    else if (face)
    {
        fLines.reset(new Lines{LayOut(*fFont, face, fText, false, 0.0), false, 0.0});
        fWidth = fLines->layout.fWidestLine;
        fHeight = fLines->layout.fLineHeight;
    }
    if (width > 0.0f)
    {
        // The box keeps the width asked for, even when its widest line is narrower.
        fWidth = width;
    }
    fWidth = PadToFour(fWidth);
    fHeight = PadToFour(fHeight);
    // A box asked for beyond the largest texture cannot render: it is refused
    // (no pixels) instead of allocating a maximum-size bitmap. Text that only
    // measures larger than that is clipped.
    const bool refused = width > maxTex || (fMultiline && height > maxTex);
    if (fWidth > maxTex)
    {
        Qel_LogPrintf("WARNING: The text object containing the following text will not render "
                      "correctly because the width (%g) exceeds max texture dimensions (%ld): "
                      "%s\n",
                      fWidth, long(maxTex), fText.c_str());
        fWidth = maxTex;
    }
    if (fHeight > maxTex)
    {
        Qel_LogPrintf("WARNING: The text object containing the following text will not render "
                      "correctly because the height (%g) exceeds max texture dimensions (%ld): "
                      "%s\n",
                      fHeight, long(maxTex), fText.c_str());
        fHeight = maxTex;
    }
    if (refused)
    {
        // With a zero size Bits() returns null before allocating.
        fWidth = 0.0;
        fHeight = 0.0;
    }
    // Uses the final, padded and clipped height: height 20 and ascender 14 give 10 - 14 = -4.
    baselineOffset = float(0.5 * fHeight - ascender);
}

LinuxTextBitmap::~LinuxTextBitmap()
{
    FreeBits();
    delete fFont;
}

std::uint32_t LinuxTextBitmap::Width() const
{
    return fWidth > 0.0 ? std::uint32_t(fWidth) : 0u;
}

std::uint32_t LinuxTextBitmap::Height() const
{
    return fHeight > 0.0 ? std::uint32_t(fHeight) : 0u;
}

// The size stays valid, and a later Bits() call draws the mask again.
void LinuxTextBitmap::FreeBits() const
{
    std::free(fPixels);
    fPixels = nullptr;
}

// Draws on the first call and returns the same buffer until FreeBits() or destruction. The bitmap
// owns the buffer and the allocator argument is not used. Null means a zero size, no face or no
// memory.
const void* LinuxTextBitmap::Bits(Qel_Allocator*) const
{
    if (fPixels)
    {
        return fPixels;
    }
    const std::uint32_t w = Width();
    const std::uint32_t h = Height();
    FT_Face face = static_cast<FT_Face>(fFont->FaceAtSize());
    if (w == 0 || h == 0 || !face)
    {
        return nullptr;
    }
    // Zeroed memory is a mask without ink, so only glyph pixels need writing.
    unsigned char* pixels = static_cast<unsigned char*>(std::calloc(size_t(w) * h, 1));
    if (!pixels)
    {
        return nullptr;
    }
    // A single line is drawn from the top left as it is; a box wraps and aligns.
    const double wrap = fMultiline ? double(w) : 0.0;
    // Taking the lines out frees them after this draw, so drawing again after FreeBits() lays the
    // text out anew.
    std::unique_ptr<Lines> measured = std::move(fLines);
    const Layout layout =
        measured && measured->multiline == fMultiline && measured->wrapWidth == wrap
            ? std::move(measured->layout)
            : LayOut(*fFont, face, fText, fMultiline, wrap);
    for (size_t n = 0; n < layout.fLines.size(); ++n)
    {
        const Line& line = layout.fLines[n];
        const double baseline = n * layout.fLineHeight + layout.fAscender;
        // Stops at the first line whose top is at or below the bottom edge. A line that is partly
        // inside is still drawn and clipped by row.
        if (baseline - layout.fAscender >= h)
        {
            break;
        }
        double left = 0.0;
        if (fMultiline && fAlignment == kCenter)
        {
            // A line of 150 in a box of 200 starts at 25 when centred and at 50 when
            // right-aligned.
            left = (double(w) - line.fWidth) / 2.0;
        }
        else if (fMultiline && fAlignment == kRight)
        {
            left = double(w) - line.fWidth;
        }
        for (const Glyph& glyph : line.fGlyphs)
        {
            const LinuxFont::GlyphImage* image = fFont->GlyphAtSize(glyph.fIndex);
            if (!image || !image->valid)
            {
                continue;
            }
            const long x0 = std::lround(left + glyph.fX) + image->left;
            // Rows grow downwards while top and fY count upwards from the baseline, so both are
            // subtracted.
            const long y0 = std::lround(baseline - glyph.fY) - image->top;
            for (unsigned int row = 0; row < image->rows; ++row)
            {
                const long y = y0 + long(row);
                if (y < 0 || y >= long(h))
                {
                    continue;
                }
                const unsigned char* src = image->coverage.data() + size_t(row) * image->width;
                unsigned char* dst = pixels + size_t(y) * w;
                for (unsigned int col = 0; col < image->width; ++col)
                {
                    const long x = x0 + long(col);
                    // Glyphs may reach past the edges, so clipping is done per pixel before dst is
                    // touched.
                    if (x < 0 || x >= long(w) || src[col] == 0)
                    {
                        continue;
                    }
                    // Overlapping glyphs add their coverage like paint over paint.
                    const unsigned int a = dst[x], b = src[col];
                    // Two half-covered pixels of 128 give 256 - 64 = 192. The result cannot exceed
                    // 255: with a = 255 it stays 255 for any b.
                    dst[x] = (unsigned char)(a + b - (a * b + 127) / 255);
                }
            }
        }
    }
    fPixels = pixels;
    return fPixels;
}

} // namespace Qel
