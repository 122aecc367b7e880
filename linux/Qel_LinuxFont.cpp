/*
 * Turns a font name or system font type into a font file and face index, and opens FreeType faces
 * for them on demand. Installed fonts are searched through fontconfig first, then files in the
 * given directory, and a system sans face is the last resort. A LinuxFont holds only the file,
 * index and size; the open faces sit in a process-wide map and are shared by fonts that use the
 * same file and index. Files found in a directory are registered with fontconfig and cached until
 * ReleaseRegisteredFonts.
 */
#include "Qel_LinuxFont.hpp"

#include "Qel_Log.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <strings.h>
#include <sys/stat.h>

#include <cmath>
#include <map>
#include <new>
#include <set>
#include <utility>

namespace Qel
{

namespace
{

// Fonts are a main-thread affair (text objects, widgets), so the library,
// the open faces and the caches below need no lock.
FT_Library Library()
{
    // A failed start is not remembered, so the next call tries again.
    static FT_Library sLibrary = nullptr;
    if (!sLibrary && FT_Init_FreeType(&sLibrary) != 0)
    {
        sLibrary = nullptr;
    }
    return sLibrary;
}

FT_Face OpenFace(const std::string& file, int index)
{
    // One face serves each file and index pair. The map is never deleted and its faces stay open,
    // so pointers handed out earlier remain usable.
    static std::map<std::pair<std::string, int>, FT_Face>* sFaces =
        new std::map<std::pair<std::string, int>, FT_Face>();
    auto key = std::make_pair(file, index);
    auto it = sFaces->find(key);
    if (it != sFaces->end())
    {
        return it->second;
    }
    FT_Face face = nullptr;
    FT_Library library = Library();
    if (!library || FT_New_Face(library, file.c_str(), index, &face) != 0)
    {
        face = nullptr;
    }
    // Failures are remembered too, so a broken file is read once.
    (*sFaces)[key] = face;
    return face;
}

// Path in a resource directory (without suffix) -> the font file found there.
std::map<std::string, std::string>& FileCache()
{
    static std::map<std::string, std::string>* sCache = new std::map<std::string, std::string>();
    return *sCache;
}

std::set<std::string>& RegisteredFiles()
{
    static std::set<std::string>* sFiles = new std::set<std::string>();
    return *sFiles;
}

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Writes file and index only on success. The path belongs to the pattern, so it is copied before
// the caller destroys that pattern; a missing index counts as 0.
bool PatternFile(FcPattern* font, std::string& file, int& index)
{
    FcChar8* path = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch || !path)
    {
        return false;
    }
    int faceIndex = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &faceIndex);
    file = reinterpret_cast<const char*>(path);
    index = faceIndex;
    return true;
}

// The installed font best matching a pattern that names it exactly by one of
// family, full name or PostScript name (fontconfig answers every pattern with
// something, so the name must be known to it first).
bool MatchExact(const char* object, const char* name, std::string& file, int& index)
{
    // Works in two steps: FcFontList tells whether the name is known at all, then FcFontMatch
    // chooses among its styles. The outputs are left alone when nothing is found.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(name));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* list = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    bool found = false;
    if (list && list->nfont > 0)
    {
        // Substitution adds fallback families and default values to the pattern, so it must come
        // after FcFontList, which would otherwise look for more than the given name.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        if (match)
        {
            // The best match may be a substitute; only a face of the list counts.
            std::string matchFile;
            int matchIndex = 0;
            if (PatternFile(match, matchFile, matchIndex))
            {
                for (int i = 0; i < list->nfont && !found; ++i)
                {
                    std::string f;
                    int n = 0;
                    // Both must agree, because one collection file can hold several faces that
                    // differ only in index.
                    if (PatternFile(list->fonts[i], f, n) && f == matchFile && n == matchIndex)
                    {
                        found = true;
                    }
                }
            }
            if (found)
            {
                file = matchFile;
                index = matchIndex;
            }
            FcPatternDestroy(match);
        }
        if (!found)
        {
            // The best match was some other font, so the first listed face that bears the name is
            // taken.
            found = PatternFile(list->fonts[0], file, index);
        }
    }
    if (list)
    {
        FcFontSetDestroy(list);
    }
    FcPatternDestroy(pattern);
    return found;
}

} // namespace

