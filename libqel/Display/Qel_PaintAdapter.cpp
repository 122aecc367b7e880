/*
 * Translates Lua reads and writes of a paint's properties into calls on Paint. Both directions try
 * the single-letter colour channels first and then compare the remaining names one by one. The
 * result of a write says whether the key was recognised, not whether the value was accepted. The
 * adapter holds no state, so one shared instance can serve many paints.
 */
#include "Qel_PaintAdapter.hpp"

#include "KorvelLua.h"
#include "Qel_BlendMode.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_MPaintObserver.hpp"
#include "Qel_Paint.hpp"
#include "Qel_RGBA.hpp"
#include "Qel_RenderTypes.hpp"
#include "Qel_Shader.hpp"
#include "Qel_ShaderData.hpp"
#include "Qel_ShaderFactory.hpp"
#include "Qel_ShaderTypes.hpp"

#include <lua.hpp>

#include <cstring>

namespace Qel
{

namespace
{

// Channel of the packed colour for "r", "g", "b", "a"; -1 for other keys.
int ChannelForKey(const char* key)
{
    // Accepts exactly one character; key[1] is read only once key[0] is known not to be the
    // terminator.
    if (!key || !key[0] || key[1])
        return -1;
    switch (key[0])
    {
    case 'r':
        return 0;
    case 'g':
        return 1;
    case 'b':
        return 2;
    case 'a':
        return 3;
    default:
        return -1;
    }
}

BlendMode::Param ParamField(lua_State* L, int table, const char* field)
{
    lua_getfield(L, table, field);
    // The type test keeps numbers from being taken as names. The lookup has to finish before the
    // pop, because the string belongs to Lua.
    const BlendMode::Param param =
        BlendMode::ParamForString(lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr);
    lua_pop(L, 1);
    return param;
}

// A value that is not a string, such as nil, removes the effect, and so does any write to a paint
// without an observer, since the factory is reached through it.
void SetEffectFromLua(Paint& paint, lua_State* L, int valueIndex)
{
    MPaintObserver* observer = paint.GetObserver();
    if (!observer || lua_type(L, valueIndex) != LUA_TSTRING)
    {
        paint.SetEffect(nullptr);
        return;
    }
    const ShaderTypes::EffectName name = ShaderTypes::ParseEffectName(lua_tostring(L, valueIndex));
    ShaderFactory* factory = observer->GetShaderFactory();
    bool refused = false;
    Shader* shader = factory ? factory->FindOrLoad(name, refused) : nullptr;
    if (shader)
    {
        // An effect that cannot read this geometry's vertex extensions is
        // refused and the current effect stays.
        const Geometry* geometry = observer->GetPaintGeometry(paint);
        if (geometry && !shader->IsCompatible(*geometry))
        {
            // Until SetEffect takes the shader it belongs to this function, so a refused one is
            // deleted here.
            delete shader;
            return;
        }
    }
    else if (factory && !refused)
    {
        // (An effect that exists but could not be loaded said why already.)
        KorvelLuaWarning(L, "no effect named '%s'; the fill's effect is removed",
                         lua_tostring(L, valueIndex));
    }
    // Also reached with null, after an unknown name, a failed load or a missing factory; the
    // current effect is then removed.
    paint.SetEffect(shader);
}

// Both colour factors are required, otherwise the blend stays as it was. Alpha factors fall back
// to the colour ones: a table with only srcColor A and dstColor B gives (A, B, A, B).
void SetBlendModeFromTable(Paint& paint, lua_State* L, int table)
{
    const BlendMode::Param srcColor = ParamField(L, table, "srcColor");
    const BlendMode::Param dstColor = ParamField(L, table, "dstColor");
    BlendMode::Param srcAlpha = ParamField(L, table, "srcAlpha");
    BlendMode::Param dstAlpha = ParamField(L, table, "dstAlpha");
    if (srcColor == BlendMode::kUnknown || dstColor == BlendMode::kUnknown)
    {
        return;
    }
    if (srcAlpha == BlendMode::kUnknown)
        srcAlpha = srcColor;
    if (dstAlpha == BlendMode::kUnknown)
        dstAlpha = dstColor;
    paint.SetBlendMode(BlendMode(srcColor, dstColor, srcAlpha, dstAlpha));
}

class PaintAdapterConstant : public PaintAdapter
{
};

} // namespace

const PaintAdapter& PaintAdapter::Constant()
{
    static const PaintAdapterConstant sAdapter;
    return sAdapter;
}

const char* const* PaintAdapter::GetKeys(unsigned& count) const
{
    static const char* const kKeys[] = {"r", "g", "b", "a", "effect", "blendMode", "blendEquation"};
    count = sizeof kKeys / sizeof kKeys[0];
    return kKeys;
}

int PaintAdapter::ValueForKey(Paint* paint, lua_State* L, const char* key) const
{
    if (!paint || !key)
    {
        return 0;
    }
    const int channel = ChannelForKey(key);
    if (channel >= 0)
    {
        // For "g" the channel is 1, so 0xFF804020 is shifted right by 8 and masked to 0x40.
        const std::uint32_t byte = (paint->GetColor() >> (8 * channel)) & 0xFF;
        lua_pushnumber(L, float(byte) * kByteToUnit);
        return 1;
    }
    if (std::strcmp(key, "effect") == 0)
    {
        paint->PushEffect(L);
        return 1;
    }
    if (std::strcmp(key, "blendMode") == 0)
    {
        lua_pushstring(L, RenderTypes::StringForBlendType(paint->GetBlend()));
        return 1;
    }
    if (std::strcmp(key, "blendEquation") == 0)
    {
        lua_pushstring(L, RenderTypes::StringForBlendEquation(paint->GetBlendEquation()));
        return 1;
    }
    return 0;
}

bool PaintAdapter::SetValueForKey(Paint* paint, lua_State* L, const char* key, int valueIndex) const
{
    if (!paint || !key)
    {
        return false;
    }
    const int channel = ChannelForKey(key);
    if (channel >= 0)
    {
        // Clamped to 0..1; NaN is 0, as for every colour component.
        const std::uint32_t byte = LuaNumber::UnitToByte(lua_tonumber(L, valueIndex));
        const std::uint32_t shift = 8u * std::uint32_t(channel);
        // Replaces one byte and keeps the other three: writing 0x10 to "b" of 0xFF804020 clears
        // bits 16 to 23, giving 0xFF004020, then 0xFF104020.
        const std::uint32_t color = (paint->GetColor() & ~(0xFFu << shift)) | (byte << shift);
        paint->SetColor(color);
        return true;
    }
    if (std::strcmp(key, "effect") == 0)
    {
        SetEffectFromLua(*paint, L, valueIndex);
        return true;
    }
    if (std::strcmp(key, "blendMode") == 0)
    {
        // A string names a preset and a table gives the separate factors. Other types leave the
        // blend alone, yet the key still counts as handled.
        if (lua_type(L, valueIndex) == LUA_TSTRING)
        {
            paint->SetBlend(RenderTypes::BlendTypeForString(lua_tostring(L, valueIndex)));
        }
        else if (lua_istable(L, valueIndex))
        {
            SetBlendModeFromTable(*paint, L, valueIndex);
        }
        return true;
    }
    if (std::strcmp(key, "blendEquation") == 0)
    {
        const char* name = nullptr;
        const int type = lua_type(L, valueIndex);
        if (type == LUA_TSTRING || type == LUA_TNUMBER)
        {
            // A copy: converting a number in place would change the caller's value.
            lua_pushvalue(L, valueIndex);
            name = lua_tostring(L, -1);
        }
        // The name points into the copy on the stack, so the pop comes after this call. For other
        // value types nothing was pushed and the lookup receives null.
        paint->SetBlendEquation(RenderTypes::BlendEquationForString(name));
        if (name)
            lua_pop(L, 1);
        return true;
    }
    return false;
}

} // namespace Qel
