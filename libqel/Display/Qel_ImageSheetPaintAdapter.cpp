/*
 * Exposes the paint's current frame to Lua as the 1-based "frame" property, converting to and from
 * the paint's 0-based index and passing other keys on to the bitmap adapter.
 */
#include "Qel_ImageSheetPaintAdapter.hpp"

#include "Qel_ImageSheetPaint.hpp"
#include "Qel_LuaNumber.hpp"

#include <lua.hpp>

#include <cstring>

namespace Qel
{

namespace
{

class ImageSheetPaintAdapterConstant : public ImageSheetPaintAdapter
{
};

// Null means "not ours": either another key or a paint that is not an image-sheet paint. Both
// accessors then fall back to the base class. The cast relies on AsPaint giving null for paints of
// another type.
ImageSheetPaint* SheetPaint(Paint* paint, const char* key)
{
    if (!paint || !key || std::strcmp(key, "frame") != 0)
    {
        return nullptr;
    }
    return static_cast<ImageSheetPaint*>(paint->AsPaint(Paint::kImageSheet));
}

} // namespace

const ImageSheetPaintAdapter& ImageSheetPaintAdapter::Constant()
{
    // One stateless instance serves all paints; it is built on the first call.
    static const ImageSheetPaintAdapterConstant sAdapter;
    return sAdapter;
}

const char* const* ImageSheetPaintAdapter::GetKeys(unsigned& count) const
{
    static const char* const kOwnKeys[] = {"frame"};
    count = sizeof kOwnKeys / sizeof kOwnKeys[0];
    return kOwnKeys;
}

int ImageSheetPaintAdapter::ValueForKey(Paint* paint, lua_State* L, const char* key) const
{
    ImageSheetPaint* sheetPaint = SheetPaint(paint, key);
    if (!sheetPaint)
    {
        return BitmapPaintAdapter::ValueForKey(paint, L, key);
    }
    lua_pushinteger(L, sheetPaint->GetFrame() + 1);
    return 1;
}

bool ImageSheetPaintAdapter::SetValueForKey(Paint* paint, lua_State* L, const char* key,
                                            int valueIndex) const
{
    ImageSheetPaint* sheetPaint = SheetPaint(paint, key);
    if (!sheetPaint)
    {
        return BitmapPaintAdapter::SetValueForKey(paint, L, key, valueIndex);
    }
    if (lua_type(L, valueIndex) == LUA_TNUMBER)
    {
        // Clamped in Lua numbering, then shifted. With 8 frames, 0 becomes 1 and is stored as 0,
        // while 12 becomes 8 and is stored as 7. Values that are not numbers leave the frame
        // unchanged.
        int frame = LuaNumber::ToInt(L, valueIndex);
        const int count = sheetPaint->GetSheet()->GetNumFrames();
        frame = frame < 1 ? 1 : frame;
        frame = frame > count ? count : frame;
        sheetPaint->SetFrame(frame - 1);
    }
    return true;
}

} // namespace Qel
