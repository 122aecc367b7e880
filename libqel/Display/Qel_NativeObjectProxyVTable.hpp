#pragma once

#include "Qel_DisplayObjectProxyVTable.hpp"

namespace Qel
{

// Properties of native objects: the object's own keys first (its
// MNativeProperties), then the display-object keys, then the functions
// getNativeProperty and setNativeProperty. The five copies behave the same;
// only their identity differs, so a kind's methods can tell their objects
// apart by their table.
class NativeObjectProxyVTable : public DisplayObjectProxyVTable
{
public:
    static const NativeObjectProxyVTable& Constant();

    int ValueForKey(lua_State* L, const LuaProxyable& object, const char* key) const override;
    bool SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                        int valueIndex) const override;
    const LuaProxyVTable& Parent() const override;

protected:
    NativeObjectProxyVTable() = default;
    ~NativeObjectProxyVTable() = default;
};

#define QEL_NATIVE_PROXY_VTABLE(Name)                                                              \
    class Name : public NativeObjectProxyVTable                                                    \
    {                                                                                              \
    public:                                                                                        \
        static const Name& Constant();                                                             \
                                                                                                   \
    protected:                                                                                     \
        Name() = default;                                                                          \
        ~Name() = default;                                                                         \
    };

QEL_NATIVE_PROXY_VTABLE(NativeTextFieldProxyVTable)
QEL_NATIVE_PROXY_VTABLE(NativeTextBoxProxyVTable)
QEL_NATIVE_PROXY_VTABLE(NativeMapViewProxyVTable)
QEL_NATIVE_PROXY_VTABLE(NativeWebViewProxyVTable)
QEL_NATIVE_PROXY_VTABLE(NativeVideoProxyVTable)

#undef QEL_NATIVE_PROXY_VTABLE

} // namespace Qel
