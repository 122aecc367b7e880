// How many library steps a frame makes, on the world of a real runtime: a body
// gliding at 1 m/s without gravity counts them by the distance it covers.

#include "Display/Qel_Display.hpp"
#include "Qel_Clock.hpp"
#include "Qel_MRuntimeDelegate.hpp"
#include "Qel_PhysicsWorld.hpp"
#include "Qel_Runtime.hpp"
#include "StdoutCapture.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

// Drops frames, since these tests read only the body's position.
class NullRenderer : public Qel::Display::MRenderer
{
public:
    void RenderFrame(const Qel::Display&) override {}
};

class NullDelegate : public Qel::MRuntimeDelegate
{
};

// Every test gets its own project directory, runtime and world. The world and body pointers are
// borrowed: the runtime holds the first, the Box2D world owns the second, so the body must not be
// used once StopWorld has run.
class PhysicsStepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/korvel-physics-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        game = pattern;
        std::ofstream(game + "/config.lua")
            << "application = {content = {width = 320, height = 480, fps = 30}}\n";
        std::ofstream(game + "/main.lua") << "\n";
        platform.reset(new Qel::LinuxPlatform(game.c_str(), game.c_str()));
        runtime.reset(new Qel::Runtime(*platform));
        runtime->SetDelegate(&delegate);
        runtime->SetProperty(Qel::Runtime::kLoadFromFiles, true);
        runtime->GetDisplay().SetRenderer(&renderer);
        Qel::Runtime::LoadParameters load;
        load.flags = 0;
        int loaded;
        {
            // The inner block ends the capture before the assertion, so a failure message is not
            // swallowed.
            StdoutCapture quiet;
            loaded = runtime->LoadApplication(load);
        }
        ASSERT_EQ(Qel::Runtime::kLoaded, loaded);

        world = &runtime->GetPhysicsWorld();
        world->SetFrameInterval(1.f / 30.f);
        world->StartWorld(*runtime, true);
        world->GetWorld()->SetGravity(b2Vec2(0.f, 0.f));
        b2BodyDef def;
        def.type = b2_dynamicBody;
        // Marked like the ground so the step leaves it alone: it has no object.
        def.userData.pointer = reinterpret_cast<uintptr_t>(Qel::PhysicsWorld::GroundBodyMarker());
        // Box2D's default damping is zero, so the speed stays at 1 and metres moved equal seconds
        // simulated: one step of 1/30 s moves the body 0.0333.
        def.linearVelocity.Set(1.f, 0.f);
        body = world->GetWorld()->CreateBody(&def);
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        body->CreateFixture(&circle, 1.f);
    }

    void TearDown() override
    {
        {
            StdoutCapture quiet;
            // The runtime was built on a reference to the platform, so it has to go first.
            runtime.reset();
        }
        platform.reset();
        std::system(("rm -rf '" + game + "'").c_str());
    }

    // Seconds of simulation the call advanced.
    float Step(double ms)
    {
        const float before = body->GetPosition().x;
        world->StepWorld(*runtime, ms);
        return body->GetPosition().x - before;
    }

    NullRenderer renderer;
    NullDelegate delegate;
    std::string game;
    std::unique_ptr<Qel::LinuxPlatform> platform;
    std::unique_ptr<Qel::Runtime> runtime;
    Qel::PhysicsWorld* world = nullptr;
    b2Body* body = nullptr;
};

constexpr float kFrame = 1.f / 30.f;
// Far below the shortest step used here, 1/240 or about 0.0042, so a missing or extra step cannot
// pass as rounding.
constexpr float kTolerance = 1e-4f;

