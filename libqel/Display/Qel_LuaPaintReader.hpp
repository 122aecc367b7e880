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
    // names a paint kind ("image", "gradient", "composite"; "camera" gives
    // no paint yet); any other table is a colour array. Null for anything
    // else.
    static Paint* LuaToPaint(lua_State* L, int index);
    // A gradient from the table at index: color1 and color2 (colour arrays,
    // opaque black by default; bytes when graphicsCompatibility is 1) and
    // direction (a name, or a number: an angle from "down").
    static Paint* NewGradientPaint(lua_State* L, int index);
    // A composite of the paints of the tables paint1 and paint2; null unless
    // both give one.
    static Paint* NewCompositePaint(lua_State* L, int index);
    // An image from the table at index: filename [, baseDir], or sheet and
    // frame; null when neither gives one.
    static Paint* NewImagePaint(lua_State* L, int index);
};

} // namespace Qel
