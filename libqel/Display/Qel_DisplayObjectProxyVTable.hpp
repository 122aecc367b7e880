#pragma once

#include "Qel_LuaProxyVTable.hpp"

struct lua_State;

namespace Qel
{

class DisplayObject;
class GroupObject;

// The property table every display object falls back to.
class DisplayObjectProxyVTable : public LuaProxyVTable
{
public:
    static const DisplayObjectProxyVTable& Constant();

    int ValueForKey(lua_State* L, const LuaProxyable& object, const char* key) const override;
    const char* const* Keys(std::uint32_t& count) const override;
    bool SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                        int valueIndex) const override;
    // For this table, groups', shapes' and sprites' (whose "x" and "y" are
    // this table's): a finite position of an object without a body or a
    // reference point.
    bool SetPosition(lua_State* L, LuaProxyable& object, bool isY, double value) const override;
    const LuaProxyVTable& Parent() const override;

    // Pushes the object's Lua table, creating its proxy on first use.
    static void PushObject(lua_State* L, const DisplayObject& object);
    // The display object of the table at index; null when it is gone.
    // Raises the table-expected error for a value that is not a table.
    static DisplayObject* GetObject(lua_State* L, int index);

protected:
    DisplayObjectProxyVTable() = default;
    ~DisplayObjectProxyVTable() = default;
};

// Groups and containers: children by number, insert and remove.
class GroupObjectProxyVTable : public DisplayObjectProxyVTable
{
public:
    static const GroupObjectProxyVTable& Constant();

    int ValueForKey(lua_State* L, const LuaProxyable& object, const char* key) const override;
    const char* const* Keys(std::uint32_t& count) const override;
    bool SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                        int valueIndex) const override;
    const LuaProxyVTable& Parent() const override;

    // Bodies of group:insert and group:remove on a given group, reading
    // their other arguments from stack index 2 on.
    static int Insert(lua_State* L, GroupObject& group);
    static int Remove(lua_State* L, GroupObject& group);
    // The one checked way to re-parent an object: refuses the group itself,
    // an ancestor, an object owned by offscreen resources (warns, false) and
    // too deep a nesting (raises), then inserts at the 0-based position.
    // childIndex is the object's table on the stack.
    static bool InsertChild(lua_State* L, GroupObject& group, int position, DisplayObject& object,
                            bool resetTransform, int childIndex);
    // Takes the child at the 0-based index out into the orphanage (or the
    // holding group during a hit dispatch); pushes its table or nil.
    static int RemoveChild(lua_State* L, GroupObject& group, int index);

protected:
    GroupObjectProxyVTable() = default;
    ~GroupObjectProxyVTable() = default;
};

// The stage adds the touch focus.
class StageObjectProxyVTable : public GroupObjectProxyVTable
{
public:
    static const StageObjectProxyVTable& Constant();

    int ValueForKey(lua_State* L, const LuaProxyable& object, const char* key) const override;
    const char* const* Keys(std::uint32_t& count) const override;
    const LuaProxyVTable& Parent() const override;

protected:
    StageObjectProxyVTable() = default;
    ~StageObjectProxyVTable() = default;
};

} // namespace Qel
