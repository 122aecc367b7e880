/*
 * Checks the CPU side of rendering without a graphics context: geometry storage and hit testing,
 * uniforms and textures, conversions between names, enum values and GL constants, matrices, time
 * transforms, shader text and the command stream. The tests build their own objects and compare
 * what the getters return with values worked out by hand. Many cases pass null, unknown names or
 * numbers out of range, and so fix the fallback that callers rely on. The tests can run in any
 * order as long as the log sink, which is shared by the whole process, is taken out again by the
 * test that sets it.
 */
#include "Qel_BlendMode.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_MatrixMath.hpp"
#include "Qel_NullCommandBuffer.hpp"
#include "Qel_PreciseTime.hpp"
#include "Qel_Program.hpp"
#include "Qel_ProgramFactory.hpp"
#include "Qel_ProgramHeader.hpp"
#include "Qel_RGBA.hpp"
#include "Qel_RenderLog.hpp"
#include "Qel_RenderTypes.hpp"
#include "Qel_Texture.hpp"
#include "Qel_TimeTransform.hpp"
#include "Qel_Uniform.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Qel;

namespace
{
Geometry::Vertex At(float x, float y)
{
    Geometry::Vertex v;
    // Gives the members besides the position a defined value before the vertex is copied around.
    v.Zero();
    v.SetPos(x, y);
    return v;
}

// Writes straight into the geometry's storage, which does not grow here, so g must have been
// created with room for all the vertices. The used count has to be set afterwards because writing
// through the pointer does not change it.
void Fill(Geometry& g, std::initializer_list<Geometry::Vertex> vertices)
{
    std::uint32_t i = 0;
    for (const auto& v : vertices)
    {
        g.GetVertexData()[i++] = v;
    }
    g.SetVerticesUsed(i);
}
} // namespace

// ---------------------------------------------------------------- geometry

TEST(GeometryTest, AppendToAnEmptyGeometryGrows)
{
    // Starting from no storage at all matters: growth that only doubled the capacity would stay at
    // 0.
    Geometry g(nullptr, Geometry::kTriangles, 0, 0, false);
    for (int i = 0; i < 9; ++i)
    {
        g.Append(At(static_cast<float>(i), 0.0f));
    }
    EXPECT_EQ(g.GetVerticesUsed(), 9u);
    EXPECT_GE(g.GetVerticesAllocated(), 9u);
    EXPECT_EQ(g.GetVertexData()[8].x, 8.0f);
    EXPECT_EQ(g.GetVertexData()[3].x, 3.0f); // kept across growth
}

TEST(GeometryTest, ResizeClampsUsedAndKeepsOnlyWhenAsked)
{
    Geometry g(nullptr, Geometry::kTriangles, 6, 0, false);
    Fill(g, {At(1, 1), At(2, 2), At(3, 3), At(4, 4), At(5, 5), At(6, 6)});
    // Shrinking from 6 to 4 cuts the used count to 4 and keeps the vertices that still fit. The
    // next call does not ask to keep them, so vertex 0 reads 0 afterwards although it held 1.
    g.Resize(4, true);
    EXPECT_EQ(g.GetVerticesUsed(), 4u);
    EXPECT_EQ(g.GetVertexData()[3].x, 4.0f);
    g.Resize(8, false);
    EXPECT_EQ(g.GetVerticesAllocated(), 8u);
    EXPECT_EQ(g.GetVertexData()[0].x, 0.0f);
}

