/*
 * Answers two questions about fonts from the libraries that hold the data: FreeType for the
 * metrics of one font at its size, and fontconfig for the names of the installed families, which
 * go into a Lua table. Neither function keeps state here, but asking for metrics makes the font's
 * size the active one on a shared face.
 */
#include "graphics/Qel_LinuxFontQueries.hpp"

#include "Qel_MPlatform.hpp"
#include "graphics/Qel_LinuxFont.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <lua.hpp>

#include <algorithm>
#include <set>
#include <string>

namespace Qel
{

bool LinuxFontMetrics(const PlatformFont& font, PlatformFontMetrics& metrics)
{
    metrics = PlatformFontMetrics();
    FT_Face face = static_cast<FT_Face>(static_cast<const LinuxFont&>(font).FaceAtSize());
    if (!face)
    {
        return false;
    }
    // FreeType counts in 1/64 pixel with descent negative below the baseline, so 768 and -192 give
    // 12 and -3, and the subtraction makes a height of 15.
    const FT_Size_Metrics& size = face->size->metrics;
    metrics.ascent = size.ascender / 64.0f;
    metrics.descent = size.descender / 64.0f;
    metrics.height = metrics.ascent - metrics.descent;
    // Hinting rounds each figure on its own, which can leave the line height
    // a pixel short of ascent plus descent; there is no negative gap.
    metrics.leading = std::max(0.0f, size.height / 64.0f - metrics.height);
    metrics.valid = true;
    return true;
}

int AddLinuxFontNames(lua_State* L, int index)
{
    if (!L || !lua_istable(L, index))
    {
        return 0;
    }
    // The pushes below would shift a relative index, so -1 with three values on the stack becomes
    // 3; pseudo-indexes stay as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX)
    {
        index = lua_gettop(L) + index + 1;
    }
    // The installed families, each once and sorted, so lists are stable.
    std::set<std::string> families;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont; ++i)
    {
        FcChar8* family = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
        {
            families.insert(reinterpret_cast<const char*>(family));
        }
    }
    if (fonts)
    {
        FcFontSetDestroy(fonts);
    }
    if (objects)
    {
        FcObjectSetDestroy(objects);
    }
    if (pattern)
    {
        FcPatternDestroy(pattern);
    }
    int count = 0;
    for (const std::string& name : families)
    {
        lua_pushstring(L, name.c_str());
        // Appends after the table's present entries.
        lua_rawseti(L, index, int(lua_objlen(L, index)) + 1);
        ++count;
    }
    return count;
}

} // namespace Qel
