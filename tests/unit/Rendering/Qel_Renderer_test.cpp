/*
 * Feeds draw data to a renderer whose back end records commands instead of running them, then
 * checks those commands, the frame statistics, the log lines and the resource counters. The path
 * through most tests is Insert, EndFrame, then a look at the back buffer; tests that need
 * execution go on to Swap and Render and look at the front buffer or at what their callbacks
 * stored. The first fixture opens a frame before the test body starts, and the second one adds the
 * C plugin interface on top, with handles and hooks in place of direct calls. Callbacks are plain
 * functions, so they report through file-level variables. Command buffer, geometry, pool, texture
 * and uniform tests at the side use no renderer at all.
 */
#include "Qel_CommandBuffer.hpp"
#include "Qel_FormatExtensionList.hpp"
#include "Qel_FrameBufferObject.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_GeometryPool.hpp"
#include "Qel_NullCommandBuffer.hpp"
#include "Qel_NullGPUResource.hpp"
#include "Qel_NullRenderer.hpp"
#include "Qel_OffscreenPass.hpp"
#include "Qel_Program.hpp"
#include "Qel_Rect.hpp"
#include "Qel_RenderHandle.hpp"
#include "Qel_RenderLog.hpp"
#include "Qel_RenderingInterface.hpp"
#include "Qel_Texture.hpp"
#include "Qel_Uniform.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace Qel;
using Cmd = NullCommandBuffer::Command;
using Op = NullCommandBuffer::Op;

namespace
{
// Log lines since the last clear. It lives at file level because the sink is a bare function
// pointer with no room for a context argument.
std::vector<std::string> sLog;
void CaptureLog(const char* line)
{
    // Stores a copy of the text, so the lines can be searched long after the call that logged
    // them.
    sLog.emplace_back(line);
}

// Members are destroyed in reverse order: geometries first, then textures and program, the
// renderer last. A resource that was drawn therefore dies while the renderer still exists, so keep
// fRenderer at the top.
class RendererTest : public ::testing::Test
{
protected:
    NullRenderer fRenderer{nullptr};
    Program fProgram{nullptr};
    TextureBitmap fTexture{nullptr, 8, 8, Texture::kRGBA, Texture::kLinear};
    TextureBitmap fOtherTexture{nullptr, 4, 4, Texture::kRGBA, Texture::kLinear};
    // Owns what Make returns. Growing the vector moves the unique_ptrs but not the geometries, so
    // raw pointers from earlier Make calls stay valid until the fixture ends.
    std::vector<std::unique_ptr<Geometry>> fGeometries;

    // Leaves a frame open, so a test may insert at once. Statistics are switched on before
    // BeginFrame, so the frame counts from its start. A test that changes a per-frame setting
    // begins a frame of its own afterwards.
    void SetUp() override
    {
        sLog.clear();
        RenderLog::SetSink(&CaptureLog);
        fRenderer.SetStatisticsEnabled(true);
        fRenderer.BeginFrame(0.0f, 0.0f, nullptr, 1.0f, 1.0f, false);
    }
    void TearDown() override { RenderLog::SetSink(nullptr); }

    // Builds a geometry with all its vertices marked as used. Indices are only allocated: a caller
    // that asks for them must fill them and call SetIndicesUsed itself.
    Geometry* Make(Geometry::Mode mode, std::uint32_t vertices, bool onGPU = false,
                   std::uint32_t indices = 0)
    {
        fGeometries.emplace_back(new Geometry(nullptr, mode, vertices, indices, onGPU));
        Geometry* g = fGeometries.back().get();
        for (std::uint32_t i = 0; i < vertices; ++i)
        {
            g->GetVertexData()[i].Zero();
            // Positions are (0,0), (1,1), (2,4), (3,9) and so on. No two are equal and no three
            // lie on a line, and a copied vertex can be told by its x.
            g->GetVertexData()[i].SetPos(static_cast<float>(i), static_cast<float>(i * i));
        }
        g->SetVerticesUsed(vertices);
        return g;
    }

    // Holds borrowed pointers only. A null texture means fTexture, so two calls without a texture
    // describe the same state and can share a batch.
    RenderData Data(Geometry* geometry, Texture* texture = nullptr)
    {
        RenderData data;
        data.fGeometry = geometry;
        data.fProgram = &fProgram;
        data.fFillTexture0 = texture ? texture : &fTexture;
        return data;
    }

    // Tests often pass a temporary here, which is gone when the statement ends.
    void Insert(const RenderData& data) { fRenderer.Insert(&data); }

    // Reads the front buffer, so the frame must have gone through EndFrame, Swap and Render first.
    std::vector<Cmd> Executed(Op op) const
    {
        return Filter(fRenderer.GetFront().GetExecuted(), op);
    }
    // Reads the back buffer, so it has to be called before Swap. Without a swap in between, the
    // list goes on growing over several frames; tests with two frames either count both or look at
    // the last entries.
    std::vector<Cmd> Recorded(Op op) const { return Filter(fRenderer.GetBack().GetRecorded(), op); }

    // Copies the matching commands in their recorded order, so an index in the result is the order
    // of issue.
    static std::vector<Cmd> Filter(const std::vector<Cmd>& commands, Op op)
    {
        std::vector<Cmd> out;
        for (const Cmd& c : commands)
        {
            if (c.fOp == op)
            {
                out.push_back(c);
            }
        }
        return out;
    }
};
} // namespace

TEST_F(RendererTest, TenThousandQuadsWithOneStateMakeOneDrawCall)
{
    Geometry* quad = Make(Geometry::kTriangleStrip, 4);
    RenderData data = Data(quad);
    // The same data goes in each time, so no state changes between inserts and nothing forces a
    // pending draw out early.
    for (int i = 0; i < 10000; ++i)
    {
        Insert(data);
    }
    fRenderer.EndFrame();
    EXPECT_EQ(fRenderer.GetFrameStatistics().fDrawCallCount, 1u);
    // Four vertices each, drawn through the shared quad indices.
    auto draws = Recorded(NullCommandBuffer::kDrawQuads);
    ASSERT_EQ(draws.size(), 1u);
    // For kDrawQuads the first argument is the starting vertex and the second counts quads, not
    // vertices: 10000 here stands for 40000 vertices.
    EXPECT_EQ(draws[0].fArgs[0], 0);
    EXPECT_EQ(draws[0].fArgs[1], 10000);
    EXPECT_EQ(fRenderer.GetFrameStatistics().fTextureBindCount, 1u);
    EXPECT_EQ(fRenderer.GetFrameStatistics().fProgramBindCount, 1u);
}

TEST_F(RendererTest, TextureChangeBetweenHalvesMakesTwoDrawCalls)
{
    Geometry* quad = Make(Geometry::kTriangleStrip, 4);
    for (int i = 0; i < 10000; ++i)
    {
        // The texture changes once, at i = 5000, so there are two runs of equal state and one draw
        // for each.
        Insert(Data(quad, i < 5000 ? &fTexture : &fOtherTexture));
    }
    fRenderer.EndFrame();
    EXPECT_EQ(fRenderer.GetFrameStatistics().fDrawCallCount, 2u);
}

