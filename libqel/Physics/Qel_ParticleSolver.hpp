#pragma once

#include "Qel_MParticleSolver.hpp"

#include <box2d/b2_world_callbacks.h>

#include <deque>
#include <unordered_map>

namespace Qel
{

// The engine's particle solver (see docs/physics.md for what each flag
// does). Neighbours are found on a grid one diameter wide; pressure,
// damping and the flag effects act on velocities, then positions move.
// Every buffer is kept between steps, so a steady step allocates nothing.
class ParticleSolver : public MParticleSolver, private b2QueryCallback
{
public:
    explicit ParticleSolver(const ParticleSystemDef& def);
    ~ParticleSolver() override;

    int32_t CreateParticle(const ParticleDef& def) override;
    int32_t CreateGroup(const ParticleGroupDef& def) override;
    int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) override;
    void ApplyForce(const b2Vec2& force) override;
    void ApplyLinearImpulse(int32_t index, const b2Vec2& impulse) override;
    void ForgetFixture(const b2Fixture* fixture) override;
    void Step(b2World& world, float dt, MParticleContactListener* listener) override;

    int32_t GetCount() const override { return static_cast<int32_t>(fP.pos.size()); }
    const b2Vec2* GetPositions() const override { return fP.pos.data(); }
    b2Vec2* GetVelocities() override { return fP.vel.data(); }
    b2Vec2* GetPositionsForWrite() override { return fP.pos.data(); }
    const ParticleColor* GetColors() const override { return fP.color.data(); }
    void* GetUserData(int32_t index) const override;

    const ParticleSystemDef& GetDef() const override { return fDef; }
    void SetDensity(float density) override { fDef.density = density; }
    void SetRadius(float radius) override { fDef.radius = radius; }
    void SetDamping(float damping) override { fDef.dampingStrength = damping; }
    void SetStrictContactCheck(bool strict) override { fDef.strictContactCheck = strict; }
    void SetMaxCount(int32_t count) override { fDef.maxCount = count; }
    void SetGravityScale(float scale) override { fDef.gravityScale = scale; }
    void SetDestructionByAge(bool on) override { fDef.destroyByAge = on; }
    void SetPaused(bool paused) override { fPaused = paused; }
    bool GetPaused() const override { return fPaused; }
    float GetParticleMass() const override;

    void* GetOwner() const override { return fOwner; }
    void SetOwner(void* owner) override { fOwner = owner; }

private:
    struct Contact
    {
        int32_t a, b;
        float weight;
        b2Vec2 normal; // from a to b
        uint32_t flags;
    };
    struct BodyContact
    {
        int32_t index;
        b2Fixture* fixture;
        float weight;
        b2Vec2 normal; // from the particle into the fixture
        b2Vec2 point;
        float distance; // from the particle's centre to the surface
    };
    struct Pair
    {
        uint32_t idA, idB;
        float rest;
        float strength;
    };
    struct Group
    {
        uint32_t flags;
        float strength;
        void* userData;
    };
    struct Touch
    {
        uint32_t id;
        b2Fixture* fixture;
        b2Vec2 normal;
    };

    bool ReportFixture(b2Fixture* fixture) override;

    float Diameter() const { return 2.f * fDef.radius; }
    void RemoveOldest();
    void Compact();
    void BuildProxies();
    void FindContacts();
    void FindBodyContacts(b2World& world);
    void SolvePressure(float dt);
    void SolveFlags(float dt);
    void SolvePairs(float dt);
    void SolveRigid();
    void SolveBodies(float dt);
    void ReportTouches(MParticleContactListener* listener);
    int32_t IndexOfId(uint32_t id) const;

    ParticleSystemDef fDef;
    bool fPaused;
    void* fOwner;
    uint32_t fNextId;
    b2Vec2 fForce; // spread over the particles at the next step

    // The particles: one structure of arrays, one entry per particle. A
    // particle leaves by taking the last one's place, so the order is not
    // the creation order: ids find particles, and the creation queue finds
    // the oldest.
    struct Particles
    {
        std::vector<b2Vec2> pos;
        std::vector<b2Vec2> vel;
        std::vector<ParticleColor> color;
        std::vector<uint32_t> flags;
        std::vector<float> life; // seconds left; 0 means no limit
        std::vector<void*> userData;
        std::vector<uint32_t> id;
        std::vector<int32_t> group;
        std::vector<uint8_t> doomed;
        std::unordered_map<uint32_t, int32_t> indexOfId;

        size_t Size() const { return pos.size(); }
        void Push(const ParticleDef& def, uint32_t particleId);
        // Moves the last particle into index i.
        void SwapRemove(size_t i);
    };
    Particles fP;
    std::deque<uint32_t> fCreated; // ids, oldest first; dead ones skipped

    // Scratch of each step.
    std::vector<float> fWeight;
    std::vector<float> fPressure;
    std::vector<b2Vec2> fAccum;
    std::vector<uint64_t> fProxyKeys;
    std::vector<int32_t> fProxyIndex;
    std::vector<std::pair<uint64_t, int32_t>> fProxies;
    std::vector<Contact> fContacts;
    std::vector<BodyContact> fBodyContacts;
    std::vector<b2Fixture*> fFixtures;
    std::vector<Touch> fTouches;
    std::vector<Touch> fPreviousTouches;
    std::vector<Touch> fSortedTouches;
    uint32_t fUnionFlags;
    bool fInStep;

    std::vector<Group> fGroups;
    std::vector<Pair> fPairs;
    std::vector<uint32_t> fGroupIds; // scratch of CreateGroup
    std::vector<b2Vec2> fGroupPos;
};

} // namespace Qel
