// Physics: 1,000 boxes settling in a container, stepped through the engine's
// world (step and display sync) and on the same world bare, side by side;
// 5,000 water particles in a tank; heap allocations of a steady frame (step,
// sync, particles).
#include "Display/Qel_Display.hpp"
#include "Display/Qel_DisplayObjectProxyVTable.hpp"
#include "Qel_MParticleSolver.hpp"
#include "Qel_MRuntimeDelegate.hpp"
#include "Qel_ParticleSolver.hpp"
#include "Qel_ParticleSystemObject.hpp"
#include "Qel_PhysicsWorld.hpp"
#include "Qel_Runtime.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// Every heap allocation of the process goes through these while counting.
extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
}

namespace
{
std::atomic<bool> gCounting(false);
std::atomic<long> gAllocations(0);
} // namespace

extern "C"
{
    void* malloc(size_t n)
    {
        if (gCounting.load(std::memory_order_relaxed))
        {
            ++gAllocations;
        }
        return __libc_malloc(n);
    }
    void* calloc(size_t n, size_t size)
    {
        if (gCounting.load(std::memory_order_relaxed))
        {
            ++gAllocations;
        }
        return __libc_calloc(n, size);
    }
    void* realloc(void* p, size_t n)
    {
        if (gCounting.load(std::memory_order_relaxed))
        {
            ++gAllocations;
        }
        return __libc_realloc(p, n);
    }
}

namespace
{

const unsigned char kDotPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x08, 0x06, 0x00, 0x00, 0x00, 0xc4,
    0x0f, 0xbe, 0x8b, 0x00, 0x00, 0x00, 0x0f, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8,
    0x4f, 0x00, 0x30, 0x8c, 0x0c, 0x05, 0x00, 0x84, 0xb5, 0xff, 0x01, 0xcd, 0x39, 0x65, 0xc7,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

class NullRenderer : public Qel::Display::MRenderer
{
public:
    void RenderFrame(const Qel::Display&) override {}
};

class NullDelegate : public Qel::MRuntimeDelegate
{
};

constexpr int kFrames = 600; // ten seconds at 60 frames a second
constexpr float kStep = 1.f / 60.f;

// A runtime with a game loaded, its Lua state ready for physics scripts.
struct Game
{
    Game()
    {
        char pattern[] = "/tmp/korvel-bench-physics-XXXXXX";
        dir = mkdtemp(pattern);
        std::ofstream(dir + "/config.lua")
            << "application = {content = {width = 320, height = 480, fps = 60}}\n";
        std::ofstream(dir + "/main.lua") << "\n";
        std::ofstream(dir + "/dot.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(kDotPng), sizeof(kDotPng));
        platform.reset(new Qel::LinuxPlatform(dir.c_str(), dir.c_str()));
        runtime.reset(new Qel::Runtime(*platform));
        runtime->SetDelegate(&delegate);
        runtime->SetProperty(Qel::Runtime::kLoadFromFiles, true);
        runtime->GetDisplay().SetRenderer(&renderer);
        Qel::Runtime::LoadParameters load;
        load.flags = 0;
        runtime->LoadApplication(load);
        runtime->GetPhysicsWorld().SetFrameInterval(1.0 / 60.0);
    }
    ~Game()
    {
        runtime.reset();
        platform.reset();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    void Run(const char* script)
    {
        lua_State* L = runtime->VMContext();
        if (luaL_dostring(L, script) != 0)
        {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            lua_pop(L, 1);
        }
    }

    NullRenderer renderer;
    NullDelegate delegate;
    std::string dir;
    std::unique_ptr<Qel::LinuxPlatform> platform;
    std::unique_ptr<Qel::Runtime> runtime;
};

// A container 40 m wide and 1,000 boxes of 0.5 m dropped into it in rows.
const char kBoxScene[] = R"(
local physics = require("physics")
physics.start()
local function wall(x, y, w, h)
  physics.addBody(display.newRect(x, y, w, h), "static")
end
wall(600, 1215, 1230, 30) wall(-15, 600, 30, 1200) wall(1215, 600, 30, 1200)
for i = 0, 999 do
  local b = display.newRect(30 + (i % 40) * 29, 1180 - math.floor(i / 40) * 20, 15, 15)
  physics.addBody(b, {density = 1, friction = 0.4, bounce = 0})
end
)";

// The bodies and fixtures of `source` made again in `target`, in the order
// they were made (the library keeps both lists newest first): stepped alike,
// the two worlds then move alike, bit for bit.
void MirrorWorld(b2World& source, b2World& target)
{
    std::vector<b2Body*> bodies;
    for (b2Body* b = source.GetBodyList(); b; b = b->GetNext())
    {
        bodies.push_back(b);
    }
    for (auto it = bodies.rbegin(); it != bodies.rend(); ++it)
    {
        const b2Body& from = **it;
        b2BodyDef def;
        def.type = from.GetType();
        def.position = from.GetPosition();
        def.angle = from.GetAngle();
        def.linearVelocity = from.GetLinearVelocity();
        def.angularVelocity = from.GetAngularVelocity();
        def.linearDamping = from.GetLinearDamping();
        def.angularDamping = from.GetAngularDamping();
        def.allowSleep = from.IsSleepingAllowed();
        def.awake = from.IsAwake();
        def.fixedRotation = from.IsFixedRotation();
        def.bullet = from.IsBullet();
        def.enabled = from.IsEnabled();
        def.gravityScale = from.GetGravityScale();
        b2Body* body = target.CreateBody(&def);
        std::vector<const b2Fixture*> fixtures;
        for (const b2Fixture* f = from.GetFixtureList(); f; f = f->GetNext())
        {
            fixtures.push_back(f);
        }
        for (auto f = fixtures.rbegin(); f != fixtures.rend(); ++f)
        {
            b2FixtureDef fixture;
            fixture.shape = (*f)->GetShape();
            fixture.density = (*f)->GetDensity();
            fixture.friction = (*f)->GetFriction();
            fixture.restitution = (*f)->GetRestitution();
            fixture.restitutionThreshold = (*f)->GetRestitutionThreshold();
            fixture.isSensor = (*f)->IsSensor();
            fixture.filter = (*f)->GetFilterData();
            body->CreateFixture(&fixture);
        }
    }
    target.SetAllowSleeping(source.GetAllowSleeping());
}

// Whether every body of the two worlds stands at the same place, bit for bit.
bool SameMotion(b2World& a, b2World& b)
{
    const b2Body* p = a.GetBodyList();
    const b2Body* q = b.GetBodyList();
    for (; p && q; p = p->GetNext(), q = q->GetNext())
    {
        if (std::memcmp(&p->GetTransform(), &q->GetTransform(), sizeof(b2Transform)) != 0)
        {
            return false;
        }
    }
    return !p && !q;
}

int CountAwake(b2World& world)
{
    int awake = 0;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
    {
        awake += b->IsAwake() && b->GetType() == b2_dynamicBody;
    }
    return awake;
}

double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The box scene in the engine and the same world bare. What the engine adds
// to a frame is StepWorld's bookkeeping around the library's step: the
// listener switches, the display sync of every body, the clean-up walks.
struct BoxWorlds
{
    BoxWorlds() : bare(b2Vec2(0.f, 0.f))
    {
        game.Run(kBoxScene);
        b2World& world = *game.runtime->GetPhysicsWorld().GetWorld();
        bare.SetGravity(world.GetGravity());
        MirrorWorld(world, bare);
        const Qel::PhysicsWorld& engine = game.runtime->GetPhysicsWorld();
        velocityIterations = engine.GetVelocityIterations();
        positionIterations = engine.GetPositionIterations();
        // The step the engine takes a frame, to the bit.
        step = static_cast<float>(engine.GetFrameInterval() * engine.GetTimeScale());
    }
    void StepEngine()
    {
        game.runtime->GetPhysicsWorld().StepWorld(*game.runtime, t);
        t += 1000.0 / 60.0;
    }
    void StepBare() { bare.Step(step, velocityIterations, positionIterations); }
    b2World& Engine() { return *game.runtime->GetPhysicsWorld().GetWorld(); }