// A null name asks for the system font. Otherwise an installed font wins over a file of the same
// name in the directory.
LinuxFont::LinuxFont(const char* name, float size, const char* directory)
    : fFaceIndex(0), fSize(size)
{
    if (!name)
    {
        UseSystemFont(kSystemFont);
        return;
    }
    if (FindInstalled(name))
    {
        return;
    }
    std::string base = directory ? directory : "";
    if (!base.empty() && base.back() != '/')
    {
        base += '/';
    }
    const std::string path = base + name;
    auto cached = FileCache().find(path);
    // Paths get here only after their file opened at index 0, so fFaceIndex needs no change.
    if (cached != FileCache().end())
    {
        fFile = cached->second;
        if (OpenFace(fFile, 0))
        {
            return;
        }
    }
    static const char* const kSuffixes[] = {"", ".ttf", ".otf", ".ttc"};
    // The bare path comes first, so a name that already carries its suffix is found as given.
    // "Foo" then tries Foo.ttf, Foo.otf and Foo.ttc.
    for (const char* suffix : kSuffixes)
    {
        const std::string file = path + suffix;
        if (!IsRegularFile(file) || !OpenFace(file, 0))
        {
            continue; // missing, or not a font
        }
        // Registering makes the face known by its own names to later lookups.
        if (RegisteredFiles().insert(file).second &&
            !FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str())))
        {
            Qel_LogPrintf("Failed to register font: %s (%s)", name, "fontconfig refused the file");
            // The set keeps only files that fontconfig accepted. The font itself still works, as
            // FreeType opens the file directly.
            RegisteredFiles().erase(file);
        }
        FileCache()[path] = file;
        fFile = file;
        fFaceIndex = 0;
        return;
    }
    Qel_LogPrintf("WARNING: The font (%s) could not be found. Using system font instead.\n", name);
    UseSystemFont(kSystemFont);
}

LinuxFont::LinuxFont(int systemFontType, float size) : fFaceIndex(0), fSize(size)
{
    UseSystemFont(systemFontType);
}

LinuxFont::LinuxFont(const LinuxFont& other)
    : PlatformFont(), fFile(other.fFile), fFaceIndex(other.fFaceIndex), fSize(other.fSize),
      fName(other.fName)
{
}

bool LinuxFont::FindInstalled(const char* name)
{
    if (!*name)
    {
        return false;
    }
    // The narrower names are tried first; a family name can cover several styles. The chain stops
    // at the first hit, which has filled both fields.
    return MatchExact(FC_POSTSCRIPT_NAME, name, fFile, fFaceIndex) ||
           MatchExact(FC_FULLNAME, name, fFile, fFaceIndex) ||
           MatchExact(FC_FAMILY, name, fFile, fFaceIndex);
}

// If even the generic sans pattern gives no file, fFile stays as it was; while it is empty,
// NativeFont returns null.
void LinuxFont::UseSystemFont(int type)
{
    const char* name = type == kSystemFontBold ? "DejaVu Sans Bold" : "DejaVu Sans";
    if (!MatchExact(FC_FULLNAME, name, fFile, fFaceIndex))
    {
        // Without the pinned face, whatever the system calls its sans face.
        FcPattern* pattern = FcNameParse(
            reinterpret_cast<const FcChar8*>(type == kSystemFontBold ? "sans:bold" : "sans"));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        if (match)
        {
            PatternFile(match, fFile, fFaceIndex);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
}

// The allocator is only tested for null; the copy comes from new, and a failed allocation gives
// null.
PlatformFont* LinuxFont::Duplicate(Qel_Allocator* allocator) const
{
    if (!allocator)
    {
        return nullptr;
    }
    return new (std::nothrow) LinuxFont(*this);
}

// The text belongs to the shared face, not to this object. The family name stands in when a face
// has no PostScript name, and an empty string when there is no face.
const char* LinuxFont::FontName() const
{
    FT_Face face = static_cast<FT_Face>(NativeFont());
    const char* name = face ? FT_Get_Postscript_Name(face) : nullptr;
    if (name)
    {
        return name;
    }
    if (face && face->family_name)
    {
        return face->family_name;
    }
    return "";
}

void LinuxFont::ResizeTo(float size)
{
    if (size != fSize)
    {
        fSize = size;
    }
}

void* LinuxFont::NativeFont() const
{
    return fFile.empty() ? nullptr : OpenFace(fFile, fFaceIndex);
}

// The size is set on the shared face, so another font with the same file and index can change it.
// Callers need to call this again before using the face at their own size.
void* LinuxFont::FaceAtSize() const
{
    FT_Face face = static_cast<FT_Face>(NativeFont());
    if (!face)
    {
        return nullptr;
    }
    // 26.6 fixed point at 72 dpi: one point is one pixel of the bitmap.
    FT_F26Dot6 size = FT_F26Dot6(std::lround(double(fSize) * 64.0));
    // A size of 12.5 becomes 800 units. Anything below one point, zero and negative sizes
    // included, is raised to 64 units.
    if (size < 64)
    {
        size = 64;
    }
    if (FT_Set_Char_Size(face, 0, size, 72, 72) != 0)
    {
        return nullptr;
    }
    return face;
}

// Both caches are emptied along with the registrations, so later lookups search the directory and
// register again. Existing fonts keep their file path and open face.
void LinuxFont::ReleaseRegisteredFonts()
{
    if (!RegisteredFiles().empty())
    {
        FcConfigAppFontClear(nullptr);
    }
    RegisteredFiles().clear();
    FileCache().clear();
}

} // namespace Qel
