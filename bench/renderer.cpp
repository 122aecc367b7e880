// Renderer throughput over the null backend and GLES2: quads inserted per
// second, draw calls and time per frame for a 10,000-quad scene with one
// texture and state, with the full or the compact vertex, and heap
// allocations per steady frame.
#include "GL/Qel_GLRenderer.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_NullRenderer.hpp"
#include "Qel_Program.hpp"
#include "Qel_Texture.hpp"
#include "backends/egl/Qel_HeadlessGLView.hpp"

#include "CountingMalloc.hpp"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace
{
const int kQuads = 10000;

const char* const kVertexSource = R"(
attribute vec3 a_Position;
attribute vec3 a_TexCoord;
attribute vec4 a_ColorScale;
uniform mat4 u_ViewProjectionMatrix;
varying vec2 v_TexCoord;
varying vec4 v_Color;
void main()
{
    v_TexCoord = a_TexCoord.xy;
    v_Color = a_ColorScale;
    gl_Position = u_ViewProjectionMatrix * vec4(a_Position.xy, 0.0, 1.0);
}
)";

const char* const kFragmentSource = R"(
precision mediump float;
uniform sampler2D u_FillSampler0;
varying vec2 v_TexCoord;
varying vec4 v_Color;
void main() { gl_FragColor = texture2D(u_FillSampler0, v_TexCoord) * v_Color; }
)";

// 10,000 small quads over a 320x480 content area.
struct Scene
{
    Qel::Renderer& fRenderer;
    Qel::Program fProgram{nullptr};
    Qel::TextureBitmap fTextureA{nullptr, 64, 64, Qel::Texture::kRGBA, Qel::Texture::kLinear};
    Qel::TextureBitmap fTextureB{nullptr, 64, 64, Qel::Texture::kRGBA, Qel::Texture::kLinear};
    std::vector<std::unique_ptr<Qel::Geometry>> fQuads;
    std::vector<Qel::RenderData> fData;

    Scene(Qel::Renderer& renderer, bool alternateTextures, bool compact) : fRenderer(renderer)
    {
        fProgram.SetVertexShaderSource(kVertexSource);
        fProgram.SetFragmentShaderSource(kFragmentSource);
        fProgram.SetAllowsCompactVertex(compact);
        fRenderer.SetStatisticsEnabled(true);
        for (int i = 0; i < kQuads; ++i)
        {
            auto quad = std::make_unique<Qel::Geometry>(nullptr, Qel::Geometry::kTriangleStrip, 4,
                                                        0, false);
            Qel::Geometry::Vertex* v = quad->GetVertexData();
            float x = static_cast<float>(i % 100) * 3.0f, y = static_cast<float>(i / 100) * 4.0f;
            const float corners[4][2] = {{0, 0}, {0, 2}, {2, 0}, {2, 2}};
            for (int k = 0; k < 4; ++k)
            {
                v[k].Zero();
                v[k].Set(x + corners[k][0], y + corners[k][1], corners[k][0] / 2, corners[k][1] / 2,
                         nullptr, nullptr);
                v[k].rs = v[k].gs = v[k].bs = v[k].as = 255;
            }
            quad->SetVerticesUsed(4);
            Qel::RenderData data;
            data.fGeometry = quad.get();
            data.fProgram = &fProgram;
            data.fFillTexture0 = (alternateTextures && i >= kQuads / 2) ? &fTextureB : &fTextureA;
            fData.push_back(data);
            fQuads.push_back(std::move(quad));
        }
    }

    void Frame()
    {
        fRenderer.BeginFrame(0.0f, 1.0f / 60.0f, nullptr, 1.0f, 1.0f, false);
        fRenderer.SetViewport(0, 0, 320, 480);
        const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const float projection[16] = {2.0f / 320, 0, 0, 0, 0,  -2.0f / 480, 0, 0,
                                      0,          0, 1, 0, -1, 1,           0, 1};
        fRenderer.SetFrustum(view, projection);
        fRenderer.Clear(0, 0, 0, 1);
        fRenderer.BeginDrawing();
        for (const Qel::RenderData& data : fData)
        {
            fRenderer.Insert(&data);
        }
        fRenderer.EndFrame();
        fRenderer.Swap();
        long before = BenchMalloc::Count();
        fRenderer.Render();
        fReplayAllocations += BenchMalloc::Count() - before;
    }

    long fReplayAllocations = 0;
};

template <typename AfterFrame>
void RunFrames(benchmark::State& state, Qel::Renderer& renderer, bool alternateTextures,
               bool compact, AfterFrame afterFrame)
{
    long setup = BenchMalloc::Count();
    Scene scene(renderer, alternateTextures, compact);
    // Shows the counting hook is live: building the scene allocates.
    setup = BenchMalloc::Count() - setup;
    // Warm up: batch buffers, command lists and GPU sides reach their size.
    for (int i = 0; i < 4; ++i)
    {
        scene.Frame();
        afterFrame();
    }
    long frames = 0;
    long allocations = 0;
    scene.fReplayAllocations = 0;
    std::uint32_t drawCalls = 0;
    for (auto _ : state)
    {
        long before = BenchMalloc::Count();
        scene.Frame();
        allocations += BenchMalloc::Count() - before;
        afterFrame();
        drawCalls = scene.fRenderer.GetFrameStatistics().fDrawCallCount;
        ++frames;
    }
    state.SetItemsProcessed(frames * kQuads);
    state.counters["draw_calls"] = drawCalls;
    state.counters["setup_allocs"] = static_cast<double>(setup);
    const double perFrame = frames ? 1.0 / static_cast<double>(frames) : 0.0;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) * perFrame;
    // Of those, the ones made while the backend replayed the frame.
    state.counters["replay_allocs"] = static_cast<double>(scene.fReplayAllocations) * perFrame;
}

// One frame of 10,000 quads: BeginFrame, inserts, EndFrame, Swap, Render.
// The argument: 1 when the program allows the compact vertex (as the default
// shell's does), 0 for the full vertex.
void BM_QuadFrameSameTexture(benchmark::State& state)
{
    Qel::NullRenderer renderer(nullptr);
    RunFrames(state, renderer, false, state.range(0) != 0, [] {});
}
BENCHMARK(BM_QuadFrameSameTexture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same with the texture changing once, half-way.
void BM_QuadFrameTwoTextures(benchmark::State& state)
{
    Qel::NullRenderer renderer(nullptr);
    RunFrames(state, renderer, true, state.range(0) != 0, [] {});
}
BENCHMARK(BM_QuadFrameTwoTextures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same-texture frame drawn by GLES2 on Mesa (EGL, offscreen 320x480);
// reading the frame back makes each iteration wait for the GPU work.
void BM_QuadFrameGLES2(benchmark::State& state)
{
    auto view = Qel::HeadlessGLView::Create(320, 480);
    if (!view)
    {
        state.SkipWithError("no GLES2 context");
        return;
    }
    view->MakeCurrent();
    std::vector<std::uint8_t> pixels;
    pixels.reserve(320 * 480 * 4);
    {
        Qel::GLRenderer renderer(nullptr);
        renderer.Initialize();
        RunFrames(state, renderer, false, state.range(0) != 0, [&] { view->ReadFrame(pixels); });
    }
}
BENCHMARK(BM_QuadFrameGLES2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
