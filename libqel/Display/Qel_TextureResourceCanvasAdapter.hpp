#pragma once

struct lua_State;

namespace Qel
{

class TextureResourceCanvas;

// The keys of canvas texture objects: "width", "height", "pixelWidth",
// "pixelHeight", "setBackground", "draw", "invalidate", "cache", "anchorX"
// and "anchorY". Other keys go to the base texture object.
class TextureResourceCanvasAdapter
{
public:
    // Values pushed; 0 when the key is not a canvas key.
    static int ValueForKey(lua_State* L, const TextureResourceCanvas& canvas, const char* key);
    // True when the key was a canvas size or anchor and the value a number.
    static bool SetValueForKey(lua_State* L, TextureResourceCanvas& canvas, const char* key,
                               int valueIndex);
};

} // namespace Qel
