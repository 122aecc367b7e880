// A camera picture reaching the GPU: the GL camera texture's bind when the
// capture holds a new 640x480 picture (a glTexSubImage2D of RGBA rows), and
// the heap allocations such a steady frame makes (C++ allocations of the
// process, counted by the replaced operator new). The fake camera's
// picture stands in for a device's; a device adds only the RGB24 to RGBA
// conversion, measured on its own.

#include "CountingNew.hpp"
#include "Qel_Texture.hpp"
#include "backends/egl/Qel_HeadlessGLView.hpp"
#include "backends/gl/Qel_LinuxGLVideoTexture.hpp"
#include "media/Qel_LinuxCamera.hpp"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{

void BM_CameraFrameUpload(benchmark::State& state)
{
    auto gl = Qel::HeadlessGLView::Create(64, 64);
    if (!gl || !gl->MakeCurrent())
    {
        state.SkipWithError("no GL context");
        return;
    }
    Qel::LinuxCamera::SetMode(Qel::LinuxCamera::kFake);
    Qel::VideoTexture resource(nullptr);
    Qel::LinuxGLVideoTexture texture;
    texture.Create(&resource);
    texture.Bind(0); // the first picture: the texture takes its size
    glFinish();
    const long before = gNewCount.load();
    for (auto _ : state)
    {
        texture.GetCamera()->MarkNewFrame();
        texture.Bind(0);
        glFinish();
    }
    state.counters["allocations/frame"] =
        double(gNewCount.load() - before) / double(state.iterations());
    texture.Destroy();
}
BENCHMARK(BM_CameraFrameUpload)->Unit(benchmark::kMillisecond);

void BM_CameraConvertRGB24(benchmark::State& state)
{
    const int w = Qel::LinuxCamera::kWidth;
    const int h = Qel::LinuxCamera::kHeight;
    const std::uint32_t stride = w * 3 + 64; // rows padded, as drivers may
    std::vector<std::uint8_t> src(std::size_t(stride) * h, 90);
    std::vector<std::uint8_t> dst(std::size_t(w) * h * 4);
    const bool mirrored = state.range(0) != 0;
    for (auto _ : state)
    {
        Qel::LinuxCamera::ConvertRGB24(src.data(), w, h, stride, mirrored, dst.data());
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_CameraConvertRGB24)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
