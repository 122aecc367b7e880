/*
 * Fills the Lua `graphics` table and implements the functions behind it: textures, masks, font
 * metrics, gradients, effects, shell transforms and vertex extensions. Open installs them, and
 * most reach the runtime's display through the LuaContext. New textures come from the display's
 * texture factory, which retains each one before its proxy goes to Lua. A shell transform's rules
 * are shared by count between its Lua userdata and the effects that copied its block.
 * BeginShellTransform applies those rules to shader sources and FinishShellTransform frees the
 * results, both through the same scratch block.
 */
#include "Qel_LuaLibGraphics.hpp"
#include "Qel_Lua.hpp"

#include "KorvelLua.h"
#include "KorvelRendering.h"
#include "Qel_BitmapMask.hpp"
#include "Qel_CommandBuffer.hpp"
#include "Qel_Display.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_ImageSheet.hpp"
#include "Qel_Log.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibNative.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_PlatformBitmap.hpp"
#include "Qel_PlatformFont.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_ShaderFactory.hpp"
#include "Qel_TextureFactory.hpp"
#include "Qel_TextureResource.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Qel
{

namespace
{

TextureFactory& Factory(lua_State* L)
{
    return LuaContext::GetRuntime(L)->GetDisplay().GetTextureFactory();
}

// A number field of the params table at index 1, or -1 when it is none.
double NumberField(lua_State* L, const char* name)
{
    lua_getfield(L, 1, name);
    // The exact type is tested, so a numeric string counts as none. Callers ask for a value above
    // 0, which turns -1 away.
    const double value = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : -1.0;
    lua_pop(L, 1);
    return value;
}

// graphics.newTexture{ type = "canvas" or "maskCanvas", width, height
// [, pixelWidth, pixelHeight] }: a size missing in content units comes from
// the pixel size, a missing pixel size from the display's conversion.
int NewCanvasTexture(lua_State* L, bool isMask)
{
    const double w = NumberField(L, "width");
    const double h = NumberField(L, "height");
    // Pixel sizes are integers; NaN reads as none.
    const double pwField = std::trunc(NumberField(L, "pixelWidth"));
    const double phField = std::trunc(NumberField(L, "pixelHeight"));
    const double pw = pwField == pwField ? pwField : -1.0;
    const double ph = phField == phField ? phField : -1.0;
    // With width missing (-1) and pixelWidth 256 the content width becomes 256. Writing !(w > 0.0)
    // instead of w <= 0.0 lets a NaN width take the pixel size too.
    const double width = pw > 0.0 && !(w > 0.0) ? pw : w;
    const double height = ph > 0.0 && !(h > 0.0) ? ph : h;
    // The negated comparisons refuse NaN, and the float conversion refuses a double such as 1e300
    // that is finite but too large for the float the factory receives.
    if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(float(width)) ||
        !std::isfinite(float(height)))
    {
        KorvelLuaError(L, "display.newTexture() requires valid width and height");
        return 0;
    }
    double pixelWidth = pw;
    double pixelHeight = ph;
    // Each axis is judged by itself, so a given pixelWidth is kept while a missing pixelHeight is
    // converted. A pixelWidth of 0.5 was truncated to 0 above and counts as missing here.
    if (pw < 1.0 || ph < 1.0)
    {
        const Display& display = LuaContext::GetRuntime(L)->GetDisplay();
        float x = 0.f;
        float y = 0.f;
        float cw = std::trunc(float(width));
        float ch = std::trunc(float(height));
        // Converts in place: cw and ch go in as whole content units and come out as screen pixels.
        // The position is needed just for the call.
        display.ContentToScreenTruncated(x, y, cw, ch);
        if (pw < 1.0)
        {
            pixelWidth = cw;
        }
        if (ph < 1.0)
        {
            pixelHeight = ch;
        }
    }
    const int maxSize = LuaContext::GetRuntime(L)->GetDisplay().GetMaxTextureSize();
    int texWidth = 1;
    int texHeight = 1;
    // True means the requested size did not fit. The texture is still made at the adjusted size,
    // and the script is told both sizes.
    if (TextureFactory::ClampTargetSize(pixelWidth, pixelHeight, maxSize, texWidth, texHeight))
    {
        KorvelLuaWarning(L, "display.newTexture() pixel size %gx%g is outside 1..%d: using %dx%d",
                         pixelWidth, pixelHeight, maxSize, texWidth, texHeight);
    }
    // One count for canvas and mask canvas textures, from 1.
    static unsigned sCanvasCount = 0;
    // The count is static, so canvases made from different Lua states get different keys too. The
    // prefix has 15 characters and an unsigned of 32 bits up to 10 digits, so with the terminator
    // at most 26 of the 32 bytes are used.
    char key[32];
    std::snprintf(key, sizeof(key), "korvel://FBOgo_%u", ++sCanvasCount);
    TextureFactory& factory = Factory(L);
    TextureFactory::Handle texture =
        factory.CreateCanvas(key, float(width), float(height), texWidth, texHeight, isMask);
    if (texture.IsNull())
    {
        return 0;
    }
    // The local handle ends with this function, so the factory takes its hold on the texture
    // before the proxy is pushed.
    factory.Retain(texture);
    texture->PushProxy(L);
    return 1;
}

// graphics.newTexture( params ): the type field chooses between an image file, a screen capture
// target and the two canvas kinds. A missing or unknown type reports an error and returns nothing;
// an image without a filename string raises a Lua error.
int NewTexture(lua_State* L)
{
    if (!lua_istable(L, 1))
    {
        KorvelLuaError(L, "display.newTexture() requires a table");
        return 0;
    }
    lua_getfield(L, 1, "type");
    const char* type = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    lua_pop(L, 1); // the params table still holds the string
    if (!type)
    {
        KorvelLuaError(L, "display.newTexture() requires type field in parameters table");
        return 0;
    }
    const std::string kind(type);
    if (kind == "image")
    {
        // The three fields are left on the stack while they are read and popped together, after
        // the file name has been copied into a string.
        lua_getfield(L, 1, "baseDir");
        const int directory = LuaLibSystem::ToDirectoryOr(L, -1, LuaLibSystem::kResourceDir);
        lua_getfield(L, 1, "isMask");
        const bool isMask = lua_isboolean(L, -1) && lua_toboolean(L, -1);
        lua_getfield(L, 1, "filename");
        if (lua_type(L, -1) != LUA_TSTRING)
        {
            return luaL_argerror(L, 1, "string expected for 'filename'");
        }
        const std::string fileName(lua_tostring(L, -1));
        lua_pop(L, 3);
        TextureFactory& factory = Factory(L);
        SharedPtr<TextureResource> texture = factory.FindOrCreate(
            fileName.c_str(), directory,
            TextureFactory::kScaledImageLookupFlag | TextureFactory::kFullResolutionFlag, isMask);
        if (texture.IsNull())
        {
            return 0;
        }
        // A damaged file still makes a texture, as it makes an image.
        const PlatformBitmap* bitmap = texture->GetBitmap();
        if (bitmap && PlatformBitmap::SizeInBytes(*bitmap) == 0)
        {
            KorvelLuaWarning(L, "file '%s' does not contain a valid image", fileName.c_str());
        }
        factory.Retain(texture);
        texture->PushProxy(L);
        return 1;
    }
    if (kind == "capture")
    {
        // Content size -> pixels, converted once; a size beyond the largest
        // texture takes the largest.
        const double width = NumberField(L, "width");
        const double height = NumberField(L, "height");
        if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(float(width)) ||
            !std::isfinite(float(height)))
        {
            KorvelLuaError(L, "display.newTexture() requires valid width and height");
            return 0;
        }
        const Display& display = LuaContext::GetRuntime(L)->GetDisplay();
        // Content units divided by the units per pixel: 320 with GetSx 0.5 gives 640 pixels. When
        // the display has no positive scale the content size is used as it is, which avoids
        // dividing by 0.
        const double pw = display.GetSx() > 0.f ? width / display.GetSx() : width;
        const double ph = display.GetSy() > 0.f ? height / display.GetSy() : height;
        int pixelWidth = 1;
        int pixelHeight = 1;
        // The result is ignored, so unlike for a canvas an adjusted size gives no warning. The
        // content size passed to CreateCapture stays as requested.
        TextureFactory::ClampTargetSize(std::trunc(pw), std::trunc(ph), display.GetMaxTextureSize(),
                                        pixelWidth, pixelHeight);
        TextureFactory& factory = Factory(L);
        TextureFactory::Handle texture =
            factory.CreateCapture(pixelWidth, pixelHeight, float(width), float(height));
        factory.Retain(texture);
        texture->PushProxy(L);
        return 1;
    }
    if (kind == "canvas" || kind == "maskCanvas")
    {
        return NewCanvasTexture(L, kind == "maskCanvas");
    }
    KorvelLuaError(L, "display.newTexture() unrecognized type");
    return 0;
}

