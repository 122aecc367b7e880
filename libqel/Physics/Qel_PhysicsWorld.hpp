#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

struct Qel_Allocator;
struct lua_State;
class b2Body;
class b2Fixture;
class b2Shape;
class b2World;

namespace Qel
{

class DisplayObject;
class MParticleSolver;
struct ParticleSystemDef;
class PhysicsContactListener;
class PhysicsDebugDraw;
class Renderer;
class PhysicsDestructionListener;
class Runtime;

// The runtime's single physics world. The library world inside exists only
// between physics.start() and physics.stop(); bodies carry their display
// object as user data and are written back to it after every step.
class PhysicsWorld
{
public:
    enum Option : uint32_t
    {
        kRunning = 0x1,
        kCollisionEvents = 0x2,
        kPreCollisionEvents = 0x4,
        kPostCollisionEvents = 0x8,
        kParticleCollisionEvents = 0x10,
        kEventMask = 0x1E,
    };

    // Tuning values of physics.setMKS, process-wide.
    enum MKS
    {
        kVelocityThreshold = 0,
        kTimeToSleep,
        kMaxSubSteps,
        kLinearSleepTolerance,
        kAngularSleepTolerance,
        kMKSCount
    };
    static int FindMKS(const char* key);
    static double GetMKS(int which);
    // Also gives every fixture and live contact of the world the new
    // velocity threshold.
    void SetMKS(int which, double value);

    explicit PhysicsWorld(Qel_Allocator* allocator);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void StartWorld(Runtime& runtime, bool noSleep);
    void PauseWorld();
    void StopWorld();
    // One frame of physics at the runtime time t (milliseconds).
    void StepWorld(Runtime& runtime, double t);
    // Times are kept in double: after a day of play float seconds are off by
    // half a frame.
    void SetFrameInterval(double seconds) { fFrameInterval = seconds; }
    double GetFrameInterval() const { return fFrameInterval; }
    void SetTimeStep(double seconds);
    double GetTimeStep() const { return fTimeStep; }
    void DetachContactListener();
    // The shapes, joints and particles over (or instead of) the scene.
    void DebugDraw(Renderer& renderer);
    void DrawParticles(PhysicsDebugDraw& draw);

    // Particle systems live in the world: made for their display object,
    // stepped inside every library step, destroyed with the world (their
    // objects are told) or when their object goes.
    MParticleSolver* CreateParticleSystem(const ParticleSystemDef& def, void* owner);
    void DestroyParticleSystem(MParticleSolver* solver);
    // A fixture is going away: particle contacts with it are forgotten.
    void ForgetFixture(const b2Fixture* fixture);
    void SetProperty(uint32_t mask, bool on);
    bool IsProperty(uint32_t mask) const { return (fOptions & mask) != 0; }

    b2World* GetWorld() const { return fWorld; }
    b2Body* GetGroundBody() const { return fGroundBody; }
    bool IsRunning() const { return fWorld && IsProperty(kRunning); }
    bool IsLocked() const;

    float GetPixelsPerMeter() const { return fPixelsPerMeter; }
    void SetPixelsPerMeter(float value) { fPixelsPerMeter = value; }
    int32_t GetVelocityIterations() const { return fVelocityIterations; }
    void SetVelocityIterations(int32_t value) { fVelocityIterations = value; }
    int32_t GetPositionIterations() const { return fPositionIterations; }
    void SetPositionIterations(int32_t value) { fPositionIterations = value; }
    float GetTimeScale() const { return fTimeScale; }
    void SetTimeScale(float value) { fTimeScale = value; }
    bool GetReportCollisionsInContentCoordinates() const { return fContentCoordinates; }
    void SetReportCollisionsInContentCoordinates(bool value) { fContentCoordinates = value; }
    bool GetDebugErrorsEnabled() const { return fDebugErrors; }
    void SetDebugErrorsEnabled(bool value) { fDebugErrors = value; }
    bool GetAverageCollisionPositions() const { return fAveragePositions; }
    void SetAverageCollisionPositions(bool value) { fAveragePositions = value; }

