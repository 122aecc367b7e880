#include "graphics/Qel_LinuxFont.hpp"

#include "Qel_FileUtils.hpp"
#include "Qel_Log.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include <hb-ft.h>
#include <hb.h>

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <set>
#include <unordered_map>
#include <utility>

namespace Qel
{

namespace
{

// Fonts are a main-thread affair (text objects, widgets, overlays), so the
// library, the open faces and the caches below need no lock.
FT_Library Library()
{
    static FT_Library sLibrary = nullptr;
    if (!sLibrary && FT_Init_FreeType(&sLibrary) != 0)
    {
        sLibrary = nullptr;
    }
    return sLibrary;
}

FT_Face OpenFace(const std::string& file, int index)
{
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

// What a name (or a system font type) resolved to: the face's file and
// index, and whether the name was missing (the system font stands in, with
// the warning printed again on every use). A text object asks for its font
// each time it is made, and fontconfig's answer costs far more than the
// text itself; registering a game's font file can change the answers, so it
// empties this cache.
struct Resolution
{
    std::string file;
    int index;
    bool missing;
};

const std::size_t kMaxResolutions = 256;

std::map<std::string, Resolution>& Resolutions()
{
    static std::map<std::string, Resolution>* sResolutions =
        new std::map<std::string, Resolution>();
    return *sResolutions;
}

// Counts the changes of the registered font files.
unsigned& RegistrationGeneration()
{
    static unsigned sGeneration = 0;
    return sGeneration;
}

void Remember(const std::string& key, const std::string& file, int index, bool missing)
{
    std::map<std::string, Resolution>& resolutions = Resolutions();
    if (resolutions.size() >= kMaxResolutions)
    {
        resolutions.clear();
    }
    resolutions[key] = Resolution{file, index, missing};
}

// One FreeType size object per face and size in use, with the HarfBuzz font
// over it and the glyphs rendered at it. Setting a face's size anew would
// run the font's hinting set-up again before the next glyph, and a HarfBuzz
// font made per text would rebuild its shaping plan every time.
struct SizeEntry
{
    FT_Size size = nullptr;
    hb_font_t* shaper = nullptr;
    std::unordered_map<unsigned, LinuxFont::GlyphImage> glyphs;
};

const std::size_t kMaxSizes = 64;
const std::size_t kMaxGlyphBytes = 4u << 20;

std::map<std::pair<FT_Face, FT_F26Dot6>, SizeEntry>& Sizes()
{
    static std::map<std::pair<FT_Face, FT_F26Dot6>, SizeEntry>* sSizes =
        new std::map<std::pair<FT_Face, FT_F26Dot6>, SizeEntry>();
    return *sSizes;
}

std::size_t& GlyphBytes()
{
    static std::size_t sBytes = 0;
    return sBytes;
}

void DropSizes()
{
    for (auto& item : Sizes())
    {
        if (item.second.shaper)
        {
            hb_font_destroy(item.second.shaper);
        }
        FT_Done_Size(item.second.size);
    }
    Sizes().clear();
    GlyphBytes() = 0;
}

// The face's size object for a point size, made active; null when FreeType
// refuses the size.
SizeEntry* EntryAtSize(FT_Face face, float pointSize)
{
    // 26.6 fixed point at 72 dpi: one point is one pixel of the bitmap.
    FT_F26Dot6 size = FT_F26Dot6(std::lround(double(pointSize) * 64.0));
    if (size < 64)
    {
        size = 64;
    }
    const auto key = std::make_pair(face, size);
    auto it = Sizes().find(key);
    if (it != Sizes().end())
    {
        if (face->size != it->second.size)
        {
            FT_Activate_Size(it->second.size);
        }
        return &it->second;
    }
    if (Sizes().size() >= kMaxSizes)
    {
        DropSizes();
    }
    FT_Size ftSize = nullptr;
    if (FT_New_Size(face, &ftSize) != 0)
    {
        return nullptr;
    }
    FT_Activate_Size(ftSize);
    if (FT_Set_Char_Size(face, 0, size, 72, 72) != 0)
    {
        FT_Done_Size(ftSize);
        return nullptr;
    }
    SizeEntry& entry = Sizes()[key];
    entry.size = ftSize;
    return &entry;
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
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(name));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* list = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    bool found = false;
    if (list && list->nfont > 0)
    {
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

LinuxFont::LinuxFont(const char* name, float size, const char* directory)
    : fFaceIndex(0), fSize(size)
{
    if (!name)
    {
        UseSystemFont(kSystemFont);
        return;
    }
    std::string key = name;
    key += '\0';
    key += directory ? directory : "";
    auto known = Resolutions().find(key);
    if (known != Resolutions().end())
    {
        fFile = known->second.file;
        fFaceIndex = known->second.index;
        if (known->second.missing)
        {
            Qel_LogPrintf("WARNING: The font (%s) could not be found. Using system font instead.\n",
                          name);
        }
        return;
    }
    const unsigned generation = RegistrationGeneration();
    const bool missing = !Resolve(name, directory);
    // A lookup that registered a file is not kept: the file's own names may
    // answer the same name differently from now on.
    if (generation == RegistrationGeneration())
    {
        Remember(key, fFile, fFaceIndex, missing);
    }
}

bool LinuxFont::Resolve(const char* name, const char* directory)
{
    if (FindInstalled(name))
    {
        return true;
    }
    std::string base = directory ? directory : "";
    if (!base.empty() && base.back() != '/')
    {
        base += '/';
    }
    const std::string path = base + name;
    auto cached = FileCache().find(path);
    if (cached != FileCache().end())
    {
        fFile = cached->second;
        if (OpenFace(fFile, 0))
        {
            return true;
        }
    }
    static const char* const kSuffixes[] = {"", ".ttf", ".otf", ".ttc"};
    for (const char* suffix : kSuffixes)
    {
        const std::string file = path + suffix;
        if (!Qel_IsRegularFile(file) || !OpenFace(file, 0))
        {
            continue; // missing, or not a font
        }
        // Registering makes the face known by its own names to later lookups.
        if (RegisteredFiles().insert(file).second)
        {
            if (FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str())))
            {
                ++RegistrationGeneration();
                Resolutions().clear();
            }
            else
            {
                Qel_LogPrintf("Failed to register font: %s (%s)", name,
                              "fontconfig refused the file");
                RegisteredFiles().erase(file);
            }
        }
        FileCache()[path] = file;
        fFile = file;
        fFaceIndex = 0;
        return true;
    }
    Qel_LogPrintf("WARNING: The font (%s) could not be found. Using system font instead.\n", name);
    UseSystemFont(kSystemFont);
    return false;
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
    return MatchExact(FC_POSTSCRIPT_NAME, name, fFile, fFaceIndex) ||
           MatchExact(FC_FULLNAME, name, fFile, fFaceIndex) ||
           MatchExact(FC_FAMILY, name, fFile, fFaceIndex);
}

void LinuxFont::UseSystemFont(int type)
{
    const std::string key = type == kSystemFontBold ? "\1bold" : "\1regular";
    auto known = Resolutions().find(key);
    if (known != Resolutions().end())
    {
        fFile = known->second.file;
        fFaceIndex = known->second.index;
        return;
    }
    FindSystemFont(type);
    Remember(key, fFile, fFaceIndex, false);
}

void LinuxFont::FindSystemFont(int type)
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

PlatformFont* LinuxFont::Duplicate(Qel_Allocator* allocator) const
{
    if (!allocator)
    {
        return nullptr;
    }
    return new (std::nothrow) LinuxFont(*this);
}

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

void* LinuxFont::FaceAtSize() const
{
    FT_Face face = static_cast<FT_Face>(NativeFont());
    if (!face || !EntryAtSize(face, fSize))
    {
        return nullptr;
    }
    return face;
}

void* LinuxFont::ShaperAtSize() const
{
    FT_Face face = static_cast<FT_Face>(NativeFont());
    SizeEntry* entry = face ? EntryAtSize(face, fSize) : nullptr;
    if (!entry)
    {
        return nullptr;
    }
    if (!entry->shaper)
    {
        entry->shaper = hb_ft_font_create_referenced(face);
    }
    return entry->shaper;
}

const LinuxFont::GlyphImage* LinuxFont::GlyphAtSize(unsigned index) const
{
    FT_Face face = static_cast<FT_Face>(NativeFont());
    SizeEntry* entry = face ? EntryAtSize(face, fSize) : nullptr;
    if (!entry)
    {
        return nullptr;
    }
    auto it = entry->glyphs.find(index);
    if (it != entry->glyphs.end())
    {
        return &it->second;
    }
    if (GlyphBytes() > kMaxGlyphBytes)
    {
        for (auto& item : Sizes())
        {
            item.second.glyphs.clear();
        }
        GlyphBytes() = 0;
    }
    GlyphImage& image = entry->glyphs[index];
    image.valid = false;
    image.left = image.top = 0;
    image.width = image.rows = 0;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0 &&
        face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
    {
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        image.valid = true;
        image.left = face->glyph->bitmap_left;
        image.top = face->glyph->bitmap_top;
        image.width = bitmap.width;
        image.rows = bitmap.rows;
        image.coverage.resize(std::size_t(bitmap.width) * bitmap.rows);
        for (unsigned row = 0; row < bitmap.rows; ++row)
        {
            const unsigned char* src = bitmap.buffer + long(row) * bitmap.pitch;
            std::copy(src, src + bitmap.width,
                      image.coverage.data() + std::size_t(row) * bitmap.width);
        }
    }
    GlyphBytes() += image.coverage.size() + sizeof(GlyphImage) + 32;
    return &image;
}

void LinuxFont::ReleaseRegisteredFonts()
{
    if (!RegisteredFiles().empty())
    {
        FcConfigAppFontClear(nullptr);
        ++RegistrationGeneration();
    }
    RegisteredFiles().clear();
    FileCache().clear();
    Resolutions().clear();
    DropSizes();
}

} // namespace Qel