// The position in the list is the kind number that ReleaseByType receives, so the names must stay
// in the order of TextureResource's kinds. A null or unlisted name gives kNumKinds.
int KindForName(const char* name)
{
    static const char* const kNames[] = {"image", "canvas", "capture", "external"};
    for (int k = 0; name && k < 4; ++k)
    {
        if (!std::strcmp(name, kNames[k]))
        {
            return k;
        }
    }
    return TextureResource::kNumKinds;
}

// graphics.releaseTextures( [type] ): takes the type as a string or as the type field of a table.
// With neither, kNumKinds is passed on, the same value as for an unknown name.
int ReleaseTextures(lua_State* L)
{
    int kind = TextureResource::kNumKinds;
    if (lua_type(L, 1) == LUA_TSTRING)
    {
        kind = KindForName(lua_tostring(L, 1));
    }
    else if (lua_istable(L, 1))
    {
        lua_getfield(L, 1, "type");
        kind = KindForName(lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr);
        lua_pop(L, 1);
    }
    Factory(L).ReleaseByType(kind);
    return 0;
}

// graphics.newMask( filename [, baseDir] ): the image is only read when a
// mask is set.
int NewMask(lua_State* L)
{
    // lua_isstring also accepts numbers, which lua_tostring below turns into a file name. Anything
    // else returns nothing, without a message.
    if (!lua_isstring(L, 1))
    {
        return 0;
    }
    const int directory =
        lua_islightuserdata(L, 2) ? LuaLibSystem::ToDirectory(L, 2) : LuaLibSystem::kResourceDir;
    return FilePath::Push(L, lua_tostring(L, 1), directory);
}