    // The user data of the ground body: never a display object.
    static void* GroundBodyMarker();
    // The display object behind a body's user data, or null for the ground
    // body and for bodies their object let go of.
    static DisplayObject* GetObject(const b2Body* body);

    // Unit conversions at the Lua boundary: content units and degrees outside,
    // metres and radians inside.
    float ToMeters(float contentUnits) const { return contentUnits / fPixelsPerMeter; }
    float ToPixels(float meters) const { return meters * fPixelsPerMeter; }
    static float ToRadians(float degrees);
    static float ToDegrees(float radians);

    // The checks every Lua function shares: log through KorvelLuaError and
    // answer false when there is no world, or when it is inside its step.
    bool CheckWorld(lua_State* L, const char* functionName) const;
    bool CheckUnlocked(lua_State* L, const char* functionName) const;
    // Numbers that are not finite (or that no float holds) never reach the
    // library: false, with the one warning naming the function and "call",
    // when any of them is not.
    static bool CheckFinite(lua_State* L, const char* name, std::initializer_list<double> values);
    static bool IsFinite(double value);
    // Whether the library can work out the mass of `body`, with `extra` (a
    // shape about to be added with `density`, or null), as a dynamic body or
    // not, its rotation fixed or not. The library asserts, ending the
    // process, when the inertia about the centre of mass comes out not
    // positive: a shape far from the body's origin for its size, or a mass
    // beyond float range. The sums are the library's own, in its order, so
    // the answer is exactly what it would find.
    static bool MassHolds(const b2Body& body, const b2Shape* extra, float density, bool dynamic,
                          bool fixedRotation);
    // "NAME: the body's mass cannot be worked out (a shape too far from the
    // body for its size, or too heavy); the WHAT is ignored".
    static void WarnMass(lua_State* L, const char* name, const char* what);
    // "NAME requires finite numbers; the WHAT is ignored".
    static void WarnNotFinite(lua_State* L, const char* name, const char* what);
    // The same for a part of NAME: a property ("OWNER.PART") or a table
    // field ("NAME \"PART\"").
    static void WarnNotFinite(lua_State* L, const char* name, const char* part, bool field,
                              const char* what);

private:
    void Advance(double seconds);
    // Destroys the gears whose joints this step destroys (all of them with
    // `all`), clearing their Lua objects.
    void DestroyDoomedGears(bool all);
    // Puts islands of bodies to sleep that stayed slow for "timeToSleep"
    // (the library's own sleeping is off, so the tuning values apply).
    void SleepPass(float dt);
    static bool UsesOwnSleepPass();
    // The library sleeps bodies itself while the tuning values are its own.
    void UpdateSleeping();

    Qel_Allocator* fAllocator;
    PhysicsDebugDraw* fDebugDraw;
    PhysicsDestructionListener* fDestructionListener;
    PhysicsContactListener* fContactListener;
    uint32_t fOptions;
    b2World* fWorld;
    float fPixelsPerMeter;
    b2Body* fGroundBody;
    int32_t fVelocityIterations;
    int32_t fPositionIterations;
    double fFrameInterval;
    double fTimeStep;
    float fTimeScale;
    double fLastStepTime;
    double fAccumulated;
    bool fContentCoordinates;
    bool fDebugErrors;
    bool fAveragePositions;
    bool fNoSleep;
    uint32_t fIslandStamp;
    std::vector<b2Body*> fIslandStack;
    std::vector<b2Body*> fIsland;
    std::vector<b2Body*> fUnmarked;
    std::vector<MParticleSolver*> fParticleSystems;
    std::vector<MParticleSolver*> fDoomedParticleSystems;
    bool fParticlesStepping;
};

} // namespace Qel