TEST(GeometryTest, ColoursTruncateAndPerVertexArraysFillOnce)
{
    Geometry::Vertex v = At(0, 0);
    Geometry::Vertex::SetColor(1, &v, 0.5f, 1.0f, 0.0f, 0.25f);
    // Channels are cut off, not rounded: 0.5 * 255 = 127.5 becomes 127, and 0.25 * 255 = 63.75
    // becomes 63.
    EXPECT_EQ(v.rs, 127);
    EXPECT_EQ(v.gs, 255);
    EXPECT_EQ(v.as, 63);

    Geometry g(nullptr, Geometry::kTriangles, 3, 0, false);
    Geometry::ColorArray first, second(2, 0x11u);
    // The result says whether a colour was changed. It is false with no array attached, for the
    // same value a second time, and for index 3, which is one past the three vertices.
    EXPECT_FALSE(g.SetVertexColor(0, 0x1u));
    // An empty array is filled through the pointer with one white, opaque entry for each of the
    // three vertices.
    g.AttachPerVertexColors(&first, 3);
    EXPECT_EQ(first, (Geometry::ColorArray{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}));
    EXPECT_TRUE(g.SetVertexColor(2, 0x1u));
    EXPECT_FALSE(g.SetVertexColor(2, 0x1u));
    EXPECT_FALSE(g.SetVertexColor(3, 0x1u));
    g.AttachPerVertexColors(&second, 3);
    EXPECT_EQ(second, (Geometry::ColorArray{0x11u, 0x11u})); // a replacement is not refilled
}

TEST(GeometryTest, HitTest)
{
    struct Case
    {
        const char* fName;
        Geometry::Mode fMode;
        std::vector<Geometry::Vertex> fVertices;
        std::vector<std::uint16_t> fIndices;
        float fX, fY;
        bool fHit;
    };
    const Geometry::Vertex a = At(0, 0), b = At(10, 0), c = At(0, 10), d = At(10, 10);
    // Edges and corners count as hits: (5, 5) lies on the line from b to c. A triangle without
    // area holds no point, even one on its line. The strip and the fan both cover the whole
    // square, so they are hit at (8, 8), which triangle a b c alone misses. Vertices that do not
    // complete a triangle are left out, as is a triangle whose index 3 lies past the three
    // vertices, and line modes have no inside to hit.
    const std::vector<Case> cases = {
        {"inside", Geometry::kTriangles, {a, b, c}, {}, 2, 2, true},
        {"outside", Geometry::kTriangles, {a, b, c}, {}, 8, 8, false},
        {"on an edge", Geometry::kTriangles, {a, b, c}, {}, 5, 5, true},
        {"on a corner", Geometry::kTriangles, {a, b, c}, {}, 10, 0, true},
        {"degenerate", Geometry::kTriangles, {a, b, At(20, 0)}, {}, 5, 0, false},
        {"fifth vertex ignored", Geometry::kTriangles, {a, b, c, b, d}, {}, 8, 8, false},
        {"strip", Geometry::kTriangleStrip, {a, b, c, d}, {}, 8, 8, true},
        {"fan", Geometry::kTriangleFan, {a, b, d, c}, {}, 8, 8, true},
        {"index past the vertices", Geometry::kIndexedTriangles, {a, b, c}, {0, 1, 3}, 2, 2, false},
        {"indexed", Geometry::kIndexedTriangles, {a, b, c}, {0, 1, 2}, 2, 2, true},
        {"lines", Geometry::kLines, {a, b, c, d}, {}, 2, 2, false},
        {"line loop", Geometry::kLineLoop, {a, b, c}, {}, 2, 2, false},
    };
    for (const Case& t : cases)
    {
        Geometry g(nullptr, t.fMode, static_cast<std::uint32_t>(t.fVertices.size()),
                   static_cast<std::uint32_t>(t.fIndices.size()), false);
        std::copy(t.fVertices.begin(), t.fVertices.end(), g.GetVertexData());
        g.SetVerticesUsed(static_cast<std::uint32_t>(t.fVertices.size()));
        // Most cases have no indices. Copying an empty range writes nothing, so the destination
        // does not matter for them.
        std::copy(t.fIndices.begin(), t.fIndices.end(), g.GetIndexData());
        g.SetIndicesUsed(static_cast<std::uint32_t>(t.fIndices.size()));
        EXPECT_EQ(g.HitTest(t.fX, t.fY), t.fHit) << t.fName;
    }
}

// ---------------------------------------------------------------- uniforms, textures