// graphics.getFontMetrics( font [, size] ): ascent, descent (negative),
// height and leading in content units.
int GetFontMetrics(lua_State* L)
{
    // A missing size is passed on as 0 to both ways of creating the font.
    const float size = lua_type(L, 2) == LUA_TNUMBER ? float(lua_tonumber(L, 2)) : 0.f;
    Runtime& runtime = *LuaContext::GetRuntime(L);
    MPlatform& platform = runtime.Platform();
    std::unique_ptr<PlatformFont> font(LuaLibNative::CreateFont(L, platform, 1, size));
    if (!font)
    {
        // A font that cannot be made from the argument is replaced by the default one with a log
        // message, so the script still gets metrics. Nothing is returned only when that fails as
        // well.
        font.reset(platform.CreateFont(0, size));
        if (!font)
        {
            Qel_LogPrintf("ERROR: Unable to retrieve font for metrics!\n");
            return 0;
        }
        Qel_LogPrintf("WARNING: Using default system font for metrics!\n");
    }
    // Measured at the size the screen shows it, then back in content units.
    const Display& display = runtime.GetDisplay();
    const float sx = display.GetSx();
    const float sy = display.GetSy();
    if (sx > 0.f)
    {
        // A font of size 16 with GetSx 0.5 is measured at 32. Differences below 0.1 leave the font
        // alone, so at a scale of 1 its size is never set.
        const float pixels = font->Size() / sx;
        if (std::fabs(pixels - font->Size()) >= 0.1f)
        {
            font->SetSize(pixels);
        }
    }
    PlatformFontMetrics metrics;
    // The call can succeed and still mark its result as not valid; both cases return nothing.
    if (!platform.GetFontMetrics(*font, metrics) || !metrics.valid)
    {
        Qel_LogPrintf("WARNING: Unable to retrieve font metrics!\n");
        return 0;
    }
    lua_createtable(L, 0, 4);
    const struct
    {
        const char* name;
        float value;
    } fields[] = {{"ascent", metrics.ascent},
                  {"descent", metrics.descent},
                  {"height", metrics.height},
                  {"leading", metrics.leading}};
    for (const auto& field : fields)
    {
        // Brings the measured pixels back to content units: an ascent of 30 with GetSy 0.5 is
        // returned as 15.
        lua_pushnumber(L, field.value * sy);
        lua_setfield(L, -2, field.name);
    }
    return 1;
}

// ------------------------------------------------------------ effects

ShaderFactory* Shaders(lua_State* L)
{
    return LuaContext::GetRuntime(L)->GetDisplay().GetShaderFactory();
}

// graphics.defineEffect( kernel ): true when the effect was stored.
int DefineEffect(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    ShaderFactory* factory = Shaders(L);
    // Without a shader factory the && stops before the call and Lua gets false. UndefineEffect
    // works the same way.
    lua_pushboolean(L, factory && factory->DefineEffect(L, 1));
    return 1;
}

