/*
 * Turns option tables written as Lua source into meshes through ShapeAdapterMesh and checks the
 * resulting vertices, indices, texture coordinates and strokes. MeshFixture carries the path: the
 * text becomes a Lua table, ReadMode picks the mode for the constructor, and InitializeMesh fills
 * in the rest. Stored points are relative to the centre of their bounding box, so expected values
 * differ from those in the options by the mesh's offset. One test goes round the mesh and calls
 * ReadBuffer directly, to pin down its rules for stride, count and offset.
 */
#include "KorvelMemory.h"
#include "Qel_ShapeAdapterMesh.hpp"
#include "Qel_TesselatorLine.hpp"
#include "Qel_TesselatorMesh.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <utility>
#include <vector>

namespace
{

using Qel::ShapeAdapterMesh;
using Qel::TesselatorMesh;
using Qel::Vertex2;
using Qel::VertexArray;

using Points = std::vector<std::pair<float, float>>;

// Pairs compare with ==, so a whole array can be checked in one EXPECT_EQ, order included. The
// comparison is exact, which suits coordinates that a float holds without rounding.
Points ToPairs(const VertexArray& a)
{
    Points out;
    for (std::int32_t i = 0; i < a.Length(); ++i)
    {
        out.emplace_back(a[i].x, a[i].y);
    }
    return out;
}

// A mesh read from options given as Lua source ("{ ... }").
struct MeshFixture
{
    // No standard libraries are opened in this state, so the options can use literals and the
    // global `bytes` but no library function.
    explicit MeshFixture(const char* options, bool hasZ = false, const std::string& bytes = "")
        : L(luaL_newstate())
    {
        // The length is passed along because packed floats contain zero bytes.
        lua_pushlstring(L, bytes.data(), bytes.size());
        lua_setglobal(L, "bytes");
        const std::string chunk = std::string("return ") + options;
        EXPECT_EQ(0, luaL_loadstring(L, chunk.c_str()));
        // Leaves the options table on top of the stack, where both calls below find it at index
        // -1.
        lua_call(L, 0, 1);
        // The mode is a constructor argument, so it has to be read before the mesh can be filled.
        mesh = new TesselatorMesh(nullptr, ShapeAdapterMesh::ReadMode(L, -1));
        ok = ShapeAdapterMesh::InitializeMesh(L, -1, *mesh, hasZ, nullptr);
        lua_pop(L, 1);
    }
    // The fixture owns the mesh and the Lua state through raw pointers and frees them here, so it
    // must not be copied.
    ~MeshFixture()
    {
        delete mesh;
        lua_close(L);
    }

    std::vector<int> Indices() const
    {
        std::vector<int> out;
        for (std::int32_t i = 0; i < mesh->GetIndices().Length(); ++i)
        {
            out.push_back(mesh->GetIndices()[i]);
        }
        return out;
    }

