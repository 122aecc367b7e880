#include "Qel_PhysicsWorld.hpp"

#include "Display/Qel_Display.hpp"
#include "Display/Qel_DisplayObject.hpp"
#include "Display/Qel_StageObject.hpp"
#include "KorvelLua.h"
#include "Qel_DisplayObjectExtensions.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_PhysicsContactListener.hpp"
#include "Qel_PhysicsDestructionListener.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_UserdataWrapper.hpp"

#include <box2d/box2d.h>

namespace Qel
{

namespace
{
const char sGroundBodyMarker = 0;
constexpr float kPi = 3.14159265358979323846f;
} // namespace

PhysicsWorld::PhysicsWorld(Qel_Allocator* allocator)
    : fAllocator(allocator), fDestructionListener(nullptr), fContactListener(nullptr), fOptions(0),
      fWorld(nullptr), fPixelsPerMeter(30.f), fGroundBody(nullptr), fVelocityIterations(8),
      fPositionIterations(3), fFrameInterval(-1.f), fTimeStep(-1.f), fTimeScale(1.f),
      fLastStepTime(-1.f), fAccumulated(0.f), fContentCoordinates(false), fDebugErrors(false),
      fAveragePositions(false)
{
}

PhysicsWorld::~PhysicsWorld()
{
    DetachContactListener();
    StopWorld();
}

void* PhysicsWorld::GroundBodyMarker()
{
    return const_cast<char*>(&sGroundBodyMarker);
}

DisplayObject* PhysicsWorld::GetObject(const b2Body* body)
{
    void* p = reinterpret_cast<void*>(const_cast<b2Body*>(body)->GetUserData().pointer);
    if (!p || p == GroundBodyMarker())
    {
        return nullptr;
    }
    return static_cast<DisplayObject*>(p);
}

float PhysicsWorld::ToRadians(float degrees)
{
    return degrees * kPi / 180.f;
}

float PhysicsWorld::ToDegrees(float radians)
{
    return radians * 180.f / kPi;
}

bool PhysicsWorld::IsLocked() const
{
    return fWorld && fWorld->IsLocked();
}

bool PhysicsWorld::CheckWorld(lua_State* L, const char* functionName) const
{
    if (!fWorld)
    {
        KorvelLuaError(L, "physics.start() must be called before %s", functionName);
        return false;
    }
    return true;
}

bool PhysicsWorld::CheckUnlocked(lua_State* L, const char* functionName) const
{
    if (!CheckWorld(L, functionName))
    {
        return false;
    }
    if (fWorld->IsLocked())
    {
        KorvelLuaError(L,
                       "%s cannot be called when the world is locked and in the middle of number "
                       "crunching, such as during a collision event",
                       functionName);
        return false;
    }
    return true;
}

void PhysicsWorld::StartWorld(Runtime& runtime, bool noSleep)
{
    if (!fWorld)
    {
        fVelocityIterations = 8;
        fPositionIterations = 3;
        fTimeStep = fFrameInterval;
        fLastStepTime = -1.f;
        fAccumulated = 0.f;

        fWorld = new b2World(b2Vec2(0.f, 9.8f));
        fDestructionListener = new PhysicsDestructionListener();
        fWorld->SetDestructionListener(fDestructionListener);
        fWorld->SetAllowSleeping(!noSleep);
        fContactListener = new PhysicsContactListener(runtime);
        fWorld->SetContactListener(fContactListener);

        b2BodyDef def;
        def.type = b2_staticBody;
        def.userData.pointer = reinterpret_cast<uintptr_t>(GroundBodyMarker());
        fGroundBody = fWorld->CreateBody(&def);
    }
    fOptions |= kRunning;
}

void PhysicsWorld::PauseWorld()
{
    if (fWorld)
    {
        fOptions &= ~static_cast<uint32_t>(kRunning);
    }
}

void PhysicsWorld::StopWorld()
{
    if (!fWorld)
    {
        return;
    }
    fOptions &= ~static_cast<uint32_t>(kRunning);
    fWorld->SetContactListener(nullptr);
    for (b2Body* body = fWorld->GetBodyList(); body;)
    {
        b2Body* next = body->GetNext();
        if (DisplayObject* object = GetObject(body))
        {
            // Releasing clears the body's user data; the world takes the body.
            object->ReleaseExtensions();
        }
        fWorld->DestroyBody(body);
        body = next;
    }
    delete fWorld;
    fWorld = nullptr;
    fGroundBody = nullptr;
    delete fDestructionListener;
    fDestructionListener = nullptr;
    delete fContactListener;
    fContactListener = nullptr;
}

void PhysicsWorld::SetTimeStep(float seconds)
{
    if (seconds > 0.f)
    {
        fTimeStep = seconds;
    }
    else if (seconds < 0.f)
    {
        fTimeStep = fFrameInterval;
    }
    else
    {
        fTimeStep = 0.f;
        fLastStepTime = -1.f;
    }
}

void PhysicsWorld::DetachContactListener()
{
    if (fWorld)
    {
        fWorld->SetContactListener(nullptr);
    }
}

void PhysicsWorld::SetProperty(uint32_t mask, bool on)
{
    fOptions = on ? (fOptions | mask) : (fOptions & ~mask);
}

void PhysicsWorld::Advance(float seconds)
{
    fWorld->Step(seconds * fTimeScale, fVelocityIterations, fPositionIterations);
}

void PhysicsWorld::StepWorld(Runtime& runtime, double t)
{
    if (!IsRunning())
    {
        return;
    }
    // The listener switches of the system library keep the reporting bits.
    if (lua_State* L = runtime.VMContext())
    {
        const uint32_t mask = LuaLibSystem::GetContactEventMask(L) & kEventMask;
        fOptions = (fOptions & ~static_cast<uint32_t>(kEventMask)) | mask;
    }

    if (fTimeStep > 0.f)
    {
        Advance(fTimeStep);
    }
    else if (fFrameInterval > 0.f)
    {
        const float now = static_cast<float>(t * 0.001);
        const float previous = fLastStepTime > 0.f ? fLastStepTime : now - fFrameInterval;
        fAccumulated += now - previous;
        while (fAccumulated >= fFrameInterval && fWorld)
        {
            Advance(fFrameInterval);
            fAccumulated -= fFrameInterval;
        }
        fLastStepTime = now;
    }
    if (!fWorld)
    {
        return; // a listener stopped the world; nothing left to write back
    }

    DestroyDoomedGears();

    StageObject* stage = &runtime.GetDisplay().GetStage();
    for (b2Body* body = fWorld->GetBodyList(); body;)
    {
        b2Body* next = body->GetNext();
        void* data = reinterpret_cast<void*>(body->GetUserData().pointer);
        if (!data)
        {
            fWorld->DestroyBody(body);
        }
        else if (data != GroundBodyMarker())
        {
            DisplayObject* object = static_cast<DisplayObject*>(data);
            if (object->GetStage() == stage)
            {
                const b2Vec2& p = body->GetPosition();
                object->SetBodyDriven(true);
                object->SetGeometricProperty(DisplayObject::kOriginX, p.x * fPixelsPerMeter);
                object->SetGeometricProperty(DisplayObject::kOriginY, p.y * fPixelsPerMeter);
                object->SetGeometricProperty(DisplayObject::kRotation, ToDegrees(body->GetAngle()));
                object->SetBodyDriven(false);
            }
        }
        body = next;
    }
    for (b2Joint* joint = fWorld->GetJointList(); joint;)
    {
        b2Joint* next = joint->GetNext();
        if (reinterpret_cast<void*>(joint->GetUserData().pointer) ==
            UserdataWrapper::FinalizedSentinel())
        {
            fWorld->DestroyJoint(joint);
        }
        joint = next;
    }
}

namespace
{
bool IsMarked(b2Joint* joint)
{
    return reinterpret_cast<void*>(joint->GetUserData().pointer) ==
           UserdataWrapper::FinalizedSentinel();
}

// Whether this step's clean-up will destroy the joint: removed from Lua, or
// attached to a body whose object let go of it.
bool IsDoomed(b2Joint* joint)
{
    return IsMarked(joint) || !joint->GetBodyA()->GetUserData().pointer ||
           !joint->GetBodyB()->GetUserData().pointer;
}
} // namespace

void PhysicsWorld::DestroyDoomedGears()
{
    // A gear joint keeps pointers to the two joints it couples: it must go
    // before either of them does.
    for (b2Joint* joint = fWorld->GetJointList(); joint;)
    {
        b2Joint* next = joint->GetNext();
        if (joint->GetType() == e_gearJoint)
        {
            b2GearJoint* gear = static_cast<b2GearJoint*>(joint);
            if (IsDoomed(gear->GetJoint1()) || IsDoomed(gear->GetJoint2()))
            {
                void* data = reinterpret_cast<void*>(gear->GetUserData().pointer);
                if (data && data != UserdataWrapper::FinalizedSentinel())
                {
                    static_cast<UserdataWrapper*>(data)->SetObject(nullptr);
                }
                fWorld->DestroyJoint(gear);
            }
        }
        joint = next;
    }
}

} // namespace Qel
