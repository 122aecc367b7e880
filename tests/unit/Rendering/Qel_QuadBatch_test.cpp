// Quads: the shared index pattern, the split of long runs at 16,383 quads,
// the compact vertex and which quads are batched with it.
#include "Qel_Geometry.hpp"
#include "Qel_NullCommandBuffer.hpp"
#include "Qel_NullRenderer.hpp"
#include "Qel_Program.hpp"
#include "Qel_QuadIndices.hpp"
#include "Qel_RenderData.hpp"
#include "Qel_Texture.hpp"
#include "Qel_Uniform.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using namespace Qel;
using Cmd = NullCommandBuffer::Command;

TEST(QuadIndicesTest, EachQuadIsTheTwoTrianglesOfItsStrip)
{
    // The cap is 16383 quads, so the last one is quad 16382. Its vertices are 4 * 16382 = 65528 to
    // 65531, which still fit in 16 bits. One quad more would need 65532 to 65535 and so use
    // 0xFFFF.
    const std::uint32_t last = QuadIndices::kMaxQuadsPerDraw - 1;
    // Six spare entries follow the last allowed quad and start at entry 16383 * 6 = 98298. They
    // hold a marker, so an extra quad written there would show as index 65532 instead of 0xABCD.
    std::vector<std::uint16_t> indices(QuadIndices::kMaxQuadsPerDraw * 6 + 6, 0xABCD);
    QuadIndices::Fill(indices.data(), QuadIndices::kMaxQuadsPerDraw + 1); // one too many
    struct Case
    {
        std::uint32_t fQuad;
        std::uint16_t fExpected[6];
    };
    // Quad q owns vertices 4q to 4q + 3. Its triangles are (0 1 2) and (2 1 3) relative to the
    // first of them; the second swaps its first two vertices so that both wind the same way.
    const Case cases[] = {
        {0, {0, 1, 2, 2, 1, 3}},
        {1, {4, 5, 6, 6, 5, 7}},
        {last, {65528, 65529, 65530, 65530, 65529, 65531}}, // 0xFFFF is never used
    };
    for (const Case& c : cases)
    {
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ(indices[c.fQuad * 6 + i], c.fExpected[i]) << "quad " << c.fQuad;
        }
    }
    EXPECT_EQ(indices[QuadIndices::kMaxQuadsPerDraw * 6], 0xABCD) << "written past the cap";
}

