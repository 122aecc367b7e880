/*
 * Reads and writes five texture-transform values of a bitmap paint by their string key from Lua. A
 * small table gives the transform property for each name and whether the stored number is the
 * reciprocal of the one Lua sees. Names outside the table, and paints that are not bitmaps, fall
 * through to the base adapter. A write also marks the paint's texture transform stale.
 */
#include "Qel_BitmapPaintAdapter.hpp"

#include "Qel_BitmapPaint.hpp"

#include <lua.hpp>

#include <cmath>
#include <cstring>

namespace Qel
{

namespace
{
namespace BitmapPaintAdapterLocal
{

struct Key
{
    const char* fName;
    Transform::Property fProperty;
    bool fInverse; // scales read and write as their reciprocal
};

// A new key must also be added to the list in GetKeys, which repeats these names.
const Key kKeys[] = {
    {"x", Transform::kOriginX, false},         {"y", Transform::kOriginY, false},
    {"scaleX", Transform::kScaleX, true},      {"scaleY", Transform::kScaleY, true},
    {"rotation", Transform::kRotation, false},
};

const Key* FindKey(const char* name)
{
    for (const Key& key : kKeys)
    {
        // A null name matches nothing and ends as a null result, like an unknown one.
        if (name && std::strcmp(key.fName, name) == 0)
            return &key;
    }
    return nullptr;
}

class BitmapPaintAdapterConstant : public BitmapPaintAdapter
{
};

} // namespace BitmapPaintAdapterLocal
} // namespace

const BitmapPaintAdapter& BitmapPaintAdapter::Constant()
{
    using namespace BitmapPaintAdapterLocal;
    // The adapter keeps no data, so one instance serves every paint.
    static const BitmapPaintAdapterConstant sAdapter;
    return sAdapter;
}

const char* const* BitmapPaintAdapter::GetKeys(unsigned& count) const
{
    static const char* const kOwnKeys[] = {"x", "y", "scaleX", "scaleY", "rotation"};
    count = sizeof kOwnKeys / sizeof kOwnKeys[0];
    return kOwnKeys;
}

int BitmapPaintAdapter::ValueForKey(Paint* paint, lua_State* L, const char* key) const
{
    using namespace BitmapPaintAdapterLocal;
    BitmapPaint* bitmap =
        paint ? static_cast<BitmapPaint*>(paint->AsPaint(Paint::kBitmap)) : nullptr;
    const Key* k = FindKey(key);
    if (!bitmap || !k)
    {
        return PaintAdapter::ValueForKey(paint, L, key);
    }
    // The const overload is picked on purpose: the other one would make a transform just for being
    // read.
    const float value =
        static_cast<const BitmapPaint*>(bitmap)->GetTransform().GetProperty(k->fProperty);
    // A scaleX of 2 is stored as 0.5 and reads back as 1 / 0.5 = 2.
    lua_pushnumber(L, k->fInverse ? 1.0f / value : value);
    return 1;
}

bool BitmapPaintAdapter::SetValueForKey(Paint* paint, lua_State* L, const char* key,
                                        int valueIndex) const
{
    using namespace BitmapPaintAdapterLocal;
    BitmapPaint* bitmap =
        paint ? static_cast<BitmapPaint*>(paint->AsPaint(Paint::kBitmap)) : nullptr;
    const Key* k = FindKey(key);
    if (!bitmap || !k)
    {
        return PaintAdapter::SetValueForKey(paint, L, key, valueIndex);
    }
    const double v = lua_tonumber(L, valueIndex);
    // A scale near 0 would make the reciprocal huge or infinite: the
    // transform refuses such scales anyway, so they are refused here before
    // the reciprocal (as is not-a-number).
    if (k->fInverse && !(std::fabs(v) >= 1.1920929e-7))
    {
        // True still says that the key was handled; the old scale stays.
        return true;
    }
    bitmap->GetTransform().SetProperty(k->fProperty, float(k->fInverse ? 1.0 / v : v));
    paint->Invalidate(Paint::kTextureTransformFlag);
    return true;
}

} // namespace Qel
