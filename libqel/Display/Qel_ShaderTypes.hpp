#pragma once

#include <string>

struct lua_State;

namespace Qel
{

// Effect categories and effect names ("filter.blurGaussian").
namespace ShaderTypes
{

enum Category
{
    kCategoryDefault = 0,
    kCategoryFilter,
    kCategoryComposite,
    kCategoryGenerator,
    kNumCategories
};

struct EffectName
{
    Category fCategory;
    std::string fName;
};

// Exact, case-sensitive words; anything else (and null) is the default category.
Category CategoryForString(const char* word);
// Null above the generator category.
const char* StringForCategory(Category category);

// Split at the first '.': the category word before it, the name (which may
// hold more dots) after it. Without a '.', category 0 and an empty name.
EffectName ParseEffectName(const char* text);

// Each category has its own list of built-in names (51 filters, 29
// composites, 9 generators).
bool IsBuiltIn(Category category, const char* name);
// Appends the category's built-in names to the array at `index`; returns
// how many.
int ListBuiltIn(lua_State* L, int index, Category category);

} // namespace ShaderTypes
} // namespace Qel