TEST(QuadIndicesTest, RunsSplitEvery16383Quads)
{
    struct Case
    {
        std::uint32_t fFirst;
        std::uint32_t fQuads;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> fDraws; // first vertex, quads
    };
    // Indices restart at 0 in each draw, so each further draw has to move its first vertex on by 4
    // * 16383 = 65532. The start of the run is added to that: a run from vertex 4 has its second
    // draw at 65536. 40000 quads leave 40000 - 2 * 16383 = 7234 for the third draw, and an empty
    // run gives no draw at all.
    const Case cases[] = {
        {0, 0, {}},
        {0, 1, {{0, 1}}},
        {8, 16383, {{8, 16383}}},
        {0, 16384, {{0, 16383}, {65532, 1}}},
        {4, 32766, {{4, 16383}, {65536, 16383}}},
        {0, 40000, {{0, 16383}, {65532, 16383}, {131064, 7234}}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> draws;
        // DrawCount and Split have to agree: the count bounds the loop, and Split alone decides
        // where draw i starts and how many quads it gets.
        for (std::uint32_t i = 0; i < QuadIndices::DrawCount(c.fQuads); ++i)
        {
            const QuadIndices::Draw d = QuadIndices::Split(c.fFirst, c.fQuads, i);
            draws.emplace_back(d.fFirstVertex, d.fQuadCount);
        }
        EXPECT_EQ(draws, c.fDraws) << c.fQuads << " quads";
    }
}

TEST(CompactVertexTest, KeepsPositionCoordinatesAndColourExactlyAndDropsTheRest)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float fX, fY, fU, fV;
    };
    // These values would not survive packing into 16-bit normalised integers: 0.999999 * 65535 is
    // 65534.93, which rounds to 65535 and reads back as 1, while -0.5 and 2.0 lie outside the
    // range altogether.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 1.0f},
        {-3.5f, 1e6f, 26.0f / 32.0f, 37.0f / 64.0f},
        {0.1f, 1.0f / 3.0f, 1.0f / 65535.0f, 0.999999f}, // no rounding of coordinates
        {12.0f, 7.0f, -0.5f, 2.0f},                      // a repeated fill
        {nan, 1.0f, nan, 0.0f},                          // passed on as it is
    };
    for (const Case& c : cases)
    {
        Geometry::Vertex in;
        in.Zero();
        const std::uint8_t rgba[4] = {10, 20, 30, 40};
        const float userData[4] = {1, 2, 3, 4};
        in.Set(c.fX, c.fY, c.fU, c.fV, rgba, userData);
        // Set takes neither z nor q, so they are written directly. A conversion that mixed up its
        // source fields would show 5 or 0.5 among the values compared below.
        in.z = 5.0f;
        in.q = 0.5f;
        const Geometry::CompactVertex out = Geometry::CompactVertex::From(in);
        const float got[4] = {out.x, out.y, out.u, out.v};
        const float want[4] = {c.fX, c.fY, c.fU, c.fV};
        // Bytes are compared instead of floats because NaN is unequal even to itself: with == the
        // last case would fail although the value was passed on unchanged.
        EXPECT_EQ(std::memcmp(got, want, sizeof got), 0) << c.fX << ", " << c.fU;
        const std::uint8_t colour[4] = {out.rs, out.gs, out.bs, out.as};
        EXPECT_EQ(std::memcmp(colour, rgba, 4), 0);
    }
}

// The choice is made from the kernel sources alone. The compact vertex has no room for user data
// or q, so a kernel in either stage that reads them, as an attribute or as a varying, rules it out
// for the whole program. A null kernel reads nothing and does not stand in the way.
TEST(CompactVertexTest, KernelsThatReadUserDataOrQKeepTheFullVertex)
{
    struct Case
    {
        const char* fVertex;
        const char* fFragment;
        bool fFits;
    };
    const Case cases[] = {
        {"vec2 VertexKernel(vec2 p) { return p; }",
         "vec4 FragmentKernel(vec2 t) { return KorvelColorScale(texture2D(u_FillSampler0, t)); }",
         true},
        {nullptr, nullptr, true},
        {"vec2 VertexKernel(vec2 p) { return p + KorvelVertexUserData.xy; }", nullptr, false},
        {nullptr, "vec4 FragmentKernel(vec2 t) { return v_UserData; }", false},
        {"vec2 VertexKernel(vec2 p) { return p * a_TexCoord.z; }", nullptr, false},
        {nullptr, "vec4 FragmentKernel(vec2 t) { return vec4(v_TexCoordZ); }", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Program::KernelsFitCompactVertex(c.fVertex, c.fFragment), c.fFits)
            << (c.fVertex ? c.fVertex : "") << (c.fFragment ? c.fFragment : "");
    }
}

namespace
{
// Feeds a renderer that records its commands instead of drawing, then reads the draws back. A test
// inserts geometries from MakeQuads between BeginFrame and EndFrame and calls Draws before Swap,
// because Draws looks at the renderer's back buffer.
class QuadBatchTest : public ::testing::Test
{
protected:
    NullRenderer fRenderer{nullptr};
    // The two programs differ in one setting: SetUp allows the compact vertex for the first and
    // leaves the second at its default, which the tests expect to mean the full vertex.
    Program fCompactProgram{nullptr};
    Program fFullProgram{nullptr};
    TextureBitmap fTexture{nullptr, 8, 8, Texture::kRGBA, Texture::kLinear};
    // Keeps the geometries alive until the fixture goes. Render data and recorded commands refer
    // to them by raw pointer, and Draws follows those pointers.
    std::vector<std::unique_ptr<Geometry>> fGeometries;

