/*
 * Receives Box2D's contact callbacks and passes them to scripts as events. The rigid body
 * callbacks all meet in Report and the particle ones in ReportParticle; both first check that the
 * world has that kind of event switched on, then convert meters to content units and dispatch
 * through the runtime. Scripts run inside these calls, while the physics step is still going on,
 * so Report keeps the Lua handle of the contact pinned until delivery ends and then cuts it off
 * from the contact.
 */
#include "Qel_PhysicsContactListener.hpp"

#include "Display/Qel_Display.hpp"
#include "Display/Qel_DisplayObject.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_ParticleSystemObject.hpp"
#include "Qel_PhysicsContactEvent.hpp"
#include "Qel_PhysicsWorld.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_UserdataWrapper.hpp"

#include <box2d/box2d.h>

#include <algorithm>

namespace Qel
{

void PhysicsContactListener::BeginContact(b2Contact* contact)
{
    Report(kBegan, contact, nullptr);
}

void PhysicsContactListener::EndContact(b2Contact* contact)
{
    Report(kEnded, contact, nullptr);
}

// The old manifold is not needed, as Report reads the current one from the contact.
void PhysicsContactListener::PreSolve(b2Contact* contact, const b2Manifold*)
{
    Report(kPre, contact, nullptr);
}

void PhysicsContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
{
    Report(kPost, contact, impulse);
}

void PhysicsContactListener::BeginParticleContact(MParticleSolver& solver, int32_t index,
                                                  b2Fixture* fixture, const b2Vec2& normal)
{
    ReportParticle(solver, index, fixture, &normal);
}

// The null normal is what tells ReportParticle that the contact has ended.
void PhysicsContactListener::EndParticleContact(b2Fixture* fixture, MParticleSolver& solver,
                                                int32_t index)
{
    ReportParticle(solver, index, fixture, nullptr);
}

void PhysicsContactListener::ReportParticle(MParticleSolver& solver, int32_t index,
                                            b2Fixture* fixture, const b2Vec2* normal)
{
    const PhysicsWorld& world = fRuntime.GetPhysicsWorld();
    // The system's object goes away with its system: without one (its
    // object went in an earlier listener) nothing more is told.
    ParticleSystemObject* owner = static_cast<ParticleSystemObject*>(solver.GetOwner());
    lua_State* L = fRuntime.VMContext();
    // The index is checked against the current count because positions and colors are read from
    // plain arrays just below.
    if (!world.IsProperty(PhysicsWorld::kParticleCollisionEvents) || !owner || !L || index < 0 ||
        index >= solver.GetCount())
    {
        return;
    }
    const b2Vec2 p = solver.GetPositions()[index];
    const ParticleColor& c = solver.GetColors()[index];
    // Color bytes become fractions: 255 gives 1 and 51 gives 0.2.
    const float rgba[4] = {c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f};
    const float scale = world.GetPixelsPerMeter();
    DisplayObject* bodyObject = PhysicsWorld::GetObject(fixture->GetBody());
    const int element = static_cast<int>(fixture->GetUserData().pointer);
    if (normal)
    {
        // The normal is a direction, so unlike the position it is not multiplied by the scale.
        const float n[2] = {normal->x, normal->y};
        fRuntime.DispatchEvent(
            ParticleCollisionEvent(bodyObject, element, owner, p.x * scale, p.y * scale, n, rgba));
    }
    else
    {
        fRuntime.DispatchEvent(ParticleCollisionEndedEvent(bodyObject, element, owner, p.x * scale,
                                                           p.y * scale, rgba));
    }
}

void PhysicsContactListener::Report(Kind kind, b2Contact* contact, const b2ContactImpulse* impulse)
{
    const PhysicsWorld& world = fRuntime.GetPhysicsWorld();
    // Indexed by kind, so the order must follow the enum. Began and ended share one switch.
    static const uint32_t kBits[] = {PhysicsWorld::kCollisionEvents, PhysicsWorld::kCollisionEvents,
                                     PhysicsWorld::kPreCollisionEvents,
                                     PhysicsWorld::kPostCollisionEvents};
    // Tested first, so a kind that is switched off costs no position work and no Lua allocation.
    if (!world.IsProperty(kBits[kind]))
    {
        return;
    }
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    DisplayObject* object1 = PhysicsWorld::GetObject(fixtureA->GetBody());
    DisplayObject* object2 = PhysicsWorld::GetObject(fixtureB->GetBody());
    const StageObject* stage = &fRuntime.GetDisplay().GetStage();
    // Both objects must be on the current stage; one that has been taken off it causes no events,
    // even if its body still touches something.
    if (!object1 || !object2 || object1->GetStage() != stage || object2->GetStage() != stage)
    {
        return;
    }

    float x = 0.f, y = 0.f;
    const b2Manifold* manifold = contact->GetManifold();
    // A contact without points, as every sensor contact is, reports the position 0, 0. The test
    // also keeps n from being 0 in the divisions below.
    if (manifold->pointCount > 0)
    {
        // With points at x = 1 and x = 3 and 30 pixels per meter, averaging gives 60, while the
        // first point alone gives 30.
        const int n = world.GetAverageCollisionPositions() ? manifold->pointCount : 1;
        b2Vec2 sum(0.f, 0.f);
        if (world.GetReportCollisionsInContentCoordinates())
        {
            b2WorldManifold worldManifold;
            contact->GetWorldManifold(&worldManifold);
            for (int i = 0; i < n; ++i)
            {
                sum += worldManifold.points[i];
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                // These are the manifold's local coordinates, relative to a body and not to the
                // world.
                sum += manifold->points[i].localPoint;
            }
        }
        x = sum.x / static_cast<float>(n) * world.GetPixelsPerMeter();
        y = sum.y / static_cast<float>(n) * world.GetPixelsPerMeter();
    }

    lua_State* L = fRuntime.VMContext();
    LuaContext* context = fRuntime.GetLuaContext();
    if (!L || !context)
    {
        return;
    }
    // The userdata owns the wrapper (its __gc deletes it); the wrapper lets
    // go of the contact once this event is over.
    UserdataWrapper* wrapper =
        new UserdataWrapper(context->GetWeakRef(), contact, "physics.contact");
    // Held on the stack for the whole delivery, so no collection in a
    // listener can free the wrapper under us.
    const int pushed = wrapper->Push();
    // Without a userdata nothing owns the wrapper, so it is deleted here. The pop takes off
    // whatever was pushed, which may be nothing.
    if (!pushed || lua_isnil(L, -1))
    {
        lua_pop(L, pushed);
        delete wrapper;
        return;
    }
    // Kept as an absolute index, so the right slot is removed at the end whatever lies above it.
    const int pinned = lua_gettop(L);
    const int element1 = static_cast<int>(fixtureA->GetUserData().pointer);
    const int element2 = static_cast<int>(fixtureB->GetUserData().pointer);
    switch (kind)
    {
    case kBegan:
    case kEnded:
        fRuntime.DispatchEvent(CollisionEvent(*object1, *object2, x, y, element1, element2, wrapper,
                                              kind == kBegan ? "began" : "ended"));
        break;
    case kPre:
        fRuntime.DispatchEvent(
            PreCollisionEvent(*object1, *object2, x, y, element1, element2, wrapper));
        break;
    case kPost:
    {
        // The strongest point counts, not the sum: normal impulses of 2 and 5 give a force of 5.
        // The impulse is passed only for this kind and is null for the others.
        float force = 0.f, friction = 0.f;
        for (int i = 0; i < manifold->pointCount; ++i)
        {
            force = std::max(force, impulse->normalImpulses[i]);
            friction = std::max(friction, impulse->tangentImpulses[i]);
        }
        fRuntime.DispatchEvent(PostCollisionEvent(*object1, *object2, x, y, element1, element2,
                                                  wrapper, force, friction));
        break;
    }
    }
    // A script may have stored the contact handle, while Box2D is free to destroy the contact
    // later, so the link is cut here. This must come before the removal below: once unpinned, the
    // userdata can be collected and the wrapper deleted with it.
    wrapper->SetObject(nullptr);
    lua_remove(L, pinned);
}

} // namespace Qel