    lua_State* L;
    TesselatorMesh* mesh = nullptr;
    // Result of InitializeMesh, false for instance with fewer than three vertices. The mesh object
    // exists either way.
    bool ok = false;
};

TEST(TesselatorMesh, StoresVerticesAroundTheirCentre)
{
    // The centre is that of the bounding box, (5, 5), not the mean of the points, which would be
    // about (6.67, 3.33).
    MeshFixture f("{ vertices = { 0, 0, 10, 0, 10, 10 } }");
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(TesselatorMesh::kTriangles, f.mesh->GetMode());
    EXPECT_EQ((Points{{-5, -5}, {5, -5}, {5, 5}}), ToPairs(f.mesh->GetMesh()));
    EXPECT_EQ(5.f, f.mesh->GetOffset().x);
    EXPECT_EQ(5.f, f.mesh->GetOffset().y);

    MeshFixture two("{ vertices = { 0, 0, 10, 10 } }");
    EXPECT_FALSE(two.ok);
    // The pair 'x', 1 is dropped as a whole, so the numbers after it stay aligned and three
    // vertices remain.
    MeshFixture skipped("{ vertices = { 0, 0, 'x', 1, 10, 0, 10, 10 } }");
    EXPECT_TRUE(skipped.ok) << "a pair with a non-number is skipped";
    EXPECT_EQ(3, skipped.mesh->GetVertexCount());
}

TEST(TesselatorMesh, ModesAndIndices)
{
    // Mode names are case-sensitive: 'Fan' is unknown and falls back to triangles, as does a
    // number in place of a name.
    const std::pair<const char*, TesselatorMesh::Mode> modes[] = {
        {"'strip'", TesselatorMesh::kStrip},       {"'fan'", TesselatorMesh::kFan},
        {"'indexed'", TesselatorMesh::kIndexed},   {"'lines'", TesselatorMesh::kLines},
        {"'lineLoop'", TesselatorMesh::kLineLoop}, {"'Fan'", TesselatorMesh::kTriangles},
        {"3", TesselatorMesh::kTriangles}};
    for (const auto& [name, mode] : modes)
    {
        MeshFixture f(
            (std::string("{ mode = ") + name + ", vertices = { 0,0, 1,0, 1,1 } }").c_str());
        EXPECT_EQ(mode, f.mesh->GetMode()) << name;
    }

    MeshFixture oneBased(
        "{ mode = 'indexed', vertices = { 0,0, 1,0, 1,1 }, indices = { 1, 2, 3 } }");
    EXPECT_EQ((std::vector<int>{0, 1, 2}), oneBased.Indices());
    MeshFixture zeroBased(
        "{ mode = 'indexed', zeroBasedIndices = true, vertices = { 0,0, 1,0, 1,1 },"
        " indices = { 0, 1, 2 } }");
    EXPECT_EQ((std::vector<int>{0, 1, 2}), zeroBased.Indices());
    EXPECT_EQ(0, zeroBased.mesh->GetLowestIndex());

    // Narrowed: 1-based 5, 6, 7 -> 4, 5, 6 -> 0, 1, 2; vertices from element 4.
    MeshFixture narrowed("{ mode = 'indexed', narrowIndexedRanges = true, indices = { 5, 6, 7 },"
                         " vertices = { 0,0, 1,1, 2,2, 3,3, 10,0, 20,0, 20,10, 99,99 } }");
    ASSERT_TRUE(narrowed.ok);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), narrowed.Indices());
    EXPECT_EQ(4, narrowed.mesh->GetLowestIndex());
    // The box covers elements 4 to 6, x from 10 to 20 and y from 0 to 10, so its centre is (15,
    // 5). Reading the unused (99, 99) as well would move it.
    EXPECT_EQ((Points{{-5, -5}, {5, -5}, {5, 5}}), ToPairs(narrowed.mesh->GetMesh()));
    EXPECT_EQ(15.f, narrowed.mesh->GetOffset().x);
}

TEST(TesselatorMesh, IndicesNamingNoVertexAreLeftOut)
{
    // A 1-based 0 wraps to 65535; 9 names no vertex of four.
    MeshFixture f("{ mode = 'indexed', vertices = { 0,0, 1,0, 1,1, 0,1 },"
                  " indices = { 1, 2, 3, 0, 3, 4, 1, 9, 4, 1, 3, 4, 2 } }");
    ASSERT_TRUE(f.ok);
    // Counts single indices, not triangles: the wrapped 65535 and the 8 that 9 becomes.
    EXPECT_EQ(2, f.mesh->CountIndicesOutOfRange());
    Qel::Array<std::uint16_t> out(nullptr);
    // Thirteen indices make four triples and one left over. The triples (65535, 2, 3) and (0, 8,
    // 3) are dropped whole; leaving out just the bad entries would shift the later indices into
    // wrong triangles.
    f.mesh->GenerateFillIndices(out);
    std::vector<int> fill;
    for (std::int32_t i = 0; i < out.Length(); ++i)
    {
        fill.push_back(out[i]);
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 2, 3}), fill) << "whole valid triangles only";
}

