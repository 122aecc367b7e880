#include "Qel_Allocator.hpp"
#include "Qel_TesselatorCircle.hpp"
#include "Qel_TesselatorLine.hpp"
#include "Qel_TesselatorPolygon.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

// A circle's fill at the radius's subdivision depth (radius 1000: 4,082
// vertices).
void BM_CircleFill(benchmark::State& state)
{
    Qel::TesselatorCircle circle(float(state.range(0)));
    Qel::VertexArray out(Qel_AllocatorSystem());
    for (auto _ : state)
    {
        out.Empty();
        circle.GenerateFill(out);
        benchmark::DoNotOptimize(out.ReadAccess());
    }
}
BENCHMARK(BM_CircleFill)->Arg(10)->Arg(100)->Arg(1000);

// A star of N points (2N contour points, every other one a reflex vertex):
// the ear clipping's worst ordinary case.
std::vector<Qel::Vertex2> Star(int n)
{
    std::vector<Qel::Vertex2> points;
    for (int i = 0; i < 2 * n; ++i)
    {
        const float r = (i & 1) ? 40.f : 100.f;
        const float a = float(i) * 3.14159265f / float(n);
        points.push_back(Qel::Vertex2{r * std::cos(a), r * std::sin(a)});
    }
    return points;
}

void BM_PolygonTriangulation(benchmark::State& state)
{
    const std::vector<Qel::Vertex2> star = Star(int(state.range(0)));
    Qel::TesselatorPolygon polygon(Qel_AllocatorSystem());
    Qel::VertexArray out(Qel_AllocatorSystem());
    for (auto _ : state)
    {
        polygon.SetContour(star.data(), std::int32_t(star.size()));
        out.Empty();
        polygon.GenerateFill(out);
        benchmark::DoNotOptimize(out.ReadAccess());
    }
}
BENCHMARK(BM_PolygonTriangulation)->Arg(8)->Arg(64)->Arg(256);

// The stroke of a zigzag polyline of N points.
void BM_LineStroke(benchmark::State& state)
{
    Qel::VertexArray points(Qel_AllocatorSystem());
    for (int i = 0; i < state.range(0); ++i)
    {
        points.Append(Qel::Vertex2{float(i) * 10.f, (i & 1) ? 10.f : 0.f});
    }
    Qel::TesselatorLine line(points, false);
    line.SetWidth(4.f);
    Qel::VertexArray out(Qel_AllocatorSystem());
    for (auto _ : state)
    {
        out.Empty();
        line.GenerateStroke(out);
        benchmark::DoNotOptimize(out.ReadAccess());
    }
}
BENCHMARK(BM_LineStroke)->Arg(16)->Arg(1024);

} // namespace