TEST(UniformTest, SettersWriteAtMostTheUniformsOwnValues)
{
    Uniform scalar(nullptr, Uniform::kScalar);
    float x = -1.0f;
    scalar.GetValue(x);
    EXPECT_EQ(x, 0.0f);                      // storage starts zeroed
    scalar.SetValue(1.0f, 2.0f, 3.0f, 4.0f); // must not write past one float
    float a, b, c, d;
    // Reading four values from a scalar is allowed; the one checked beyond its own reads as 0, not
    // as the 2 passed in above.
    scalar.GetValue(a, b, c, d);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 0.0f);

    Uniform vec4(nullptr, Uniform::kVec4);
    vec4.SetValue(1.0f, 2.0f, 3.0f, 4.0f);
    // A setter with fewer values than the uniform holds changes the leading ones and leaves the
    // rest, so 3 and 4 stay.
    vec4.SetValue(5.0f, 6.0f);
    vec4.GetValue(a, b, c, d);
    EXPECT_EQ(std::vector<float>({a, b, c, d}), std::vector<float>({5, 6, 3, 4}));

    Uniform mat3(nullptr, Uniform::kMat3);
    // Nine floats of 4 bytes, tightly packed. Columns padded to four floats would take 48 bytes.
    EXPECT_EQ(mat3.GetSizeInBytes(), 36u);
    EXPECT_EQ(mat3.GetNumValues(), 9u);
    // Names that are not known, and null, fall back to a scalar.
    EXPECT_EQ(Uniform::DataTypeForString("mat2"), Uniform::kScalar);
    EXPECT_EQ(Uniform::DataTypeForString(nullptr), Uniform::kScalar);
    EXPECT_EQ(Uniform::DataTypeForString("vec3"), Uniform::kVec3);
}

TEST(TextureTest, SizesAndVolatileSettings)
{
    TextureBitmap rgb(nullptr, 10, 10, Texture::kRGB, Texture::kLinear);
    // Three bytes for each pixel and no padding of rows: 10 * 10 * 3 = 300.
    EXPECT_EQ(rgb.GetSizeInBytes(), 300u);
    // A format outside the enum has no pixel size, so the texture gets 0 bytes and no buffer, and
    // readers of the data must expect null.
    TextureBitmap unknown(nullptr, 10, 10, static_cast<Texture::Format>(7), Texture::kLinear);
    EXPECT_EQ(unknown.GetSizeInBytes(), 0u);
    EXPECT_EQ(unknown.GetData(), nullptr);
    const std::uint8_t* data = rgb.GetData();
    // Allocating again keeps the existing buffer, so pointers to the data taken earlier stay
    // valid.
    rgb.Allocate();
    EXPECT_EQ(rgb.GetData(), data);
    // A bitmap keeps the filter it was created with and ignores the setter; the volatile texture
    // below accepts changes to filter and wrap.
    rgb.SetFilter(Texture::kNearest);
    EXPECT_EQ(rgb.GetFilter(), Texture::kLinear);

    TextureVolatile target(nullptr, 4, 4, Texture::kRGBA, Texture::kLinear, Texture::kClampToEdge,
                           Texture::kClampToEdge);
    target.SetFilter(Texture::kNearest);
    target.SetWrapX(Texture::kRepeat);
    EXPECT_EQ(target.GetFilter(), Texture::kNearest);
    EXPECT_EQ(target.GetWrapX(), Texture::kRepeat);

    VideoTexture camera(nullptr);
    EXPECT_EQ(camera.GetType(), CPUResource::kVideoTexture);
    // Not each type has a name, so callers must be ready for null.
    EXPECT_EQ(CPUResource::StringForType(CPUResource::kVideoTexture), nullptr);
    EXPECT_STREQ(CPUResource::StringForType(CPUResource::kUniform), "uniform");
}

// ---------------------------------------------------------------- render types