TEST(TesselatorMesh, DefaultTextureCoordinates)
{
    // Stored x runs from -4 to 4, so u = x / 8 + 0.5 takes it to 0..1, and v likewise.
    MeshFixture square("{ vertices = { 0,0, 8,0, 8,8, 0,8 } }");
    EXPECT_EQ((Points{{0, 0}, {1, 0}, {1, 1}, {0, 1}}), ToPairs(square.mesh->GetUV()));
    // Given ones are kept when there is one per vertex; a flat mesh gets 0.
    MeshFixture given("{ vertices = { 0,0, 8,0, 8,8 }, uvs = { 0.5,0.5, 1,0, 0,1 } }");
    EXPECT_EQ((Points{{0.5f, 0.5f}, {1, 0}, {0, 1}}), ToPairs(given.mesh->GetUV()));
    // One pair for three vertices does not match, so the given uvs are ignored. The height of 0
    // leaves nothing to divide by, hence v = 0, while u still follows the width: 4 / 8 = 0.5.
    MeshFixture flat("{ vertices = { 0,0, 8,0, 4,0 }, uvs = { 0,0 } }");
    EXPECT_EQ((Points{{0, 0}, {1, 0}, {0.5f, 0}}), ToPairs(flat.mesh->GetUV()));
}

TEST(TesselatorMesh, StrokesTheOutlineOfSharedEdgesOnce)
{
    // Both triangles contain the diagonal from (0, 0) to (10, 10). An edge used twice lies inside
    // the shape and is left out of the outline.
    MeshFixture pair("{ vertices = { 0,0, 10,0, 10,10, 0,0, 10,10, 0,10 } }");
    pair.mesh->SetInnerWidth(1.f);
    pair.mesh->SetOuterWidth(1.f);
    VertexArray stroke(nullptr);
    pair.mesh->GenerateStroke(stroke);

    // The same as one closed outline of the four corners.
    VertexArray corners(nullptr);
    for (Vertex2 p : {Vertex2{-5, -5}, Vertex2{5, -5}, Vertex2{5, 5}, Vertex2{-5, 5}})
    {
        corners.Append(p);
    }
    Qel::TesselatorLine line(corners, true);
    line.SetInnerWidth(1.f);
    line.SetOuterWidth(1.f);
    VertexArray expected(nullptr);
    line.GenerateStroke(expected);
    EXPECT_EQ(ToPairs(expected), ToPairs(stroke));
    EXPECT_EQ(stroke.Length(), pair.mesh->GetStrokeVertexCount());

    // Apart, the two triangles give two loops joined into one strip: the
    // cached count follows the change.
    VertexArray& v = pair.mesh->GetMesh();
    v[3] = Vertex2{20, 20};
    v[4] = Vertex2{30, 20};
    v[5] = Vertex2{30, 30};
    // The points were written straight through the reference, so the mesh has to be told before
    // its stroke and count are asked for again.
    pair.mesh->InvalidateBounds();
    VertexArray apart(nullptr);
    pair.mesh->GenerateStroke(apart);
    EXPECT_GT(apart.Length(), stroke.Length());
    EXPECT_EQ(apart.Length(), pair.mesh->GetStrokeVertexCount());

    // No stroke without both widths.
    pair.mesh->SetInnerWidth(0.f);
    VertexArray none(nullptr);
    pair.mesh->GenerateStroke(none);
    EXPECT_EQ(0, none.Length());
}

// Vertices as bytes (a Lua string is memory the interface reads).
std::string FloatBytes(std::initializer_list<float> values)
{
    std::string s;
    for (float f : values)
    {
        s.append(reinterpret_cast<const char*>(&f), sizeof f);
    }
    return s;
}