    Game game;
    b2World bare;
    int32_t velocityIterations = 0;
    int32_t positionIterations = 0;
    float step = 0.f;
    double t = 1000.0;
};

void Report(benchmark::State& state, b2World& world)
{
    state.counters["bodies"] = world.GetBodyCount();
    state.counters["awake"] = CountAwake(world);
}

// Each on its own (for callgrind: --toggle-collect on the step).
void BM_BoxesSettlingWithDisplaySync(benchmark::State& state)
{
    BoxWorlds worlds;
    for (auto _ : state)
    {
        worlds.StepEngine();
    }
    Report(state, worlds.Engine());
}
BENCHMARK(BM_BoxesSettlingWithDisplaySync)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

void BM_BoxesSettlingOnBareWorld(benchmark::State& state)
{
    BoxWorlds worlds;
    for (auto _ : state)
    {
        worlds.StepBare();
    }
    Report(state, worlds.bare);
}
BENCHMARK(BM_BoxesSettlingOnBareWorld)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

// Side by side: every frame steps the engine's world, then the bare one
// (their order swapping each frame), timing each in thread CPU time, so
// the machine's load falls on both alike. `same` is 1 when the two moved
// alike at every frame; `ratio` is the engine's time over the bare one's.
void BM_BoxesEngineAgainstBare(benchmark::State& state)
{
    BoxWorlds worlds;
    double engine = 0.0, bare = 0.0;
    bool same = true;
    long frame = 0;
    for (auto _ : state)
    {
        for (int half = 0; half < 2; ++half)
        {
            const bool engineNow = (half == 0) == (frame % 2 == 0);
            const double start = ThreadSeconds();
            if (engineNow)
            {
                worlds.StepEngine();
                engine += ThreadSeconds() - start;
            }
            else
            {
                worlds.StepBare();
                bare += ThreadSeconds() - start;
            }
        }
        same = same && SameMotion(worlds.Engine(), worlds.bare);
        ++frame;
    }
    const double frames = static_cast<double>(std::max(frame, 1L));
    state.counters["engine_ms"] = 1e3 * engine / frames;
    state.counters["bare_ms"] = 1e3 * bare / frames;
    state.counters["ratio"] = bare > 0.0 ? engine / bare : 0.0;
    state.counters["same"] = same ? 1 : 0;
    Report(state, worlds.bare);
}
BENCHMARK(BM_BoxesEngineAgainstBare)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

// 5,000 water particles poured into a tank, one solver step per iteration.
void BM_WaterParticles(benchmark::State& state)
{
    b2World world(b2Vec2(0.f, 9.8f));
    b2BodyDef def;
    b2Body* tank = world.CreateBody(&def);
    b2PolygonShape wall;
    wall.SetAsBox(10.f, 0.5f, b2Vec2(10.f, 20.5f), 0.f);
    tank->CreateFixture(&wall, 0.f);
    wall.SetAsBox(0.5f, 10.f, b2Vec2(-0.5f, 10.f), 0.f);
    tank->CreateFixture(&wall, 0.f);
    wall.SetAsBox(0.5f, 10.f, b2Vec2(20.5f, 10.f), 0.f);
    tank->CreateFixture(&wall, 0.f);

    Qel::ParticleSystemDef systemDef;
    systemDef.radius = 0.1f;
    Qel::ParticleSolver solver(systemDef);
    b2PolygonShape block;
    block.SetAsBox(5.3f, 5.3f);
    Qel::ParticleGroupDef group;
    group.position.Set(10.f, 14.f);
    group.shapes.push_back(&block);
    solver.CreateGroup(group);
    for (auto _ : state)
    {
        solver.Step(world, kStep, nullptr);
    }
    state.counters["particles"] = solver.GetCount();
}
BENCHMARK(BM_WaterParticles)->Iterations(300)->Unit(benchmark::kMillisecond);

// Heap allocations of a steady frame: the world's step, the display sync
// and a particle system's step and vertex rebuild, with no listeners.
void BM_SteadyFrameAllocations(benchmark::State& state)
{
    Game game;
    game.Run(R"(
local physics = require("physics")
physics.start()
physics.addBody(display.newRect(160, 470, 320, 20), "static")
for i = 0, 99 do
  physics.addBody(display.newRect(20 + (i % 10) * 30, 200 + math.floor(i / 10) * 25, 12, 12),
    {density = 1})
end
particles = physics.newParticleSystem({filename = "dot.png", radius = 3})
particles:createGroup({x = 160, y = 100, halfWidth = 60, halfHeight = 40, flags = "water"})
)");
    lua_State* L = game.runtime->VMContext();
    // Display-object tables are read from inside a Lua call.
    static Qel::ParticleSystemObject* found;
    found = nullptr;
    lua_pushcfunction(L,
                      [](lua_State* S) -> int
                      {
                          found = dynamic_cast<Qel::ParticleSystemObject*>(
                              Qel::DisplayObjectProxyVTable::GetObject(S, 1));
                          return 0;
                      });
    lua_getglobal(L, "particles");
    if (lua_istable(L, -1))
    {
        lua_call(L, 1, 0);
    }
    else
    {
        lua_pop(L, 2);
    }
    Qel::ParticleSystemObject* object = found;
    Qel::PhysicsWorld& world = game.runtime->GetPhysicsWorld();
    Qel::Display& display = game.runtime->GetDisplay();
    double t = 1000.0;
    const auto frame = [&]()
    {
        world.StepWorld(*game.runtime, t);
        t += 1000.0 / 60.0;
        if (object)
        {
            object->QueueUpdate();
            object->Prepare(display);
        }
    };
    for (int i = 0; i < 300; ++i)
    {
        frame(); // buffers reach their size
    }
    long frames = 0;
    gAllocations = 0;
    for (auto _ : state)
    {
        gCounting = true;
        frame();
        gCounting = false;
        ++frames;
    }
    state.counters["allocations_per_frame"] =
        frames ? static_cast<double>(gAllocations.load()) / static_cast<double>(frames) : 0.0;
    state.counters["particles"] =
        object && object->GetSolver() ? object->GetSolver()->GetCount() : 0;
}
BENCHMARK(BM_SteadyFrameAllocations)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
