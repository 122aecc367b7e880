#pragma once

#include <cstdint>

struct lua_State;

namespace Qel
{

class Paint;

// Turns Lua fill and stroke values into paints: colour arguments, colour
// arrays and paint tables.
class LuaPaintReader
{
public:
    // A colour paint of the colour arguments starting at index.
    static Paint* NewColorPaint(lua_State* L, int index, bool isBytes);
    // A colour paint of a packed colour.
    static Paint* NewColorPaint(lua_State* L, std::uint32_t rgba);
    // A number starts colour arguments (0..1); a table with a string "type"
    // names a paint kind; any other table is a colour array. Null for
    // anything else, and for kinds this build cannot make.
    static Paint* LuaToPaint(lua_State* L, int index);
};

} // namespace Qel