TEST(RenderTypesTest, NamesAndConversions)
{
    using namespace RenderTypes;
    // Lookups of blend types and equations do not report failure: an unknown name, null or a
    // number out of range gives the normal type or the add equation. For a blend factor the answer
    // is kUnknown by name but kZero by GL constant.
    EXPECT_EQ(BlendTypeForString("Add"), kNormal);
    EXPECT_EQ(BlendTypeForString(nullptr), kNormal);
    EXPECT_EQ(BlendTypeForString("dstAtop"), kDstAtop);
    EXPECT_STREQ(StringForBlendType(0), "normal");
    EXPECT_STREQ(StringForBlendType(17), "normal");
    EXPECT_EQ(BlendEquationForString("add"), kAddEquation);
    EXPECT_STREQ(StringForBlendEquation(7), "add");
    EXPECT_EQ(BlendMode::ParamForString("ONE"), BlendMode::kUnknown);
    EXPECT_EQ(BlendMode::ParamForGLenum(0x8006), BlendMode::kZero); // GL_FUNC_ADD is no factor
    EXPECT_EQ(BlendMode::ParamForGLenum(0x303), BlendMode::kOneMinusSrcAlpha);

    // With false the source is multiplied by its alpha while blending; with true its factor is
    // one, which suits colours that already contain their alpha.
    EXPECT_EQ(BlendMode(kAdditive, false), BlendMode(BlendMode::kSrcAlpha, BlendMode::kOne,
                                                     BlendMode::kSrcAlpha, BlendMode::kOne));
    EXPECT_EQ(BlendMode(kAdditive, true),
              BlendMode(BlendMode::kOne, BlendMode::kOne, BlendMode::kOne, BlendMode::kOne));
    EXPECT_EQ(BlendMode(kSrcOver, false), BlendMode(kNormal, false));
    EXPECT_EQ(BlendMode(), BlendMode(kNormal, true));
    EXPECT_EQ(BlendTypeForBlendMode(BlendMode(kSrcIn, true), true), kSrcIn);
    // These factors differ from non-premultiplied additive only in the alpha pair, so the reverse
    // lookup has to compare all four before it names a type.
    EXPECT_EQ(BlendTypeForBlendMode(BlendMode(BlendMode::kSrcAlpha, BlendMode::kOne,
                                              BlendMode::kOne, BlendMode::kZero),
                                    false),
              kCustom);

    // The two filter enums count the other way round.
    EXPECT_EQ(TextureFilterForString("nearest"), kNearestTextureFilter);
    EXPECT_EQ(ConvertTextureFilterToTexture(kNearestTextureFilter), Texture::kNearest);
    EXPECT_EQ(ConvertTextureFilterFromTexture(Texture::kNearest), kNearestTextureFilter);
    EXPECT_EQ(ConvertTextureFilterFromTexture(Texture::kLinear), kLinearTextureFilter);
    EXPECT_STREQ(StringForTextureWrap(TextureWrapForString("mirroredRepeat")), "mirroredRepeat");
    EXPECT_EQ(ConvertTextureWrap(9), 0);

    RGBA color = {10, 20, 30, 255};
    // Full alpha must leave the colour opaque, which a plain (a * b) >> 8 would not do: 255 * 255
    // >> 8 is 254. With 128 the result is 127, one below the exact product.
    color.ModulateAlpha(255);
    EXPECT_EQ(color.a, 255);
    color.ModulateAlpha(128);
    EXPECT_EQ(color.a, 127);
}

// ---------------------------------------------------------------- math and time