// graphics.undefineEffect( name ): true when a custom effect went.
int UndefineEffect(lua_State* L)
{
    ShaderFactory* factory = Shaders(L);
    lua_pushboolean(L, factory && factory->UndefineEffect(L, 1));
    return 1;
}

// graphics.listEffects( category ): the names of the category's effects,
// built in first, then the custom ones by their full names.
int ListEffects(lua_State* L)
{
    // A category that is not a string is passed on as null; CategoryForString decides what that
    // means.
    const ShaderTypes::Category category = ShaderTypes::CategoryForString(
        lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr);
    if (ShaderFactory* factory = Shaders(L))
    {
        factory->ListEffects(L, category);
    }
    else
    {
        // With no shader factory the script gets an empty table, so it can loop over the result
        // without testing for nil.
        lua_newtable(L);
    }
    return 1;
}

// graphics.newGradient( color1, color2, direction ): a gradient fill table.
int NewGradient(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TTABLE);
    luaL_checktype(L, 3, LUA_TSTRING);
    // Room for five fields: the four set in both modes and graphicsCompatibility, which is added
    // in version 1 compatibility.
    lua_createtable(L, 0, 5);
    // The colour tables are stored by reference, not copied, so a later change to color1 by the
    // script also shows in the gradient table.
    lua_pushvalue(L, 1);
    lua_setfield(L, -2, "color1");
    lua_pushvalue(L, 2);
    lua_setfield(L, -2, "color2");
    lua_pushvalue(L, 3);
    lua_setfield(L, -2, "direction");
    lua_pushliteral(L, "gradient");
    lua_setfield(L, -2, "type");
    if (LuaContext::GetRuntime(L)->GetDisplay().GetDefaults().IsV1Compatibility())
    {
        lua_pushinteger(L, 1);
        lua_setfield(L, -2, "graphicsCompatibility");
    }
    return 1;
}

// ------------------------------------------------------------ shell transforms from Lua

const char kShellTransformsMetatable[] = "graphics.ShellTransforms";

// One edit of a shader text: where fFind occurs, fText is inserted after it or put in its place.
// Rules with a lower fPriority are applied first.
struct ShellRule
{
    std::string fFind;
    std::string fText;
    int fPriority;
};

// The edits for the sources whose hint equals fName. The inserts are applied before the
// replacements.
struct ShellSegment
{
    std::string fName;
    std::vector<ShellRule> fInserts;
    std::vector<ShellRule> fReplaces;
};

// The segments a transform edits; shared by its Lua userdata and the effects
// that copied its block.
struct ShellTransformData
{
    // Starts at 1 for the Lua userdata that creates the data. RetainShellTransform adds and
    // removes the further shares.
    int fShares = 1;
    std::vector<ShellSegment> fSegments;
};

// Drops one share and deletes the data with the last one, so the caller must not use the pointer
// afterwards. Null is accepted, which covers a userdata that never got its data.
void ReleaseShellTransformData(ShellTransformData* data)
{
    if (data && --data->fShares == 0)
    {
        delete data;
    }
}

// The scratch block of a program: the output array, how many edited texts
// follow, then the edited texts.
struct ShellScratch
{
    const char** fOutput;
    std::uintptr_t fCount;
    // Declared with one slot but indexed up to the number of segments. The further slots lie in
    // the extra space that DefineShellTransform asks for, so the two must be changed together.
    char* fTexts[1];
};

// Applies the rules one after another to a single working copy, so each rule sees the result of
// those before it. A rule whose find text is absent changes nothing.
std::string EditSegment(const std::string& source, const ShellSegment& segment)
{
    std::string text = source;
    for (const ShellRule& rule : segment.fInserts)
    {
        const std::size_t at = text.find(rule.fFind);
        if (at != std::string::npos)
        {
            // Just the first match is edited: in "abc", the find text "b" with the text "X" gives
            // "abXc".
            text.insert(at + rule.fFind.size(), rule.fText);
        }
    }
    // The line breaks around the directive are needed because #error must stand on a line of its
    // own.
    static const char kTooManyLoops[] = "\n#error Too many loops\n";
    for (const ShellRule& rule : segment.fReplaces)
    {
        std::size_t lastAt = std::string::npos;
        int samePlace = 0;
        for (int count = 1;; ++count)
        {
            // Each round searches from the start again, so text produced by an earlier replacement
            // can match as well.
            const std::size_t at = text.find(rule.fFind);
            if (at == std::string::npos)
            {
                break;
            }
            // Counts hits in a row at one position. Replacing "a" by "aa" hits position 0 each
            // time, so samePlace reaches 10 in the tenth round. An empty find text also matches at
            // 0 and stops the same way; a match that moves on is stopped at the hundredth hit.
            samePlace = at == lastAt ? samePlace + 1 : 1;
            lastAt = at;
            // A rule whose text holds its own find text would never end.
            if (samePlace >= 10 || count >= 100)
            {
                // The directive makes the shader fail to compile with a readable message, where
                // the loop would otherwise run on.
                text.replace(at, rule.fFind.size(), kTooManyLoops);
                break;
            }
            text.replace(at, rule.fFind.size(), rule.fText);
        }
    }
    return text;
}

