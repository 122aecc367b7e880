/*
 * Answers reads and writes of a native display object's properties by passing the key along a
 * chain. A read stops at the first handler that reports a positive count of pushed values, and a
 * write stops at the first that returns true, so later handlers never see a key already dealt
 * with. The tables add no state of their own; each is built on the first call of its Constant()
 * and then shared by all callers.
 */
#include "Qel_NativeObjectProxyVTable.hpp"

#include "Qel_PlatformDisplayObject.hpp"

#include <cstring>

namespace Qel
{

const NativeObjectProxyVTable& NativeObjectProxyVTable::Constant()
{
    static const NativeObjectProxyVTable sTable;
    return sTable;
}

const LuaProxyVTable& NativeObjectProxyVTable::Parent() const
{
    return DisplayObjectProxyVTable::Constant();
}

int NativeObjectProxyVTable::ValueForKey(lua_State* L, const LuaProxyable& object,
                                         const char* key) const
{
    if (!key)
    {
        return 0;
    }
    const auto& native = static_cast<const PlatformDisplayObject&>(object);
    int n = native.ValueForKey(L, key);
    if (n > 0)
    {
        return n;
    }
    n = Parent().ValueForKey(L, object, key);
    if (n > 0)
    {
        return n;
    }
    // Tested last, so a key of the same name found earlier wins. The flag passed below is false
    // for getNativeProperty and true for setNativeProperty.
    const bool get = std::strcmp(key, "getNativeProperty") == 0;
    if (get || std::strcmp(key, "setNativeProperty") == 0)
    {
        PlatformDisplayObject::PushNativePropertyFunction(L, native, !get);
        return 1;
    }
    return 0;
}

bool NativeObjectProxyVTable::SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                                             int valueIndex) const
{
    if (!key)
    {
        return false;
    }
    auto& native = static_cast<PlatformDisplayObject&>(object);
    return native.SetValueForKey(L, key, valueIndex) ||
           Parent().SetValueForKey(L, object, key, valueIndex);
}

// Each class gets its own static, so the tables have distinct addresses. A class declared through
// the header's macro needs a line here too.
#define QEL_NATIVE_PROXY_CONSTANT(Name)                                                            \
    const Name& Name::Constant()                                                                   \
    {                                                                                              \
        static const Name sTable;                                                                  \
        return sTable;                                                                             \
    }

QEL_NATIVE_PROXY_CONSTANT(NativeTextFieldProxyVTable)
QEL_NATIVE_PROXY_CONSTANT(NativeTextBoxProxyVTable)
QEL_NATIVE_PROXY_CONSTANT(NativeMapViewProxyVTable)
QEL_NATIVE_PROXY_CONSTANT(NativeWebViewProxyVTable)
QEL_NATIVE_PROXY_CONSTANT(NativeVideoProxyVTable)

} // namespace Qel
