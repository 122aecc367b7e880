#pragma once

#include "Qel_PlatformFont.hpp"

#include <string>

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
    // when the file cannot be opened.
    void* FaceAtSize() const;

    // Unregisters the font files found in resource directories and forgets
    // the lookup cache.
    static void ReleaseRegisteredFonts();

private:
    bool FindInstalled(const char* name);
    void UseSystemFont(int type);

    std::string fFile;
    int fFaceIndex;
    float fSize;
    std::string fName;
};

} // namespace Qel