// Returns an array with one text per source: the caller's own pointer, or an edited copy. The
// array and the copies are recorded in the scratch block and stay valid until
// FinishShellTransform. Null is returned when an input is missing or the array cannot be
// allocated.
const char** BeginShellTransform(KorvelShellTransformParams* params, void* scratchBytes, void*)
{
    const ShellTransformData* data = static_cast<const ShellTransformData*>(params->userData);
    ShellScratch* scratch = static_cast<ShellScratch*>(scratchBytes);
    if (!data || !scratch || !params->sources || !params->hints)
    {
        return nullptr;
    }
    // At least one entry is requested because calloc may return null for a size of 0, which would
    // be taken for a failure here.
    const char** output = static_cast<const char**>(
        std::calloc(params->sourceCount ? params->sourceCount : 1, sizeof(const char*)));
    if (!output)
    {
        return nullptr;
    }
    scratch->fOutput = output;
    // Must be 0 before the first text is stored, since both the slot index and the loop in
    // FinishShellTransform depend on it.
    scratch->fCount = 0;
    for (unsigned i = 0; i < params->sourceCount; ++i)
    {
        // The source passes through uncopied unless a segment below replaces it.
        output[i] = params->sources[i];
        const char* name = params->hints[i];
        // The first segment named like the hint edits the source and ends the search. With one
        // segment and two sources of that hint, the first source uses up the single slot and the
        // second stays as it was.
        for (const ShellSegment& segment : data->fSegments)
        {
            // At most one edited text per entry fits the scratch block.
            if (!name || segment.fName != name || scratch->fCount >= data->fSegments.size())
            {
                continue;
            }
            const std::string edited =
                EditSegment(params->sources[i] ? params->sources[i] : "", segment);
            // Allocated with malloc to match the free in FinishShellTransform, with one byte more
            // for the terminator. If this fails, the entry keeps its unedited source.
            char* copy = static_cast<char*>(std::malloc(edited.size() + 1));
            if (!copy)
            {
                continue;
            }
            std::memcpy(copy, edited.c_str(), edited.size() + 1);
            scratch->fTexts[scratch->fCount++] = copy;
            output[i] = copy;
            break;
        }
    }
    return output;
}

// Frees what BeginShellTransform stored in the same block: the edited copies, then the array. The
// unedited sources are not touched, because fTexts holds just the copies. The fields are cleared,
// so a second call on the block frees nothing.
void FinishShellTransform(void* scratchBytes, void*)
{
    ShellScratch* scratch = static_cast<ShellScratch*>(scratchBytes);
    if (!scratch)
    {
        return;
    }
    for (std::uintptr_t i = 0; i < scratch->fCount; ++i)
    {
        std::free(scratch->fTexts[i]);
        scratch->fTexts[i] = nullptr;
    }
    scratch->fCount = 0;
    std::free(scratch->fOutput);
    scratch->fOutput = nullptr;
}

// The __gc handler of the transform userdata. It gives up the userdata's own share; the data lives
// on while effects hold others.
int CollectShellTransform(lua_State* L)
{
    ShellTransformData** box = static_cast<ShellTransformData**>(lua_touserdata(L, 1));
    if (box)
    {
        ReleaseShellTransformData(*box);
        *box = nullptr;
    }
    return 0;
}

