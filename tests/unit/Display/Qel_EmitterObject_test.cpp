/*
 * Runs a particle emitter without a display and checks its simulation one step at a time. A case
 * fills a Lua table with numbers, has the emitter read it and allocate its particles, then
 * advances time by hand and looks at the particle count, particle fields or generated vertices.
 * Several cases raise the emission rate by hand, because the rate derived from capacity and
 * lifespan would be too slow to fill the emitter in one short step.
 */
#include "Qel_EmitterObject.hpp"
#include "Qel_Geometry.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

namespace
{

using Qel::EmitterObject;

// An emitter read from a designer table of the given numbers (no texture:
// only the simulation runs).
struct Fixture
{
    explicit Fixture(const std::map<std::string, double>& values) : L(luaL_newstate())
    {
        // The table must be on top of the stack when ReadParameters takes index -1; lua_setfield
        // pops the number it stores, which leaves the table there.
        lua_newtable(L);
        for (const auto& [key, value] : values)
        {
            lua_pushnumber(L, value);
            lua_setfield(L, -2, key.c_str());
        }
        emitter.ReadParameters(L, -1, 0);
        lua_pop(L, 1);
        EXPECT_TRUE(emitter.AllocateParticles());
    }
    ~Fixture() { lua_close(L); }

    // Advances one frame and returns the live particle count. Update ignores a call with nothing
    // queued, so both calls are needed, in this order.
    int Step(float dt)
    {
        emitter.QueueUpdate();
        emitter.Update(dt);
        return emitter.GetParticleCount();
    }

