/*
 * Translates between the enum codes of blending and texture settings and their names or the
 * texture's own codes, and recognises which named blend type a BlendMode corresponds to. Unknown
 * names, null names and out-of-range codes fall back to a default instead of failing.
 * BlendTypeForBlendMode tries the first four types itself and hands the rest to
 * PorterDuffForBlendMode.
 */
#include "Qel_RenderTypes.hpp"

#include "Qel_BlendMode.hpp"

#include <cstring>

namespace Qel
{
namespace RenderTypes
{

namespace
{
// Indexed by BlendType, so the order must follow the enum; the last entry, "custom", sits at
// kNumBlendTypes - 1.
const char* const kBlendTypeNames[kNumBlendTypes] = {
    "normal", "add",   "screen", "multiply", "clear",   "src",     "dst", "srcOver", "dstOver",
    "srcIn",  "dstIn", "srcOut", "dstOut",   "srcAtop", "dstAtop", "xor", "custom"};

bool Equal(const char* a, const char* b)
{
    // Only the first argument may be null; the second is a literal or a table entry.
    return a && std::strcmp(a, b) == 0;
}
} // namespace

const char* StringForBlendType(int type)
{
    return (type >= 1 && type < kNumBlendTypes) ? kBlendTypeNames[type] : kBlendTypeNames[0];
}

BlendType BlendTypeForString(const char* name)
{
    for (int i = 0; i < kNumBlendTypes; ++i)
    {
        if (Equal(name, kBlendTypeNames[i]))
        {
            return static_cast<BlendType>(i);
        }
    }
    return kNormal;
}

BlendType BlendTypeForBlendMode(const BlendMode& mode, bool premultiplied)
{
    // Built once; blend modes are plain values, so statics need no teardown.
    static const BlendMode kStraight[4] = {BlendMode(kNormal, false), BlendMode(kAdditive, false),
                                           BlendMode(kScreen, false), BlendMode(kMultiply, false)};
    static const BlendMode kPremultiplied[4] = {
        BlendMode(kNormal, true), BlendMode(kAdditive, true), BlendMode(kScreen, true),
        BlendMode(kMultiply, true)};
    const BlendMode* references = premultiplied ? kPremultiplied : kStraight;
    for (int i = 0; i < 4; ++i)
    {
        if (references[i] == mode)
        {
            // The index doubles as the enum value, which holds only while kNormal, kAdditive,
            // kScreen and kMultiply are 0 to 3 in the order of both arrays.
            return static_cast<BlendType>(i);
        }
    }
    return PorterDuffForBlendMode(mode);
}

BlendType PorterDuffForBlendMode(const BlendMode& mode)
{
    static const BlendType kTypes[] = {kClear, kSrc,    kDst,    kSrcOver, kDstOver, kSrcIn,
                                       kDstIn, kSrcOut, kDstOut, kSrcAtop, kDstAtop, kXor};
    // The types searched below stand for one pair of factors shared by colour and alpha, so a mode
    // that sets them apart is taken as custom without a search.
    if (mode.fSrcColor != mode.fSrcAlpha || mode.fDstColor != mode.fDstAlpha)
    {
        return kCustom;
    }
    for (BlendType type : kTypes)
    {
        // Each candidate is built in its premultiplied form and the first equal one wins, so the
        // order of kTypes decides between types with equal factors.
        if (BlendMode(type, true) == mode)
        {
            return type;
        }
    }
    return kCustom;
}

const char* StringForBlendEquation(int equation)
{
    switch (equation)
    {
    case kSubtractEquation:
        return "subtract";
    case kReverseSubtractEquation:
        return "reverseSubtract";
    case kDisabledEquation:
        return "disabled";
    default:
        return "add";
    }
}

BlendEquation BlendEquationForString(const char* name)
{
    if (Equal(name, "subtract"))
    {
        return kSubtractEquation;
    }
    if (Equal(name, "reverseSubtract"))
    {
        return kReverseSubtractEquation;
    }
    if (Equal(name, "disabled"))
    {
        return kDisabledEquation;
    }
    return kAddEquation;
}

TextureFilter TextureFilterForString(const char* name)
{
    return Equal(name, "nearest") ? kNearestTextureFilter : kLinearTextureFilter;
}

const char* StringForTextureFilter(int filter)
{
    return filter == kNearestTextureFilter ? "nearest" : "linear";
}

TextureWrap TextureWrapForString(const char* name)
{
    if (Equal(name, "repeat"))
    {
        return kRepeatWrap;
    }
    if (Equal(name, "mirroredRepeat"))
    {
        return kMirroredRepeatWrap;
    }
    return kClampToEdgeWrap;
}

const char* StringForTextureWrap(int wrap)
{
    switch (wrap)
    {
    case kRepeatWrap:
        return "repeat";
    case kMirroredRepeatWrap:
        return "mirroredRepeat";
    default:
        return "clampToEdge";
    }
}

// Texture::Filter: nearest 0, linear 1.
int ConvertTextureFilterToTexture(int filter)
{
    return filter == kNearestTextureFilter ? 0 : 1;
}

int ConvertTextureFilterFromTexture(int filter)
{
    return filter == 0 ? kNearestTextureFilter : kLinearTextureFilter;
}

int ConvertTextureWrap(int wrap)
{
    // Wrap codes from 0 to 2 pass through unchanged; anything else, such as 3 or -1, becomes 0,
    // kClampToEdgeWrap.
    return (wrap >= 0 && wrap <= 2) ? wrap : 0;
}

} // namespace RenderTypes
} // namespace Qel
