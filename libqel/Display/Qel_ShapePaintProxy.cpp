/*
 * Wraps a paint in a Lua userdata that passes reads and writes on to the paint's adapter. The
 * path's slot points at the userdata's box and the box points back at the slot, so whichever side
 * goes first can clear the link. A weak table finds the userdata again without keeping it alive.
 */
#include "Qel_ShapePaintProxy.hpp"

#include "Qel_Lua.hpp"
#include "Qel_LuaProxyVTable.hpp"
#include "Qel_Paint.hpp"
#include "Qel_PaintAdapter.hpp"
#include "Qel_WeakProxyTable.hpp"

#include <lua.hpp>

#include <cstring>

namespace Qel
{

namespace
{
namespace ShapePaintProxyLocal
{

const char kMetatableName[] = "Qel.Paint";
// Registry key of the weak table paint pointer -> userdata.
const char kProxies = 0;

DisplayPath::PaintProxyBox* CheckBox(lua_State* L)
{
    // Raises a Lua error for any other kind of value, so callers get a valid box, though its paint
    // may be null.
    return static_cast<DisplayPath::PaintProxyBox*>(luaL_checkudata(L, 1, kMetatableName));
}

int ReadKey(lua_State* L, void* object, const char* key)
{
    Paint* paint = static_cast<Paint*>(object);
    return paint->GetAdapter().ValueForKey(paint, L, key);
}

int Index(lua_State* L)
{
    Paint* paint = CheckBox(L)->fPaint;
    const char* key = Lua::ToKey(L, 2);
    if (!paint || !key)
    {
        return 0;
    }
    const int n = paint->GetAdapter().ValueForKey(paint, L, key);
    // Reached only if the adapter has no answer of its own; the listing is then built by reading
    // each of its keys.
    if (n == 0 && std::strcmp(key, "_properties") == 0)
    {
        unsigned count = 0;
        const char* const* keys = paint->GetAdapter().GetKeys(count);
        return LuaProxyVTable::PushUserdataProperties(L, paint, &ReadKey, keys, count);
    }
    return n;
}

int NewIndex(lua_State* L)
{
    Paint* paint = CheckBox(L)->fPaint;
    const char* key = Lua::ToKey(L, 2);
    if (paint && key)
    {
        paint->GetAdapter().SetValueForKey(paint, L, key, 3);
    }
    return 0;
}

int Finalize(lua_State* L)
{
    DisplayPath::PaintProxyBox* box = CheckBox(L);
    // The slot may already hold a newer box, which must not be cleared.
    if (box->fSlot && *box->fSlot == box)
    {
        *box->fSlot = nullptr;
    }
    box->fSlot = nullptr;
    box->fPaint = nullptr;
    return 0;
}

int ToString(lua_State* L)
{
    lua_pushfstring(L, "Paint: %p", lua_topointer(L, 1));
    return 1;
}

const luaL_Reg kMethods[] = {{"__index", &Index},
                             {"__newindex", &NewIndex},
                             {"__gc", &Finalize},
                             {"__tostring", &ToString},
                             {nullptr, nullptr}};

} // namespace ShapePaintProxyLocal
} // namespace

void ShapePaintProxy::Push(lua_State* L, Paint& paint, DisplayPath::PaintProxyBox*& slot)
{
    using namespace ShapePaintProxyLocal;
    // The userdata is reused only for the same paint and while the weak table still has it.
    if (slot && slot->fPaint == &paint && WeakProxyTable::PushRecorded(L, &kProxies, &paint, slot))
    {
        return;
    }
    // Cuts off the old userdata before the slot is overwritten.
    DisplayPath::ReleasePaintProxy(slot);
    auto* box = static_cast<DisplayPath::PaintProxyBox*>(
        WeakProxyTable::NewBox(L, sizeof(DisplayPath::PaintProxyBox), kMetatableName, kMethods));
    box->fPaint = &paint;
    box->fSlot = &slot;
    slot = box;
    WeakProxyTable::Record(L, &kProxies, &paint);
}

} // namespace Qel
