// The solver's flags by their effects: two overlapping particles closing on
// each other, stepped once in a world without gravity, against the same
// pair of plain water; particles that leave (zombie, lifetime, age) leave
// the others where their ids say.
#include "Qel_ParticleSolver.hpp"

#include <box2d/b2_world.h>
#include <gtest/gtest.h>

namespace
{

using Qel::ParticleDef;
using Qel::ParticleSolver;
using Qel::ParticleSystemDef;

struct Pair
{
    float closing;   // how fast the two still close on each other after the step
    float leftMoved; // how far the left one moved
    int count;
    int red; // the right one's red, which started at 0 (the left's 255)
};

Pair StepPair(uint32_t flags)
{
    b2World world(b2Vec2(0.f, 0.f));
    ParticleSystemDef def;
    def.radius = 0.5f;
    ParticleSolver solver(def);
    ParticleDef a, b;
    a.flags = b.flags = flags;
    a.position.Set(0.f, 0.f);
    b.position.Set(0.5f, 0.f);
    a.velocity.Set(1.f, 0.f);
    b.velocity.Set(-1.f, 0.f);
    b.color.r = 0;
    solver.CreateParticle(a);
    solver.CreateParticle(b);
    solver.Step(world, 1.f / 60.f, nullptr);
    Pair p = {};
    p.count = solver.GetCount();
    if (p.count == 2)
    {
        p.closing = solver.GetVelocities()[0].x - solver.GetVelocities()[1].x;
        p.leftMoved = solver.GetPositions()[0].x;
        p.red = solver.GetColors()[1].r;
    }
    return p;
}

TEST(ParticleSolver, FlagEffects)
{
    const Pair water = StepPair(Qel::kWaterParticle);
    ASSERT_EQ(2, water.count);
    EXPECT_GT(water.closing, 0.f);
    EXPECT_LT(water.closing, 2.f); // pressure and damping slow them
    EXPECT_EQ(0, water.red);

    // Each flag against water.
    EXPECT_LT(StepPair(Qel::kViscousParticle).closing, water.closing);
    // Repulsion acts between groups only: ungrouped particles are one.
    EXPECT_EQ(water.closing, StepPair(Qel::kRepulsiveParticle).closing);
    EXPECT_LT(StepPair(Qel::kPowderParticle).closing, water.closing);
    EXPECT_GT(StepPair(Qel::kColorMixingParticle).red, 0);
    const Pair wall = StepPair(Qel::kWallParticle);
    EXPECT_EQ(0.f, wall.leftMoved);
    EXPECT_EQ(0, StepPair(Qel::kZombieParticle).count);
}

TEST(ParticleSolver, LeavingKeepsTheOthersFindable)
{
    b2World world(b2Vec2(0.f, 0.f));
    ParticleSystemDef def;
    def.maxCount = 4;
    ParticleSolver solver(def);
    int tags[6] = {0, 1, 2, 3, 4, 5};
    const auto make = [&](int i, float lifetime)
    {
        ParticleDef d;
        d.position.Set(10.f * static_cast<float>(i), 0.f);
        d.lifetime = lifetime;
        d.userData = &tags[i];
        return solver.CreateParticle(d);
    };
    make(0, 0.f);
    make(1, 0.01f); // gone after the first step
    make(2, 0.f);
    make(3, 0.f);
    // Full: the oldest (0) makes room.
    EXPECT_GE(make(4, 0.f), 0);
    ASSERT_EQ(4, solver.GetCount());
    const auto held = [&]
    {
        std::vector<int> v;
        for (int i = 0; i < solver.GetCount(); ++i)
        {
            v.push_back(*static_cast<int*>(solver.GetUserData(i)));
        }
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), held());
    solver.Step(world, 1.f / 60.f, nullptr);
    EXPECT_EQ((std::vector<int>{2, 3, 4}), held());
    // Each particle is still where its data says.
    for (int i = 0; i < solver.GetCount(); ++i)
    {
        const int tag = *static_cast<int*>(solver.GetUserData(i));
        EXPECT_EQ(10.f * static_cast<float>(tag), solver.GetPositions()[i].x);
    }
    // Age keeps counting from the oldest still there.
    make(5, 0.f);
    make(0, 0.f);
    EXPECT_EQ((std::vector<int>{0, 3, 4, 5}), held());
}

} // namespace
