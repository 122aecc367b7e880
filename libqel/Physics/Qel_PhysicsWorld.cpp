/*
 * Runs a Box2D world for the runtime: it creates and destroys the world, steps it each frame and
 * copies body positions back to display objects. StartWorld builds the world with its listeners,
 * debug drawer and ground body; StopWorld takes them apart in dependency order. StepWorld decides
 * how many steps a frame gets, and Advance performs each one: joint springs, the library's step,
 * particle systems, then the engine's sleep pass if needed. Objects that go away are only flagged
 * through user data, and StepWorld destroys their bodies and joints after stepping, when the world
 * is unlocked.
 */
#include "Qel_PhysicsWorld.hpp"

#include "Display/Qel_Display.hpp"
#include "Display/Qel_DisplayObject.hpp"
#include "Display/Qel_StageObject.hpp"
#include "KorvelLua.h"
#include "Qel_DisplayObjectExtensions.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_MathConstants.hpp"
#include "Qel_ParticleSolver.hpp"
#include "Qel_ParticleSystemObject.hpp"
#include "Qel_PhysicsContactListener.hpp"
#include "Qel_PhysicsDebugDraw.hpp"
#include "Qel_PhysicsDestructionListener.hpp"
#include "Qel_PhysicsJoint.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_UserdataWrapper.hpp"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Qel
{

namespace
{
// Only the address matters: it is a unique user data value that can be neither null nor a display
// object.
const char sGroundBodyMarker = 0;
// In seconds. With an interval of 1/60 (0.0166667), an accumulated 0.016666 still passes the
// threshold of 0.0166647 and steps, leaving about -0.0000007 for the next frame.
constexpr double kClockSlack = 2.0e-6;

// The order must match the MKS enum, since FindMKS returns an index into this table that is then
// used on sMKS.
const char* const kMKSNames[] = {"velocityThreshold", "timeToSleep", "maxSubSteps",
                                 "linearSleepTolerance", "angularSleepTolerance"};
// Kept as given, so a value reads back as it was set.
double sMKS[] = {1.0, 0.5, 8.0, 0.01, 0.0349066};
} // namespace

// No library world exists until StartWorld. The -1 values mean "not set": while both the frame
// interval and the time step are negative, StepWorld advances nothing, and a negative last step
// time means there is no earlier frame to measure from.
PhysicsWorld::PhysicsWorld(Qel_Allocator* allocator)
    : fAllocator(allocator), fDebugDraw(nullptr), fDestructionListener(nullptr),
      fContactListener(nullptr), fOptions(0), fWorld(nullptr), fPixelsPerMeter(30.f),
      fGroundBody(nullptr), fVelocityIterations(8), fPositionIterations(3), fFrameInterval(-1.0),
      fTimeStep(-1.0), fTimeScale(1.f), fLastStepTime(-1.0), fAccumulated(0.0),
      fContentCoordinates(false), fDebugErrors(false), fAveragePositions(false), fNoSleep(false),
      fIslandStamp(0), fParticlesStepping(false)
{
}

// Returns the MKS index of the key, or -1 for an unknown or null key. GetMKS answers 0 for that
// index and SetMKS ignores it, so the result can be passed on unchecked.
int PhysicsWorld::FindMKS(const char* key)
{
    for (int i = 0; key && i < kMKSCount; ++i)
    {
        if (!std::strcmp(key, kMKSNames[i]))
        {
            return i;
        }
    }
    return -1;
}

double PhysicsWorld::GetMKS(int which)
{
    return which >= 0 && which < kMKSCount ? sMKS[which] : 0.0;
}

// Works without a world too: the value is stored process-wide. Fixtures and contacts hold their
// own copy of the restitution threshold, so a new velocity threshold has to be pushed into those
// that already exist.
void PhysicsWorld::SetMKS(int which, double value)
{
    if (which < 0 || which >= kMKSCount)
    {
        return;
    }
    // The sub-step count is cut to a whole number, so 8.7 is stored as 8.
    sMKS[which] = which == kMaxSubSteps ? std::trunc(value) : value;
    // A changed sleep value may move the job of sleeping bodies between the library and SleepPass,
    // so the choice is made again at once.
    UpdateSleeping();
    if (which == kVelocityThreshold && fWorld)
    {
        for (b2Body* b = fWorld->GetBodyList(); b; b = b->GetNext())
        {
            for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
            {
                f->SetRestitutionThreshold(static_cast<float>(value));
            }
        }
        for (b2Contact* c = fWorld->GetContactList(); c; c = c->GetNext())
        {
            c->SetRestitutionThreshold(static_cast<float>(value));
        }
    }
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

// The cast back requires that body user data is either null, the ground marker or a DisplayObject
// pointer stored as exactly that type.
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
    // Particles step after the library's step, still inside the world's.
    return fWorld && (fWorld->IsLocked() || fParticlesStepping);
}

// Logs the error and answers false, leaving the caller to return early; it does not rely on the
// error call to leave the function.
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
    // Box2D refuses to create or destroy bodies, fixtures and joints during its step, which is
    // when contact callbacks run.
    if (IsLocked())
    {
        KorvelLuaError(L,
                       "%s cannot be called when the world is locked and in the middle of number "
                       "crunching, such as during a collision event",
                       functionName);
        return false;
    }
    return true;
}

