#pragma once

#include "Qel_PaintAdapter.hpp"

namespace Qel
{

// The texture transform of image paints ("x", "y", "scaleX", "scaleY",
// "rotation"); every other key goes to the paint adapter.
class BitmapPaintAdapter : public PaintAdapter
{
public:
    static const BitmapPaintAdapter& Constant();

    int ValueForKey(Paint* paint, lua_State* L, const char* key) const override;
    bool SetValueForKey(Paint* paint, lua_State* L, const char* key, int valueIndex) const override;
    const char* const* GetKeys(unsigned& count) const override;

protected:
    BitmapPaintAdapter() = default;
    ~BitmapPaintAdapter() = default;
};

} // namespace Qel
