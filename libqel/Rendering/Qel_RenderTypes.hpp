#pragma once

#include <cstdint>

namespace Qel
{

class BlendMode;

namespace RenderTypes
{

enum BlendType
{
    kNormal = 0,
    kAdditive,
    kScreen,
    kMultiply,
    kClear,
    kSrc,
    kDst,
    kSrcOver,
    kDstOver,
    kSrcIn,
    kDstIn,
    kSrcOut,
    kDstOut,
    kSrcAtop,
    kDstAtop,
    kXor,
    kCustom,
    kNumBlendTypes
};

enum BlendEquation : std::int32_t
{
    kAddEquation = 0,
    kSubtractEquation,
    kReverseSubtractEquation,
    kDisabledEquation,
};

// Note the order: these are the codes of display defaults and Lua properties;
// `Texture::Filter` uses the opposite one.
enum TextureFilter
{
    kLinearTextureFilter = 0,
    kNearestTextureFilter,
};

enum TextureWrap
{
    kClampToEdgeWrap = 0,
    kRepeatWrap,
    kMirroredRepeatWrap,
};

const char* StringForBlendType(int type);
BlendType BlendTypeForString(const char* name);
BlendType BlendTypeForBlendMode(const BlendMode& mode, bool premultiplied);
BlendType PorterDuffForBlendMode(const BlendMode& mode);

const char* StringForBlendEquation(int equation);
BlendEquation BlendEquationForString(const char* name);

TextureFilter TextureFilterForString(const char* name);
const char* StringForTextureFilter(int filter);
TextureWrap TextureWrapForString(const char* name);
const char* StringForTextureWrap(int wrap);

// Between the texture's own enums (nearest 0, linear 1) and these.
int ConvertTextureFilterToTexture(int filter);
int ConvertTextureFilterFromTexture(int filter);
int ConvertTextureWrap(int wrap);

} // namespace RenderTypes
} // namespace Qel
