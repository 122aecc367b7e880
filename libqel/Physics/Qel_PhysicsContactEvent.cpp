/*
 * Turns collisions into Lua event tables and offers each to its receivers until one handles it.
 * Dispatch picks the receiver and Push builds the table for it, so the same event can look
 * different to each. For contacts between two bodies, the mutable fOther links the two: Dispatch
 * sets it before each delivery, and Push reads it to choose the fields. The derived classes let
 * the base fill the table first and then add their own.
 */
#include "Qel_PhysicsContactEvent.hpp"

#include "Display/Qel_DisplayObject.hpp"
#include "Display/Qel_DisplayObjectProxyVTable.hpp"
#include "Qel_UserdataWrapper.hpp"

#include <lua.hpp>

namespace Qel
{

int PhysicsContactEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    if (fOther)
    {
        DisplayObjectProxyVTable::PushObject(L, *fOther);
        lua_setfield(L, -2, "other");
        // If the other object is object1, the receiver is object2 and the ids swap. With element1
        // = 1 and element2 = 3, object2 sees selfElement 3 and otherElement 1.
        const bool receiverIsObject2 = fOther == &fObject1;
        lua_pushinteger(L, receiverIsObject2 ? fElement2 : fElement1);
        lua_setfield(L, -2, "selfElement");
        lua_pushinteger(L, receiverIsObject2 ? fElement1 : fElement2);
        lua_setfield(L, -2, "otherElement");
    }
    lua_pushnumber(L, fX);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, fY);
    lua_setfield(L, -2, "y");
    if (!fOther)
    {
        DisplayObjectProxyVTable::PushObject(L, fObject1);
        lua_setfield(L, -2, "object1");
        DisplayObjectProxyVTable::PushObject(L, fObject2);
        lua_setfield(L, -2, "object2");
        lua_pushinteger(L, fElement1);
        lua_setfield(L, -2, "element1");
        lua_pushinteger(L, fElement2);
        lua_setfield(L, -2, "element2");
    }
    // The field is simply absent when there is no wrapper or it pushes nothing.
    if (fContact && fContact->Push())
    {
        lua_setfield(L, -2, "contact");
    }
    return 1;
}

void PhysicsContactEvent::Dispatch(lua_State* L, Runtime& runtime) const
{
    fOther = &fObject2;
    bool handled = fObject1.DispatchEventWithResult(L, *this);
    if (!handled)
    {
        fOther = &fObject1;
        handled = fObject2.DispatchEventWithResult(L, *this);
    }
    // Must be cleared before the Runtime delivery: a null fOther is what makes Push write object1
    // and object2 in place of other.
    fOther = nullptr;
    if (!handled)
    {
        MEvent::Dispatch(L, runtime);
    }
}

int CollisionEvent::Push(lua_State* L) const
{
    PhysicsContactEvent::Push(L);
    lua_pushstring(L, fPhase);
    lua_setfield(L, -2, "phase");
    return 1;
}

int PostCollisionEvent::Push(lua_State* L) const
{
    PhysicsContactEvent::Push(L);
    lua_pushnumber(L, fForce);
    lua_setfield(L, -2, "force");
    lua_pushnumber(L, fFriction);
    lua_setfield(L, -2, "friction");
    return 1;
}

int ParticleCollisionEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    lua_pushstring(L, fHasNormal ? "began" : "ended");
    lua_setfield(L, -2, "phase");
    // A body without a display object leaves the field out, and the same goes for a missing
    // particle system below.
    if (fBodyObject)
    {
        DisplayObjectProxyVTable::PushObject(L, *fBodyObject);
        lua_setfield(L, -2, "object");
    }
    lua_pushinteger(L, fElement);
    lua_setfield(L, -2, "element");
    if (fSystemObject)
    {
        DisplayObjectProxyVTable::PushObject(L, *fSystemObject);
        lua_setfield(L, -2, "particleSystem");
    }
    lua_pushnumber(L, fX);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, fY);
    lua_setfield(L, -2, "y");
    // An ended contact has no normal, so scripts find these fields nil and not 0.
    if (fHasNormal)
    {
        lua_pushnumber(L, fNormalX);
        lua_setfield(L, -2, "normalX");
        lua_pushnumber(L, fNormalY);
        lua_setfield(L, -2, "normalY");
    }
    lua_pushnumber(L, fR);
    lua_setfield(L, -2, "r");
    lua_pushnumber(L, fG);
    lua_setfield(L, -2, "g");
    lua_pushnumber(L, fB);
    lua_setfield(L, -2, "b");
    lua_pushnumber(L, fA);
    lua_setfield(L, -2, "a");
    return 1;
}

void ParticleCollisionEvent::Dispatch(lua_State* L, Runtime& runtime) const
{
    // A missing object counts as not having handled the event, which lets it pass on to the next
    // receiver.
    bool handled = fBodyObject && fBodyObject->DispatchEventWithResult(L, *this);
    if (!handled && fSystemObject)
    {
        handled = fSystemObject->DispatchEventWithResult(L, *this);
    }
    if (!handled)
    {
        MEvent::Dispatch(L, runtime);
    }
}

} // namespace Qel