// Reads a rule table: find text = key, text = value (or value.value with
// value.priority); other pairs are skipped.
void ReadShellRules(lua_State* L, int segment, const char* key, std::vector<ShellRule>& rules)
{
    lua_getfield(L, segment, key);
    if (lua_istable(L, -1))
    {
        // An absolute index, because the loop keeps pushing and a relative one would come to mean
        // another slot.
        const int table = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, table))
        {
            // Numeric keys must be skipped without lua_tostring: it would turn the key into a
            // string on the stack and confuse the next lua_next.
            if (lua_type(L, -2) == LUA_TSTRING)
            {
                ShellRule rule{lua_tostring(L, -2), std::string(), 0};
                bool ok = false;
                const int type = lua_type(L, -1);
                if (type == LUA_TSTRING || type == LUA_TNUMBER)
                {
                    // lua_tostring changes a number into a string in its slot, so the conversion
                    // is made on a copy that is popped again.
                    lua_pushvalue(L, -1);
                    rule.fText = lua_tostring(L, -1);
                    lua_pop(L, 1);
                    ok = true;
                }
                else if (type == LUA_TTABLE)
                {
                    // After this push the rule's table is at -2, which is why the next field is
                    // read from there. Both fields are popped together once the text has been
                    // copied.
                    lua_getfield(L, -1, "priority");
                    rule.fPriority = LuaNumber::ToInt(L, -1, 0);
                    lua_getfield(L, -2, "value");
                    const int valueType = lua_type(L, -1);
                    if (valueType == LUA_TSTRING || valueType == LUA_TNUMBER)
                    {
                        rule.fText = lua_tostring(L, -1);
                        ok = true;
                    }
                    lua_pop(L, 2);
                }
                if (ok)
                {
                    rules.push_back(rule);
                }
            }
            lua_pop(L, 1);
        }
        // lua_next gives no defined order, so priority is what a script can rely on: 5, 0 and -1
        // are applied as -1, 0, 5. Rules of equal priority keep the order in which the traversal
        // met them.
        std::stable_sort(rules.begin(), rules.end(),
                         [](const ShellRule& a, const ShellRule& b)
                         { return a.fPriority < b.fPriority; });
    }
    lua_pop(L, 1);
}

// graphics.defineShellTransform( params ): true when registered.
int DefineShellTransform(lua_State* L)
{
    // Bad arguments return false to the script instead of raising an error.
    if (!lua_istable(L, 1))
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_getfield(L, 1, "name");
    const int nameType = lua_type(L, -1);
    if (nameType != LUA_TSTRING && nameType != LUA_TNUMBER)
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    const std::string name = lua_tostring(L, -1);
    lua_pop(L, 1);

    // The userdata is made first, holding null and with its metatable set, and gets the data after
    // that. The collector so never meets an unset pointer, and a Lua error while the rules are
    // read still leaves the data to __gc.
    ShellTransformData** box =
        static_cast<ShellTransformData**>(lua_newuserdata(L, sizeof(ShellTransformData*)));
    *box = nullptr;
    // Nonzero the first time in a Lua state, so the metatable is filled once. __gc has to be set
    // before the metatable is sealed.
    if (luaL_newmetatable(L, kShellTransformsMetatable))
    {
        lua_pushcfunction(L, &CollectShellTransform);
        lua_setfield(L, -2, "__gc");
        Lua::SealMetatable(L, -1);
    }
    lua_setmetatable(L, -2);
    const int userdata = lua_gettop(L);
    *box = new ShellTransformData();
    ShellTransformData* data = *box;

    lua_pushnil(L);
    while (lua_next(L, 1))
    {
        // Each pair with a string key and a table value becomes a segment named by its key. The
        // key's type is tested first, so lua_tostring does not convert a key during the traversal.
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1) &&
            std::strcmp(lua_tostring(L, -2), "name") != 0)
        {
            ShellSegment segment;
            segment.fName = lua_tostring(L, -2);
            ReadShellRules(L, lua_gettop(L), "findAndInsertAfter", segment.fInserts);
            ReadShellRules(L, lua_gettop(L), "findAndReplace", segment.fReplaces);
            data->fSegments.push_back(std::move(segment));
        }
        lua_pop(L, 1);
    }

    KorvelShellTransform block;
    std::memset(&block, 0, sizeof block);
    block.size = sizeof(KorvelShellTransform);
    const std::size_t entries = data->fSegments.size();
    // Room for a ShellScratch with 8-byte pointers: 16 bytes for the array pointer and the count,
    // then 8 for each text. Three segments need 16 + 8 * 3 = 40 bytes; none or one gives 24, the
    // size of the struct as declared.
    block.extraSpace = unsigned(entries <= 1 ? 24 : 16 + 8 * entries);
    block.begin = &BeginShellTransform;
    block.finish = &FinishShellTransform;
    // A plain pointer that adds no share by itself. Copies of the block get theirs through
    // RetainShellTransform.
    block.userData = data;
    const bool registered = KorvelShaderRegisterShellTransform(L, name.c_str(), &block) != 0;
    if (registered)
    {
        // Kept until the transform is unregistered.
        lua_pushvalue(L, userdata);
        Shaders(L)->SetExternalInfo(L, name.c_str(), "shellTransform");
    }
    // Drops the userdata and anything above it before the result is pushed. After a failed
    // registration this function leaves no reference to it, so the collector frees the data.
    lua_settop(L, userdata - 1);
    lua_pushboolean(L, registered);
    return 1;
}