TEST_F(RendererTest, StripsJoinAsQuadsAndListsDrawSeparately)
{
    // Five strip vertices make three triangles: the first quad takes two, the second takes the
    // third and is padded. Two such strips give 2 + 2 = 4 quads in one draw.
    Geometry* strip = Make(Geometry::kTriangleStrip, 5); // two quads, the second half empty
    Insert(Data(strip));
    Insert(Data(strip));
    fRenderer.EndFrame();
    auto draws = Recorded(NullCommandBuffer::kDrawQuads);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].fArgs[0], 0);
    EXPECT_EQ(draws[0].fArgs[1], 4);

    // No Swap comes before this frame, so its commands are appended to those of the first. The
    // kDraw filter still sees only the lists, because the strips were recorded as kDrawQuads.
    fRenderer.BeginFrame(0.0f, 0.0f, nullptr, 1.0f, 1.0f, false);
    Geometry* list = Make(Geometry::kTriangles, 6);
    Insert(Data(list));
    Insert(Data(list));
    fRenderer.EndFrame();
    draws = Recorded(NullCommandBuffer::kDraw);
    // The two lists have equal state and lie next to each other in the buffer, at vertices 0 and
    // 6, and still give a draw each.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].fArgs[0], 0);
    EXPECT_EQ(draws[1].fArgs[0], 6);
    EXPECT_EQ(draws[1].fArgs[1], 6);
    EXPECT_EQ(Recorded(NullCommandBuffer::kBindGeometry).size(), 2u); // one buffer per frame
}

TEST_F(RendererTest, MaximumRenderDataCountZeroDrawsOnlyTheFirstInsert)
{
    // A limit of zero still lets one insert through. The second insert uses another texture, so it
    // could not hide inside the first draw; the count of 3 shows that only one list was drawn.
    fRenderer.SetMaximumRenderDataCount(0);
    Geometry* list = Make(Geometry::kTriangles, 3);
    Insert(Data(list));
    Insert(Data(list, &fOtherTexture));
    fRenderer.EndFrame();
    auto draws = Recorded(NullCommandBuffer::kDraw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].fArgs[1], 3);
}

TEST_F(RendererTest, WireframeDrawsSegmentsAndSkipsTooFewVertices)
{
    struct Case
    {
        Geometry::Mode fMode;
        std::uint32_t fVertices;
        // Vertices of the line list, two per segment. A strip or fan of 4 has 5 distinct edges, so
        // 10; two separate triangles have 6 edges, so 12.
        int fExpected; // -1: nothing drawn
    };
    const Case cases[] = {
        {Geometry::kTriangleStrip, 4, 10}, {Geometry::kTriangleFan, 4, 10},
        {Geometry::kTriangles, 6, 12},     {Geometry::kTriangleStrip, 1, -1},
        {Geometry::kTriangleFan, 0, -1},   {Geometry::kLines, 1, -1},
    };
    fRenderer.SetWireframeEnabled(true);
    // Each case runs a whole frame up to Render, because Executed looks at the front buffer and
    // must find the draw of this case alone.
    for (const Case& c : cases)
    {
        fRenderer.BeginFrame(0.0f, 0.0f, nullptr, 1.0f, 1.0f, false);
        Insert(Data(Make(c.fMode, c.fVertices)));
        fRenderer.EndFrame();
        fRenderer.Swap();
        fRenderer.Render();
        auto draws = Executed(NullCommandBuffer::kDraw);
        if (c.fExpected < 0)
        {
            // A strip of 1, a fan of 0 and a line of 1 hold no segment. Computing a count for them
            // by a formula such as 2n - 3 would go below zero.
            EXPECT_TRUE(draws.empty()) << c.fMode << "/" << c.fVertices;
            continue;
        }
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].fArgs[1], c.fExpected) << c.fMode;
        EXPECT_EQ(draws[0].fArgs[2], Geometry::kLines);
        auto programs = Executed(NullCommandBuffer::kBindProgram);
        ASSERT_FALSE(programs.empty());
        // The last bind is the one in force at the draw, so earlier binds in the frame do not
        // matter.
        EXPECT_EQ(programs.back().fArgs[0], Program::kWireframe);
    }
}

TEST_F(RendererTest, DisabledBlendEquationTogglesBlending)
{
    Geometry* list = Make(Geometry::kTriangles, 3);
    RenderData data = Data(list);
    data.fBlendEquation = RenderTypes::kDisabledEquation;
    // Blend commands are recorded during Insert itself, which is why the list below can be read
    // without EndFrame.
    Insert(data);
    data.fBlendEquation = RenderTypes::kAddEquation;
    Insert(data);
    std::vector<std::pair<Op, int>> sequence;
    bool afterBegin = false;
    for (const Cmd& c : fRenderer.GetBack().GetRecorded())
    {
        // Works because the first insert binds its geometry before it touches the blend state. If
        // that order changed, the first pair of commands would be skipped and the comparison would
        // fail.
        if (c.fOp == NullCommandBuffer::kBindGeometry)
        {
            afterBegin = true; // skip BeginFrame's own blend setup
        }
        if (afterBegin && (c.fOp == NullCommandBuffer::kSetBlendEnabled ||
                           c.fOp == NullCommandBuffer::kSetBlendEquation))
        {
            sequence.emplace_back(c.fOp, c.fArgs[0]);
        }
    }
    // The switch comes before the equation in both directions: off with the disabled equation,
    // then on again with the additive one.
    const std::vector<std::pair<Op, int>> expected = {
        {NullCommandBuffer::kSetBlendEnabled, 0},
        {NullCommandBuffer::kSetBlendEquation, RenderTypes::kDisabledEquation},
        {NullCommandBuffer::kSetBlendEnabled, 1},
        {NullCommandBuffer::kSetBlendEquation, RenderTypes::kAddEquation}};
    EXPECT_EQ(sequence, expected);
}

TEST_F(RendererTest, MasksSelectProgramVersionsAndStopAtThree)
{
    Geometry* list = Make(Geometry::kTriangles, 3);
    TextureBitmap mask(nullptr, 4, 4, Texture::kLuminance, Texture::kLinear);
    Uniform matrix(nullptr, Uniform::kMat3);

    // One mask selects version 1 and none selects version 0. The program object is the same in
    // both draws, so two binds mean that a change of version alone is enough to bind again.
    fRenderer.PushMask(&mask, &matrix);
    Insert(Data(list));
    fRenderer.PopMask();
    Insert(Data(list));
    auto programs = Recorded(NullCommandBuffer::kBindProgram);
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(programs[0].fArgs[0], 1);
    EXPECT_EQ(programs[1].fArgs[0], 0);

    // Four levels: the fourth binds no texture unit 5 and no uniform unit 4.
    fRenderer.BeginFrame(0.0f, 0.0f, nullptr, 1.0f, 1.0f, false);
    // From here the log holds only what the pushes below produce.
    sLog.clear();
    for (int i = 0; i < 4; ++i)
    {
        fRenderer.PushMask(&mask, &matrix);
    }
    Insert(Data(list));
    // Four masks are pushed, yet the version stays at 3, the highest one for masks.
    EXPECT_EQ(fRenderer.GetVersionCode(false), 3);
    for (const Cmd& c : Recorded(NullCommandBuffer::kBindTexture))
    {
        EXPECT_LE(c.fArgs[0], 4);
    }
    for (const Cmd& c : Recorded(NullCommandBuffer::kBindUniform))
    {
        // Slot 4 may hold another uniform, so the check looks for this matrix in the slot, not for
        // any bind to it.
        EXPECT_FALSE(c.fObject == &matrix && c.fArgs[0] == 4)
            << "a mask matrix in the total-time slot";
    }
    EXPECT_EQ(Recorded(NullCommandBuffer::kBindProgram).back().fArgs[0], 3);
    // Fifth level, the second one past the limit. The log still has a single line, so the warning
    // is not repeated for each refused level.
    fRenderer.PushMask(&mask, &matrix);
    EXPECT_EQ(sLog.size(), 1u); // warned once
    // Five pops for five pushes: the levels past the third count as well and have to be popped
    // like the others. Afterwards the draw is back at version 0.
    for (int i = 0; i < 5; ++i)
    {
        fRenderer.PopMask();
    }
    Insert(Data(list));
    EXPECT_EQ(Recorded(NullCommandBuffer::kBindProgram).back().fArgs[0], 0);
}