TEST(MatrixMathTest, KnownMatrices)
{
    float m[9];
    Rotation3x3(90.0f, m);
    // The cosine of 90 degrees is not exactly 0 in floating point, and a relative comparison
    // against 0 would reject the tiny remainder. The sine at m[1] and its negative at m[3] show
    // that the matrix is stored by columns.
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m[1], 1.0f);
    EXPECT_FLOAT_EQ(m[3], -1.0f);

    const float clip[4] = {0, 0, 0, 1};
    float window[2];
    // The clip origin is the centre of the window: (0 / 1 + 1) / 2 * 320 = 160.
    ClipToWindow(clip, 320, 480, window);
    EXPECT_FLOAT_EQ(window[0], 160.0f);
    EXPECT_FLOAT_EQ(window[1], 240.0f);

    float ortho[16];
    CreateOrthoMatrix(0, 320, 0, 480, 0, 1, ortho);
    EXPECT_FLOAT_EQ(ortho[10], -2.0f);
    EXPECT_FLOAT_EQ(ortho[14], -1.0f);
    float corner[4] = {320, 480, 0, 1};
    // Input and output are the same array, so the function has to read all four components before
    // it writes one. The far corner maps to 320 * 2 / 320 - 1 = 1.
    MultiplyVec4Mat4(corner, ortho, corner);
    EXPECT_FLOAT_EQ(corner[0], 1.0f);
    EXPECT_FLOAT_EQ(corner[1], 1.0f);

    float view[16];
    // The eye at z = 0.5 looks down the negative z axis with y up, so there is no rotation and
    // only the shift by -0.5 remains.
    CreateViewMatrix(0, 0, 0.5f, 0, 0, 0, 0, 1, 0, view);
    const float translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -0.5f, 1};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(view[i], translation[i], 1e-6f) << i;
    }

    float product[16];
    // Tells the order of the factors apart: the translation applied after the projection gives -1
    // - 0.5 = -1.5, while the other order would give -2 * -0.5 - 1 = 0.
    Multiply4x4(translation, ortho, product);
    EXPECT_FLOAT_EQ(product[14], ortho[14] - 0.5f);

    // The input is in nanoseconds and is cut to whole units: 1.9 ms gives 1, and so does 1.999
    // microseconds.
    EXPECT_EQ(Qel_PreciseAbsoluteToMilliseconds(1900000u), 1.0f);
    EXPECT_EQ(Qel_PreciseAbsoluteToMicroseconds(1999u), 1.0f);
}

TEST(TimeTransformTest, FunctionsAndLuaTables)
{
    TimeTransform t;
    // The function is the default, pingpong. With fA = 2 time rises to 2 and then runs back, so 3
    // gives 1 and 4 is at 0 again.
    t.fA = 2.0f;
    for (auto pair : {std::make_pair(1.0f, 1.0f), {3.0f, 1.0f}, {4.0f, 0.0f}, {2.0f, 2.0f}})
    {
        EXPECT_FLOAT_EQ(t.Apply(pair.first), pair.second) << pair.first;
    }
    EXPECT_FLOAT_EQ(TimeTransform::Modulo(1.0f, 0.75f, 0, 0), 0.25f);

    std::vector<std::string> log;
    // The sink lambda captures nothing, so it reaches the local log through this static pointer.
    static std::vector<std::string>* sLog;
    sLog = &log;
    RenderLog::SetSink([](const char* line) { sLog->emplace_back(line); });
    lua_State* L = luaL_newstate();

    // sine with period 0 warns and falls back to 2 pi
    luaL_dostring(L, "return {func='sine', period=0}");
    TimeTransform sine;
    sine.SetFromLua(L, -1, "graphics.defineEffect()", TimeTransform::FuncNameFromLua(L, -1, "x"));
    lua_pop(L, 1);
    // With a period of 2 pi, pi / 2 is a quarter of the wave, where the sine is 1.
    EXPECT_NEAR(sine.Apply(static_cast<float>(M_PI / 2)), 1.0f, 1e-5f);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("'period' parameter for sine"), std::string::npos);

    luaL_dostring(L, "return {func='sine', period=4}");
    TimeTransform four;
    four.SetFromLua(L, -1, "x", TimeTransform::FuncNameFromLua(L, -1, "x"));
    lua_pop(L, 1);
    four.Push(L);
    lua_getfield(L, -1, "period");
    EXPECT_NEAR(lua_tonumber(L, -1), 4.0, 1e-5);
    // The period is still on top of the stack, so the table is now at -2. The table and the two
    // values make up the 3 entries popped below.
    lua_getfield(L, -2, "amplitude");
    EXPECT_EQ(lua_tonumber(L, -1), 1.0);
    lua_pop(L, 3);

    luaL_dostring(L, "return {func='bounce'}");
    // An unknown function yields a null name and a warning that begins with the caller's name
    // passed as the last argument.
    EXPECT_EQ(TimeTransform::FuncNameFromLua(L, -1, "display.setDefault()"), nullptr);
    EXPECT_EQ(log.back(), "WARNING: display.setDefault() ignoring unknown bounce time transform\n");
    lua_pop(L, 1);

    TimeTransform defaults;
    defaults.Push(L);
    lua_getfield(L, -1, "func");
    EXPECT_STREQ(lua_tostring(L, -1), "pingpong");
    lua_getfield(L, -2, "range");
    EXPECT_EQ(lua_tonumber(L, -1), 50.0);
    lua_close(L);
    // The sink must go before log does, or a later warning would be written through a pointer to a
    // destroyed vector.
    RenderLog::SetSink(nullptr);
}

