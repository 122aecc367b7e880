#pragma once

#include "Qel_ShapeObjectProxyVTable.hpp"

namespace Qel
{

// Properties of snapshots: "group", "canvas" and "invalidate" (read-only),
// the render target's "textureFilter", "textureWrapX", "textureWrapY", and
// "clearColor" and "canvasMode". Other keys go to the shape table.
class SnapshotObjectProxyVTable : public ShapeObjectProxyVTable
{
public:
    static const SnapshotObjectProxyVTable& Constant();

    int ValueForKey(lua_State* L, const LuaProxyable& object, const char* key) const override;
    const char* const* Keys(std::uint32_t& count) const override;
    bool SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                        int valueIndex) const override;
    const LuaProxyVTable& Parent() const override;

protected:
    SnapshotObjectProxyVTable() = default;
    ~SnapshotObjectProxyVTable() = default;
};

} // namespace Qel
