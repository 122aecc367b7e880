#pragma once

#include "Qel_MParticleSolver.hpp"

#include <box2d/b2_world_callbacks.h>

namespace Qel
{

class Runtime;

// Turns the library's contact callbacks into "collision", "preCollision" and
// "postCollision" events, built only for the kinds scripts listen to and
// dispatched at once, from inside the step.
class PhysicsContactListener : public b2ContactListener, public MParticleContactListener
{
public:
    explicit PhysicsContactListener(Runtime& runtime) : fRuntime(runtime) {}

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;
    // "particleCollision"
    void BeginParticleContact(MParticleSolver& solver, int32_t index, b2Fixture* fixture,
                              const b2Vec2& normal) override;
    void EndParticleContact(b2Fixture* fixture, MParticleSolver& solver, int32_t index) override;

private:
    enum Kind
    {
        kBegan,
        kEnded,
        kPre,
        kPost
    };
    void Report(Kind kind, b2Contact* contact, const b2ContactImpulse* impulse);
    void ReportParticle(MParticleSolver& solver, int32_t index, b2Fixture* fixture,
                        const b2Vec2* normal);

    Runtime& fRuntime;
};

} // namespace Qel