TEST(TesselatorMesh, BuffersThroughTheMemoryInterface)
{
    lua_State* L = luaL_newstate();
    const std::string bytes = FloatBytes({0, 0, 10, 0, 10, 10, 0, 10});
    // The zeros in the refused rows carry no meaning, as `count` and `stride` are compared just
    // for successful reads.
    struct Case
    {
        const char* fields;
        bool read;
        std::size_t count;
        std::size_t stride;
    } cases[] = {
        {"", true, 4, 8},
        {"stride = 8", true, 4, 8},
        {"stride = 16", true, 2, 16},
        {"stride = 4", false, 0, 0},
        {"stride = 0", false, 0, 0},
        {"stride = 0, count = 3", true, 3, 0},
        {"count = 5", false, 0, 0},
        {"count = 2, offset = 8", true, 2, 8},
        {"offset = -8", false, 0, 0},
        {"offset = 32", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        lua_pushlstring(L, bytes.data(), bytes.size());
        lua_setglobal(L, "bytes");
        const std::string chunk = std::string("return { buffer = bytes, ") + c.fields + " }";
        ASSERT_EQ(0, luaL_loadstring(L, chunk.c_str()));
        lua_call(L, 0, 1);
        KorvelMemoryAcquireState state;
        // No row expects 99, so an output that a successful read leaves unwritten shows up.
        std::size_t count = 99;
        std::size_t stride = 99;
        // Asks for 8-byte elements from element 0 of 32 bytes. Stride 16 finds 32 / 16 = 2; stride
        // 4 is less than an element and is refused; stride 0 gives no way to derive a count and
        // needs an explicit one. Count 5 would take 40 bytes, while 2 from offset 8 end at byte
        // 24.
        const unsigned char* p = ShapeAdapterMesh::ReadBuffer(L, state, 8, 0, count, stride);
        EXPECT_EQ(c.read, p != nullptr) << c.fields;
        if (p)
        {
            EXPECT_EQ(c.count, count) << c.fields;
            EXPECT_EQ(c.stride, stride) << c.fields;
        }
        lua_pop(L, 1);
    }
    // The value itself as memory, from element 2 on.
    lua_pushlstring(L, bytes.data(), bytes.size());
    KorvelMemoryAcquireState state;
    std::size_t count = 0;
    std::size_t stride = 0;
    const unsigned char* p = ShapeAdapterMesh::ReadBuffer(L, state, 8, 2, count, stride);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(2u, count);
    float first[2];
    // Copied because a byte pointer need not be aligned for float, and before the pop, while the
    // stack still keeps the string alive.
    std::memcpy(first, p, sizeof first);
    EXPECT_EQ(10.f, first[0]);
    EXPECT_EQ(10.f, first[1]);
    lua_pop(L, 1);
    // A plain table is no buffer.
    lua_newtable(L);
    EXPECT_EQ(nullptr, ShapeAdapterMesh::ReadBuffer(L, state, 8, 0, count, stride));
    lua_close(L);
}

TEST(TesselatorMesh, ArraysFromBuffers)
{
    const std::string bytes = FloatBytes({0, 0, 10, 0, 10, 10, 0, 10, 20, 20, 30, 30});
    MeshFixture bare("{ vertices = bytes }", false, bytes);
    ASSERT_TRUE(bare.ok);
    EXPECT_EQ(6, bare.mesh->GetVertexCount());
    // A stride of 16 takes (0, 0), (10, 10) and (20, 20) out of the six vertices, with the centre
    // at (10, 10).
    MeshFixture strided("{ vertices = { buffer = bytes, stride = 16 } }", false, bytes);
    ASSERT_TRUE(strided.ok);
    EXPECT_EQ((Points{{-10, -10}, {0, 0}, {10, 10}}), ToPairs(strided.mesh->GetMesh()));
    // Misuse warns and the (missing) table form yields too few vertices.
    MeshFixture tooLow("{ vertices = { buffer = bytes, stride = 4 } }", false, bytes);
    EXPECT_FALSE(tooLow.ok);
    // Narrowed indices read the vertices from the lowest index on.
    MeshFixture narrowed("{ mode = 'indexed', narrowIndexedRanges = true, indices = { 3, 4, 5 },"
                         " vertices = bytes }",
                         false, bytes);
    ASSERT_TRUE(narrowed.ok);
    EXPECT_EQ(2, narrowed.mesh->GetLowestIndex());
    // Elements 2 to 4 are (10, 10), (0, 10) and (20, 20), with the centre at (10, 15). The last
    // vertex, (30, 30), lies past the range and has no effect on it.
    EXPECT_EQ((Points{{0, -5}, {-10, -5}, {10, 5}}), ToPairs(narrowed.mesh->GetMesh()));
}

} // namespace