bool PhysicsWorld::IsFinite(double value)
{
    // The limit lies just under the largest float, about 3.4e38, so an accepted double stays
    // finite when narrowed. NaN and infinities fail the first test.
    return std::isfinite(value) && std::fabs(value) <= 3.0e38;
}

// Repeats the library's mass sums without touching the body, so a caller can refuse a change
// before it is made. A body that is not dynamic passes at once, as its inertia is not worked out.
bool PhysicsWorld::MassHolds(const b2Body& body, const b2Shape* extra, float density, bool dynamic,
                             bool fixedRotation)
{
    if (!dynamic)
    {
        return true;
    }
    float mass = 0.f;
    float inertia = 0.f;
    b2Vec2 center = b2Vec2_zero;
    const auto add = [&](const b2Shape& shape, float d)
    {
        if (d == 0.f)
        {
            return;
        }
        b2MassData data;
        shape.ComputeMass(&data, d);
        mass += data.mass;
        center += data.mass * data.center;
        inertia += data.I;
    };
    // A new fixture goes to the front of the body's list.
    if (extra)
    {
        add(*extra, density);
    }
    for (const b2Fixture* f = body.GetFixtureList(); f; f = f->GetNext())
    {
        add(*f->GetShape(), f->GetDensity());
    }
    if (mass > 0.f)
    {
        center *= 1.f / mass;
    }
    if (inertia > 0.f && !fixedRotation)
    {
        // Moves the inertia from the body's origin to the centre of mass. A circle of mass 1 and
        // radius 0.1 placed 1000 m away has 0.005 + 1000000, which a float rounds to 1000000;
        // subtracting 1 * 1000000 leaves 0, so the answer is false. Overflow to infinity gives NaN
        // here, which also compares as false.
        return inertia - mass * b2Dot(center, center) > 0.f;
    }
    return true;
}

void PhysicsWorld::WarnMass(lua_State* L, const char* name, const char* what)
{
    KorvelLuaWarning(L,
                     "%s: the body's mass cannot be worked out (a shape too far from the body "
                     "for its size, or too heavy); the %s is ignored",
                     name, what);
}

void PhysicsWorld::WarnNotFinite(lua_State* L, const char* name, const char* what)
{
    KorvelLuaWarning(L, "%s requires finite numbers; the %s is ignored", name, what);
}

// Builds the combined name and hands it to the overload above. A null part prints as empty, and a
// name too long for the buffer is cut short, not overrun.
void PhysicsWorld::WarnNotFinite(lua_State* L, const char* name, const char* part, bool field,
                                 const char* what)
{
    char full[128];
    std::snprintf(full, sizeof(full), field ? "%s \"%s\"" : "%s.%s", name, part ? part : "");
    WarnNotFinite(L, full, what);
}

bool PhysicsWorld::CheckFinite(lua_State* L, const char* name, std::initializer_list<double> values)
{
    for (double v : values)
    {
        if (!IsFinite(v))
        {
            WarnNotFinite(L, name, "call");
            return false;
        }
    }
    return true;
}

