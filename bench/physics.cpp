// Physics: 1,000 boxes settling in a container, stepped through the engine's
// world (step and display sync) and on a bare b2World; 5,000 water particles
// in a tank; heap allocations of a steady frame (step, sync, particles).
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

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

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

constexpr int kBoxes = 1000;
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

void BM_BoxesSettlingWithDisplaySync(benchmark::State& state)
{
    Game game;
    game.Run(kBoxScene);
    Qel::PhysicsWorld& world = game.runtime->GetPhysicsWorld();
    double t = 1000.0;
    for (auto _ : state)
    {
        world.StepWorld(*game.runtime, t);
        t += 1000.0 / 60.0;
    }
    int awake = 0;
    for (b2Body* b = world.GetWorld()->GetBodyList(); b; b = b->GetNext())
    {
        awake += b->IsAwake() && b->GetType() == b2_dynamicBody;
    }
    state.counters["bodies"] = world.GetWorld()->GetBodyCount();
    state.counters["awake"] = awake;
}
BENCHMARK(BM_BoxesSettlingWithDisplaySync)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

// The same scene on a bare b2World: the engine's cost is the difference.
void BM_BoxesSettlingOnBareWorld(benchmark::State& state)
{
    b2World world(b2Vec2(0.f, 9.8f));
    const auto add = [&world](b2BodyType type, float x, float y, float hw, float hh)
    {
        b2BodyDef def;
        def.type = type;
        def.position.Set(x / 30.f, y / 30.f);
        b2Body* body = world.CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(hw / 30.f, hh / 30.f);
        b2FixtureDef fixture;
        fixture.shape = &box;
        fixture.density = type == b2_dynamicBody ? 1.f : 0.f;
        fixture.friction = 0.4f;
        fixture.restitution = 0.f;
        body->CreateFixture(&fixture);
    };
    add(b2_staticBody, 600.f, 1215.f, 615.f, 15.f);
    add(b2_staticBody, -15.f, 600.f, 15.f, 600.f);
    add(b2_staticBody, 1215.f, 600.f, 15.f, 600.f);
    for (int i = 0; i < kBoxes; ++i)
    {
        add(b2_dynamicBody, 30.f + static_cast<float>(i % 40) * 29.f,
            1180.f - static_cast<float>(i / 40) * 20.f, 7.5f, 7.5f);
    }
    for (auto _ : state)
    {
        world.Step(kStep, 8, 3);
    }
    int awake = 0;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
    {
        awake += b->IsAwake() && b->GetType() == b2_dynamicBody;
    }
    state.counters["bodies"] = world.GetBodyCount();
    state.counters["awake"] = awake;
}
BENCHMARK(BM_BoxesSettlingOnBareWorld)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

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