    lua_State* L;
    EmitterObject emitter{nullptr};
};

TEST(EmitterObject, CorrectsCapacityAndLifespan)
{
    Fixture missing({});
    EXPECT_EQ(1, missing.emitter.GetMaxParticles());
    EXPECT_FLOAT_EQ(0.05f, missing.emitter.GetParameters().particleLifespan);
    // With no rate given it is capacity divided by lifespan: 1 / 0.05 = 20 here, and 30 / 1.5 = 20
    // below.
    EXPECT_FLOAT_EQ(20.f, missing.emitter.GetParameters().emissionRate);

    Fixture negative({{"maxParticles", -3}, {"particleLifespan", -1}});
    EXPECT_EQ(1, negative.emitter.GetMaxParticles());
    EXPECT_FLOAT_EQ(0.05f, negative.emitter.GetParameters().particleLifespan);

    Fixture fine({{"maxParticles", 30}, {"particleLifespan", 1.5}});
    EXPECT_FLOAT_EQ(20.f, fine.emitter.GetParameters().emissionRate);

    // The setters apply limits too: a lifespan of 0 rises to 0.05 and a rate of 0 to a tiny
    // positive number, so one divided by the rate stays finite.
    fine.emitter.SetParticleLifespan(0.f);
    fine.emitter.SetEmissionRate(0.f);
    EXPECT_FLOAT_EQ(0.05f, fine.emitter.GetParameters().particleLifespan);
    EXPECT_FLOAT_EQ(1.1920929e-7f, fine.emitter.GetParameters().emissionRate);
}

TEST(EmitterObject, EmitsByTheAccumulator)
{
    // Rate 10: 0.25 s emits two (0.25 -> 0.15 -> 0.05).
    Fixture f({{"maxParticles", 10}, {"particleLifespan", 1}, {"duration", -1}});
    EXPECT_EQ(2, f.Step(0.25f));
    EXPECT_EQ(6u * 2u, f.emitter.GetGeometry()->GetVerticesUsed());
    // 0.05 + 0.06 = 0.11: one more.
    EXPECT_EQ(3, f.Step(0.06f));
    // No update queued: nothing happens.
    f.emitter.Update(0.5f);
    EXPECT_EQ(3, f.emitter.GetParticleCount());
}

TEST(EmitterObject, LongFramesAreOneThirtiethOfASecond)
{
    // A particle ages in the same step that emits it, so a 0.9 s frame leaves 5 - 0.9 = 4.1 s of
    // life.
    for (auto [dt, expected] : {std::pair{2.f, 1.f / 30.f}, std::pair{0.9f, 0.9f}})
    {
        Fixture f({{"maxParticles", 1}, {"particleLifespan", 5}, {"duration", -1}});
        // The derived rate of 1 / 5 = 0.2 per second would emit nothing in either step.
        f.emitter.SetEmissionRate(1000.f);
        ASSERT_EQ(1, f.Step(dt));
        EXPECT_NEAR(5.f - expected, f.emitter.GetParticles()[0].life, 1e-5f) << dt;
    }
}

TEST(EmitterObject, StartStopAndPause)
{
    Fixture f({{"maxParticles", 3}, {"particleLifespan", 10}, {"duration", -1}});
    f.emitter.SetEmissionRate(1000.f);
    // About a hundred particles are due in 0.1 s, but the capacity holds the count at three.
    EXPECT_EQ(3, f.Step(0.1f));
    EXPECT_EQ(EmitterObject::kStatePlaying, f.emitter.GetState());

    f.emitter.Pause();
    const float life = f.emitter.GetParticles()[0].life;
    f.Step(0.1f);
    EXPECT_EQ(life, f.emitter.GetParticles()[0].life) << "paused: nothing moves";
    f.emitter.Start();
    EXPECT_EQ(3, f.Step(0.1f)) << "start after pause keeps the particles";

    f.emitter.Stop();
    EXPECT_EQ(3, f.Step(0.1f)) << "stopped: live ones keep going";
    f.emitter.Start();
    // The first update after the restart emits nothing; emission resumes with the next one.
    EXPECT_EQ(0, f.Step(0.1f)) << "start after stop drops them";
    EXPECT_EQ(3, f.Step(0.1f));
}

TEST(EmitterObject, DeadParticlesAllGoAndDurationStops)
{
    // Every particle dies in the same pass, the last one included.
    Fixture f({{"maxParticles", 5}, {"particleLifespan", 0.05}, {"duration", -1}});
    f.emitter.SetEmissionRate(1000.f);
    // Five fill the capacity, each with about 0.04 s left to live, so the next step outlasts them.
    EXPECT_EQ(5, f.Step(0.01f));
    EXPECT_EQ(0, f.Step(0.2f)) << "dead ones removed";
    EXPECT_EQ(0u, f.emitter.GetGeometry()->GetVerticesUsed());

    // Without a duration the emitter emits in its first update and stops.
    Fixture once({{"maxParticles", 5}, {"particleLifespan", 1}});
    // The derived rate is 5 / 1, one particle per 0.2 s, so 0.3 s emits one.
    EXPECT_EQ(1, once.Step(0.3f));
    EXPECT_EQ(EmitterObject::kStateStopped, once.emitter.GetState());
    EXPECT_EQ(1, once.Step(0.3f));
}

TEST(EmitterObject, DrawsFromTheCLibraryGeneratorInOrder)
{
    Fixture f({{"maxParticles", 1},
               {"particleLifespan", 10},
               {"duration", -1},
               {"sourcePositionVariancex", 10},
               {"sourcePositionVariancey", 20},
               {"speed", 0},
               {"startParticleSize", 4},
               {"finishParticleSize", 4}});
    // Speed 0 keeps the particle where it was spawned, and equal start and finish sizes keep the
    // quad at 4 whatever its age.
    f.emitter.SetEmissionRate(1000.f);
    std::srand(42);
    // Dividing by 2^30 and subtracting 1 maps a draw of 0 to 2^31 - 1 onto about -1 to 1. Seeding
    // with 42 again replays the same draws, so the emitter must take the first for x and the
    // second for y.
    const float r1 = float(double(std::rand()) / 1073741824.0 - 1.0);
    const float r2 = float(double(std::rand()) / 1073741824.0 - 1.0);
    std::srand(42);
    ASSERT_EQ(1, f.Step(0.01f));
    const EmitterObject::Particle& p = f.emitter.GetParticles()[0];
    EXPECT_FLOAT_EQ(10.f * r1, p.x);
    EXPECT_FLOAT_EQ(20.f * r2, p.y);
    // The quad is centred on the particle, size 4 (legacy mapping, no
    // rotation), its six vertices C, B, A, C, D, B.
    const Qel::Geometry::Vertex* v = f.emitter.GetGeometry()->GetVertexData();
    EXPECT_FLOAT_EQ(p.x - 2.f, v[2].x);
    EXPECT_FLOAT_EQ(p.y - 2.f, v[2].y);
    EXPECT_FLOAT_EQ(p.x + 2.f, v[4].x);
    EXPECT_FLOAT_EQ(p.y + 2.f, v[4].y);
    EXPECT_EQ(0.f, v[2].u);
    EXPECT_EQ(1.f, v[4].v);
}

TEST(EmitterObject, RadialModeCircles)
{
    Fixture f({{"maxParticles", 1},
               {"particleLifespan", 10},
               {"duration", -1},
               {"emitterType", 1},
               {"maxRadius", 50},
               {"minRadius", 50},
               {"rotatePerSecond", 90}});
    // Equal radii keep the distance at 50, so only the angle changes.
    f.emitter.SetEmissionRate(1000.f);
    ASSERT_EQ(1, f.Step(1.f));
    const EmitterObject::Particle& p = f.emitter.GetParticles()[0];
    // Angle 0 + 90 degrees per second for one second.
    EXPECT_NEAR(0.f, p.x, 1e-3f);
    // y is minus the sine of the angle times the radius: -1 * 50.
    EXPECT_NEAR(-50.f, p.y, 1e-3f);
}

TEST(EmitterObject, Mappings)
{
    EXPECT_EQ(0, EmitterObject::MappingForString("legacy", 3));
    EXPECT_EQ(6, EmitterObject::MappingForString("rescaleMean", 3));
    EXPECT_EQ(3, EmitterObject::MappingForString("Rescale", 3));
    // The second argument is the result for a null name.
    EXPECT_EQ(1, EmitterObject::MappingForString(nullptr, 1));
    EXPECT_STREQ("legacy", EmitterObject::StringForMapping(5));
    EXPECT_STREQ("UNKNOWN", EmitterObject::StringForState(7));
}

} // namespace
