// Costs of the effect system: making the shader factory (its Lua state, the
// shell and default kernel), handing out single-pass effects (clones of a
// prototype) and multi-pass effects (the graph built again each time), a
// paint writing its colour into N vertices, and whole frames drawn by GLES2
// on Mesa: 1,000 images sharing one vertexData effect with differing values
// (one draw call), and 50 bloomed 256x256 images.
#include "GL/Qel_GLRenderer.hpp"
#include "Qel_Allocator.hpp"
#include "Qel_BitmapPaint.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_Paint.hpp"
#include "Qel_ProgramHeader.hpp"
#include "Qel_RenderData.hpp"
#include "Qel_Shader.hpp"
#include "Qel_ShaderData.hpp"
#include "Qel_ShaderFactory.hpp"
#include "Qel_Texture.hpp"
#include "backends/egl/Qel_HeadlessGLView.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

// Each round also destroys the factory, so the time covers building and tearing down.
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
        // The caller owns what FindOrLoad returns, so freeing the shader is part of each timed
        // round.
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
    // The geometry is sized and marked full before the loop, so the timed part is the colour
    // update alone.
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
    // Items are vertices, which lets the runs with 4, 100 and 10,000 be compared per vertex.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * count);
}
BENCHMARK(BM_UpdateColor)->Arg(4)->Arg(100)->Arg(10000);

// One frame of `count` images (quads of `size` pixels over one shared
// texture), each with its own shader of `effect`, drawn into a 320x480
// offscreen surface; reading the frame back waits for the GPU.
class EffectScene
{
public:
    // Builds the whole scene outside the timed loop. Without a context it returns early and leaves
    // the renderer and factory null, so callers must check Valid() before Frame(). The context is
    // made current before the renderer is initialised, since GL calls need one.
    EffectScene(int count, float size, std::uint32_t textureSize, const char* effect)
        : fView(Qel::HeadlessGLView::Create(320, 480))
    {
        if (!fView)
            return;
        fView->MakeCurrent();
        fRenderer = std::make_unique<Qel::GLRenderer>(Qel_AllocatorSystem());
        fRenderer->Initialize();
        fRenderer->SetStatisticsEnabled(true);
        fFactory =
            std::make_unique<Qel::ShaderFactory>(Qel_AllocatorSystem(), Qel::ProgramHeader());
        auto* texture = new Qel::TextureBitmap(Qel_AllocatorSystem(), textureSize, textureSize,
                                               Qel::Texture::kRGBA, Qel::Texture::kLinear);
        std::uint8_t* texels = texture->GetWritableData();
        // A repeating byte pattern: the product wraps at 256, so i = 37 gives 259 and stores 3.
        for (std::uint32_t i = 0; i < textureSize * textureSize * 4; ++i)
            texels[i] = std::uint8_t(i * 7);
        Qel::Paint::TextureHandle handle(texture);
        const Qel::ShaderTypes::EffectName name = Qel::ShaderTypes::ParseEffectName(effect);
        for (int i = 0; i < count; ++i)
        {
            // Scatters the images without random numbers, so every run draws the same scene. Image
            // 24 lands at x = 312 % 300 = 12 and y = 696 % 460 = 236.
            const float x = float((i * 13) % 300);
            const float y = float((i * 29) % 460);
            fQuads.emplace_back(new Qel::Geometry(Qel_AllocatorSystem(),
                                                  Qel::Geometry::kTriangleStrip, 4, 0, false));
            Qel::Geometry& quad = *fQuads.back();
            // Position, then texture coordinates, in strip order: top left, bottom left, top
            // right, bottom right. The first three corners make one triangle and the last three
            // the other.
            const float corners[4][4] = {
                {x, y, 0, 0}, {x, y + size, 0, 1}, {x + size, y, 1, 0}, {x + size, y + size, 1, 1}};
            const std::uint8_t white[4] = {255, 255, 255, 255};
            for (const auto& c : corners)
            {
                Qel::Geometry::Vertex vertex;
                vertex.Zero();
                vertex.Set(c[0], c[1], c[2], c[3], white, nullptr);
                vertex.q = 1.0f;
                quad.Append(vertex);
            }
            fPaints.emplace_back(new Qel::BitmapPaint(Qel_AllocatorSystem(), handle));
            Qel::Paint& paint = *fPaints.back();
            paint.SetEffect(fFactory->FindOrLoad(name));
            if (Qel::Shader* shader = paint.GetEffect())
            {
                if (Qel::ShaderData* data = shader->GetData())
                    data->SetVertexData(0, float(i % 100) / 100.0f);
            }
            fData.emplace_back();
            // A plain pointer into fQuads. It stays valid as that vector grows, because growth
            // moves the unique_ptrs and not the Geometry objects they own.
            fData.back().fGeometry = &quad;
            paint.UpdatePaint(fData.back());
            paint.UpdateColor(fData.back(), 255);
        }
        // Room for 320 * 480 pixels of 4 bytes, 614,400 in all, set aside before any frame is read
        // back.
        fPixels.reserve(320 * 480 * 4);
    }