    void SetUp() override
    {
        fCompactProgram.SetAllowsCompactVertex(true);
        fRenderer.SetStatisticsEnabled(true);
        fRenderer.BeginFrame(0.0f, 0.0f, nullptr, 1.0f, 1.0f, false);
    }

    // A geometry of `quads` unit-sized quads (a four-vertex strip for one
    // quad).
    Geometry* MakeQuads(std::uint32_t quads)
    {
        const Geometry::Mode mode = quads == 1 ? Geometry::kTriangleStrip : Geometry::kIndexedQuads;
        // No index storage is requested, since quads are drawn with the shared index pattern; a
        // geometry carries just four vertices for each quad.
        fGeometries.emplace_back(new Geometry(nullptr, mode, 4 * quads, 0, false));
        Geometry* g = fGeometries.back().get();
        const std::uint8_t white[4] = {255, 255, 255, 255};
        for (std::uint32_t i = 0; i < 4 * quads; ++i)
        {
            const float corner = static_cast<float>(i % 4);
            g->GetVertexData()[i].Zero();
            g->GetVertexData()[i].Set(corner, corner, (i % 2), (i % 4) / 2, white, nullptr);
        }
        g->SetVerticesUsed(4 * quads);
        return g;
    }

    void Insert(Geometry* geometry, Program& program)
    {
        // The render data lives on the stack and is gone when this returns, so the renderer has to
        // take what it needs during its own Insert.
        RenderData data;
        data.fGeometry = geometry;
        data.fProgram = &program;
        data.fFillTexture0 = &fTexture;
        fRenderer.Insert(&data);
    }

    // Each draw with the vertex format of the geometry bound for it.
    struct Draw
    {
        NullCommandBuffer::Op fOp;
        // For kDrawQuads the first value counts vertices and the second counts quads: {kQuads,
        // 65532, 1} is the single quad that starts at vertex 65532.
        int fFirst;
        int fCount;
        Geometry::VertexFormat fFormat;
        bool operator==(const Draw& o) const
        {
            return fOp == o.fOp && fFirst == o.fFirst && fCount == o.fCount && fFormat == o.fFormat;
        }
    };
    // A draw command carries no geometry of its own, so the commands are walked in order and the
    // last bound geometry supplies the format. A draw recorded before any binding is reported with
    // the full vertex.
    std::vector<Draw> Draws() const
    {
        std::vector<Draw> draws;
        const Geometry* bound = nullptr;
        for (const Cmd& c : fRenderer.GetBack().GetRecorded())
        {
            if (c.fOp == NullCommandBuffer::kBindGeometry)
            {
                bound = static_cast<const Geometry*>(c.fObject);
            }
            else if (c.fOp == NullCommandBuffer::kDraw || c.fOp == NullCommandBuffer::kDrawQuads)
            {
                draws.push_back(Draw{c.fOp, c.fArgs[0], c.fArgs[1],
                                     bound ? bound->GetVertexFormat() : Geometry::kFullVertex});
            }
        }
        return draws;
    }
};

const auto kQuads = NullCommandBuffer::kDrawQuads;
const auto kFull = Geometry::kFullVertex;
const auto kCompact = Geometry::kCompactVertex;

} // namespace

