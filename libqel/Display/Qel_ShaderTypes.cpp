#include "Qel_ShaderTypes.hpp"

#include <lua.hpp>

#include <cstring>

namespace Qel
{
namespace ShaderTypes
{

namespace
{

const char* const kCategoryWords[kNumCategories] = {"default", "filter", "composite", "generator"};

// The names that count as built in, whatever the category asked about.
const char* const kBuiltInEffectNames[] = {
    // filters
    "bloom", "blur", "blurGaussian", "blurHorizontal", "blurVertical", "blurGaussianLinear",
    "blurLinearHorizontal", "blurLinearVertical", "brightness", "bulge", "chromaKey", "color",
    "colorChannelOffset", "colorMatrix", "colorPolynomial", "contrast", "crosshatch", "crystallize",
    "desaturate", "dissolve", "duotone", "emboss", "exposure", "frostedGlass", "grayscale", "hue",
    "invert", "iris", "levels", "linearWipe", "median", "monotone", "opTile", "pixelate",
    "polkaDots", "posterize", "radialWipe", "saturate", "scatter", "sepia", "sharpenLuminance",
    "sobel", "step", "straighten", "swirl", "vignette", "vignetteMask", "water", "wobble",
    "woodCut", "zoomBlur",
    // composites
    "color", "glow", "linearLight", "normalMapWith1DirLight", "normalMapWith1PointLight", "phoenix",
    "saturation",
    // generators
    "checkerboard", "lenticularHalo", "linearGradient", "marchingAnts", "perlinNoise",
    "radialGradient", "random", "stripes", "sunbeams"};

const int kBuiltInCount = int(sizeof(kBuiltInEffectNames) / sizeof(kBuiltInEffectNames[0]));

} // namespace

Category CategoryForString(const char* word)
{
    if (!word)
        return kCategoryDefault;
    for (int i = kCategoryFilter; i < kNumCategories; ++i)
    {
        if (std::strcmp(word, kCategoryWords[i]) == 0)
            return Category(i);
    }
    return kCategoryDefault;
}

const char* StringForCategory(Category category)
{
    return (category >= 0 && category < kNumCategories) ? kCategoryWords[category] : nullptr;
}

EffectName ParseEffectName(const char* text)
{
    EffectName result{kCategoryDefault, std::string()};
    if (!text)
        return result;
    const char* dot = std::strchr(text, '.');
    if (!dot)
        return result;
    const std::string word(text, dot);
    result.fCategory = CategoryForString(word.c_str());
    result.fName = dot + 1;
    return result;
}

bool IsBuiltIn(Category category, const char* name)
{
    if (!name || category < kCategoryFilter || category > kCategoryGenerator)
        return false;
    for (const char* builtIn : kBuiltInEffectNames)
    {
        if (std::strcmp(builtIn, name) == 0)
            return true;
    }
    return false;
}

int ListBuiltIn(lua_State* L, int index, Category category)
{
    if (category < kCategoryFilter || category > kCategoryGenerator)
        return 0;
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(L) + index + 1;
    int next = int(lua_objlen(L, index)) + 1;
    for (const char* name : kBuiltInEffectNames)
    {
        lua_pushstring(L, name);
        lua_rawseti(L, index, next++);
    }
    return kBuiltInCount;
}

} // namespace ShaderTypes
} // namespace Qel
