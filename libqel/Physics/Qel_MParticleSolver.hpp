#pragma once

#include <box2d/b2_math.h>

#include <cstdint>
#include <vector>

class b2Fixture;
class b2Shape;
class b2World;

namespace Qel
{

// Particle flags (bits as scripts name them; "water" is 0).
enum ParticleFlag : uint32_t
{
    kWaterParticle = 0,
    kZombieParticle = 0x2,
    kWallParticle = 0x4,
    kSpringParticle = 0x8,
    kElasticParticle = 0x10,
    kViscousParticle = 0x20,
    kPowderParticle = 0x40,
    kTensileParticle = 0x80,
    kColorMixingParticle = 0x100,
    kDestructionListenerParticle = 0x200,
    kBarrierParticle = 0x400,
    kStaticPressureParticle = 0x800,
    kReactiveParticle = 0x1000,
    kRepulsiveParticle = 0x2000,
    kFixtureContactListenerParticle = 0x4000,
    kParticleContactListenerParticle = 0x8000,
    kFixtureContactFilterParticle = 0x10000,
    kParticleContactFilterParticle = 0x20000,
};

enum ParticleGroupFlag : uint32_t
{
    kSolidParticleGroup = 0x1,
    kRigidParticleGroup = 0x2,
    kParticleGroupCanBeEmpty = 0x4,
    kParticleGroupWillBeDestroyed = 0x8,
    kParticleGroupNeedsUpdateDepth = 0x10,
    kParticleGroupInternalMask = 0x18,
};

struct ParticleSystemDef
{
    bool strictContactCheck = false;
    float density = 1.f;
    float gravityScale = 1.f;
    float radius = 1.f;
    int32_t maxCount = 0; // 0: no limit
    float pressureStrength = 0.05f;
    float dampingStrength = 1.f;
    float elasticStrength = 0.25f;
    float springStrength = 0.25f;
    float viscousStrength = 0.25f;
    float surfaceTensionPressureStrength = 0.2f;
    float surfaceTensionNormalStrength = 0.2f;
    float repulsiveStrength = 1.f;
    float powderStrength = 0.5f;
    float ejectionStrength = 0.5f;
    float staticPressureStrength = 0.2f;
    float staticPressureRelaxation = 0.2f;
    int32_t staticPressureIterations = 8;
    float colorMixingStrength = 0.5f;
    bool destroyByAge = true;
    float lifetimeGranularity = 1.f / 60.f;
};

// Colour bytes, red first.
struct ParticleColor
{
    uint8_t r = 255, g = 255, b = 255, a = 255;
};

struct ParticleDef
{
    uint32_t flags = 0;
    b2Vec2 position = b2Vec2(0.f, 0.f);
    b2Vec2 velocity = b2Vec2(0.f, 0.f);
    ParticleColor color;
    float lifetime = 0.f; // seconds; 0 or less: no limit
    void* userData = nullptr;
};

struct ParticleGroupDef
{
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position = b2Vec2(0.f, 0.f);
    float angle = 0.f;
    b2Vec2 linearVelocity = b2Vec2(0.f, 0.f);
    float angularVelocity = 0.f;
    ParticleColor color;
    float strength = 1.f;
    float stride = 0.f; // 0 or less: 0.75 of the particle diameter
    float lifetime = 0.f;
    std::vector<const b2Shape*> shapes; // in group coordinates
    void* userData = nullptr;
};

// Told, inside a step, when a particle flagged "fixtureContactListener"
// starts or stops touching a fixture.
class MParticleContactListener
{
public:
    virtual void BeginParticleContact(class MParticleSolver& solver, int32_t index,
                                      b2Fixture* fixture, const b2Vec2& normal) = 0;
    virtual void EndParticleContact(b2Fixture* fixture, class MParticleSolver& solver,
                                    int32_t index) = 0;

protected:
    ~MParticleContactListener() = default;
};

// One particle system of the physics world: particles with positions and
// velocities in metres, stepped by the world inside each of its steps,
// colliding with the world's fixtures and pushing dynamic bodies back.
// Deterministic: one thread, particles kept in creation order.
class MParticleSolver
{
public:
    virtual ~MParticleSolver() = default;

    // -1 when the system is full (and may not destroy its oldest).
    virtual int32_t CreateParticle(const ParticleDef& def) = 0;
    // The number of particles made.
    virtual int32_t CreateGroup(const ParticleGroupDef& def) = 0;
    // Destroys the particles inside the shape placed by `xf`; their number.
    virtual int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) = 0;
    // Spread over every particle at the next step.
    virtual void ApplyForce(const b2Vec2& force) = 0;
    virtual void ApplyLinearImpulse(int32_t index, const b2Vec2& impulse) = 0;
    // A fixture is going away: its contacts are forgotten.
    virtual void ForgetFixture(const b2Fixture* fixture) = 0;

    virtual void Step(b2World& world, float dt, MParticleContactListener* listener) = 0;

    virtual int32_t GetCount() const = 0;
    virtual const b2Vec2* GetPositions() const = 0;
    virtual b2Vec2* GetVelocities() = 0;
    virtual b2Vec2* GetPositionsForWrite() = 0;
    virtual const ParticleColor* GetColors() const = 0;
    virtual void* GetUserData(int32_t index) const = 0;

    virtual const ParticleSystemDef& GetDef() const = 0;
    virtual void SetDensity(float density) = 0;
    virtual void SetRadius(float radius) = 0;
    virtual void SetDamping(float damping) = 0;
    virtual void SetStrictContactCheck(bool strict) = 0;
    virtual void SetMaxCount(int32_t count) = 0;
    virtual void SetGravityScale(float scale) = 0;
    virtual void SetDestructionByAge(bool on) = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual bool GetPaused() const = 0;
    // The mass of one particle: density x (0.75 x diameter) squared.
    virtual float GetParticleMass() const = 0;

    // The owner (the display object), not owned.
    virtual void* GetOwner() const = 0;
    virtual void SetOwner(void* owner) = 0;
};

} // namespace Qel
