#pragma once

#include "Qel_BitmapPaintAdapter.hpp"

namespace Qel
{

// The end colours of gradients: "r1", "g1", "b1", "a1" (colour 1) and
// "r2", "g2", "b2", "a2" (colour 2); other keys go to the image-paint adapter.
class GradientPaintAdapter : public BitmapPaintAdapter
{
public:
    static const GradientPaintAdapter& Constant();

    int ValueForKey(Paint* paint, lua_State* L, const char* key) const override;
    bool SetValueForKey(Paint* paint, lua_State* L, const char* key, int valueIndex) const override;
    const char* const* GetKeys(unsigned& count) const override;

protected:
    GradientPaintAdapter() = default;
    ~GradientPaintAdapter() = default;
};

} // namespace Qel
