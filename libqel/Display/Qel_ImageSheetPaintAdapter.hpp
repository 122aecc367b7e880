#pragma once

#include "Qel_BitmapPaintAdapter.hpp"

namespace Qel
{

// "frame" of image-sheet paints (1-based); every other key goes to the
// bitmap-paint adapter.
class ImageSheetPaintAdapter : public BitmapPaintAdapter
{
public:
    static const ImageSheetPaintAdapter& Constant();

    int ValueForKey(Paint* paint, lua_State* L, const char* key) const override;
    bool SetValueForKey(Paint* paint, lua_State* L, const char* key, int valueIndex) const override;
    const char* const* GetKeys(unsigned& count) const override;

protected:
    ImageSheetPaintAdapter() = default;
    ~ImageSheetPaintAdapter() = default;
};

} // namespace Qel
