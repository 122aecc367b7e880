#pragma once

#include <cstdint>
#include <string>

struct lua_State;

namespace Qel
{

class LuaProxyable;

// The property table of one kind of object. Each kind has one static
// instance; keys a kind does not know go to Parent().
class LuaProxyVTable
{
public:
    // Number of values pushed; 0 means the key is not handled here.
    virtual int ValueForKey(lua_State* L, const LuaProxyable& object, const char* key) const = 0;
    // True when handled. valueIndex is the stack index of the new value.
    virtual bool SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                                int valueIndex) const;
    // A value written to "x" (isY false) or "y", read as lua_tonumber reads
    // it: true when this kind wrote it straight to the position, exactly as
    // SetValueForKey would have; false (the default) leaves the write to
    // SetValueForKey, which also takes every value this does not (non-finite
    // numbers with their warning included).
    virtual bool SetPosition(lua_State* L, LuaProxyable& object, bool isY, double value) const;
    virtual const LuaProxyVTable& Parent() const;
    // True when this table is `kind` or derives from it through Parent().
    bool IsKindOf(const LuaProxyVTable& kind) const;
    // The keys this table answers itself, before its Parent() (a trailing
    // '#' keeps a key out of "_properties"); none by default.
    virtual const char* const* Keys(std::uint32_t& count) const;
    // Pushes an array holding Keys() of every table from the root of
    // `table`'s Parent() chain down to `table` (without the '#'): the testing
    // hook behind the API reference check, "korvel.proxyKeys" in the registry.
    static void PushKeyLevels(lua_State* L, const LuaProxyVTable& table);

    // Appends the JSON rendering of every listed key (those without a
    // trailing '#') that the table answers, joined by ", ".
    static void DumpObjectProperties(const LuaProxyVTable& table, lua_State* L,
                                     const LuaProxyable& object, const char* const keys[],
                                     std::uint32_t count, std::string& out);

    // "_properties" of a userdata (paint, path, texture): the listed keys
    // that `read` answers (it pushes their values and returns how many),
    // rendered and joined as above. Pushes the text and returns 1, or
    // pushes nothing and returns 0 when no key was written.
    using UserdataReader = int (*)(lua_State* L, void* object, const char* key);
    static int PushUserdataProperties(lua_State* L, void* object, UserdataReader read,
                                      const char* const keys[], std::uint32_t count);

    // The number written to property `key` (the value at index) as a float:
    // NaN, the infinities and values beyond a float's range are refused
    // with a warning (false), and the caller keeps the property's value.
    static bool ToPropertyNumber(lua_State* L, int index, const char* key, float& value);

    // The number arguments first .. first + count - 1 of a method that
    // changes its object (a move, a scale, a vertex) as floats in `out`:
    // a missing or non-numeric one raises the usual argument error; NaN,
    // the infinities and values beyond a float's range warn once, naming
    // `method`, and answer false so the call changes nothing.
    static bool ToMethodNumbers(lua_State* L, const char* method, int first, int count,
                                float out[]);

protected:
    ~LuaProxyVTable() = default;
};

} // namespace Qel
