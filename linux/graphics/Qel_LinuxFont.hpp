#pragma once

#include "Qel_PlatformFont.hpp"

#include <string>
#include <vector>

namespace Qel
{

// A font face (a file and the face inside it) at a size. The face itself is
// shared by every font object of the same file and lives for the process.
class LinuxFont : public PlatformFont
{
public:
    enum SystemFontType
    {
        kSystemFont = 0,
        kSystemFontBold = 1,
    };

    // The installed font of that name, else a font file of that name in
    // `directory` (tried as given, then with ".ttf", ".otf", ".ttc"), else the
    // system font with a warning.
    LinuxFont(const char* name, float size, const char* directory);
    LinuxFont(int systemFontType, float size);
    LinuxFont(const LinuxFont& other);

    PlatformFont* Duplicate(Qel_Allocator* allocator) const override;
    const char* FontName() const override;
    void ResizeTo(float size) override;
    float PointSize() const override { return fSize; }
    // The FreeType face (FT_Face); its size is whatever the last user set.
    void* NativeFont() const override;

    const std::string& FilePath() const { return fFile; }
    // The face at this font's size, ready for shaping and rasterising; null
    // when the file cannot be opened. Each face keeps one FreeType size
    // object per size in use, so going back to a size costs no new hinting
    // set-up.
    void* FaceAtSize() const;
    // A HarfBuzz font (hb_font_t) over FaceAtSize(), kept with the size; it
    // stays valid until the next call of FaceAtSize() or ShaperAtSize() on
    // any font.
    void* ShaperAtSize() const;

    // One glyph's coverage at this font's size, as FreeType renders it with
    // the default (hinted) load; rows are `width` bytes apart.
    struct GlyphImage
    {
        bool valid; // false: the glyph could not be loaded or is no grey map
        int left;   // from the pen position to the first column
        int top;    // from the baseline up to the first row
        unsigned width;
        unsigned rows;
        std::vector<unsigned char> coverage;
    };
    // The glyph (by index in the face), rendered once per face, size and
    // index and then kept (up to a few megabytes for all fonts); null when
    // the face cannot be opened. Valid until the next call on any font.
    const GlyphImage* GlyphAtSize(unsigned index) const;

    // Unregisters the font files found in resource directories and forgets
    // the lookup caches, the size objects and the rendered glyphs.
    static void ReleaseRegisteredFonts();

private:
    // Installed name, then a file in the directory, else the system font;
    // false when the name was missing (the warning is printed).
    bool Resolve(const char* name, const char* directory);
    bool FindInstalled(const char* name);
    void UseSystemFont(int type);
    void FindSystemFont(int type);

    std::string fFile;
    int fFaceIndex;
    float fSize;
    std::string fName;
};

} // namespace Qel