// ---------------------------------------------------------------- programs

TEST(ProgramTest, LinesAndHeaders)
{
    // Newlines are counted, not lines of text, so a last line without one does not count.
    EXPECT_EQ(Program::CountLines("a\nb"), 1);
    EXPECT_EQ(Program::CountLines("a\nb\n"), 2);
    EXPECT_EQ(Program::CountLines(nullptr), 0);

    ProgramHeader header;
    // The header has six precision entries, so index 6 is just past the last and must not be
    // written. The invalid precision -1 in the next call leaves kUV reading as medium.
    header.SetPrecision(6, ProgramHeader::kHigh);
    header.SetPrecision(ProgramHeader::kUV, -1);
    EXPECT_EQ(header.GetPrecision(ProgramHeader::kUV), ProgramHeader::kMedium);

    char small[16];
    header.CopyHeaderSource(Program::kGLSL110, small, sizeof(small));
    // The copy is cut to the buffer: 15 characters and the terminating zero fill the 16 bytes.
    EXPECT_STREQ(small, "#version 110\n\n#");

    header.SetPrecision(ProgramHeader::kMedium);
    std::string text = header.HeaderForLanguage(Program::kOpenGLES);
    EXPECT_EQ(text, "\n#define P_DEFAULT\tmediump\n#define P_RANDOM\tmediump\n#define "
                    "P_POSITION\tmediump\n#define P_NORMAL\tmediump\n#define P_UV\t\tmediump\n"
                    "#define P_COLOR\tmediump\n\n");
}

TEST(CommandBufferTest, StreamGrowsByDoubling)
{
    NullCommandBuffer buffer(nullptr);
    std::uint8_t* first = buffer.Reserve(4);
    std::memcpy(first, "abcd", 4);
    EXPECT_EQ(buffer.GetBytesUsed(), 4u);
    buffer.Reserve(1);
    buffer.Reserve(10);
    // Reservations follow each other without gaps: 4 + 1 + 10 = 15. The stream may have moved
    // while growing, so the first bytes are read from the base address and no longer through the
    // old pointer.
    EXPECT_EQ(buffer.GetBytesUsed(), 15u);
    EXPECT_EQ(std::memcmp(buffer.GetBaseAddress(), "abcd", 4), 0);

    TimeTransform none;
    none.fFunc = nullptr;
    buffer.AcquireTimeTransform(&none);
    // Without a function the time passes through unchanged and no transform is reported.
    buffer.PrepareTimeTransforms(3.5f, none);
    EXPECT_EQ(buffer.GetPreparedTime(), 3.5f);
    EXPECT_EQ(buffer.GetTimeTransform(), nullptr);
    EXPECT_STREQ(CommandBuffer::GetGlString("GL_NOPE"), "");
}

TEST(ProgramTest, FactoryConcatenatesShellAndKernel)
{
    ProgramFactory factory;
    EXPECT_TRUE(factory.Initialize("vshell;", "fshell;"));
    // A second call is refused and the first shell sources stay, as the programs created next
    // show.
    EXPECT_FALSE(factory.Initialize("other", "other"));
    std::unique_ptr<Program> program(factory.Create("vkernel", "fkernel"));
    EXPECT_STREQ(program->GetVertexShaderSource(), "vshell;vkernel");
    EXPECT_STREQ(program->GetFragmentShaderSource(), "fshell;fkernel");

    ProgramFactory missing;
    std::unique_ptr<Program> fromFiles(
        missing.Create("/nonexistent/v", "vk", "/nonexistent/f", "fk"));
    EXPECT_STREQ(fromFiles->GetVertexShaderSource(), "vk");
}
