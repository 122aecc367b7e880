#pragma once

struct lua_State;

namespace Qel
{

class ShapePath;

// object.path of rectangles, rounded rectangles, circles and polygons: a
// userdata whose keys read and write the path's tesselator. A path that is
// gone reads nothing and takes no writes.
class ShapeAdapter
{
public:
    // The kinds' type names ("circle", "polygon", "rect", "roundedRect",
    // "mesh"); null past the end.
    static const char* TypeName(int kind);

    // The path of the userdata at index; null when it is gone. Raises the
    // argument error for any other value.
    static ShapePath* ToPath(lua_State* L, int index);

    // Pushes the path's userdata (the same one while it lives).
    static void PushPath(lua_State* L, ShapePath& path);

    // Number of values pushed; 0 for a key the kind does not know.
    static int ValueForKey(lua_State* L, ShapePath& path, const char* key);
    // Whether the key was handled.
    static bool SetValueForKey(lua_State* L, ShapePath& path, const char* key, int valueIndex);
};

} // namespace Qel