    // Paints, with their effects, and quads go before the factory and the renderer. fView is
    // declared first and so destroyed last, which keeps the GL context alive through all of it.
    ~EffectScene()
    {
        fPaints.clear();
        fQuads.clear();
        fFactory.reset();
        fRenderer.reset();
    }

    bool Valid() const { return fView != nullptr; }

    // Records one frame, has it rendered and reads it back, so a timed round covers the whole
    // path.
    void Frame()
    {
        float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Column by column, maps x from 0..320 to -1..1 and y from 0..480 to 1..-1, which puts the
        // origin at the top left. The point (160, 480) becomes (0, -1).
        float projection[16] = {2.f / 320, 0, 0, 0, 0, -2.f / 480, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
        fRenderer->BeginFrame(0.0f, 0.0f, nullptr, 1.0f, 1.0f, false);
        fRenderer->SetFrameBufferObject(nullptr);
        fRenderer->SetViewport(0, 0, 320, 480);
        fRenderer->SetFrustum(view, projection);
        fRenderer->Clear(0, 0, 0, 1);
        fRenderer->BeginDrawing();
        // fPaints and fData are filled together in the constructor, so one index picks the
        // matching pair.
        for (std::size_t i = 0; i < fPaints.size(); ++i)
            fPaints[i]->Draw(*fRenderer, *fFactory, fData[i], 320, 480);
        fRenderer->EndFrame();
        // Read once EndFrame has closed the frame, and kept because DrawCalls() is asked after the
        // loop.
        fDrawCalls = fRenderer->GetFrameStatistics().fDrawCallCount;
        fRenderer->Swap();
        fRenderer->Render();
        fView->ReadFrame(fPixels);
    }

    std::uint32_t DrawCalls() const { return fDrawCalls; }

private:
    std::unique_ptr<Qel::HeadlessGLView> fView;
    std::unique_ptr<Qel::GLRenderer> fRenderer;
    std::unique_ptr<Qel::ShaderFactory> fFactory;
    std::vector<std::unique_ptr<Qel::Geometry>> fQuads;
    std::vector<std::unique_ptr<Qel::Paint>> fPaints;
    std::vector<Qel::RenderData> fData;
    std::vector<std::uint8_t> fPixels;
    std::uint32_t fDrawCalls = 0;
};

// 1,000 images, each with "filter.brightness" at its own intensity: the
// values travel in the vertices, so the frame stays one draw call.
void BM_VertexDataImagesOneDrawCall(benchmark::State& state)
{
    EffectScene scene(1000, 16.0f, 16, "filter.brightness");
    if (!scene.Valid())
    {
        state.SkipWithError("no GLES2 context");
        return;
    }
    // An untimed first frame takes the one-off work, such as first use of the shader and texture,
    // out of the measurement.
    scene.Frame();
    for (auto _ : state)
        scene.Frame();
    // The count of the last frame drawn; a value above 1 shows that the images no longer share one
    // batch.
    state.counters["drawCalls"] = double(scene.DrawCalls());
}
BENCHMARK(BM_VertexDataImagesOneDrawCall)->Unit(benchmark::kMillisecond);

// 50 images of 256x256 with "filter.bloom": three offscreen passes each.
void BM_BloomedImages(benchmark::State& state)
{
    // The texture is 256x256 while each quad covers 64x64 units of the surface.
    EffectScene scene(50, 64.0f, 256, "filter.bloom");
    if (!scene.Valid())
    {
        state.SkipWithError("no GLES2 context");
        return;
    }
    scene.Frame();
    for (auto _ : state)
        scene.Frame();
    state.counters["drawCalls"] = double(scene.DrawCalls());
}
BENCHMARK(BM_BloomedImages)->Unit(benchmark::kMillisecond);

} // namespace