// graphics.defineVertexExtension( params ): true when registered.
int DefineVertexExtension(lua_State* L)
{
    if (!lua_istable(L, 1))
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_getfield(L, 1, "name");
    if (lua_type(L, -1) != LUA_TSTRING && lua_type(L, -1) != LUA_TNUMBER)
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    const std::string name = lua_tostring(L, -1);
    lua_pop(L, 1);

    // Starts with no support at all, so anything GetVertexAttributes does not fill in counts as
    // missing in the tests below.
    VertexAttributeSupport support{0, false, false, false, nullptr};
    LuaContext::GetRuntime(L)->GetDisplay().GetVertexAttributes(support);
    lua_getfield(L, 1, "instanceByID");
    const bool instanceByID = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    // Asking for instanceByID without the support for it returns false before an attribute is
    // read.
    if (instanceByID && !support.fSuffix)
    {
        lua_pushboolean(L, 0);
        return 1;
    }

    // The position in this list becomes the type code of the record: "byte" is 0, "float" 1 and
    // "int" 2. The null entry ends the search for an unknown name.
    static const char* const kTypes[] = {"byte", "float", "int", nullptr};
    std::vector<KorvelVertexExtensionAttribute> attributes;
    int slots = 0;
    bool valid = true;
    // Reads entries 1, 2, 3 and so on up to the first nil, so entries behind a gap are ignored. A
    // malformed entry raises a Lua error, while a value out of range or beyond the device's
    // support ends in false.
    for (int i = 1; valid; ++i)
    {
        lua_rawgeti(L, 1, i);
        if (lua_isnil(L, -1))
        {
            lua_pop(L, 1);
            break;
        }
        const int attribute = lua_gettop(L);
        if (!lua_istable(L, attribute))
        {
            return luaL_error(L,
                              "graphics.defineVertexExtension(): attribute %d: table expected, "
                              "got %s",
                              i, luaL_typename(L, attribute));
        }
        lua_getfield(L, attribute, "name");
        lua_getfield(L, attribute, "type");
        if (lua_type(L, -2) != LUA_TSTRING)
        {
            return luaL_argerror(L, 1, "each attribute needs a string 'name'");
        }
        if (lua_type(L, -1) != LUA_TSTRING)
        {
            return luaL_argerror(L, 1, "each attribute needs a string 'type'");
        }
        KorvelVertexExtensionAttribute record;
        std::memset(&record, 0, sizeof record);
        record.name = lua_tostring(L, -2); // the params table keeps the string
        const char* type = lua_tostring(L, -1);
        int code = 0;
        while (kTypes[code] && std::strcmp(kTypes[code], type) != 0)
        {
            ++code;
        }
        if (!kTypes[code])
        {
            return luaL_argerror(L, 1, lua_pushfstring(L, "invalid option '%s'", type));
        }
        record.type = unsigned(code);
        lua_pop(L, 2);

        lua_getfield(L, attribute, "normalized");
        record.normalized = lua_toboolean(L, -1) ? 1 : 0;
        lua_getfield(L, attribute, "componentCount");
        // A missing componentCount means 1. The last argument of ToInt is 0 here and -1 for the
        // two fields below, values that the range test refuses.
        const int components = lua_isnil(L, -1) ? 1 : LuaNumber::ToInt(L, -1, 0);
        lua_getfield(L, attribute, "instancesToReplicate");
        int replicate = lua_isnil(L, -1) ? 0 : LuaNumber::ToInt(L, -1, -1);
        lua_getfield(L, attribute, "windowSize");
        const int window = lua_isnil(L, -1) ? 0 : LuaNumber::ToInt(L, -1, -1);
        lua_getfield(L, attribute, "instanced");
        const bool instanced = lua_toboolean(L, -1) != 0;
        // Removes the attribute's table and its five fields in one step, so each round starts with
        // the same stack.
        lua_settop(L, attribute - 1);

        if (components < 1 || components > 4 || replicate < 0 || window < 0 || window > 99)
        {
            valid = false;
            break;
        }
        // An attribute takes one slot, or as many as its window is wide: window sizes 4 and 0
        // together need 4 + 1 = 5. The sum is tested after each attribute, so the first one that
        // exceeds the limit ends the loop.
        slots += std::max(window, 1);
        if (slots > support.fMaxCount)
        {
            valid = false;
            break;
        }
        // An attribute that is instanced or has a window but gives no rate gets 1. This must come
        // before the support test, which would otherwise see a rate of 0 and let it through.
        if (replicate == 0 && (instanced || window != 0))
        {
            replicate = 1;
        }
        // A rate of 0 needs no instancing support, 1 needs divisors, and 2 or more needs both
        // divisors and fHasPerInstance.
        if ((replicate > 0 && !support.fHasDivisors) || (replicate > 1 && !support.fHasPerInstance))
        {
            valid = false;
            break;
        }
        record.components = static_cast<unsigned char>(components);
        record.windowSize = static_cast<unsigned short>(window);
        record.instanceRate = unsigned(replicate);
        attributes.push_back(record);
    }
    bool registered = false;
    // An empty list registers nothing and returns false.
    if (valid && !attributes.empty())
    {
        KorvelVertexExtension extension;
        std::memset(&extension, 0, sizeof extension);
        extension.size = sizeof(KorvelVertexExtension);
        extension.instanceByID = instanceByID ? 1 : 0;
        extension.count = unsigned(attributes.size());
        // Points into the local vector, so it is taken after the last push_back, which could move
        // the elements, and is good just for the call below.
        extension.attributes = attributes.data();
        registered = KorvelGeometryRegisterVertexExtension(L, name.c_str(), &extension) != 0;
    }
    lua_pushboolean(L, registered);
    return 1;
}