TEST_F(PhysicsStepTest, FixedSettingStepsOncePerFrameWhateverTheTime)
{
    EXPECT_NEAR(kFrame, Step(1000.0), kTolerance);
    EXPECT_NEAR(kFrame, Step(5000.0), kTolerance); // a late frame still steps once
    world->SetTimeStep(1.f / 120.f);
    // A fixed step shorter than the frame is still taken once, not four times to fill 1/30 s. The
    // time scale then halves that step to 1/240, and a negative step goes back to the frame
    // interval.
    EXPECT_NEAR(1.f / 120.f, Step(5033.3), kTolerance);
    world->SetTimeScale(0.5f);
    EXPECT_NEAR(1.f / 240.f, Step(5066.6), kTolerance);
    world->SetTimeScale(1.f);
    world->SetTimeStep(-1.f);
    EXPECT_NEAR(kFrame, Step(5100.0), kTolerance);
}

TEST_F(PhysicsStepTest, TimeBasedSettingCarriesTheRemainder)
{
    // Zero selects stepping by elapsed time. The second call comes 2.5 intervals after the first:
    // two steps, 0.5 kept. The third adds 1.0, making 1.5: one step, 0.5 kept again. The last adds
    // 0.1 to the 0.1 left over, too little for a step.
    world->SetTimeStep(0.f);
    EXPECT_NEAR(kFrame, Step(1000.0), kTolerance); // the first call counts one interval
    EXPECT_NEAR(2 * kFrame, Step(1000.0 + 2.5 * 1000.0 / 30.0), kTolerance);
    EXPECT_NEAR(kFrame, Step(1000.0 + 3.5 * 1000.0 / 30.0), kTolerance);
    EXPECT_NEAR(2 * kFrame, Step(1000.0 + 5.1 * 1000.0 / 30.0), kTolerance); // 0.5 + 1.6 = 2.1
    EXPECT_NEAR(0.f, Step(1000.0 + 5.2 * 1000.0 / 30.0), kTolerance);
}

TEST_F(PhysicsStepTest, AfterADayOfPlayEveryFrameStepsOnce)
{
    // 60 frames a second, the clock a day on and read in whole microseconds
    // as the runtime reads it: neither a lost step nor a double one.
    world->SetFrameInterval(1.0 / 60.0);
    world->SetTimeStep(0.f);
    const double day = 86400000.0;
    int wrong = 0;
    for (int k = 0; k < 600; ++k)
    {
        // Rounding down to microseconds makes the gaps uneven: offsets of 16.666, 33.333 and
        // 50.000 ms give gaps of 16.666, 16.667 and 16.667. The first is slightly short of 1/60 s
        // and must still count as a whole step.
        const double t = std::floor((day + k * 1000.0 / 60.0) * 1000.0) / 1000.0;
        const float advanced = Step(t);
        // Mismatches are counted, so a drift over the 600 frames gives one failure with a total.
        if (std::fabs(advanced - 1.f / 60.f) > kTolerance)
        {
            ++wrong;
        }
    }
    EXPECT_EQ(0, wrong);
}

TEST_F(PhysicsStepTest, PausedWorldStandsStillAndRestartKeepsIt)
{
    world->PauseWorld();
    EXPECT_FLOAT_EQ(0.f, Step(1000.0));
    // The body pointer from SetUp stays usable only because resuming keeps the world; the next
    // line reads the position through it.
    world->StartWorld(*runtime, false); // resumes the same world
    EXPECT_NEAR(kFrame, Step(1033.3), kTolerance);
}

TEST_F(PhysicsStepTest, StopThenStartGivesAFreshWorld)
{
    // Values other than the defaults, so the 8 and 3 expected below show that a new start resets
    // them.
    world->SetVelocityIterations(20);
    world->SetPositionIterations(9);
    world->StopWorld();
    EXPECT_EQ(nullptr, world->GetWorld());
    world->StartWorld(*runtime, false);
    EXPECT_EQ(8, world->GetVelocityIterations());
    EXPECT_EQ(3, world->GetPositionIterations());
    EXPECT_FLOAT_EQ(9.8f, world->GetWorld()->GetGravity().y);
    EXPECT_EQ(1, world->GetWorld()->GetBodyCount()); // the ground body only
}

} // namespace
