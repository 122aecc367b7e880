#pragma once

#include "Qel_DisplayPath.hpp"

struct lua_State;

namespace Qel
{

class Paint;

// object.fill and object.stroke: a userdata whose keys are the paint's (its
// adapter's). Once the paint is replaced or its object is gone, the userdata
// reads nothing and takes no writes.
class ShapePaintProxy
{
public:
    // Pushes the paint's userdata (the same one while the paint stays);
    // slot is where the owning path keeps it.
    static void Push(lua_State* L, Paint& paint, DisplayPath::PaintProxyBox*& slot);
};

} // namespace Qel
