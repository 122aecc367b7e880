/*
 * Exposes a text object's properties to Lua. Both accessors look the key up in a string hash and
 * switch on its index; keys not handled here go on to the shape table, so text objects also answer
 * to a shape's properties. Reading "_properties" joins this table's own list to the parent's.
 */
#include "Qel_TextObjectProxyVTable.hpp"

#include "Qel_LuaContext.hpp"
#include "Qel_StringHash.hpp"
#include "Qel_TextObject.hpp"

#include <lua.hpp>

#include <cstring>
#include <string>

namespace Qel
{

namespace
{
namespace TextObjectProxyVTableLocal
{

// '#' keys answer but stay out of "_properties".
const char* const kKeys[] = {"text", "size", "setMask", "setTextColor#", "baselineOffset"};

enum Key
{
    // The values are indices into kKeys, as returned by the hash, so both lists must keep the same
    // order and length.
    kText = 0,
    kSize,
    kSetMask,
    kSetTextColor,
    kBaselineOffset,
    kNumKeys
};

const StringHash& Hash(lua_State* L)
{
    // Built on the first call, with that caller's allocator, and shared by later calls.
    static const StringHash sHash(LuaContext::GetAllocator(L), kKeys, kNumKeys, kNumKeys, 0, 1,
                                  __FILE__, __LINE__);
    return sHash;
}

} // namespace TextObjectProxyVTableLocal
} // namespace

const TextObjectProxyVTable& TextObjectProxyVTable::Constant()
{
    static const TextObjectProxyVTable sTable;
    return sTable;
}

const LuaProxyVTable& TextObjectProxyVTable::Parent() const
{
    return ShapeObjectProxyVTable::Constant();
}

int TextObjectProxyVTable::ValueForKey(lua_State* L, const LuaProxyable& object,
                                       const char* key) const
{
    using namespace TextObjectProxyVTableLocal;
    if (!key)
    {
        return 0;
    }
    const TextObject& text = static_cast<const TextObject&>(object);
    switch (Hash(L).Lookup(key))
    {
    case kText:
        lua_pushstring(L, text.GetText());
        return 1;
    case kSize:
        lua_pushnumber(L, text.GetSize());
        return 1;
    case kBaselineOffset:
        lua_pushnumber(L, text.GetBaselineOffset());
        return 1;
    case kSetTextColor:
        // The text colour is the fill colour, so Lua receives the parent's own setter.
        return Parent().ValueForKey(L, object, "setFillColor");
    case kSetMask:
        return 0; // masks are not for text: the class table answers
    default:
        break;
    }
    const int n = Parent().ValueForKey(L, object, key);
    if (n == 1 && std::strcmp(key, "_properties") == 0)
    {
        std::string own;
        DumpObjectProperties(*this, L, object, kKeys, kNumKeys, own);
        // Copied before the pop, after which Lua may free the string.
        std::string parent = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        // The outer braces are added just for the class name "TextObject", giving "{ own, parent
        // }"; under another name the list stays open.
        const bool plain = std::strcmp(text.ClassName(), "TextObject") == 0;
        lua_pushfstring(L, "%s%s, %s%s", plain ? "{ " : "", own.c_str(), parent.c_str(),
                        plain ? " }" : "");
    }
    return n;
}

bool TextObjectProxyVTable::SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                                           int valueIndex) const
{
    using namespace TextObjectProxyVTableLocal;
    if (!key)
    {
        return false;
    }
    TextObject& text = static_cast<TextObject&>(object);
    switch (Hash(L).Lookup(key))
    {
    case kText:
    {
        // Numbers become their text, like the creator's argument.
        lua_pushvalue(L, valueIndex);
        // lua_tostring converts a number in place, so it works on a pushed copy and the caller's
        // value keeps its type. SetText stores its own copy before the pop.
        const char* value = lua_tostring(L, -1);
        text.SetText(value ? value : "");
        lua_pop(L, 1);
        return true;
    }
    case kSize:
    {
        float size = 0.f;
        // A value that is not accepted as a number leaves the size alone, yet the key still counts
        // as handled.
        if (ToPropertyNumber(L, valueIndex, key, size))
        {
            text.SetSize(size);
        }
        return true;
    }
    default:
        // Writes to the keys without a case above, such as "baselineOffset", are passed on as
        // well.
        return Parent().SetValueForKey(L, object, key, valueIndex);
    }
}

const char* const* TextObjectProxyVTable::Keys(std::uint32_t& count) const
{
    count = TextObjectProxyVTableLocal::kNumKeys;
    return TextObjectProxyVTableLocal::kKeys;
}

} // namespace Qel