TEST_F(RendererTest, GPUResidentGeometryBreaksTheBatchAndStaysBoundForItsDraws)
{
    Geometry* strip = Make(Geometry::kTriangleStrip, 4);
    // Stays in its own buffer instead of being copied into the batch, so drawing it means binding
    // another geometry.
    Geometry* resident = Make(Geometry::kTriangles, 3, true);
    Insert(Data(strip));
    Insert(Data(resident));
    Insert(Data(resident));
    Insert(Data(strip));
    fRenderer.EndFrame();

    // For each draw, the geometry bound when it was recorded.
    std::vector<const void*> boundAtDraw;
    // A bind holds until the next one, so the last geometry seen is carried along and noted at
    // each draw.
    const void* bound = nullptr;
    for (const Cmd& c : fRenderer.GetBack().GetRecorded())
    {
        if (c.fOp == NullCommandBuffer::kBindGeometry)
        {
            bound = c.fObject;
            EXPECT_TRUE(c.fHadGPUResource);
        }
        if (c.fOp == NullCommandBuffer::kDraw || c.fOp == NullCommandBuffer::kDrawQuads)
        {
            boundAtDraw.push_back(bound);
        }
    }
    // Four inserts, four draws: the two strips cannot join across the resident draws, and the two
    // resident draws do not merge either.
    ASSERT_EQ(boundAtDraw.size(), 4u);
    EXPECT_NE(boundAtDraw[0], resident);
    EXPECT_EQ(boundAtDraw[1], resident);
    EXPECT_EQ(boundAtDraw[2], resident);
    EXPECT_EQ(boundAtDraw[3], boundAtDraw[0]); // the batch buffer is bound again
}

TEST_F(RendererTest, IndexedGeometryOffTheGPUIsExpanded)
{
    Geometry* indexed = Make(Geometry::kIndexedTriangles, 4, false, 6);
    // Two triangles that share the edge 1-2. Expanding turns the 4 vertices into 6, one for each
    // index, and the index buffer is no longer needed.
    const std::uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    std::memcpy(indexed->GetIndexData(), indices, sizeof(indices));
    indexed->SetIndicesUsed(6);
    Insert(Data(indexed));
    fRenderer.EndFrame();
    EXPECT_TRUE(Recorded(NullCommandBuffer::kDrawIndexed).empty());
    auto draws = Recorded(NullCommandBuffer::kDraw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].fArgs[1], 6);
    EXPECT_EQ(draws[0].fArgs[2], Geometry::kTriangles);
    // Counted from the expanded list: 6 vertices / 3 = 2 triangles.
    EXPECT_EQ(fRenderer.GetFrameStatistics().fTriangleCount, 2u);
}

TEST_F(RendererTest, BadGeometryAndOversizedTexturesAreSkippedWithALogLine)
{
    Geometry* indexed = Make(Geometry::kIndexedTriangles, 3, true, 3);
    // With 3 vertices the highest valid index is 2, so 7 points past the end. The geometry is made
    // resident, so it takes the indexed path instead of being expanded.
    const std::uint16_t indices[] = {0, 1, 7};
    std::memcpy(indexed->GetIndexData(), indices, sizeof(indices));
    indexed->SetIndicesUsed(3);
    Insert(Data(indexed));

    int size = Renderer::GetMaxTextureSize();
    // One texel over the limit in width is enough to be refused. Height 1 and a single channel
    // keep the bitmap small.
    TextureBitmap huge(nullptr, static_cast<std::uint32_t>(size) + 1, 1, Texture::kLuminance,
                       Texture::kLinear);
    Insert(Data(Make(Geometry::kTriangles, 3), &huge));
    fRenderer.EndFrame();

    // Both kinds of draw are checked, since the resident geometry would use the indexed one and
    // the plain list the other.
    EXPECT_TRUE(Recorded(NullCommandBuffer::kDraw).empty());
    EXPECT_TRUE(Recorded(NullCommandBuffer::kDrawIndexed).empty());
    // One line for each skipped insert, in insertion order. The assertion stops the test before
    // the two lookups below could run past the end.
    ASSERT_EQ(sLog.size(), 2u);
    EXPECT_NE(sLog[0].find("indices"), std::string::npos);
    EXPECT_NE(sLog[1].find("maximum texture size"), std::string::npos);
}

TEST_F(RendererTest, StatisticsOffLeaveZeros)
{
    fRenderer.SetStatisticsEnabled(false);
    // A new frame is needed, because SetUp opened the current one with statistics still on.
    fRenderer.BeginFrame(0.0f, 0.0f, nullptr, 1.0f, 1.0f, false);
    Insert(Data(Make(Geometry::kTriangles, 3)));
    fRenderer.EndFrame();
    fRenderer.Swap();
    fRenderer.Render();
    Renderer::Statistics zero;
    // Compares all bytes of the struct, so a field added later is covered without a change here.
    EXPECT_EQ(std::memcmp(&zero, &fRenderer.GetFrameStatistics(), sizeof(zero)), 0);
}

// ---------------------------------------------------------------- GPU resources

TEST_F(RendererTest, GPUResourcesAreCreatedUpdatedAndDestroyedAtTheSwap)
{
    NullGPUResource::Counters& counters = NullGPUResource::GetCounters();
    // The counters are shared by all tests in the process. Three start again from zero, but fLive
    // is kept, since resources that are alive now do not vanish with a reset.
    counters = NullGPUResource::Counters{0, 0, 0, counters.fLive};
    auto texture = std::make_unique<TextureBitmap>(nullptr, 2, 2, Texture::kRGBA, Texture::kLinear);
    texture->Invalidate(); // no GPU side yet: queues nothing
    // The first use in a draw queues the creation. The GPU side does not exist before the swap, so
    // the two invalidations that follow wait behind it.
    Insert(Data(Make(Geometry::kTriangles, 3), texture.get()));
    texture->Invalidate();
    texture->Invalidate();
    fRenderer.EndFrame();
    fRenderer.Swap();
    // The null renderer creates its GPU sides as NullGPUResource, which makes this cast valid.
    auto* gpu = static_cast<NullGPUResource*>(texture->GetGPUResource());
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu->GetCreateCount(), 1);
    // Two invalidations in one frame give two updates; they are not merged into one.
    EXPECT_EQ(gpu->GetUpdateCount(), 2);
    fRenderer.Render();

    // Deleted after an invalidation: the swap must not visit it, and destroys its GPU side.
    texture->Invalidate();
    // Read after the first swap and before the deletion, so the expected rise of one covers just
    // this texture.
    int destroyed = counters.fDestroyed;
    texture.reset();
    fRenderer.Swap();
    EXPECT_EQ(counters.fDestroyed, destroyed + 1);
}