TEST_F(QuadBatchTest, LongRunsOfQuadsSplitAt16383PerDraw)
{
    struct Case
    {
        std::uint32_t fQuads;
        bool fOneGeometry; // all quads in one geometry, else one insert each
        std::vector<Draw> fDraws;
    };
    const Case cases[] = {
        {16383, false, {{kQuads, 0, 16383, kCompact}}},
        {16384, false, {{kQuads, 0, 16383, kCompact}, {kQuads, 65532, 1, kCompact}}},
        {40000,
         true,
         {{kQuads, 0, 16383, kCompact},
          {kQuads, 65532, 16383, kCompact},
          {kQuads, 131064, 7234, kCompact}}},
    };
    for (const Case& c : cases)
    {
        fRenderer.BeginFrame(0.0f, 0.0f, nullptr, 1.0f, 1.0f, false);
        if (c.fOneGeometry)
        {
            Insert(MakeQuads(c.fQuads), fCompactProgram);
        }
        else
        {
            // One geometry is enough: each insert adds four more vertices to the batch, so insert
            // number 16384 lands at vertex 65532 and has to start a second draw.
            Geometry* quad = MakeQuads(1);
            for (std::uint32_t i = 0; i < c.fQuads; ++i)
            {
                Insert(quad, fCompactProgram);
            }
        }
        fRenderer.EndFrame();
        EXPECT_EQ(Draws(), c.fDraws) << c.fQuads << " quads";
        // The statistics count draws after the split, so 40000 quads in one insert are 3 draw
        // calls. The triangles do not depend on the split: 2 * 40000 = 80000.
        EXPECT_EQ(fRenderer.GetFrameStatistics().fDrawCallCount, c.fDraws.size());
        EXPECT_EQ(fRenderer.GetFrameStatistics().fTriangleCount, 2 * c.fQuads);
        fRenderer.Swap();
        fRenderer.Render();
    }
}

TEST_F(QuadBatchTest, QuadsAndStripsTakeTheCompactVertexOnlyWithAProgramThatAllowsIt)
{
    Geometry* quad = MakeQuads(1);
    Geometry* twoQuads = MakeQuads(2);
    // A five-vertex strip: its triangles are the quads (0 1 2 3) and
    // (2 3 4 4), the second's second triangle empty.
    Geometry* strip = new Geometry(nullptr, Geometry::kTriangleStrip, 5, 0, false);
    fGeometries.emplace_back(strip);
    for (std::uint32_t i = 0; i < 5; ++i)
    {
        strip->GetVertexData()[i].Zero();
        // Each x is 10 plus the vertex number, so the copied vertices can be told apart when the
        // batch is read back at the end of the test.
        strip->GetVertexData()[i].SetPos(10.0f + float(i), 0.0f);
    }
    strip->SetVerticesUsed(5);

    Insert(quad, fCompactProgram);
    Insert(strip, fCompactProgram); // joins the run of quads
    Insert(quad, fFullProgram);     // a program that reads user data or q
    Insert(quad, fFullProgram);
    Insert(quad, fCompactProgram); // back to the compact batch, after its first run
    Insert(twoQuads, fFullProgram);
    fRenderer.EndFrame();
    // The compact batch holds the first quad in vertices 0 to 3 and the strip's two quads in 4 to
    // 11, which makes a run of 3 quads, and the later quad starts at 12. Each change of vertex
    // format ends a run, so six inserts become four draws.
    const std::vector<Draw> expected = {
        {kQuads, 0, 3, kCompact},
        {kQuads, 0, 2, kFull},
        {kQuads, 12, 1, kCompact},
        {kQuads, 0, 2, kFull},
    };
    EXPECT_EQ(Draws(), expected);

    // Draws count from the last vertex format's first vertex: the full
    // batch's run after the compact quads gets its own.
    std::vector<int> formatFirst;
    const Geometry* compactBatch = nullptr;
    for (const Cmd& c : fRenderer.GetBack().GetRecorded())
    {
        if (c.fOp == NullCommandBuffer::kBindVertexFormat)
        {
            formatFirst.push_back(c.fArgs[2]);
        }
        // The cast alone reads nothing. The object is used as a geometry only after the op has
        // been checked, so the order of the conditions below matters: other commands may carry
        // another kind of object or none.
        const Geometry* bound = static_cast<const Geometry*>(c.fObject);
        if (c.fOp == NullCommandBuffer::kBindGeometry && !compactBatch &&
            bound->GetVertexFormat() == kCompact)
        {
            compactBatch = bound;
        }
    }
    // The first full run has two quads, 8 vertices, so the second begins at vertex 8 of its batch.
    // That offset goes into the format binding, which is why the last expected draw starts at 0
    // and not at 8.
    EXPECT_EQ(formatFirst, (std::vector<int>{0, 8}));
    ASSERT_NE(compactBatch, nullptr);
    std::vector<float> stripX;
    for (std::uint32_t i = 4; i < 12; ++i)
    {
        // No vertex has x = -1, so a batch without vertex bytes fails the comparison below instead
        // of being read through a null pointer.
        stripX.push_back(compactBatch->GetVertexBytes() == nullptr
                             ? -1.0f
                             : reinterpret_cast<const Geometry::CompactVertex*>(
                                   compactBatch->GetVertexBytes())[i]
                                   .x);
    }
    // The second quad takes strip vertices 2, 3, 4 and 4 again. In the index pattern its second
    // triangle (2 1 3) becomes strip vertices 4, 3, 4, which has no area.
    EXPECT_EQ(stripX, (std::vector<float>{10, 11, 12, 13, 12, 13, 14, 14}));
}

