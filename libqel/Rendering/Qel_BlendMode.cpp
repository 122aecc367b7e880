/*
 * Maps blend types to source and destination factors for colour and alpha, and finds factors by
 * name or GL code. Two tables indexed by Param serve the lookups. The type constructor sends
 * premultiplied and Porter-Duff cases to PorterDuffFactors, which yields one pair for both
 * channels; the remaining types go through a separate switch for straight alpha.
 */
#include "Qel_BlendMode.hpp"

#include <cstring>

namespace Qel
{

namespace
{
// Ordered as Param, because StringForParam indexes it and ParamForString returns the matching
// position.
const char* const kParamNames[BlendMode::kNumParams] = {"zero",
                                                        "one",
                                                        "srcColor",
                                                        "oneMinusSrcColor",
                                                        "dstColor",
                                                        "oneMinusDstColor",
                                                        "srcAlpha",
                                                        "oneMinusSrcAlpha",
                                                        "dstAlpha",
                                                        "oneMinusDstAlpha",
                                                        "srcAlphaSaturate"};

// Also ordered as Param, not by GL value: 0x306 sits in slot 4, so ParamForGLenum(0x306) gives
// kDstColor.
const int kParamGLenums[BlendMode::kNumParams] = {0,     1,     0x300, 0x301, 0x306, 0x307,
                                                  0x302, 0x303, 0x304, 0x305, 0x308};

// (source, destination) of each blend type used with premultiplied alpha;
// colour and alpha share the pair.
void PorterDuffFactors(int type, BlendMode::Param& src, BlendMode::Param& dst)
{
    using B = BlendMode;
    // The pair weights source and destination before they are added. With srcOver, premultiplied
    // red (0.5, 0, 0, 0.5) on opaque white gives 0.5 + 1 * (1 - 0.5) = 1 for red and 0.5 for
    // green.
    switch (type)
    {
    case RenderTypes::kAdditive:
        src = B::kOne, dst = B::kOne;
        break;
    case RenderTypes::kScreen:
        src = B::kOne, dst = B::kOneMinusSrcColor;
        break;
    case RenderTypes::kMultiply:
        src = B::kDstColor, dst = B::kOneMinusSrcAlpha;
        break;
    case RenderTypes::kClear:
        src = B::kZero, dst = B::kZero;
        break;
    case RenderTypes::kSrc:
        src = B::kOne, dst = B::kZero;
        break;
    case RenderTypes::kDst:
        src = B::kZero, dst = B::kOne;
        break;
    case RenderTypes::kDstOver:
        src = B::kOneMinusDstAlpha, dst = B::kOne;
        break;
    case RenderTypes::kSrcIn:
        src = B::kDstAlpha, dst = B::kZero;
        break;
    case RenderTypes::kDstIn:
        src = B::kZero, dst = B::kSrcAlpha;
        break;
    case RenderTypes::kSrcOut:
        src = B::kOneMinusDstAlpha, dst = B::kZero;
        break;
    case RenderTypes::kDstOut:
        src = B::kZero, dst = B::kOneMinusSrcAlpha;
        break;
    case RenderTypes::kSrcAtop:
        src = B::kDstAlpha, dst = B::kOneMinusSrcAlpha;
        break;
    case RenderTypes::kDstAtop:
        src = B::kOneMinusDstAlpha, dst = B::kSrcAlpha;
        break;
    case RenderTypes::kXor:
        src = B::kOneMinusDstAlpha, dst = B::kOneMinusSrcAlpha;
        break;
    default: // normal, srcOver, custom and anything else
        src = B::kOne, dst = B::kOneMinusSrcAlpha;
        break;
    }
}
} // namespace

// Returns null outside 0 to 10, which covers kNumParams and kUnknown.
const char* BlendMode::StringForParam(int param)
{
    return (param >= 0 && param < kNumParams) ? kParamNames[param] : nullptr;
}

// The match is exact and case-sensitive; a null or unmatched name gives kUnknown, which lies
// outside both tables.
BlendMode::Param BlendMode::ParamForString(const char* name)
{
    if (name)
    {
        for (int i = 0; i < kNumParams; ++i)
        {
            if (std::strcmp(name, kParamNames[i]) == 0)
            {
                return static_cast<Param>(i);
            }
        }
    }
    return kUnknown;
}

// An unmatched code gives kZero, not kUnknown, so the result cannot be told from that of a real 0.
BlendMode::Param BlendMode::ParamForGLenum(int glEnum)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        if (kParamGLenums[i] == glEnum)
        {
            return static_cast<Param>(i);
        }
    }
    return kZero;
}

BlendMode::BlendMode()
    : fSrcColor(kOne), fDstColor(kOneMinusSrcAlpha), fSrcAlpha(kOne), fDstAlpha(kOneMinusSrcAlpha)
{
}

BlendMode::BlendMode(Param srcColor, Param dstColor, Param srcAlpha, Param dstAlpha)
    : fSrcColor(srcColor), fDstColor(dstColor), fSrcAlpha(srcAlpha), fDstAlpha(dstAlpha)
{
}

BlendMode::BlendMode(RenderTypes::BlendType type, bool premultiplied)
{
    // The range test relies on the enumerators from kDstOver to kXor being contiguous; a value
    // added between them would count as Porter-Duff and ignore the premultiplied flag.
    bool porterDuff = type == RenderTypes::kClear || type == RenderTypes::kSrc ||
                      type == RenderTypes::kDst ||
                      (type >= RenderTypes::kDstOver && type <= RenderTypes::kXor);
    if (premultiplied || porterDuff)
    {
        PorterDuffFactors(type, fSrcColor, fDstColor);
        fSrcAlpha = fSrcColor;
        fDstAlpha = fDstColor;
        return;
    }
    // For straight alpha, additive, screen and the default use kSrcAlpha as the source colour
    // factor, so blending does the multiplication that premultiplied pixels already carry.
    switch (type)
    {
    case RenderTypes::kAdditive:
        fSrcColor = fSrcAlpha = kSrcAlpha;
        fDstColor = fDstAlpha = kOne;
        break;
    case RenderTypes::kScreen:
        fSrcColor = fSrcAlpha = kSrcAlpha;
        fDstColor = fDstAlpha = kOneMinusSrcColor;
        break;
    case RenderTypes::kMultiply:
        fSrcColor = fSrcAlpha = kDstColor;
        fDstColor = fDstAlpha = kOneMinusSrcAlpha;
        break;
    default:
        fSrcColor = kSrcAlpha;
        fDstColor = kOneMinusSrcAlpha;
        // Alpha takes kOne so that it is not multiplied by itself: source alpha 0.5 over
        // destination alpha 0 stays 0.5, where kSrcAlpha would give 0.25.
        fSrcAlpha = kOne;
        fDstAlpha = kOneMinusSrcAlpha;
        break;
    }
}

bool BlendMode::operator==(const BlendMode& other) const
{
    return fSrcColor == other.fSrcColor && fDstColor == other.fDstColor &&
           fSrcAlpha == other.fSrcAlpha && fDstAlpha == other.fDstAlpha;
}

} // namespace Qel