TEST_F(RendererTest, ResourcesDeletedBeforeTheirFirstSwapAreNeverVisited)
{
    int created = NullGPUResource::GetCounters().fCreated;
    {
        // The inner scope ends after EndFrame but before Swap, so the texture is deleted while its
        // creation is still queued. A pointer left in the queue would dangle at the swap.
        TextureBitmap texture(nullptr, 2, 2, Texture::kRGBA, Texture::kLinear);
        Insert(Data(Make(Geometry::kTriangles, 3), &texture));
        fRenderer.EndFrame();
    }
    fRenderer.Swap();
    // Only the program, the geometry's batch buffer... but not the deleted texture.
    auto texturesCreated = NullGPUResource::GetCounters().fCreated - created;
    // The geometry is copied into the batch buffer and gets no GPU side of its own, and fTexture
    // is not drawn here, so neither adds to the count.
    EXPECT_EQ(texturesCreated, 2); // program and batch buffer

    // Releasing GPU resources leaves nothing queued for the next swap.
    TextureBitmap other(nullptr, 2, 2, Texture::kRGBA, Texture::kLinear);
    fRenderer.BeginFrame(0.0f, 0.0f, nullptr, 1.0f, 1.0f, false);
    Insert(Data(Make(Geometry::kTriangles, 3), &other));
    other.ReleaseGPUResource();
    fRenderer.ReleaseGPUResources();
    // Taken after both releases, so the difference shows only what the swap itself creates.
    created = NullGPUResource::GetCounters().fCreated;
    fRenderer.Swap();
    EXPECT_EQ(NullGPUResource::GetCounters().fCreated, created);
}

TEST(CPUResourceTest, ObserversAndRendererlessResources)
{
    // Counts notifications. Both observers are declared outside the inner scope and so outlive the
    // uniform, which still calls DidDetach when it is destroyed.
    struct Observer : MCPUResourceObserver
    {
        int fAttached = 0, fDetached = 0;
        void WillAttach(CPUResource&) override { ++fAttached; }
        void DidDetach(CPUResource&) override { ++fDetached; }
        void ReleaseGPUResources() override {}
    } first, second;
    {
        Uniform uniform(nullptr, Uniform::kScalar);
        uniform.AttachObserver(&first);
        // The place is taken, so this attach has no effect: the first observer stays and the
        // second gets no WillAttach.
        uniform.AttachObserver(&second);
        EXPECT_EQ(uniform.GetObserver(), &first);
        // A GPU side without a renderer is destroyed by its owner, not queued anywhere.
        uniform.SetGPUResource(new NullGPUResource());
        uniform.ReleaseGPUResource();
        EXPECT_EQ(uniform.GetGPUResource(), nullptr);
    }
    EXPECT_EQ(first.fAttached, 1);
    EXPECT_EQ(first.fDetached, 1);
    EXPECT_EQ(second.fAttached, 0);
}

TEST(GeometryPoolTest, BucketsAreExactPowersOfTwoAndRestForAFrame)
{
    GeometryPool pool(nullptr, 1024);
    struct Case
    {
        std::uint32_t fRequest, fCapacity;
    };
    for (const Case& c :
         {Case{0, 1024}, Case{1024, 1024}, Case{1025, 2048}, Case{8192, 8192}, Case{8193, 16384}})
    {
        Geometry* g = pool.GetOrCreate(c.fRequest);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->GetVerticesAllocated(), c.fCapacity) << c.fRequest;
        // What the pool hands out has to be empty, since callers append from the used count on.
        EXPECT_EQ(g->GetVerticesUsed(), 0u);
    }
    // A separate pool, so that buffers handed out in the loop above cannot be the ones that come
    // back here.
    GeometryPool fresh(nullptr, 1024);
    Geometry* a = fresh.GetOrCreate(10);
    fresh.Swap();
    Geometry* b = fresh.GetOrCreate(10);
    EXPECT_NE(a, b); // frame N's buffer may still be executing
    fresh.Swap();
    // After the second swap the buffer from the first frame has rested for a whole frame and is
    // handed out again in place of a new one.
    EXPECT_EQ(fresh.GetOrCreate(10), a);
}

// ---------------------------------------------------------------- plugin hooks

namespace
{
Renderer* sPluginRenderer = nullptr;
// Ignores its argument, which is what allows the fixture to pass a made-up Lua state.
Renderer* RendererForState(lua_State*)
{
    return sPluginRenderer;
}

struct BlockCall
{
    // First value of the block after and before the change, and the restore flag: 0 when applied
    // before a draw, 1 when set back at frame end.
    int fNew, fOld, fRestore;
};
std::vector<BlockCall> sBlockCalls;
void OnBlock(KorvelCommandBuffer, KorvelRenderer, const void* n, const void* o, unsigned,
             int restore, void*)
{
    // The block arrives as untyped bytes, so the values are copied out instead of being read
    // through a cast pointer. Only the first 4 bytes are looked at, so a block registered with
    // this callback must be at least that large.
    int a, b;
    std::memcpy(&a, n, 4);
    std::memcpy(&b, o, 4);
    sBlockCalls.push_back(BlockCall{a, b, restore});
}

std::vector<std::string> sReads;
void OnRead(KorvelCommandBuffer buffer, const unsigned char* data, unsigned size)
{
    // The payload has no terminating zero, so the length must come from size. It is copied because
    // the bytes belong to the command stream.
    sReads.emplace_back(reinterpret_cast<const char*>(data), size);
    // The handle passed to a reader has to be usable inside the callback.
    EXPECT_NE(KorvelCommandBufferGetBaseAddress(buffer), nullptr);
}
} // namespace

class PluginHooksTest : public RendererTest
{
protected:
    // Handles are registered in this scope, so as a member it spans the whole test.
    RenderHandle::Scope fScope;
    KorvelRenderer fHandle = nullptr;
    // Not a real Lua state, only a non-null value. It may be passed on but must not be
    // dereferenced.
    lua_State* fL = reinterpret_cast<lua_State*>(0x1);
    // SetRenderingHooks receives the address of this member, so it has to stay in place until
    // TearDown takes the hooks away.
    RenderingHooks fHooks{};

    // The base part runs first, because the hooks and the handle refer to a renderer that already
    // has a frame open.
    void SetUp() override
    {
        RendererTest::SetUp();
        sPluginRenderer = &fRenderer;
        fHooks.fRendererForState = &RendererForState;
        SetRenderingHooks(&fHooks);
        fHandle = reinterpret_cast<KorvelRenderer>(fScope.Add(&fRenderer, RenderHandle::kRenderer));
        sBlockCalls.clear();
        sReads.clear();
    }
    void TearDown() override
    {
        // Removed while fHooks still exists; the member is destroyed soon after TearDown.
        SetRenderingHooks(nullptr);
        RendererTest::TearDown();
    }
};

