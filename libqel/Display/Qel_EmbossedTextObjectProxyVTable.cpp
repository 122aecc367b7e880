/*
 * Answers Lua property reads on embossed text objects. ValueForKey looks the key up in a hash over
 * kKeys, then pushes a C function or passes the read to the text table. The pushed functions find
 * their object again through Self, from argument 1, and do nothing when that is not embossed text.
 * Colours given as Lua tables are packed into one integer before they reach the object.
 */
#include "Qel_EmbossedTextObjectProxyVTable.hpp"

#include "Qel_Display.hpp"
#include "Qel_DisplayObjectProxyVTable.hpp"
#include "Qel_EmbossedTextObject.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_StringHash.hpp"

#include <lua.hpp>

#include <cstring>
#include <string>

namespace Qel
{

namespace
{
namespace EmbossedTextObjectProxyVTableLocal
{

// Must stay in the order of Key below: the hash's answer for a name is compared with those
// constants in ValueForKey.
const char* const kKeys[] = {"setText", "setSize", "setEmbossColor", "setTextColor",
                             "setFillColor"};

enum Key
{
    kSetText = 0,
    kSetSize,
    kSetEmbossColor,
    kSetTextColor,
    kSetFillColor,
    kNumKeys
};

// Built on the first lookup and kept for later ones. A name outside kKeys matches no case in
// ValueForKey and goes to the parent table.
const StringHash& Hash(lua_State* L)
{
    static const StringHash sHash(LuaContext::GetAllocator(L), kKeys, kNumKeys, kNumKeys, 0, 1,
                                  __FILE__, __LINE__);
    return sHash;
}

EmbossedTextObject* Self(lua_State* L)
{
    DisplayObject* object = DisplayObjectProxyVTable::GetObject(L, 1);
    // The function may be called from Lua with some other display object as argument 1, so the
    // kind is tested before the static_cast relies on it.
    if (!object || !object->ProxyVTable().IsKindOf(EmbossedTextObjectProxyVTable::Constant()))
    {
        return nullptr;
    }
    return static_cast<EmbossedTextObject*>(object);
}

int SetText(lua_State* L)
{
    if (EmbossedTextObject* text = Self(L))
    {
        // lua_tostring turns a number into a string in place, so it works on a copy and the
        // caller's argument keeps its type. The copy stays on the stack until SetText returns
        // because it keeps the characters alive. A nil or a table yields null and sets an empty
        // text.
        lua_pushvalue(L, 2);
        const char* value = lua_tostring(L, -1);
        text->SetText(value ? value : "");
        lua_pop(L, 1);
    }
    return 0;
}

int SetSize(lua_State* L)
{
    if (EmbossedTextObject* text = Self(L))
    {
        Runtime* runtime = LuaContext::GetRuntime(L);
        // The size is divided by the display's horizontal scale: 20 at a scale of 0.5 becomes 40.
        // A zero scale leaves the size as given.
        const float scale = runtime ? runtime->GetDisplay().GetSx() : 1.0f;
        float size = 0.f;
        if (!LuaProxyVTable::ToPropertyNumber(L, 2, "size", size))
        {
            return 0;
        }
        text->SetSize(scale != 0.0f ? size / scale : size);
    }
    return 0;
}

// One channel: bytes in graphicsCompatibility 1, else 0..1; 255 when missing.
std::uint32_t Channel(lua_State* L, int table, const char* field, bool bytes)
{
    lua_getfield(L, table, field);
    std::uint32_t value = 255;
    if (lua_type(L, -1) == LUA_TNUMBER)
    {
        const double v = lua_tonumber(L, -1);
        if (bytes)
        {
            value = LuaNumber::Clamp<std::uint32_t>(v, 0, 255, 0);
        }
        else
        {
            // NaN reads as 0.
            const double c = LuaNumber::Clamp(v, 0.0, 1.0, 0.0);
            // Adding 0.5 rounds to nearest: 0.5 gives 128, and 1.0 gives 255.5, cut to 255.
            value = std::uint32_t(c * 255.0 + 0.5);
        }
    }
    lua_pop(L, 1);
    return value;
}

// Opaque white stands in when argument 2 or the named part is not a table. With 0..1 channels,
// {r=1, g=0.5, b=0} packs to 0xFF0080FF, the missing alpha counting as 255.
std::uint32_t EmbossPart(lua_State* L, const char* part, bool bytes)
{
    if (!lua_istable(L, 2))
    {
        return 0xFFFFFFFFu;
    }
    lua_getfield(L, 2, part);
    std::uint32_t color = 0xFFFFFFFFu;
    if (lua_istable(L, -1))
    {
        const int t = lua_gettop(L);
        color = Channel(L, t, "r", bytes) | Channel(L, t, "g", bytes) << 8 |
                Channel(L, t, "b", bytes) << 16 | Channel(L, t, "a", bytes) << 24;
    }
    lua_pop(L, 1);
    return color;
}

int SetEmbossColor(lua_State* L)
{
    if (EmbossedTextObject* text = Self(L))
    {
        const bool bytes = text->IsProperty(DisplayObject::kIsV1Compatibility);
        const std::uint32_t highlight = EmbossPart(L, "highlight", bytes);
        const std::uint32_t shadow = EmbossPart(L, "shadow", bytes);
        // Both colours are set on each call, so a part left out of the table turns white instead
        // of keeping its former colour.
        text->SetHighlightColor(highlight);
        text->SetShadowColor(shadow);
    }
    return 0;
}

} // namespace EmbossedTextObjectProxyVTableLocal
} // namespace

const EmbossedTextObjectProxyVTable& EmbossedTextObjectProxyVTable::Constant()
{
    static const EmbossedTextObjectProxyVTable sTable;
    return sTable;
}

const LuaProxyVTable& EmbossedTextObjectProxyVTable::Parent() const
{
    return TextObjectProxyVTable::Constant();
}

int EmbossedTextObjectProxyVTable::ValueForKey(lua_State* L, const LuaProxyable& object,
                                               const char* key) const
{
    using namespace EmbossedTextObjectProxyVTableLocal;
    if (!key)
    {
        return 0;
    }
    const auto& text = static_cast<const EmbossedTextObject&>(object);
    // New closures on every read, unlike the other tables' cached methods.
    switch (Hash(L).Lookup(key))
    {
    case kSetText:
        lua_pushcfunction(L, &SetText);
        return 1;
    case kSetSize:
        lua_pushcfunction(L, &SetSize);
        return 1;
    case kSetEmbossColor:
        lua_pushcfunction(L, &SetEmbossColor);
        return 1;
    case kSetTextColor:
    case kSetFillColor:
    {
        // The reset happens on the read of the key, before the function it returns is called. The
        // object arrives const, hence the cast.
        auto& mutableText = const_cast<EmbossedTextObject&>(text);
        mutableText.UseDefaultHighlight();
        mutableText.UseDefaultShadow();
        return Parent().ValueForKey(L, object, key);
    }
    default:
        break;
    }
    const int n = Parent().ValueForKey(L, object, key);
    if (n == 1 && std::strcmp(key, "_properties") == 0)
    {
        // Joins this table's own properties with the text table's string, which is on top of the
        // stack. That string is copied before the pop, after which Lua may collect it. The comma
        // is left out when there are no own properties.
        std::string own;
        DumpObjectProperties(*this, L, object, kKeys, kNumKeys, own);
        std::string parent = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        lua_pushfstring(L, "{ %s%s%s }", own.c_str(), own.empty() ? "" : ", ", parent.c_str());
    }
    return n;
}

const char* const* EmbossedTextObjectProxyVTable::Keys(std::uint32_t& count) const
{
    count = EmbossedTextObjectProxyVTableLocal::kNumKeys;
    return EmbossedTextObjectProxyVTableLocal::kKeys;
}

} // namespace Qel
