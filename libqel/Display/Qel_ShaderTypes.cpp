/*
 * Converts between effect names as text and category values, and keeps the built-in names in one
 * null-terminated array per category. ParseEffectName splits a full name and leaves the category
 * word to CategoryForString, while IsBuiltIn and ListBuiltIn both get their array from
 * BuiltInNames and walk it to the null. The tables are constant, so the functions share no
 * changing state and can be called in any order.
 */
#include "Qel_ShaderTypes.hpp"

#include <lua.hpp>

#include <cstring>

namespace Qel
{
namespace ShaderTypes
{

namespace
{

// Indexed by Category, so the words stand in the enum's order. A category added to the enum
// without a word here would leave a null entry, which strcmp in CategoryForString cannot take.
const char* const kCategoryWords[kNumCategories] = {"default", "filter", "composite", "generator"};

// The built-in effects of each category, in the order listEffects gives
// them (that of the kernel modules' registration).
const char* const kFilterNames[] = {"bloom",
                                    "blur",
                                    "blurGaussian",
                                    "blurHorizontal",
                                    "blurVertical",
                                    "blurGaussianLinear",
                                    "blurLinearHorizontal",
                                    "blurLinearVertical",
                                    "brightness",
                                    "bulge",
                                    "chromaKey",
                                    "color",
                                    "colorChannelOffset",
                                    "colorMatrix",
                                    "colorPolynomial",
                                    "contrast",
                                    "crosshatch",
                                    "crystallize",
                                    "desaturate",
                                    "dissolve",
                                    "duotone",
                                    "emboss",
                                    "exposure",
                                    "frostedGlass",
                                    "grayscale",
                                    "hue",
                                    "invert",
                                    "iris",
                                    "levels",
                                    "linearWipe",
                                    "median",
                                    "monotone",
                                    "opTile",
                                    "pixelate",
                                    "polkaDots",
                                    "posterize",
                                    "radialWipe",
                                    "saturate",
                                    "scatter",
                                    "sepia",
                                    "sharpenLuminance",
                                    "sobel",
                                    "step",
                                    "straighten",
                                    "swirl",
                                    "vignette",
                                    "vignetteMask",
                                    "water",
                                    "wobble",
                                    "woodCut",
                                    "zoomBlur",
                                    nullptr};

// A name is unique only within its category: "color" and "hue" are here and among the filters too,
// which is why a lookup needs both category and name.
const char* const kCompositeNames[] = {"add",
                                       "average",
                                       "colorBurn",
                                       "colorDodge",
                                       "color",
                                       "darken",
                                       "difference",
                                       "exclusion",
                                       "glow",
                                       "hardLight",
                                       "hardMix",
                                       "hue",
                                       "lighten",
                                       "linearLight",
                                       "luminosity",
                                       "multiply",
                                       "negation",
                                       "overlay",
                                       "normalMapWith1DirLight",
                                       "normalMapWith1PointLight",
                                       "phoenix",
                                       "pinLight",
                                       "reflect",
                                       "saturation",
                                       "screen",
                                       "softLight",
                                       "subtract",
                                       "vividLight",
                                       "yuv420f",
                                       nullptr};

// The closing null is what stops the loops in IsBuiltIn and ListBuiltIn; without it they would
// read past the array, and a name placed after it would not be found.
const char* const kGeneratorNames[] = {
    "checkerboard",   "lenticularHalo", "linearGradient", "marchingAnts", "perlinNoise",
    "radialGradient", "random",         "stripes",        "sunbeams",     nullptr};

// The default category, like a value outside the enum, has no array and gives null, which both
// callers test before they walk.
const char* const* BuiltInNames(Category category)
{
    switch (category)
    {
    case kCategoryFilter:
        return kFilterNames;
    case kCategoryComposite:
        return kCompositeNames;
    case kCategoryGenerator:
        return kGeneratorNames;
    default:
        return nullptr;
    }
}

} // namespace

Category CategoryForString(const char* word)
{
    if (!word)
        return kCategoryDefault;
    // The search starts after "default"; that word still ends up as the default category through
    // the last return, like an unknown one.
    for (int i = kCategoryFilter; i < kNumCategories; ++i)
    {
        if (std::strcmp(word, kCategoryWords[i]) == 0)
            return Category(i);
    }
    return kCategoryDefault;
}

const char* StringForCategory(Category category)
{
    // The range test comes before the indexing, so kNumCategories or a negative value cast to the
    // enum gives null.
    return (category >= 0 && category < kNumCategories) ? kCategoryWords[category] : nullptr;
}

EffectName ParseEffectName(const char* text)
{
    EffectName result{kCategoryDefault, std::string()};
    if (!text)
        return result;
    const char* dot = std::strchr(text, '.');
    // A bare word is not taken as a category: "filter" alone gives the default category and an
    // empty name.
    if (!dot)
        return result;
    // Copies the characters before the dot. "filter.a.b" gives the word "filter" and the name
    // "a.b"; "other.a" keeps the name "a" but falls to the default category, and "filter." has an
    // empty name.
    const std::string word(text, dot);
    result.fCategory = CategoryForString(word.c_str());
    result.fName = dot + 1;
    return result;
}

bool IsBuiltIn(Category category, const char* name)
{
    const char* const* names = BuiltInNames(category);
    if (!name || !names)
        return false;
    for (; *names; ++names)
    {
        if (std::strcmp(*names, name) == 0)
            return true;
    }
    return false;
}

int ListBuiltIn(lua_State* L, int index, Category category)
{
    const char* const* names = BuiltInNames(category);
    if (!names)
        return 0;
    // The pushes below would shift what a relative index refers to, so it is made absolute first:
    // with five values on the stack, -1 becomes 5. Pseudo-indices, at or below LUA_REGISTRYINDEX,
    // do not depend on the top and stay as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(L) + index + 1;
    // Names go after what the array already holds, so calls for several categories can fill one
    // table.
    const int first = int(lua_objlen(L, index)) + 1;
    int next = first;
    for (; *names; ++names)
    {
        lua_pushstring(L, *names);
        // Pops the string again, which keeps the stack level steady, and stores it without running
        // metamethods.
        lua_rawseti(L, index, next++);
    }
    // With three entries present, the 9 generators fill slots 4 to 12, next ends at 13 and the
    // result is 9.
    return next - first;
}

} // namespace ShaderTypes
} // namespace Qel