// A quad joins the pending run only when it changes no state: one that
// changes the texture, blend, mask or user uniforms starts a draw of its own
// (with the state bound before it), and the run continues after it.
TEST_F(QuadBatchTest, AQuadThatChangesStateEndsTheRun)
{
    TextureBitmap otherTexture{nullptr, 8, 8, Texture::kRGBA, Texture::kLinear};
    Uniform uniform{nullptr, Uniform::kMat3};
    struct Case
    {
        const char* fWhat;
        void (*fChange)(RenderData& data, Texture* other, Uniform* uniform);
        std::vector<Draw> fDraws;
    };
    // Two quads come before the change, so the changed one starts at vertex 8 and the fourth at
    // 12. The fourth goes back to the first texture and blend and to no mask, which is a change
    // again and gives a third draw. It has no user uniform, and that leaves the bound one in place
    // just as a missing texture does, so there it joins the third quad in {8, 2}.
    const Case cases[] = {
        {"nothing", [](RenderData&, Texture*, Uniform*) {}, {{kQuads, 0, 4, kCompact}}},
        {"no texture (the bound one stays)",
         [](RenderData& d, Texture*, Uniform*) { d.fFillTexture0 = nullptr; },
         {{kQuads, 0, 4, kCompact}}},
        {"another texture",
         [](RenderData& d, Texture* other, Uniform*) { d.fFillTexture0 = other; },
         {{kQuads, 0, 2, kCompact}, {kQuads, 8, 1, kCompact}, {kQuads, 12, 1, kCompact}}},
        {"another blend",
         [](RenderData& d, Texture*, Uniform*)
         { d.fBlendMode = BlendMode(RenderTypes::kAdditive, true); },
         {{kQuads, 0, 2, kCompact}, {kQuads, 8, 1, kCompact}, {kQuads, 12, 1, kCompact}}},
        {"a mask",
         [](RenderData& d, Texture* other, Uniform* u)
         {
             d.fMaskTexture = other;
             d.fMaskUniform = u;
         },
         {{kQuads, 0, 2, kCompact}, {kQuads, 8, 1, kCompact}, {kQuads, 12, 1, kCompact}}},
        {"a user uniform",
         [](RenderData& d, Texture*, Uniform* u) { d.fUserUniform2 = u; },
         {{kQuads, 0, 2, kCompact}, {kQuads, 8, 2, kCompact}}},
    };
    Geometry* quad = MakeQuads(1);
    for (const Case& c : cases)
    {
        fRenderer.BeginFrame(0.0f, 0.0f, nullptr, 1.0f, 1.0f, false);
        for (int i = 0; i < 4; ++i)
        {
            RenderData data;
            data.fGeometry = quad;
            data.fProgram = &fCompactProgram;
            data.fFillTexture0 = &fTexture;
            if (i == 2)
            {
                c.fChange(data, &otherTexture, &uniform);
            }
            fRenderer.Insert(&data);
        }
        fRenderer.EndFrame();
        EXPECT_EQ(Draws(), c.fDraws) << c.fWhat;
        fRenderer.Swap();
        fRenderer.Render();
    }
}
