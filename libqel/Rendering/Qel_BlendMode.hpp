/*
 * Holds the source and destination factors for colour and alpha as one comparable value, built
 * from explicit factors or a blend type, with lookups by name and GL code.
 */
#pragma once

#include "Qel_RenderTypes.hpp"

#include <cstdint>

namespace Qel
{

// Colour and alpha blend factors.
class BlendMode
{
public:
    // Values double as table indices, so a new factor must also extend the name and GL tables and
    // kNumParams.
    enum Param : std::int32_t
    {
        kZero = 0,
        kOne,
        kSrcColor,
        kOneMinusSrcColor,
        kDstColor,
        kOneMinusDstColor,
        kSrcAlpha,
        kOneMinusSrcAlpha,
        kDstAlpha,
        kOneMinusDstAlpha,
        kSrcAlphaSaturate,
        kNumParams = 11,
        kUnknown = 12,
    };

    static const char* StringForParam(int param);
    static Param ParamForString(const char* name);
    static Param ParamForGLenum(int glEnum);

    // Premultiplied normal blending.
    BlendMode();
    BlendMode(Param srcColor, Param dstColor, Param srcAlpha, Param dstAlpha);
    BlendMode(RenderTypes::BlendType type, bool premultiplied);

    bool operator==(const BlendMode& other) const;
    bool operator!=(const BlendMode& other) const { return !(*this == other); }

    Param fSrcColor;
    Param fDstColor;
    Param fSrcAlpha;
    Param fDstAlpha;
};

} // namespace Qel
