/*
 * Gives Lua access to single channels of a gradient's end colours. ValueForKey and SetValueForKey
 * both check that the paint is a gradient and split the key with ParseKey, handing over to
 * BitmapPaintAdapter when either step fails. Reads take the premultiplied texels while writes edit
 * the colour as given, so a value read back can differ from the one set.
 */
#include "Qel_GradientPaintAdapter.hpp"

#include "Qel_GradientPaint.hpp"
#include "Qel_RGBA.hpp"

#include <lua.hpp>

#include <cstring>

namespace Qel
{

namespace
{

// Which end (1 or 2) and channel (0..3) a key names; false for other keys.
bool ParseKey(const char* key, int& end, int& channel)
{
    // The length is checked before key[1] is read. "g2" gives channel 1 and end 2; on false both
    // outputs keep their old values.
    if (!key || std::strlen(key) != 2 || (key[1] != '1' && key[1] != '2'))
        return false;
    const char* channels = "rgba";
    const char* found = std::strchr(channels, key[0]);
    if (!found || !key[0])
        return false;
    channel = int(found - channels);
    end = key[1] - '0';
    return true;
}

// The base class has a protected constructor, so Constant needs this subclass to make its single
// instance.
class GradientPaintAdapterConstant : public GradientPaintAdapter
{
};

} // namespace

const GradientPaintAdapter& GradientPaintAdapter::Constant()
{
    static const GradientPaintAdapterConstant sAdapter;
    return sAdapter;
}

const char* const* GradientPaintAdapter::GetKeys(unsigned& count) const
{
    static const char* const kOwnKeys[] = {"r1", "g1", "b1", "a1", "r2", "g2", "b2", "a2"};
    count = sizeof kOwnKeys / sizeof kOwnKeys[0];
    return kOwnKeys;
}

int GradientPaintAdapter::ValueForKey(Paint* paint, lua_State* L, const char* key) const
{
    GradientPaint* gradient =
        paint ? static_cast<GradientPaint*>(paint->AsPaint(Paint::kGradient)) : nullptr;
    int end = 0;
    int channel = 0;
    if (!gradient || !ParseKey(key, end, channel))
    {
        return BitmapPaintAdapter::ValueForKey(paint, L, key);
    }
    const std::uint32_t color = end == 1 ? gradient->GetColor1() : gradient->GetColor2();
    // With alpha 0 the r, g and b keys read 0, whatever colour was set.
    lua_pushnumber(L, float((color >> (8 * channel)) & 0xFF) * kByteToUnit);
    return 1;
}

bool GradientPaintAdapter::SetValueForKey(Paint* paint, lua_State* L, const char* key,
                                          int valueIndex) const
{
    GradientPaint* gradient =
        paint ? static_cast<GradientPaint*>(paint->AsPaint(Paint::kGradient)) : nullptr;
    int end = 0;
    int channel = 0;
    if (!gradient || !ParseKey(key, end, channel))
    {
        return BitmapPaintAdapter::SetValueForKey(paint, L, key, valueIndex);
    }
    // 0..1 (a value past either end takes that end; not-a-number is 0), on
    // the colour as given: the whole strip is made again from it.
    double value = lua_tonumber(L, valueIndex);
    value = value > 1.0 ? 1.0 : (value > 0.0 ? value : 0.0);
    // The fraction is dropped: 0.5 gives 127.5, stored as 127.
    const std::uint32_t byte = std::uint32_t(value * 255.0);
    const std::uint32_t shift = 8u * std::uint32_t(channel);
    std::uint32_t color = end == 1 ? gradient->GetEndColor1() : gradient->GetEndColor2();
    // Clears one channel and puts the new byte there; for "b1" the shift is 16 and the other 24
    // bits stay.
    color = (color & ~(0xFFu << shift)) | (byte << shift);
    if (end == 1)
        gradient->SetColor1(color);
    else
        gradient->SetColor2(color);
    return true;
}

} // namespace Qel
