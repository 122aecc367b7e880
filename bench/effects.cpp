// Costs of the effect system: making the shader factory (its Lua state, the
// shell and default kernel), handing out single-pass effects (clones of a
// prototype) and multi-pass effects (the graph built again each time), and a
// paint writing its colour into N vertices.
#include "Qel_Allocator.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_Paint.hpp"
#include "Qel_ProgramHeader.hpp"
#include "Qel_RenderData.hpp"
#include "Qel_Shader.hpp"
#include "Qel_ShaderFactory.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

void BM_FactoryCreate(benchmark::State& state)
{
    for (auto _ : state)
    {
        Qel::ShaderFactory factory(Qel_AllocatorSystem(), Qel::ProgramHeader());
        benchmark::DoNotOptimize(factory.GetDefaultShader());
    }
}
BENCHMARK(BM_FactoryCreate);

void LoadEffect(benchmark::State& state, const char* name)
{
    Qel::ShaderFactory factory(Qel_AllocatorSystem(), Qel::ProgramHeader());
    const Qel::ShaderTypes::EffectName effect = Qel::ShaderTypes::ParseEffectName(name);
    delete factory.FindOrLoad(effect); // the first load makes the prototype
    for (auto _ : state)
    {
        std::unique_ptr<Qel::Shader> shader(factory.FindOrLoad(effect));
        benchmark::DoNotOptimize(shader.get());
    }
}

void BM_LoadSinglePass(benchmark::State& state)
{
    LoadEffect(state, "filter.chromaKey");
}
BENCHMARK(BM_LoadSinglePass);

void BM_LoadMultiPass(benchmark::State& state)
{
    LoadEffect(state, "filter.bloom");
}
BENCHMARK(BM_LoadMultiPass);

void BM_UpdateColor(benchmark::State& state)
{
    const std::uint32_t count = std::uint32_t(state.range(0));
    Qel::Geometry geometry(Qel_AllocatorSystem(), Qel::Geometry::kTriangleStrip, count, 0, false);
    geometry.SetVerticesUsed(count);
    std::unique_ptr<Qel::Paint> paint(Qel::Paint::NewColor(
        Qel_AllocatorSystem(), Qel::Paint::TextureHandle(), 200, 100, 50, 255));
    Qel::RenderData data;
    data.fGeometry = &geometry;
    for (auto _ : state)
    {
        paint->UpdateColor(data, 128);
        benchmark::DoNotOptimize(geometry.GetVertexData());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * count);
}
BENCHMARK(BM_UpdateColor)->Arg(4)->Arg(100)->Arg(10000);

} // namespace