TEST_F(PluginHooksTest, StateBlocksRunDirtyBeforeTheNextDrawAndRestoreAtFrameEnd)
{
    // A 4-byte block with no defaults given, so it starts as zero. That is the old value seen in
    // the first callback.
    KorvelStateBlock block = {4, nullptr, nullptr, &OnBlock, nullptr, 0};
    unsigned long id = 0;
    ASSERT_EQ(KorvelRendererRegisterStateBlock(fL, &block, &id), 1);
    ASSERT_EQ(id, 1u);
    Geometry* list = Make(Geometry::kTriangles, 3);

    int value = 7;
    ASSERT_EQ(KorvelRendererWriteStateBlock(fHandle, id, &value, 4), 1);
    // A read sees the pending value and does not mark anything written.
    int read = 0;
    // On entry the size is the room the caller has, on return the full size of the block. Two
    // bytes are copied, and the upper half of read keeps the zero it was set to.
    unsigned size = 2;
    ASSERT_EQ(KorvelRendererReadStateBlock(fHandle, id, &read, &size), 1);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(read, 7 & 0xFFFF);
    Insert(Data(list));
    // The write alone calls nothing. The callback comes with the insert, once, with 7 as the new
    // value and 0 as the old one.
    ASSERT_EQ(sBlockCalls.size(), 1u);
    EXPECT_EQ(sBlockCalls[0].fNew, 7);
    EXPECT_EQ(sBlockCalls[0].fOld, 0);
    EXPECT_EQ(sBlockCalls[0].fRestore, 0);

    size = 4;
    KorvelRendererReadStateBlock(fHandle, id, &read, &size);
    Insert(Data(list));
    // Nothing was written since the last draw, so the second insert calls nothing, even after
    // another read.
    EXPECT_EQ(sBlockCalls.size(), 1u);

    fRenderer.EndFrame();
    // The end of the frame puts the default back: new 0, old 7, with the restore flag set.
    ASSERT_EQ(sBlockCalls.size(), 2u);
    EXPECT_EQ(sBlockCalls[1].fNew, 0);
    EXPECT_EQ(sBlockCalls[1].fOld, 7);
    EXPECT_EQ(sBlockCalls[1].fRestore, 1);
    fRenderer.BeginFrame(0.0f, 0.0f, nullptr, 1.0f, 1.0f, false);
    fRenderer.EndFrame();
    EXPECT_EQ(sBlockCalls.size(), 2u); // at its defaults: no callback
}

TEST_F(PluginHooksTest, BadArgumentsAreRefused)
{
    // A block needs both a callback to apply it and a size above zero. These two lack one each,
    // and the third differs from them only in having both.
    KorvelStateBlock noDirty = {4, nullptr, nullptr, nullptr, nullptr, 0};
    KorvelStateBlock empty = {0, nullptr, nullptr, &OnBlock, nullptr, 0};
    KorvelStateBlock good = {4, nullptr, nullptr, &OnBlock, nullptr, 0};
    unsigned long id = 0;
    EXPECT_EQ(KorvelRendererRegisterStateBlock(fL, nullptr, &id), 0);
    EXPECT_EQ(KorvelRendererRegisterStateBlock(fL, &noDirty, &id), 0);
    EXPECT_EQ(KorvelRendererRegisterStateBlock(fL, &empty, &id), 0);
    ASSERT_EQ(KorvelRendererRegisterStateBlock(fL, &good, &id), 1);

    int value = 1;
    unsigned size = 4;
    EXPECT_EQ(KorvelRendererWriteStateBlock(fHandle, id, nullptr, 4), 0);
    EXPECT_EQ(KorvelRendererWriteStateBlock(fHandle, 0, &value, 4), 0);
    // If the id were cut to 16 bits, 65536 + id would name the registered block. The full value
    // has to be compared.
    EXPECT_EQ(KorvelRendererWriteStateBlock(fHandle, 65536 + id, &value, 4), 0);
    EXPECT_EQ(KorvelRendererReadStateBlock(fHandle, 65536 + id, &value, &size), 0);
    EXPECT_EQ(KorvelRendererReadStateBlock(fHandle, id, &value, nullptr), 0);
    EXPECT_EQ(KorvelRendererWriteStateBlock(nullptr, id, &value, 4), 0);

    // A command without a reader could not be executed later, so it is refused at registration.
    KorvelCommand noReader = {nullptr, nullptr};
    EXPECT_EQ(KorvelRendererRegisterCommand(fL, &noReader, &id), 0);
    KorvelCommand command = {&OnRead, nullptr};
    // From here on id names the command, no longer the state block.
    ASSERT_EQ(KorvelRendererRegisterCommand(fL, &command, &id), 1);
    EXPECT_EQ(KorvelRendererIssueCommand(fHandle, 0, "x", 1), 0);
    EXPECT_EQ(KorvelRendererIssueCommand(fHandle, id + 1, "x", 1), 0);
    EXPECT_EQ(KorvelRendererIssueCommand(fHandle, 65536 + id, "x", 1), 0);

    RenderHandle::Scope scope;
    auto buffer = reinterpret_cast<KorvelCommandBuffer>(
        scope.Add(&fRenderer.GetBack(), RenderHandle::kCommandBuffer));
    // A made-up address, 1 << 20 = 1048576. The write must be refused before anything is stored
    // through it.
    KorvelUniformValue outside = {reinterpret_cast<const void*>(std::uintptr_t(1) << 20), 1};
    EXPECT_EQ(KorvelCommandBufferWriteNamedUniform(buffer, "u_Foo", &outside, 4), 0);
    EXPECT_EQ(KorvelCommandBufferWriteNamedUniform(buffer, "u_Foo", nullptr, 4), 0);
    // Failure is -1 because 0 is a valid version, the one without masks.
    EXPECT_EQ(KorvelShaderGetVersion(nullptr, fHandle), -1);
}

