// What a plugin may do with the handles its callbacks get: redraw, find the
// parent, walk a group's children, send a message. Handles name objects only
// while their box is live; results go into slots the plugin reserved in the
// innermost box. Nothing here logs: an unknown handle just answers 0.
//
// Boxes hold display objects as DisplayObject pointers under either type: a
// group is always boxed "GroupObject", every other object "DisplayObject".

#include "KorvelObjects.h"
#include "Qel_DisplayObject.hpp"
#include "Qel_GroupObject.hpp"
#include "Qel_HandleBox.hpp"
#include "Qel_HandleType.hpp"

namespace Qel
{

namespace
{

// Any display object, a group too.
DisplayObject* ObjectOf(KorvelObjectHandle handle)
{
    void* object = HandleBox::Lookup(handle, GetDisplayObjectHandleType());
    if (!object)
    {
        object = HandleBox::Lookup(handle, GetGroupObjectHandleType());
    }
    return static_cast<DisplayObject*>(object);
}

GroupObject* GroupOf(KorvelObjectHandle handle)
{
    auto* object =
        static_cast<DisplayObject*>(HandleBox::Lookup(handle, GetGroupObjectHandleType()));
    return object ? object->AsGroupObject() : nullptr;
}

// Stores object (null: none) into a reserved slot of the innermost box.
int Fill(KorvelObjectHandle slot, DisplayObject* object, HandleType* type)
{
    HandleBox* box = HandleBox::Current();
    if (!box || slot == 0)
    {
        return 0;
    }
    const bool isGroup = object && object->AsGroupObject();
    return box->FillSlot(slot, object, type, isGroup) ? 1 : 0;
}

} // namespace

} // namespace Qel

using namespace Qel;

KORVEL_EXPORT int KorvelObjectInvalidate(KorvelObjectHandle object)
{
    DisplayObject* o = ObjectOf(object);
    if (!o)
    {
        return 0;
    }
    o->InvalidateStage();
    return 1;
}

KORVEL_EXPORT KorvelObjectHandle KorvelObjectGetAvailableSlot(void)
{
    HandleBox* box = HandleBox::Current();
    return box ? box->ReserveSlot() : 0;
}

KORVEL_EXPORT int KorvelObjectGetParent(KorvelObjectHandle object, KorvelObjectHandle slot)
{
    DisplayObject* o = ObjectOf(object);
    if (!o || slot == 0)
    {
        return 0;
    }
    GroupObject* parent = o->IsRoot() ? nullptr : o->GetParent();
    return Fill(slot, parent, GetGroupObjectHandleType());
}

KORVEL_EXPORT int KorvelGroupObjectGetChild(KorvelObjectHandle group, int index,
                                            KorvelObjectHandle slot)
{
    GroupObject* g = index >= 0 && slot != 0 ? GroupOf(group) : nullptr;
    if (!g || index >= g->NumChildren())
    {
        return 0;
    }
    return Fill(slot, &g->ChildAt(index), GetDisplayObjectHandleType());
}

KORVEL_EXPORT int KorvelGroupObjectGetNumChildren(KorvelObjectHandle group)
{
    GroupObject* g = GroupOf(group);
    return g ? g->NumChildren() : 0;
}

KORVEL_EXPORT int KorvelObjectSendMessage(KorvelObjectHandle object, void* a, void* b, void* c)
{
    DisplayObject* o = ObjectOf(object);
    if (!o)
    {
        return 0;
    }
    o->ReceiveMessage(a, b, c);
    return 1;
}
