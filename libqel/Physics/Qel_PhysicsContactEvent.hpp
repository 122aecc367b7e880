#pragma once

#include "Qel_Event.hpp"

namespace Qel
{

class DisplayObject;
class UserdataWrapper;

// Base of the collision events: delivered to object1, then object2, then
// Runtime, stopping at the first that handled it. Seen from an object the
// table carries "other", "selfElement" and "otherElement"; seen from Runtime,
// "object1", "object2", "element1" and "element2".
class PhysicsContactEvent : public MEvent
{
public:
    PhysicsContactEvent(DisplayObject& object1, DisplayObject& object2, float x, float y,
                        int element1, int element2, UserdataWrapper* contact)
        : fObject1(object1), fObject2(object2), fX(x), fY(y), fElement1(element1),
          fElement2(element2), fOther(nullptr), fContact(contact)
    {
    }
    int Push(lua_State* L) const override;
    void Dispatch(lua_State* L, Runtime& runtime) const override;

private:
    DisplayObject& fObject1;
    DisplayObject& fObject2;
    float fX;
    float fY;
    int fElement1;
    int fElement2;
    mutable DisplayObject* fOther;
    UserdataWrapper* fContact;
};

class CollisionEvent : public PhysicsContactEvent
{
public:
    CollisionEvent(DisplayObject& object1, DisplayObject& object2, float x, float y, int element1,
                   int element2, UserdataWrapper* contact, const char* phase)
        : PhysicsContactEvent(object1, object2, x, y, element1, element2, contact), fPhase(phase)
    {
    }
    const char* Name() const override { return "collision"; }
    int Push(lua_State* L) const override;

private:
    const char* fPhase;
};

class PreCollisionEvent : public PhysicsContactEvent
{
public:
    using PhysicsContactEvent::PhysicsContactEvent;
    const char* Name() const override { return "preCollision"; }
};

class PostCollisionEvent : public PhysicsContactEvent
{
public:
    PostCollisionEvent(DisplayObject& object1, DisplayObject& object2, float x, float y,
                       int element1, int element2, UserdataWrapper* contact, float force,
                       float friction)
        : PhysicsContactEvent(object1, object2, x, y, element1, element2, contact), fForce(force),
          fFriction(friction)
    {
    }
    const char* Name() const override { return "postCollision"; }
    int Push(lua_State* L) const override;

private:
    float fForce;
    float fFriction;
};

// A particle starting ("began", with the contact normal) or stopping
// ("ended") to touch a fixture. Delivered to the body's object, then the
// particle system's object, then Runtime, stopping at the first that
// handled it.
class ParticleCollisionEvent : public MEvent
{
public:
    ParticleCollisionEvent(DisplayObject* bodyObject, int element, DisplayObject* systemObject,
                           float x, float y, const float* normal, const float* rgba)
        : fBodyObject(bodyObject), fElement(element), fSystemObject(systemObject), fX(x), fY(y),
          fHasNormal(normal != nullptr), fNormalX(normal ? normal[0] : 0.f),
          fNormalY(normal ? normal[1] : 0.f), fR(rgba[0]), fG(rgba[1]), fB(rgba[2]), fA(rgba[3])
    {
    }
    const char* Name() const override { return "particleCollision"; }
    int Push(lua_State* L) const override;
    void Dispatch(lua_State* L, Runtime& runtime) const override;

private:
    DisplayObject* fBodyObject;
    int fElement;
    DisplayObject* fSystemObject;
    float fX, fY;
    bool fHasNormal;
    float fNormalX, fNormalY;
    float fR, fG, fB, fA;
};

class ParticleCollisionEndedEvent : public ParticleCollisionEvent
{
public:
    ParticleCollisionEndedEvent(DisplayObject* bodyObject, int element, DisplayObject* systemObject,
                                float x, float y, const float* rgba)
        : ParticleCollisionEvent(bodyObject, element, systemObject, x, y, nullptr, rgba)
    {
    }
};

} // namespace Qel