// On an existing world this only sets the running flag, which is how a paused world resumes;
// noSleep and the iteration counts then keep their values.
void PhysicsWorld::StartWorld(Runtime& runtime, bool noSleep)
{
    if (!fWorld)
    {
        fVelocityIterations = 8;
        fPositionIterations = 3;
        // With a positive frame interval this selects fixed stepping: one step per StepWorld call,
        // whatever time has really passed.
        fTimeStep = fFrameInterval;
        fLastStepTime = -1.0;
        fAccumulated = 0.0;

        // Gravity is positive in y because positions are scaled to content units without flipping
        // the axis.
        fWorld = new b2World(b2Vec2(0.f, 9.8f));
        fDestructionListener = new PhysicsDestructionListener(*this);
        fWorld->SetDestructionListener(fDestructionListener);
        // Has to be set before UpdateSleeping, which reads it.
        fNoSleep = noSleep;
        UpdateSleeping();
        fContactListener = new PhysicsContactListener(runtime);
        fWorld->SetContactListener(fContactListener);
        fDebugDraw = new PhysicsDebugDraw(runtime.GetDisplay());
        fDebugDraw->AppendFlags(b2Draw::e_shapeBit | b2Draw::e_jointBit | b2Draw::e_pairBit |
                                b2Draw::e_centerOfMassBit | PhysicsDebugDraw::kParticleBit);
        fWorld->SetDebugDraw(fDebugDraw);

        b2BodyDef def;
        def.type = b2_staticBody;
        // The marker keeps StepWorld from destroying this body, as it does with bodies whose user
        // data is null.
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

// Does nothing without a world, so it may be called repeatedly. The order matters: particle
// systems, gears, bodies, the world, and only then the listeners and the drawer it points to.
void PhysicsWorld::StopWorld()
{
    if (!fWorld)
    {
        return;
    }
    fOptions &= ~static_cast<uint32_t>(kRunning);
    // Destroying a body ends its touching contacts, and Box2D would report each of them to an
    // attached listener.
    fWorld->SetContactListener(nullptr);
    // Particle systems go with the world; their objects fall inert.
    for (MParticleSolver* solver : fParticleSystems)
    {
        if (void* owner = solver->GetOwner())
        {
            // The object is told before its solver is deleted, so it is not left holding a dead
            // pointer.
            static_cast<ParticleSystemObject*>(owner)->DetachSystem();
        }
        delete solver;
    }
    // Emptied before the bodies go, so a ForgetFixture call during their destruction finds no
    // deleted solver.
    fParticleSystems.clear();
    // Bodies go in list order, each taking its joints along: gears first, so
    // none outlives a joint or body it couples.
    DestroyDoomedGears(true);
    for (b2Body* body = fWorld->GetBodyList(); body;)
    {
        // Read first, because DestroyBody frees the body and its list link.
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
    delete fDebugDraw;
    fDebugDraw = nullptr;
}

void PhysicsWorld::DebugDraw(Renderer& renderer)
{
    if (fWorld && fDebugDraw)
    {
        fDebugDraw->DrawWorld(*this, renderer);
    }
}

// Returns null without a world. The world owns the solver; the caller must not delete it. The
// owner comes back through a void pointer and is cast to ParticleSystemObject, so it must be
// passed as exactly that type.
MParticleSolver* PhysicsWorld::CreateParticleSystem(const ParticleSystemDef& def, void* owner)
{
    if (!fWorld)
    {
        return nullptr;
    }
    MParticleSolver* solver = new ParticleSolver(def);
    solver->SetOwner(owner);
    fParticleSystems.push_back(solver);
    return solver;
}

// A null, unknown or already destroyed solver is not in the list and is ignored.
void PhysicsWorld::DestroyParticleSystem(MParticleSolver* solver)
{
    const auto it = std::find(fParticleSystems.begin(), fParticleSystems.end(), solver);
    if (it == fParticleSystems.end())
    {
        return;
    }
    // Cleared even when the deletion is postponed, so neither DrawParticles nor StopWorld reaches
    // for the departed object.
    solver->SetOwner(nullptr);
    if (fParticlesStepping)
    {
        // Its owner went inside a listener: the system goes after the step.
        if (std::find(fDoomedParticleSystems.begin(), fDoomedParticleSystems.end(), solver) ==
            fDoomedParticleSystems.end())
        {
            // Kept in both lists until Advance calls this method again after the particle step;
            // the check above avoids a second entry.
            fDoomedParticleSystems.push_back(solver);
        }
        return;
    }
    fParticleSystems.erase(it);
    delete solver;
}

void PhysicsWorld::ForgetFixture(const b2Fixture* fixture)
{
    for (MParticleSolver* solver : fParticleSystems)
    {
        solver->ForgetFixture(fixture);
    }
}

void PhysicsWorld::DrawParticles(PhysicsDebugDraw& draw)
{
    const b2Color white(1.f, 1.f, 1.f);
    for (MParticleSolver* solver : fParticleSystems)
    {
        ParticleSystemObject* object = static_cast<ParticleSystemObject*>(solver->GetOwner());
        if (!object || solver->GetCount() == 0)
        {
            continue;
        }
        Vertex2 origin = {0.f, 0.f};
        // Only the object's origin is mapped, so particles follow its position but not its
        // rotation or scale. At 30 pixels per metre, an origin at (60, 90) shifts them by (2, 3)
        // metres.
        object->GetSrcToDstMatrix().Apply(origin);
        const b2Vec2 offset(origin.x / fPixelsPerMeter, origin.y / fPixelsPerMeter);
        const b2Vec2* positions = solver->GetPositions();
        const float radius = solver->GetDef().radius;
        for (int32_t i = 0; i < solver->GetCount(); ++i)
        {
            draw.DrawFilledDot(positions[i] + offset, radius, white);
        }
    }
}

// Chooses the stepping mode. A positive value is a fixed step per frame, a negative one goes back
// to the frame interval, and zero makes StepWorld follow the clock with as many interval-long
// steps as fit.
void PhysicsWorld::SetTimeStep(double seconds)
{
    if (seconds > 0.0)
    {
        fTimeStep = seconds;
    }
    else if (seconds < 0.0)
    {
        fTimeStep = fFrameInterval;
    }
    else
    {
        fTimeStep = 0.0;
        // Forgets the earlier clock reading, so the first frame in this mode counts as one
        // interval long and not as all the time since an old reading.
        fLastStepTime = -1.0;
    }
}

void PhysicsWorld::DetachContactListener()
{
    if (fWorld)
    {
        fWorld->SetContactListener(nullptr);
    }
}

// Event bits set here last only until the next running StepWorld with a Lua state, which replaces
// them with the mask from the system library.
void PhysicsWorld::SetProperty(uint32_t mask, bool on)
{
    fOptions = on ? (fOptions | mask) : (fOptions & ~mask);
}

// Needs a world. Springs are updated before the step so that it uses their new values.
void PhysicsWorld::Advance(double seconds)
{
    PhysicsJoint::UpdateSprings(*fWorld);
    // The time scale changes how much a step simulates, not how many steps run: at 0.5, a 1/60 s
    // step moves the world by 1/120 s.
    const float dt = static_cast<float>(seconds * fTimeScale);
    fWorld->Step(dt, fVelocityIterations, fPositionIterations);
    if (!fParticleSystems.empty())
    {
        fParticlesStepping = true;
        // Indexed, with the size read again each round, so a system added by a listener meanwhile
        // cannot invalidate the loop.
        for (size_t i = 0; i < fParticleSystems.size(); ++i)
        {
            fParticleSystems[i]->Step(*fWorld, dt, fContactListener);
        }
        // Must be cleared before the loop below, or DestroyParticleSystem would postpone the
        // deletions again.
        fParticlesStepping = false;
        for (MParticleSolver* solver : fDoomedParticleSystems)
        {
            DestroyParticleSystem(solver);
        }
        fDoomedParticleSystems.clear();
    }
    if (fWorld && !fNoSleep && UsesOwnSleepPass())
    {
        SleepPass(dt);
    }
}

// The tolerance is relative because the defaults are rounded decimals: 0.0349066 differs from the
// library's 2 degrees in radians by about 1.5e-8, under the allowed 3.5e-8, so it counts as equal.
bool PhysicsWorld::UsesOwnSleepPass()
{
    // The library's own sleeping uses its compile-time values, which are the
    // defaults: only other values need the engine's pass.
    const auto differs = [](double value, double library)
    { return std::fabs(value - library) > 1e-6 * library; };
    return differs(sMKS[kTimeToSleep], b2_timeToSleep) ||
           differs(sMKS[kLinearSleepTolerance], b2_linearSleepTolerance) ||
           differs(sMKS[kAngularSleepTolerance], b2_angularSleepTolerance);
}

void PhysicsWorld::UpdateSleeping()
{
    if (fWorld)
    {
        // True when the library should do the sleeping. It is switched off both when sleep is
        // unwanted and when SleepPass takes over; switching it off also wakes the bodies that are
        // asleep.
        const bool library = !fNoSleep && !UsesOwnSleepPass();
        if (fWorld->GetAllowSleeping() != library)
        {
            fWorld->SetAllowSleeping(library);
        }
    }
}

void PhysicsWorld::SleepPass(float dt)
{
    // With the time scale at 0 no time passes, so no slow time may build up.
    if (dt <= 0.f)
    {
        return;
    }
    const float timeToSleep = static_cast<float>(sMKS[kTimeToSleep]);
    // Squared once here so speeds can be compared without square roots: 0.01 becomes 0.0001, set
    // against LengthSquared.
    const float linear =
        static_cast<float>(sMKS[kLinearSleepTolerance] * sMKS[kLinearSleepTolerance]);
    const float angular =
        static_cast<float>(sMKS[kAngularSleepTolerance] * sMKS[kAngularSleepTolerance]);
    // A new stamp makes all marks of the previous pass stale without visiting the bodies to clear
    // them.
    ++fIslandStamp;
    fUnmarked.clear();
    // Marks a body as taken into this pass's islands; false when it was.
    const auto mark = [this](b2Body* b)
    {
        DisplayObject* object = GetObject(b);
        DisplayObjectExtensions* ext = object ? object->GetExtensions() : nullptr;
        if (ext)
        {
            if (ext->fIslandStamp == fIslandStamp)
            {
                return false;
            }
            ext->fIslandStamp = fIslandStamp;
            return true;
        }
        // A body without extensions has nowhere to keep a stamp, so it is looked up in a list
        // instead.
        for (b2Body* u : fUnmarked)
        {
            if (u == b)
            {
                return false;
            }
        }
        fUnmarked.push_back(b);
        return true;
    };

    for (b2Body* seed = fWorld->GetBodyList(); seed; seed = seed->GetNext())
    {
        // The mark comes last on purpose: a body rejected by the earlier tests stays unmarked and
        // can still be reached as a neighbour. A sleeping body starts no island but can be drawn
        // into one.
        if (seed->GetType() == b2_staticBody || !seed->IsAwake() || !seed->IsEnabled() ||
            !mark(seed))
        {
            continue;
        }
        // The bodies touching or jointed to the seed, as the library builds
        // its islands: static bodies do not connect them.
        fIsland.clear();
        fIslandStack.clear();
        fIslandStack.push_back(seed);
        while (!fIslandStack.empty())
        {
            b2Body* b = fIslandStack.back();
            fIslandStack.pop_back();
            fIsland.push_back(b);
            for (b2ContactEdge* ce = b->GetContactList(); ce; ce = ce->next)
            {
                b2Contact* c = ce->contact;
                if (!c->IsEnabled() || !c->IsTouching() || c->GetFixtureA()->IsSensor() ||
                    c->GetFixtureB()->IsSensor())
                {
                    continue;
                }
                b2Body* other = ce->other;
                // Marking before pushing puts each body on the stack once, even when several
                // contacts or joints lead to it.
                if (other->GetType() != b2_staticBody && other->IsEnabled() && mark(other))
                {
                    fIslandStack.push_back(other);
                }
            }
            for (b2JointEdge* je = b->GetJointList(); je; je = je->next)
            {
                b2Body* other = je->other;
                if (other->GetType() != b2_staticBody && other->IsEnabled() && mark(other))
                {
                    fIslandStack.push_back(other);
                }
            }
        }

        // The least rested body decides for the whole island. With a time to sleep of 0.5, slow
        // times of 0.6 and 0.2 give 0.2, and both bodies stay awake.
        float minSleepTime = b2_maxFloat;
        for (b2Body* b : fIsland)
        {
            DisplayObject* object = GetObject(b);
            DisplayObjectExtensions* ext = object ? object->GetExtensions() : nullptr;
            if (!ext)
            {
                minSleepTime = 0.f; // no bookkeeping: the island stays awake
                continue;
            }
            if (!b->IsSleepingAllowed() ||
                b->GetAngularVelocity() * b->GetAngularVelocity() > angular ||
                b->GetLinearVelocity().LengthSquared() > linear)
            {
                // One fast step discards the slow time gathered so far; it has to be continuous.
                ext->fSleepTime = 0.f;
                minSleepTime = 0.f;
            }
            else
            {
                ext->fSleepTime += dt;
                minSleepTime = std::min(minSleepTime, ext->fSleepTime);
            }
        }
        if (minSleepTime >= timeToSleep)
        {
            for (b2Body* b : fIsland)
            {
                // Woken later, a body counts its slow time from 0 again.
                GetObject(b)->GetExtensions()->fSleepTime = 0.f;
                b->SetAwake(false);
            }
        }
    }
}

// Does nothing while paused or stopped, so the clean-up of released bodies and joints also waits
// until the world runs again.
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
        // Without body-contact listeners the library is spared calling one
        // for every contact of every step (and gathering its impulses).
        const uint32_t body = kCollisionEvents | kPreCollisionEvents | kPostCollisionEvents;
        // This affects body contacts only: Advance passes fContactListener to the particle systems
        // directly, so particle events still arrive while it is detached here.
        fWorld->SetContactListener((mask & body) ? fContactListener : nullptr);
    }

    if (fTimeStep > 0.0)
    {
        Advance(fTimeStep);
    }
    else if (fFrameInterval > 0.0)
    {
        // Milliseconds to seconds.
        const double now = t * 0.001;
        // The first frame has no earlier reading and is given exactly one interval, which makes
        // one step.
        const double previous = fLastStepTime > 0.0 ? fLastStepTime : now - fFrameInterval;
        // Time that does not fill a step is carried over: at 1/60 s, a 40 ms frame makes two steps
        // and leaves about 6.7 ms.
        fAccumulated += now - previous;
        // The clock ticks in whole microseconds: a frame that comes a tick
        // short of the interval still steps (the remainder goes slightly
        // negative and the next frame makes it up), so steps do not jitter
        // between none and two.
        while (fAccumulated >= fFrameInterval - kClockSlack && fWorld)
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

    // Has to precede both loops below, since destroying a body also destroys the joints attached
    // to it.
    DestroyDoomedGears(false);

    StageObject* stage = &runtime.GetDisplay().GetStage();
    for (b2Body* body = fWorld->GetBodyList(); body;)
    {
        b2Body* next = body->GetNext();
        void* data = reinterpret_cast<void*>(body->GetUserData().pointer);
        if (!data)
        {
            // Null user data means the display object has let go of the body, which is safe to
            // destroy now that stepping is over.
            fWorld->DestroyBody(body);
        }
        else if (data != GroundBodyMarker())
        {
            DisplayObject* object = static_cast<DisplayObject*>(data);
            // Objects that are not on the stage are left where they are, though their bodies go on
            // moving.
            if (object->GetStage() == stage)
            {
                const b2Vec2& p = body->GetPosition();
                // At 30 pixels per metre, a body at x = 2 m puts its object at x = 60.
                object->FollowBody(p.x * fPixelsPerMeter, p.y * fPixelsPerMeter,
                                   ToDegrees(body->GetAngle()));
            }
        }
        body = next;
    }
    // Starts from the list's head after the bodies are done, so joints that went with a body are
    // no longer met.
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
// The sentinel replaces the wrapper pointer in the user data once the joint's Lua object is
// finalized.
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

// Needs a world whose coupled joints still exist, because each gear is judged through the pointers
// it keeps to them.
void PhysicsWorld::DestroyDoomedGears(bool all)
{
    // A gear joint keeps pointers to the two joints it couples (and to their
    // bodies): it must go before either of them does.
    for (b2Joint* joint = fWorld->GetJointList(); joint;)
    {
        b2Joint* next = joint->GetNext();
        if (joint->GetType() == e_gearJoint)
        {
            b2GearJoint* gear = static_cast<b2GearJoint*>(joint);
            if (all || IsDoomed(gear->GetJoint1()) || IsDoomed(gear->GetJoint2()))
            {
                void* data = reinterpret_cast<void*>(gear->GetUserData().pointer);
                if (data && data != UserdataWrapper::FinalizedSentinel())
                {
                    // Box2D calls the destruction listener only for joints that go along with a
                    // body, not for a direct DestroyJoint, so the Lua object's pointer has to be
                    // cleared by hand. The sentinel is not a wrapper and must not be used as one.
                    static_cast<UserdataWrapper*>(data)->SetObject(nullptr);
                }
                fWorld->DestroyJoint(gear);
            }
        }
        joint = next;
    }
}

} // namespace Qel