TEST_F(PluginHooksTest, CustomCommandsReachBothBuffers)
{
    KorvelCommand command = {&OnRead, nullptr};
    unsigned long id = 0;
    ASSERT_EQ(KorvelRendererRegisterCommand(fL, &command, &id), 1);
    // The two buffers trade places at each Swap, so three frames use both and then come back to
    // the first. A command known to only one of them would lose a payload.
    for (const char* payload : {"first", "second", "third"})
    {
        fRenderer.BeginFrame(0.0f, 0.0f, nullptr, 1.0f, 1.0f, false);
        // The length leaves out the terminating zero, and the reader gets exactly these bytes.
        ASSERT_EQ(KorvelRendererIssueCommand(fHandle, id, payload,
                                             static_cast<unsigned>(std::strlen(payload))),
                  1);
        fRenderer.EndFrame();
        fRenderer.Swap();
        fRenderer.Render();
    }
    EXPECT_EQ(sReads, (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(PluginHooksTest, HugeSizesAreRefusedWithALogLineAndRecordNothing)
{
    // Sizes whose 32-bit sum with what is already there wraps to a small
    // number, and sizes merely too large to hold.
    const unsigned kHuge[] = {0xFFFFFFFFu, 0xFFFFFFF9u, 0x80000000u,
                              unsigned(Renderer::kMaxStateBlockBytes) + 1};
    // Nonzero values, so that an overwritten or cleared block would show in the read below.
    const int defaults[2] = {5, 6};
    KorvelStateBlock small = {8, defaults, nullptr, &OnBlock, nullptr, 0};
    unsigned long blockId = 0;
    ASSERT_EQ(KorvelRendererRegisterStateBlock(fL, &small, &blockId), 1);
    sLog.clear();
    for (unsigned size : kHuge)
    {
        // The defaults are only 8 bytes long, so accepting one of these sizes would mean copying
        // far past their end.
        KorvelStateBlock huge = {size, defaults, nullptr, &OnBlock, nullptr, 0};
        unsigned long id = 0;
        EXPECT_EQ(KorvelRendererRegisterStateBlock(fL, &huge, &id), 0) << size;
        // A refused registration leaves the caller's id alone.
        EXPECT_EQ(id, 0u);
    }
    ASSERT_EQ(sLog.size(), std::size(kHuge));
    EXPECT_NE(sLog[0].find("KorvelRendererRegisterStateBlock"), std::string::npos) << sLog[0];
    // The block registered before is untouched.
    int read[2] = {};
    unsigned readSize = sizeof read;
    ASSERT_EQ(KorvelRendererReadStateBlock(fHandle, blockId, read, &readSize), 1);
    EXPECT_EQ(readSize, 8u);
    EXPECT_EQ(read[0], 5);
    EXPECT_EQ(read[1], 6);

    KorvelCommand command = {&OnRead, nullptr};
    unsigned long commandId = 0;
    ASSERT_EQ(KorvelRendererRegisterCommand(fL, &command, &commandId), 1);
    fRenderer.BeginFrame(0.0f, 0.0f, nullptr, 1.0f, 1.0f, false);
    ASSERT_EQ(KorvelRendererIssueCommand(fHandle, commandId, "before", 6), 1);
    sLog.clear();
    const unsigned kHugeCommands[] = {0xFFFFFFFFu, 0xFFFFFFF8u, 0x80000000u,
                                      unsigned(CommandBuffer::kMaxStreamBytes)};
    for (unsigned size : kHugeCommands)
    {
        // The data is a few bytes: a command taken at its word would read
        // and write far past both ends.
        EXPECT_EQ(KorvelRendererIssueCommand(fHandle, commandId, "tiny", size), 0) << size;
    }
    ASSERT_EQ(sLog.size(), std::size(kHugeCommands));
    EXPECT_NE(sLog[0].find("KorvelRendererIssueCommand"), std::string::npos) << sLog[0];
    ASSERT_EQ(KorvelRendererIssueCommand(fHandle, commandId, "after", 5), 1);
    fRenderer.EndFrame();
    fRenderer.Swap();
    fRenderer.Render();
    // Exactly two payloads: no refused command left a partial record behind, and the stream still
    // took commands afterwards.
    EXPECT_EQ(sReads, (std::vector<std::string>{"before", "after"}));
}

TEST(CommandBufferTest, ReserveSumsIn64BitsAndRefusesPastTheCap)
{
    NullCommandBuffer buffer(nullptr);
    ASSERT_NE(buffer.Reserve(16), nullptr);
    // 16 + 0xFFFFFFF0 wraps to 0 in 32 bits.
    EXPECT_EQ(buffer.Reserve(0xFFFFFFF0u), nullptr);
    // The 16 bytes in use count too, so a request for the whole cap goes over it by 16.
    EXPECT_FALSE(buffer.MakeRoom(CommandBuffer::kMaxStreamBytes));
    EXPECT_EQ(buffer.GetBytesUsed(), 16u);
    std::uint8_t* next = buffer.Reserve(4);
    ASSERT_NE(next, nullptr);
    // Writes the whole range, to show that the returned pointer refers to real memory of that
    // length.
    std::memset(next, 0xAB, 4);
    // 16 + 4: the two refused requests added nothing.
    EXPECT_EQ(buffer.GetBytesUsed(), 20u);
}

TEST(GeometryTest, CountsPastTheCapAreRefusedAndLeaveTheGeometryAsItWas)
{
    // A constructor has no result to return, so a refusal shows as an empty geometry with null
    // vertex data.
    Geometry tooLarge(nullptr, Geometry::kTriangles, Geometry::kMaxCount + 1, 0, false);
    EXPECT_EQ(tooLarge.GetVerticesAllocated(), 0u);
    EXPECT_EQ(tooLarge.GetVertexData(), nullptr);

    Geometry geometry(nullptr, Geometry::kIndexedTriangles, 3, 3, false);
    // A marker for what follows: it must survive the refused resizes as well as the one that
    // succeeds.
    geometry.GetVertexData()[0].x = 7.0f;
    geometry.SetVerticesUsed(3);
    for (std::uint32_t count : {0xFFFFFFFFu, 0x80000000u, Geometry::kMaxCount + 1})
    {
        // The excessive count is tried once for vertices and once for indices, with the other one
        // valid, so each limit is tested by itself.
        EXPECT_FALSE(geometry.Resize(count, 3, true)) << count;
        EXPECT_FALSE(geometry.Resize(3, count, true)) << count;
    }
    ASSERT_NE(geometry.GetVertexData(), nullptr);
    EXPECT_EQ(geometry.GetVerticesAllocated(), 3u);
    EXPECT_EQ(geometry.GetIndicesAllocated(), 3u);
    EXPECT_EQ(geometry.GetVerticesUsed(), 3u);
    EXPECT_EQ(geometry.GetVertexData()[0].x, 7.0f);
    EXPECT_TRUE(geometry.Resize(8, 3, true));
    // Fetched again after growing from 3 to 8 vertices, since the array may have moved. The old
    // contents came along.
    EXPECT_EQ(geometry.GetVertexData()[0].x, 7.0f);
}

TEST(TextureTest, ByteSizesAreComputedIn64Bits)
{
    // 65536 x 65536 RGBA is 16 GiB: a 32-bit product would be 0.
    TextureVolatile texture(nullptr, 65536, 65536, Texture::kRGBA, Texture::kLinear,
                            Texture::kClampToEdge, Texture::kClampToEdge);
    // 2^16 * 2^16 texels * 2^2 bytes = 2^34.
    EXPECT_EQ(texture.GetSizeInBytes(), std::uint64_t(1) << 34);
}

namespace
{
std::vector<std::string> sPushedNames;
// Stands in for the function that pushes the texture to Lua and only notes the name. Its 1 is the
// success value the test expects.
int PushExternal(lua_State*, const char* name, const KorvelExternalTextureCallbacks*, void*)
{
    sPushedNames.emplace_back(name);
    return 1;
}
// Used for both width and height, so the texture is 4 x 4.
unsigned Size(void*)
{
    return 4;
}
const void* Pixels(void*)
{
    // 64 bytes cover 4 x 4 texels at up to 4 bytes each. Static, so the pointer remains valid
    // after the return.
    static const unsigned char kPixels[64] = {};
    return kPixels;
}
} // namespace

TEST_F(PluginHooksTest, ExternalTexturesAreNamedFromZeroAndVersionsFollowTheMasks)
{
    // Set after the hooks were installed. This takes effect because the installed pointer refers
    // to this same struct.
    fHooks.fPushExternalTexture = &PushExternal;
    KorvelExternalTextureCallbacks callbacks = {};
    callbacks.size = sizeof(callbacks);
    EXPECT_EQ(KorvelExternalPushTexture(fL, &callbacks, nullptr), 0); // callbacks missing
    callbacks.queryWidth = callbacks.queryHeight = &Size;
    callbacks.acquireBitmap = &Pixels;
    // The caller's struct size has to match exactly. The callbacks are complete by now, so the
    // size is the only reason left to refuse.
    callbacks.size = 56;
    EXPECT_EQ(KorvelExternalPushTexture(fL, &callbacks, nullptr), 0); // wrong size
    callbacks.size = sizeof(callbacks);
    EXPECT_EQ(KorvelExternalPushTexture(fL, &callbacks, nullptr), 1);
    EXPECT_EQ(KorvelExternalPushTexture(fL, &callbacks, nullptr), 1);
    // The two refused calls before used up no number: the first accepted texture is 0.
    EXPECT_EQ(sPushedNames, (std::vector<std::string>{"korvel://exTex_0", "korvel://exTex_1"}));
    EXPECT_EQ(sLog.size(), 2u);
    // Packs three results into one number, a decimal digit each: 1 byte for format 1, 3 for format
    // 2 and 4 for format 3.
    EXPECT_EQ(KorvelExternalFormatBPP(1) + KorvelExternalFormatBPP(2) * 10 +
                  KorvelExternalFormatBPP(3) * 100,
              431);

    RenderData data = Data(Make(Geometry::kTriangles, 3));
    auto dataHandle =
        reinterpret_cast<KorvelRenderData>(fScope.Add(&data, RenderHandle::kRenderData));
    Insert(data);
    EXPECT_EQ(KorvelShaderGetVersion(dataHandle, fHandle), 1); // the version one mask deeper
    fRenderer.SetWireframeEnabled(true);
    // Wireframe takes precedence over the mask count and has the version after the highest mask
    // version, 3.
    EXPECT_EQ(KorvelShaderGetVersion(dataHandle, fHandle), 4);
    // A handle of another type does not decode.
    EXPECT_EQ(KorvelShaderGetVersion(dataHandle, reinterpret_cast<KorvelRenderer>(dataHandle)), -1);
}

TEST_F(RendererTest, CapturesRunBeforeTheNextDrawAndLeaveItsTextureBound)
{
    TextureVolatile first(nullptr, 4, 4, Texture::kRGBA, Texture::kLinear, Texture::kClampToEdge,
                          Texture::kClampToEdge);
    TextureVolatile second(nullptr, 4, 4, Texture::kRGBA, Texture::kLinear, Texture::kClampToEdge,
                           Texture::kClampToEdge);
    Geometry* list = Make(Geometry::kTriangles, 3);
    Insert(Data(list));
    // A capture is only queued here and recorded by the next insert. The first texture is queued
    // twice with the second in between, which shows whether copies are grouped by texture.
    fRenderer.InsertCaptureRect(nullptr, &first, Rect(0, 0, 2, 2), Rect(0, 0, 2, 2));
    fRenderer.InsertCaptureRect(nullptr, &second, Rect(0, 0, 4, 4), Rect(0, 0, 4, 4));
    fRenderer.InsertCaptureRect(nullptr, &first, Rect(2, 2, 4, 4), Rect(2, 2, 4, 4));
    Insert(Data(list, &first)); // draws with a captured texture
    fRenderer.EndFrame();

    std::vector<std::pair<Op, const void*>> after;
    bool seenDraw = false;
    for (const Cmd& c : fRenderer.GetBack().GetRecorded())
    {
        // Starts with the first draw itself, so the binds that set it up are left out of the
        // comparison.
        seenDraw = seenDraw || c.fOp == NullCommandBuffer::kDraw;
        if (seenDraw &&
            (c.fOp == NullCommandBuffer::kCaptureRect || c.fOp == NullCommandBuffer::kBindTexture ||
             c.fOp == NullCommandBuffer::kDraw))
        {
            after.emplace_back(c.fOp, c.fObject);
            EXPECT_TRUE(c.fHadGPUResource);
        }
    }
    // The first texture's group is copied last, so it stays bound for the draw.
    const std::vector<std::pair<Op, const void*>> expected = {
        {NullCommandBuffer::kDraw, nullptr},
        {NullCommandBuffer::kCaptureRect, &second},
        {NullCommandBuffer::kCaptureRect, &first},
        {NullCommandBuffer::kCaptureRect, &first},
        {NullCommandBuffer::kDraw, nullptr}};
    EXPECT_EQ(after, expected);
    EXPECT_FALSE(fRenderer.HasPendingCaptures());

    // A draw with another texture gets it bound again after the copies.
    fRenderer.BeginFrame(0.0f, 0.0f, nullptr, 1.0f, 1.0f, false);
    // This time the draw uses fTexture while the copy binds the captured one. Without a new bind
    // on unit 0 the draw would sample the wrong texture.
    fRenderer.InsertCaptureRect(nullptr, &first, Rect(0, 0, 2, 2), Rect(0, 0, 2, 2));
    Insert(Data(list));
    auto binds = Recorded(NullCommandBuffer::kBindTexture);
    ASSERT_FALSE(binds.empty());
    EXPECT_EQ(binds.back().fObject, &fTexture);
    EXPECT_EQ(binds.back().fArgs[0], 0);
}

namespace
{
int sProgramBinds = 0;
// Does not look at the program or the shader data, so a test may pass a placeholder for the
// latter.
void OnProgramBind(KorvelRenderer renderer, const Program&, const ShaderData&)
{
    ++sProgramBinds;
    int value = 3;
    // Ids start at 1, so this is the first block registered. A test that installs this hook has to
    // register a 4-byte block beforehand.
    EXPECT_EQ(KorvelRendererWriteStateBlock(renderer, 1, &value, 4), 1);
}
} // namespace

TEST_F(PluginHooksTest, ProgramBindCallbackRunsOnEachBindAndMayWriteState)
{
    KorvelStateBlock block = {4, nullptr, nullptr, &OnBlock, nullptr, 0};
    unsigned long id = 0;
    ASSERT_EQ(KorvelRendererRegisterStateBlock(fL, &block, &id), 1);
    // The hook is static and so shared by all renderers. It is removed below before the checks,
    // because a failed assertion leaves the test at once.
    Renderer::SetProgramBindHook(&OnProgramBind);
    sProgramBinds = 0;
    int effectData = 0; // stands for the draw's shader data
    const ShaderData* shaderData = reinterpret_cast<const ShaderData*>(&effectData);
    RenderData data = Data(Make(Geometry::kTriangles, 3));
    fRenderer.Insert(&data, shaderData);
    fRenderer.Insert(&data, shaderData); // same program: no bind
    Renderer::SetProgramBindHook(nullptr);
    EXPECT_EQ(sProgramBinds, 1);
    // The hook runs before pending blocks are applied, so the value it writes is in force for the
    // very draw that caused the bind.
    ASSERT_EQ(sBlockCalls.size(), 1u); // the written block was applied in the same insert
    EXPECT_EQ(sBlockCalls[0].fNew, 3);
}

TEST_F(RendererTest, ADrawRecordedByAStateChangeIsNotExtended)
{
    struct Case
    {
        std::uint32_t fVertices;
        Op fOp;
        int fDraws[2][2]; // first, count
    };
    const Case cases[] = {
        {5, NullCommandBuffer::kDrawQuads, {{0, 2}, {8, 2}}}, // the second strip only
        {4, NullCommandBuffer::kDrawQuads, {{0, 1}, {4, 1}}}, // the second quad only
    };
    for (const Case& c : cases)
    {
        fRenderer.BeginFrame(0.0f, 0.0f, nullptr, 1.0f, 1.0f, false);
        Geometry* strip = Make(Geometry::kTriangleStrip, c.fVertices);
        Insert(Data(strip));
        // The inserts before and after are alike and would join into one draw, were it not for
        // this change. The draw pending so far has to be recorded first and must not grow later.
        fRenderer.SetScissorEnabled(true);
        Insert(Data(strip));
        fRenderer.EndFrame();
        auto draws = Recorded(c.fOp); // the last two are this frame's
        ASSERT_GE(draws.size(), 2u) << c.fVertices;
        for (int i = 0; i < 2; ++i)
        {
            const Cmd& draw = draws[draws.size() - 2 + i];
            EXPECT_EQ(draw.fArgs[0], c.fDraws[i][0]) << c.fVertices;
            EXPECT_EQ(draw.fArgs[1], c.fDraws[i][1]) << c.fVertices;
        }
    }
}

namespace
{
// Overwrites one float per vertex and ignores the source. It adds no offset for the component, so
// the destination must already point at that component of the first vertex.
void WriteFortyTwo(void* destination, const void*, const KorvelGeometryWriterDetails* details,
                   unsigned, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
    {
        float value = 42.0f;
        std::memcpy(static_cast<unsigned char*>(destination) + i * details->destinationStride,
                    &value, sizeof(value));
    }
}
} // namespace

TEST_F(PluginHooksTest, ComponentWritersReplaceComponentsDuringOneDraw)
{
    EXPECT_EQ(KorvelGeometrySetComponentWriter(fHandle, "x", &WriteFortyTwo, nullptr, 0), 0)
        << "only while a draw collects writers";
    Geometry* list = Make(Geometry::kTriangles, 3);
    {
        // Writers are accepted while this object lives, and its end drops them again. The insert
        // they are meant for must stand inside the same block.
        Renderer::GeometryWriterRAII collecting(fRenderer);
        // Names must match a single component exactly: neither a pair such as xy nor the lone w is
        // accepted.
        EXPECT_EQ(KorvelGeometrySetComponentWriter(fHandle, "xy", &WriteFortyTwo, nullptr, 0), 0);
        EXPECT_EQ(KorvelGeometrySetComponentWriter(fHandle, "w", &WriteFortyTwo, nullptr, 0), 0);
        EXPECT_EQ(KorvelGeometrySetComponentWriter(fHandle, "uw", &WriteFortyTwo, nullptr, 0), 1);
        EXPECT_EQ(KorvelGeometrySetComponentWriter(fHandle, "x", &WriteFortyTwo, nullptr, 0), 1);
        Insert(Data(list));
    }
    Insert(Data(list)); // the default writer alone again
    auto binds = Recorded(NullCommandBuffer::kBindGeometry);
    // Both draws share one batch buffer: vertices 0 to 2 come from the first, 3 to 5 from the
    // second.
    ASSERT_EQ(binds.size(), 1u);
    const Geometry* batch = static_cast<const Geometry*>(binds[0].fObject);
    const Geometry::Vertex* v = batch->GetVertexData();
    EXPECT_EQ(v[1].x, 42.0f);
    EXPECT_EQ(v[1].uw, 42.0f);
    EXPECT_EQ(v[1].y, 1.0f); // copied from the source
    // Batch vertex 4 is source vertex 1 of the second draw, and Make gave that one x = 1.
    EXPECT_EQ(v[4].x, 1.0f); // second draw: the source's own x
}

TEST_F(RendererTest, VertexExtensionDataIsInterleavedAndNeverReadPastItsEnd)
{
    KorvelVertexExtensionAttribute tint = {};
    tint.name = "tint";
    tint.type = 1;
    tint.components = 3;
    // One attribute, with three components. It fits in a single extra unit after each vertex.
    KorvelVertexExtension description = {sizeof(KorvelVertexExtension), 0, 1, &tint};
    auto list = std::make_shared<FormatExtensionList>();
    list->Build(nullptr, description);

    Geometry* complete = Make(Geometry::kTriangles, 3);
    Geometry::ExtensionBlock* block = complete->EnsureExtension();
    block->SetExtensionList(list);
    // Makes room for the extra data of 3 vertices; the entry written next does not exist before
    // this call.
    block->UpdateData(false, 3);
    block->fExtendedVertices[2].x = 7.0f; // the tint of vertex 2

    Geometry* stale = Make(Geometry::kTriangles, 3); // data never grown
    // Has the format but no data behind it. The draw must still go through without reading the
    // missing entries.
    stale->EnsureExtension()->SetExtensionList(list);

    Insert(Data(complete));
    Insert(Data(stale));
    fRenderer.EndFrame();
    auto formats = Recorded(NullCommandBuffer::kBindVertexFormat);
    ASSERT_FALSE(formats.empty());
    // Two units of 44 bytes each.
    EXPECT_EQ(formats.back().fArgs[1], 88); // stride: base vertex plus one extra unit
    auto draws = Recorded(NullCommandBuffer::kDraw);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].fArgs[1], 3); // counted in vertices, each two units wide
    const Geometry* batch =
        static_cast<const Geometry*>(Recorded(NullCommandBuffer::kBindGeometry)[0].fObject);
    // Vertex n starts at unit 2n and its extra unit is 2n + 1, so the tint of vertex 2 is in unit
    // 5.
    EXPECT_EQ(batch->GetVertexData()[5].x, 7.0f); // vertex 2's extra unit follows it
    // Two draws of 3 vertices with 2 units each: the used count is in units, not in vertices.
    EXPECT_EQ(batch->GetVerticesUsed(), 12u);
}

// Snapshots, canvas textures and effect passes draw through OffscreenPass:
// it points the renderer at the target with an orthographic view of the area,
// clears only when asked, and gives back the state it found.
TEST_F(RendererTest, AnOffscreenPassSetsUpItsTargetAndRestoresTheStateBefore)
{
    FrameBufferObject target(nullptr, &fTexture);
    float view[16] = {};
    float projection[16] = {};
    // Steps of 5 hit the diagonal: 0, 5, 10 and 15. The value 2 makes both matrices differ from an
    // identity, so a pass that restored a default instead of the saved state would be noticed.
    for (int i = 0; i < 16; i += 5)
    {
        view[i] = projection[i] = 2.f;
    }
    fRenderer.SetFrameBufferObject(nullptr);
    fRenderer.SetViewport(1, 2, 300, 400);
    fRenderer.SetFrustum(view, projection);

    for (const bool clear : {true, false})
    {
        // Clears from the earlier round stay in the list, so only the increase counts.
        const std::size_t clearsBefore = Recorded(Op::kClear).size();
        {
            const std::uint32_t color = 0x80FF4000u; // r 0, g 0x40, b 0xFF, a 0x80
            // A null colour means that the target keeps its contents.
            OffscreenPass pass(fRenderer, &target, Rect(10.f, 20.f, 50.f, 100.f), 8, 8,
                               clear ? &color : nullptr);
            EXPECT_EQ(&target, fRenderer.GetFrameBufferObject());
            int x, y, w, h;
            fRenderer.GetViewport(x, y, w, h);
            EXPECT_EQ((std::vector<int>{0, 0, 8, 8}), (std::vector<int>{x, y, w, h}));
            float v[16], p[16];
            fRenderer.GetFrustum(v, p);
            // x 10..50 and y 20..100 onto -1..1.
            EXPECT_FLOAT_EQ(2.f / 40.f, p[0]);
            EXPECT_FLOAT_EQ(2.f / 80.f, p[5]);
            EXPECT_FLOAT_EQ(-60.f / 40.f, p[12]);
            EXPECT_FLOAT_EQ(-120.f / 80.f, p[13]);
            const std::vector<Cmd> clears = Recorded(Op::kClear);
            ASSERT_EQ(clearsBefore + (clear ? 1 : 0), clears.size());
            if (clear)
            {
                const float* c = clears.back().fFloats;
                EXPECT_EQ((std::vector<float>{0.f, 0x40 / 255.f, 1.f, 0x80 / 255.f}),
                          (std::vector<float>{c[0], c[1], c[2], c[3]}));
            }
        }
        // The pass ended with the block above, and its destructor has put the target, viewport and
        // matrices back.
        EXPECT_EQ(nullptr, fRenderer.GetFrameBufferObject());
        int x, y, w, h;
        fRenderer.GetViewport(x, y, w, h);
        EXPECT_EQ((std::vector<int>{1, 2, 300, 400}), (std::vector<int>{x, y, w, h}));
        float v[16], p[16];
        fRenderer.GetFrustum(v, p);
        // Bit for bit, since the matrices should be saved copies and not computed anew.
        EXPECT_EQ(0, std::memcmp(v, view, sizeof(v)));
        EXPECT_EQ(0, std::memcmp(p, projection, sizeof(p)));
    }
}