// The library index must be absolute, because each function is pushed above the table before it is
// stored.
void RegisterEffectFunctions(lua_State* L, int library)
{
    static const luaL_Reg kFunctions[] = {{"newGradient", &NewGradient},
                                          {"defineEffect", &DefineEffect},
                                          {"defineShellTransform", &DefineShellTransform},
                                          {"defineVertexExtension", &DefineVertexExtension},
                                          {"listEffects", &ListEffects},
                                          {"undefineEffect", &UndefineEffect},
                                          {nullptr, nullptr}};
    for (const luaL_Reg* f = kFunctions; f->name; ++f)
    {
        Lua::PushFunction(L, f->func);
        lua_setfield(L, library, f->name);
    }
}

} // namespace

// Adds or drops a share for a copy of the block, so each retain needs one release. The begin
// pointer shows that the block was made by DefineShellTransform; userData of another block has an
// unknown type and is left alone.
void LuaLibGraphics::RetainShellTransform(const KorvelShellTransform& block, bool retain)
{
    if (block.begin != &BeginShellTransform || !block.userData)
    {
        return;
    }
    ShellTransformData* data = static_cast<ShellTransformData*>(block.userData);
    if (retain)
        ++data->fShares;
    else
        ReleaseShellTransformData(data);
}

void LuaLibGraphics::Open(lua_State* L)
{
    // Both metatables are registered before a script can call newImageSheet or newMask.
    ImageSheet::RegisterMetatable(L);
    FilePath::RegisterMetatable(L);
    lua_getglobal(L, "graphics");
    // An existing `graphics` table is extended, so fields already in it survive unless they share
    // a name with one set here. Otherwise a new table is made, and duplicated because
    // lua_setglobal pops one reference.
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "graphics");
    }
    lua_pushcfunction(L, &ImageSheet::NewFromLua);
    lua_setfield(L, -2, "newImageSheet");
    lua_pushcfunction(L, &NewTexture);
    lua_setfield(L, -2, "newTexture");
    lua_pushcfunction(L, &ReleaseTextures);
    lua_setfield(L, -2, "releaseTextures");
    lua_pushcfunction(L, &NewMask);
    lua_setfield(L, -2, "newMask");
    lua_pushcfunction(L, &GetFontMetrics);
    lua_setfield(L, -2, "getFontMetrics");
    lua_pushcfunction(L, &LuaLibGraphics::NewOutline);
    lua_setfield(L, -2, "newOutline");
    // The table is on top of the stack here, so lua_gettop gives its absolute index. The pop that
    // follows leaves the stack as Open found it.
    RegisterEffectFunctions(L, lua_gettop(L));
    lua_pop(L, 1);
}

} // namespace Qel
