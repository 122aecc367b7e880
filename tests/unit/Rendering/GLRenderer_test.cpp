// The GLES2 backend driven through the renderer on real Mesa (EGL, no
// display server): pixels are read back from the offscreen framebuffer.
#include "GLTestScene.hpp"

#include "GL/Qel_GLCommandBuffer.hpp"
#include "GL/Qel_GLFunctions.hpp"
#include "GL/Qel_GLProgram.hpp"
#include "GL/Qel_GLTexture.hpp"
#include "KorvelRendering.h"
#include "Qel_FormatExtensionList.hpp"
#include "Qel_FrameBufferObject.hpp"
#include "Qel_QuadIndices.hpp"
#include "Qel_Rect.hpp"
#include "Qel_RenderHandle.hpp"
#include "Qel_Texture.hpp"
#include "Qel_TimeTransform.hpp"
#include "backends/egl/Qel_HeadlessGLView.hpp"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstring>

using GLTest::Near;
using GLTest::Pixel;
using GLTest::ToString;

namespace
{

// Every test gets its own 64 by 48 offscreen view with a renderer on it and two programs, one for
// plain colour and one for a texture. Nothing on the GPU is carried from one test to the next.
class GLRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fView = Qel::HeadlessGLView::Create(64, 48);
        // Without a context the later steps would dereference null, so the setup stops here.
        ASSERT_NE(fView, nullptr);
        fScene = std::make_unique<GLTest::Scene>(*fView);
        fColor = GLTest::MakeProgram(GLTest::kColorFragment);
        fTextured = GLTest::MakeProgram(GLTest::kTextureFragment);
    }
    void TearDown() override
    {
        // Resources die before the renderer, the renderer before the context.
        fColor.reset();
        fTextured.reset();
        fScene.reset();
        fView.reset();
    }

    // Declared in the order they depend on each other, so members destroyed without TearDown would
    // also go programs first and view last.
    std::unique_ptr<Qel::HeadlessGLView> fView;
    std::unique_ptr<GLTest::Scene> fScene;
    std::unique_ptr<Qel::Program> fColor;
    std::unique_ptr<Qel::Program> fTextured;
};

// The colour is variadic because its four channels contain commas. Near allows for rounding, and
// the pixel is read once so that the message shows the value that was compared.
#define EXPECT_PIXEL(scene, x, y, ...)                                                             \
    do                                                                                             \
    {                                                                                              \
        const Pixel got = (scene).At(x, y);                                                        \
        const Pixel want{__VA_ARGS__};                                                             \
        EXPECT_TRUE(Near(got, want)) << "at (" << x << "," << y << "): " << ToString(got)          \
                                     << ", expected " << ToString(want);                           \
    } while (0)

} // namespace

// Checks both sides of a quad's edge: its right and bottom bounds are exclusive, so (31, 23) is
// the last red pixel and (32, 24) the first green one.
TEST_F(GLRendererTest, QuadsOfKnownColours)
{
    auto red = GLTest::MakeQuad(0, 0, 32, 24, 255, 0, 0, 255);
    auto green = GLTest::MakeQuad(32, 24, 64, 48, 0, 255, 0, 255);
    // The one quad kept on the GPU, drawn in the same frame as batched ones, so switching between
    // the two sources is covered.
    auto blue = GLTest::MakeQuad(8, 30, 16, 40, 0, 0, 255, 255, /*onGPU*/ true);
    // Times 255, the clear colour is (51, 102, 153), which the background check below expects.
    fScene->Begin(0.2f, 0.4f, 0.6f);
    fScene->Draw(*red, *fColor);
    fScene->Draw(*green, *fColor);
    fScene->Draw(*blue, *fColor);
    fScene->End();
    EXPECT_PIXEL(*fScene, 1, 1, 255, 0, 0, 255);
    EXPECT_PIXEL(*fScene, 31, 23, 255, 0, 0, 255);
    EXPECT_PIXEL(*fScene, 32, 24, 0, 255, 0, 255);
    EXPECT_PIXEL(*fScene, 63, 47, 0, 255, 0, 255);
    EXPECT_PIXEL(*fScene, 12, 35, 0, 0, 255, 255);
    EXPECT_PIXEL(*fScene, 40, 5, 51, 102, 153, 255); // background

    // The next frame starts from its own clear.
    fScene->Begin(0, 0, 0);
    fScene->Draw(*green, *fColor);
    fScene->End();
    // Red covered this pixel in the frame before and is not drawn now, so black proves that the
    // clear ran.
    EXPECT_PIXEL(*fScene, 1, 1, 0, 0, 0, 255);
    EXPECT_PIXEL(*fScene, 40, 30, 0, 255, 0, 255);
}

TEST_F(GLRendererTest, TexturedQuadShowsEachTexelInBothVertexLayouts)
{
    Qel::TextureBitmap texture(Qel_AllocatorSystem(), 2, 2, Qel::Texture::kRGBA,
                               Qel::Texture::kNearest);
    const std::uint8_t texels[16] = {255, 0, 0,   255, 0,   255, 0,   255,
                                     0,   0, 255, 255, 255, 255, 255, 255};
    // Four texels of four bytes, row by row: red and green above, blue and white below.
    std::copy(texels, texels + 16, texture.GetWritableData());
    // White vertices leave the texel colours unchanged. At 40 pixels for 2 texels, each texel
    // covers a 20 by 20 block, and nearest filtering keeps its colour flat up to the edge.
    auto quad = GLTest::MakeQuad(0, 0, 40, 40, 255, 255, 255, 255);
    for (bool compact : {false, true})
    {
        // The flag changes on a program that has already drawn, so the second frame has to pick
        // the new layout up.
        fTextured->SetAllowsCompactVertex(compact);
        fScene->Begin(0, 0, 0);
        fScene->Draw(*quad, *fTextured, &texture);
        fScene->End();
        SCOPED_TRACE(compact ? "compact vertex" : "full vertex");
        EXPECT_PIXEL(*fScene, 5, 5, 255, 0, 0, 255);
        EXPECT_PIXEL(*fScene, 35, 5, 0, 255, 0, 255);
        EXPECT_PIXEL(*fScene, 5, 35, 0, 0, 255, 255);
        EXPECT_PIXEL(*fScene, 35, 35, 255, 255, 255, 255);
        EXPECT_PIXEL(*fScene, 50, 10, 0, 0, 0, 255);
    }
}

TEST_F(GLRendererTest, QuadsDrawTheSameInBothVertexLayoutsAndAcrossTheDrawSplit)
{
    // Compact, full and compact again in one frame: each layout's attributes
    // are pointed (and the user data's enabled) as its batch is bound.
    auto red = GLTest::MakeQuad(0, 0, 16, 16, 255, 0, 0, 255);
    auto green = GLTest::MakeQuad(16, 0, 32, 16, 0, 255, 0, 255);
    auto blue = GLTest::MakeQuad(32, 0, 48, 16, 0, 0, 255, 255);
    auto compactColor = GLTest::MakeProgram(GLTest::kColorFragment);
    compactColor->SetAllowsCompactVertex(true);
    fScene->Begin(0, 0, 0);
    fScene->Draw(*red, *compactColor);
    fScene->Draw(*green, *fColor);
    fScene->Draw(*blue, *compactColor);
    fScene->End();
    EXPECT_PIXEL(*fScene, 8, 8, 255, 0, 0, 255);
    EXPECT_PIXEL(*fScene, 24, 8, 0, 255, 0, 255);
    EXPECT_PIXEL(*fScene, 40, 8, 0, 0, 255, 255);

    // 16,383 red one-pixel quads on rows 0-39, then 512 green ones on rows
    // 40-47: the green ones are the second draw's, from its own first vertex.
    const std::uint32_t reds = Qel::QuadIndices::kMaxQuadsPerDraw, greens = 512;
    // 16,383 + 512 quads make 67,580 vertices in a single geometry, more than one draw takes.
    Qel::Geometry run(Qel_AllocatorSystem(), Qel::Geometry::kIndexedQuads, 4 * (reds + greens), 0,
                      false);
    for (std::uint32_t k = 0; k < reds + greens; ++k)
    {
        const bool green = k >= reds;
        const std::uint32_t cell = green ? k - reds : k;
        // A row holds 64 quads. The red rows wrap after 40, so quads 0 to 2559 already fill the
        // red area and the rest paint over it; the 512 green ones fill exactly 8 rows from row 40
        // on.
        const float x = float(cell % 64),
                    y = green ? 40.0f + float(cell / 64) : float(cell / 64 % 40);
        const std::uint8_t rgba[4] = {std::uint8_t(green ? 0 : 255), std::uint8_t(green ? 255 : 0),
                                      0, 255};
        // Top left, bottom left, top right, bottom right, with y growing downwards. The same pairs
        // serve as texture coordinates.
        const float corners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        for (int i = 0; i < 4; ++i)
        {
            Qel::Geometry::Vertex& v = run.GetVertexData()[4 * k + i];
            v.Zero();
            v.Set(x + corners[i][0], y + corners[i][1], corners[i][0], corners[i][1], rgba,
                  nullptr);
        }
    }
    run.SetVerticesUsed(4 * (reds + greens));
    // Needed for the draw count read below.
    fScene->Renderer().SetStatisticsEnabled(true);
    for (Qel::Program* program : {compactColor.get(), fColor.get()})
    {
        fScene->Begin(0, 0, 0);
        fScene->Draw(run, *program);
        fScene->End();
        SCOPED_TRACE(program == fColor.get() ? "full vertex" : "compact vertex");
        EXPECT_PIXEL(*fScene, 0, 0, 255, 0, 0, 255);
        EXPECT_PIXEL(*fScene, 63, 39, 255, 0, 0, 255);
        // The first quad of the second draw. If that draw started again from the geometry's first
        // vertex, this pixel would be left black.
        EXPECT_PIXEL(*fScene, 0, 40, 0, 255, 0, 255);
        EXPECT_PIXEL(*fScene, 63, 47, 0, 255, 0, 255);
        // One draw for the 16,383 quads that fit and one for the other 512.
        EXPECT_EQ(fScene->Renderer().GetFrameStatistics().fDrawCallCount, 2u);
    }
}

// Half-transparent red (255, 0, 0, 128) over (51, 102, 153, 255).
TEST_F(GLRendererTest, BlendModesMixWithTheBackground)
{
    using Qel::BlendMode;
    using Qel::RenderTypes::BlendEquation;
    // The expected values follow from a source alpha of 128 / 255, about 0.5. Normal red is 255 *
    // 0.502 + 51 * 0.498 = 153; additive keeps the whole background, 128 + 51 = 179; subtract
    // gives 128 - 25, about 102, and its green falls below zero and is cut to 0. Premultiplied red
    // is not scaled by alpha again, so 255 + 25 is cut to 255.
    struct Case
    {
        const char* name;
        BlendMode mode;
        BlendEquation equation;
        Pixel expected;
    } cases[] = {
        {"normal",
         BlendMode(Qel::RenderTypes::kNormal, false),
         Qel::RenderTypes::kAddEquation,
         {153, 51, 76, 255}},
        {"additive",
         BlendMode(Qel::RenderTypes::kAdditive, false),
         Qel::RenderTypes::kAddEquation,
         {179, 102, 153, 255}},
        {"screen",
         BlendMode(Qel::RenderTypes::kScreen, false),
         Qel::RenderTypes::kAddEquation,
         {128, 102, 153, 191}},
        {"multiply",
         BlendMode(Qel::RenderTypes::kMultiply, false),
         Qel::RenderTypes::kAddEquation,
         {76, 51, 76, 255}},
        {"subtract",
         BlendMode(Qel::RenderTypes::kNormal, false),
         Qel::RenderTypes::kSubtractEquation,
         {102, 0, 0, 1}},
        {"reverse subtract",
         BlendMode(Qel::RenderTypes::kNormal, false),
         Qel::RenderTypes::kReverseSubtractEquation,
         {0, 51, 76, 0}},
        {"premultiplied normal", BlendMode(), Qel::RenderTypes::kAddEquation, {255, 51, 76, 255}},
    };
    // One quad serves every case, so nothing but the blend state differs from frame to frame.
    auto quad = GLTest::MakeQuad(0, 0, 64, 48, 255, 0, 0, 128);
    // One frame per case: a mode change alone must reach the GPU.
    for (const Case& c : cases)
    {
        fScene->Begin(0.2f, 0.4f, 0.6f);
        fScene->Draw(*quad, *fColor, nullptr, c.mode, c.equation);
        fScene->End();
        const Pixel got = fScene->At(10, 10);
        EXPECT_TRUE(Near(got, c.expected))
            << c.name << ": " << ToString(got) << ", expected " << ToString(c.expected);
    }
}

// The box covers columns 10 to 29 and rows 8 to 23 counted from the top. GL counts scissor rows
// from the bottom, where the box starts at 48 - 8 - 16 = 24; passed on unflipped, it would leave
// (10, 8) black.
TEST_F(GLRendererTest, ScissorClipsDrawing)
{
    auto quad = GLTest::MakeQuad(0, 0, 64, 48, 255, 255, 0, 255);
    fScene->Begin(0, 0, 0);
    fScene->Renderer().SetScissorEnabled(true);
    fScene->Renderer().SetScissor(10, 8, 20, 16);
    fScene->Draw(*quad, *fColor);
    // Switched off again before the frame ends, so the clip applies to the one quad.
    fScene->Renderer().SetScissorEnabled(false);
    fScene->End();
    EXPECT_PIXEL(*fScene, 10, 8, 255, 255, 0, 255);
    EXPECT_PIXEL(*fScene, 29, 23, 255, 255, 0, 255);
    EXPECT_PIXEL(*fScene, 9, 8, 0, 0, 0, 255);
    EXPECT_PIXEL(*fScene, 30, 23, 0, 0, 0, 255);
    EXPECT_PIXEL(*fScene, 20, 7, 0, 0, 0, 255);
    EXPECT_PIXEL(*fScene, 20, 24, 0, 0, 0, 255);
}

// Draw into a texture through a framebuffer, then draw that texture.
TEST_F(GLRendererTest, RenderToTextureRoundTrip)
{
    Qel::TextureVolatile target(Qel_AllocatorSystem(), 16, 16, Qel::Texture::kRGBA,
                                Qel::Texture::kNearest, Qel::Texture::kClampToEdge,
                                Qel::Texture::kClampToEdge);
    Qel::FrameBufferObject fbo(Qel_AllocatorSystem(), &target);
    // Fills the left half of the 16 by 16 target; the right half keeps the blue it is cleared to.
    auto left = GLTest::MakeQuad(0, 0, 8, 16, 0, 255, 0, 255);
    auto show = GLTest::MakeQuad(0, 0, 32, 32, 255, 255, 255, 255);

    fScene->Begin(0, 0, 0);
    // The size goes with the target: the quad's coordinates are pixels of the texture until the
    // window is set again.
    fScene->SetTarget(&fbo, 16, 16);
    // Clears the texture and not the window, as the black pixel at (40, 40) shows.
    fScene->Renderer().Clear(0, 0, 1, 1);
    fScene->Draw(*left, *fColor);
    // The window has to be the target again before the texture is drawn, as a texture cannot be
    // read while it is being drawn into.
    fScene->SetTarget(nullptr, 64, 48);
    fScene->Draw(*show, *fTextured, &target);
    fScene->End();
    EXPECT_PIXEL(*fScene, 4, 4, 0, 255, 0, 255);
    EXPECT_PIXEL(*fScene, 4, 28, 0, 255, 0, 255);
    // Shown at twice its size, window pixel (20, 4) is texel (10, 2), in the blue half. The two
    // halves differ from left to right, so the test says nothing about vertical flipping.
    EXPECT_PIXEL(*fScene, 20, 4, 0, 0, 255, 255);
    EXPECT_PIXEL(*fScene, 28, 28, 0, 0, 255, 255);
    EXPECT_PIXEL(*fScene, 40, 40, 0, 0, 0, 255);
}

// A kernel that does not compile: the message carries GL's info log, the
// draw is skipped and the rest of the frame is still drawn.
TEST_F(GLRendererTest, ShaderThatFailsToCompileLeavesTheFrameIntact)
{
    struct Case
    {
        bool verbose;
        std::vector<std::string> expected;
    } cases[] = {
        {true,
         {"ERROR: An error occurred in the fragment kernel.\n", "undeclared",
          "\tNOTE: Kernel starts at line number ("}},
        {false,
         {"ERROR: A shader failed to compile. To see errors, add the following to the top of "
          "your main.lua:\n\tdisplay.setDefault( 'isShaderCompilerVerbose', true )\n"}},
    };
    for (const Case& c : cases)
    {
        // A new program for each case, because the messages appear when it is compiled and a
        // program that already failed need not be compiled again.
        auto broken = GLTest::MakeProgram("precision mediump float;\nvoid main() { gl_FragColor = "
                                          "undeclaredColour; }\n");
        // Decides between GL's own error text and a short hint on how to turn that text on.
        broken->SetCompilerVerbose(c.verbose);
        auto bad = GLTest::MakeQuad(0, 0, 64, 48, 255, 255, 255, 255);
        auto good = GLTest::MakeQuad(0, 0, 16, 16, 255, 0, 0, 255);
        // Opened before the frame, as the shader is compiled while the frame is drawn and not when
        // the program is made.
        GLTest::LogCapture log;
        fScene->Begin(0, 0, 1);
        fScene->Draw(*bad, *broken);
        fScene->Draw(*good, *fColor);
        fScene->End();
        for (const std::string& text : c.expected)
        {
            EXPECT_NE(log.Text().find(text), std::string::npos)
                << "missing \"" << text << "\" in:\n"
                << log.Text();
        }
        EXPECT_PIXEL(*fScene, 4, 4, 255, 0, 0, 255);
        // The broken quad covers the whole window, so the clear colour here proves that it was
        // skipped.
        EXPECT_PIXEL(*fScene, 40, 40, 0, 0, 255, 255);
        // A failed program that was bound or drawn with all the same would leave a GL error
        // behind.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// A GPU-kept geometry whose allocation shrank uploads only what its smaller
// array holds, and shows its new contents.
TEST_F(GLRendererTest, ShrunkGeometryOnTheGPUUploadsItsOwnArray)
{
    auto quad = GLTest::MakeQuad(0, 0, 32, 32, 255, 0, 0, 255, /*onGPU*/ true);
    quad->Resize(64, true); // large first, so the GPU buffers are large
    fScene->Begin(0, 0, 0);
    // Makes the GPU buffers at the large size, which the later upload then meets with an array of
    // four vertices.
    fScene->Draw(*quad, *fColor);
    fScene->End();
    EXPECT_PIXEL(*fScene, 10, 10, 255, 0, 0, 255);

    quad->Resize(4, true);
    // Colours exactly the four vertices that exist after the shrink.
    Qel::Geometry::Vertex::SetColor4ub(4, quad->GetVertexData(), 0, 255, 0, 255);
    // The vertices were changed through a plain pointer, so the geometry has to be told that its
    // GPU copy is out of date.
    quad->Invalidate();
    fScene->Begin(0, 0, 0);
    fScene->Draw(*quad, *fColor);
    fScene->End();
    EXPECT_PIXEL(*fScene, 10, 10, 0, 255, 0, 255);
}

TEST_F(GLRendererTest, TexturesTheGPUCannotHoldAreSkippedWithoutGLCalls)
{
    // The limit comes from the driver, so the sizes are derived from it: one pixel too wide, twice
    // too high, and a width of zero.
    const int max = Qel::CommandBuffer::GetMaxTextureSize();
    struct Case
    {
        std::uint32_t w, h;
    } cases[] = {{std::uint32_t(max) + 1, 1}, {1, std::uint32_t(max) * 2}, {0, 4}};
    for (const Case& c : cases)
    {
        Qel::TextureVolatile texture(Qel_AllocatorSystem(), c.w, c.h, Qel::Texture::kRGBA,
                                     Qel::Texture::kLinear, Qel::Texture::kClampToEdge,
                                     Qel::Texture::kClampToEdge);
        GLTest::LogCapture log;
        // GL keeps errors until they are read and hands back one per call, so they are drained in
        // a loop; the check below then sees what Create caused.
        while (glGetError() != GL_NO_ERROR)
        {
        }
        Qel::GLTexture gpu;
        gpu.Create(&texture);
        // The refusal is logged, and the clean error state after it shows that the size was
        // checked before GL was asked.
        EXPECT_NE(log.Text().find("cannot be made"), std::string::npos) << c.w << "x" << c.h;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // Has to work on a texture whose creation was refused.
        gpu.Destroy();
    }
}

// The result is the largest of 1, 2, 4 and 8 that divides the bytes of a row. Three RGB pixels
// take 9 bytes and give 1, four take 12 and give 4, two RGBA pixels take 8 and give 8. A larger
// value would make GL expect padding between rows that the data does not have.
TEST(GLTexture, UnpackAlignmentFollowsRowBytes)
{
    struct Case
    {
        std::uint32_t width;
        std::uint32_t format;
        int alignment;
    } cases[] = {{3, GL_RGB, 1},  {4, GL_RGB, 4},   {2, GL_RGB, 2},      {5, GL_RGBA, 4},
                 {2, GL_RGBA, 8}, {6, GL_ALPHA, 2}, {7, GL_LUMINANCE, 1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(Qel::GLTexture::CalculateOptimalAlignment(c.width, c.format), c.alignment)
            << c.width << " pixels of format " << c.format;
    }
}

// GL_EXT_draw_instanced alone gives instancing by instance ID, with a suffix and no divisors.
// GL_EXT_instanced_arrays brings divisors, and then no suffix is set even if both are listed.
// Names are compared whole, so a longer name that starts with a known one does not count.
TEST(GLFunctions, InstancingFromTheExtensionList)
{
    struct Case
    {
        const char* extensions;
        bool instancing, divisors;
        const char* suffix;
    } cases[] = {
        {"GL_OES_x GL_EXT_draw_instanced", true, false, "*EXT"},
        {"GL_EXT_instanced_arrays GL_EXT_draw_instanced", true, true, nullptr},
        {"GL_EXT_instanced_arrays", true, true, nullptr},
        {"GL_EXT_draw_instanced_more", false, false, nullptr},
        {"", false, false, nullptr},
    };
    for (const Case& c : cases)
    {
        const auto support = Qel::GLFunctions::DecideInstancing(c.extensions);
        EXPECT_EQ(support.fInstancing, c.instancing) << c.extensions;
        EXPECT_EQ(support.fDivisors, c.divisors) << c.extensions;
        // EXPECT_STREQ accepts null on both sides, which the cases without a suffix rely on.
        EXPECT_STREQ(support.fSuffix, c.suffix) << c.extensions;
    }
}

namespace
{

// The reader is a plain function pointer with no room for state, so it records the sizes it was
// given here.
std::vector<std::uint32_t> sReadSizes;

void RecordingReader(KorvelCommandBuffer, const unsigned char*, unsigned size)
{
    sReadSizes.push_back(size);
}

} // namespace

// A command whose id was never registered is skipped with its payload; the
// commands after it still run, and registered ones get their bytes.
TEST_F(GLRendererTest, UnregisteredCustomCommandKeepsTheStreamInStep)
{
    Qel::GLCommandBuffer buffer(Qel_AllocatorSystem());
    buffer.Initialize();
    KorvelCommand known = {RecordingReader, nullptr};
    // The first command added, which IssueCommand below addresses as index 0.
    buffer.AddCommand(known);
    sReadSizes.clear();
    // If the unregistered command's 12 bytes were not skipped as a block, the executor would take
    // them for the commands that follow.
    const std::uint8_t payload[12] = {33, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    GLTest::LogCapture log;
    // The buffer is run by hand and not through the scene, so the context has to be made current
    // here.
    fView->MakeCurrent();
    buffer.Clear(1, 0, 0, 1);
    // Index 4 is the command that the log calls 5, as the message counts from one.
    buffer.IssueCommand(4, payload, sizeof payload); // not registered
    // Five bytes, so the commands after it are read correctly only if an odd payload size is
    // stepped over exactly.
    buffer.IssueCommand(0, payload, 5);
    buffer.SetViewport(0, 0, 64, 48);
    buffer.Clear(0, 1, 0, 1);
    buffer.Execute(false);
    // The registered reader ran once and with its own size; the skipped payload did not reach it.
    EXPECT_EQ(sReadSizes, std::vector<std::uint32_t>{5});
    EXPECT_NE(log.Text().find("render command 5 is not registered"), std::string::npos);
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(fView->ReadFrame(pixels));
    // Green and no red: the second clear, issued after both custom commands, was carried out.
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[1], 255);
    // Executing empties the buffer, so the same commands would not run a second time.
    EXPECT_EQ(buffer.GetBytesUsed(), 0u);
}

namespace
{

// Every uniform contributes to the colour, because a GLSL compiler may drop unused ones and they
// could then not be found. The names are prefixes of one another on purpose.
const char* const kNamedUniformFragment = R"(
precision mediump float;
uniform vec4 u_A;
uniform float u_AB;
uniform vec2 u_ABC[3];
void main() { gl_FragColor = u_A * u_AB + vec4(u_ABC[2], 0.0, 0.0); }
)";

} // namespace

// Names are matched whole: "u_A" does not answer for "u_AB".
TEST_F(GLRendererTest, NamedUniformLookupMatchesWholeNames)
{
    auto program = GLTest::MakeProgram(kNamedUniformFragment);
    auto quad = GLTest::MakeQuad(0, 0, 8, 8, 255, 255, 255, 255);
    fScene->Begin(0, 0, 0);
    // Drawing compiles and links the program; the GPU resource fetched below comes from this
    // frame.
    fScene->Draw(*quad, *program);
    fScene->End();
    auto* gpu = static_cast<Qel::GLProgram*>(program->GetGPUResource());
    ASSERT_NE(gpu, nullptr);
    // The quad was drawn without textures, so the version with no masks is the one that has to be
    // ready.
    ASSERT_TRUE(gpu->IsUsable(Qel::Program::kMaskCount0));

    Qel::GLExtraUniforms extra;
    gpu->GetExtraUniformsInfo(0, extra);
    struct Case
    {
        const char* name;
        std::uint32_t type;
        // The number of array elements: 1 for a single uniform and 3 for u_ABC. GL lists an array
        // under its first element, so the bare name and the one with [0] both have to find it.
        std::int32_t size;
    } cases[] = {{"u_AB", GL_FLOAT, 1},
                 {"u_A", GL_FLOAT_VEC4, 1},
                 {"u_ABC", GL_FLOAT_VEC2, 3},
                 {"u_ABC[0]", GL_FLOAT_VEC2, 3}};
    for (int pass = 0; pass < 2; ++pass) // the second pass answers from the cache
    {
        for (const Case& c : cases)
        {
            std::int32_t size = 0;
            std::uint32_t type = 0;
            EXPECT_NE(extra.Find(c.name, size, type), -1) << c.name;
            EXPECT_EQ(type, c.type) << c.name;
            EXPECT_EQ(size, c.size) << c.name;
        }
    }
    GLTest::LogCapture log;
    std::int32_t size = 0;
    std::uint32_t type = 0;
    // Longer than any declared name, so a match on the leading characters alone would wrongly
    // succeed.
    EXPECT_EQ(extra.Find("u_ABCD", size, type), -1);
    // Lookups of extra uniforms do not give out the renderer's own matrix.
    EXPECT_EQ(extra.Find("u_ViewProjectionMatrix", size, type), -1);
    EXPECT_NE(log.Text().find("WARNING: uniform `u_ABCD` not found in effect"), std::string::npos);
}

namespace
{

// The payload as it is copied byte by byte into the command stream. It holds the name as a
// pointer, so the characters must stay alive until the frame has run.
struct NamedWrite
{
    const char* name;
    float values[4];
    // Bytes to write, not floats: 16 for a vec4.
    unsigned size;
};
std::vector<int> sWriteResults;

void WriteNamedReader(KorvelCommandBuffer handle, const unsigned char* data, unsigned)
{
    NamedWrite write;
    // The stream gives no promise about alignment, so the struct is copied out before its fields
    // are used.
    std::memcpy(&write, data, sizeof write);
    // The handle is a number that RenderHandle resolves and checks against the expected kind, not
    // a pointer to be cast.
    auto* buffer = static_cast<Qel::CommandBuffer*>(Qel::RenderHandle::Lookup(
        reinterpret_cast<std::uintptr_t>(handle), Qel::RenderHandle::kCommandBuffer));
    ASSERT_NE(buffer, nullptr);
    sWriteResults.push_back(buffer->WriteNamedUniform(write.name, write.values, write.size));
}

} // namespace

// Plugin commands write a program's uniforms by name while the frame runs.
TEST_F(GLRendererTest, CustomCommandWritesNamedUniform)
{
    const char* tinted = R"(
precision mediump float;
uniform vec4 u_Tint;
void main() { gl_FragColor = u_Tint; }
)";
    auto program = GLTest::MakeProgram(tinted);
    auto quad = GLTest::MakeQuad(0, 0, 64, 48, 255, 255, 255, 255);
    KorvelCommand command = {WriteNamedReader, nullptr};
    // Ids start at 1 and 0 means that the command was not accepted; issuing counts from 0, hence
    // the id - 1 below.
    const std::uint16_t id = fScene->Renderer().AddCustomCommand(command);
    ASSERT_NE(id, 0);
    sWriteResults.clear();
    const NamedWrite write = {"u_Tint", {0, 1, 0, 1}, 16};
    const NamedWrite unknown = {"u_Nothing", {0, 0, 0, 0}, 16};
    // 64 characters, one more than the limit of 63. Static, so the pointer stored in the payload
    // stays valid while the commands run.
    static const std::string longName(64, 'x');
    const NamedWrite tooLong = {longName.c_str(), {0, 0, 0, 0}, 16};

    GLTest::LogCapture log;
    fScene->Begin(0, 0, 0);
    // Binds the program. A write by name goes to the shader bound at that moment, so a draw has to
    // come first.
    fScene->Draw(*quad, *program);
    // Puts the batched quad into the command buffer before the custom commands; left in the batch,
    // it could land after them.
    fScene->Renderer().FlushBatch();
    fScene->Renderer().IssueCustomCommand(id - 1, &write, sizeof write);
    fScene->Renderer().IssueCustomCommand(id - 1, &unknown, sizeof unknown);
    fScene->Renderer().IssueCustomCommand(id - 1, &tooLong, sizeof tooLong);
    // Drawn after the write, so this quad shows the green tint that the pixel check looks for.
    fScene->Draw(*quad, *program);
    fScene->End();
    // An unknown name is logged as a warning but still returns 1; a name that is too long returns
    // 0.
    EXPECT_EQ(sWriteResults, (std::vector<int>{1, 1, 0}));
    EXPECT_NE(log.Text().find("ERROR: Uniform name is 64 characters long, maximum length is 63"),
              std::string::npos);
    EXPECT_NE(log.Text().find("WARNING: Unable to write to uniform `u_Nothing`'s range"),
              std::string::npos);
    EXPECT_PIXEL(*fScene, 20, 20, 0, 255, 0, 255);

    // A buffer in which nothing was drawn has no bound program, so the write is refused and the
    // reason logged.
    Qel::GLCommandBuffer idle(Qel_AllocatorSystem());
    EXPECT_FALSE(idle.WriteNamedUniform("u_Tint", write.values, 16));
    EXPECT_NE(log.Text().find("No shader bound yet"), std::string::npos);
}

namespace
{

// The shader uses the attribute through the macro KorvelTint and does not declare it; the
// declaration is added when the sources are assembled. Multiplying by the vertex colour lets the
// test see changes to the base vertices too.
const char* const kTintVertex = R"(
attribute vec3 a_Position;
attribute vec4 a_ColorScale;
uniform mat4 u_ViewProjectionMatrix;
varying vec4 v_Color;
void main()
{
    v_Color = vec4(KorvelTint, 1.0) * a_ColorScale;
    gl_Position = u_ViewProjectionMatrix * vec4(a_Position.xy, 0.0, 1.0);
}
)";

} // namespace

// A per-vertex extension attribute reaches the shader as its Korvel macro,
// from CPU batches and from geometry kept on the GPU alike.
TEST_F(GLRendererTest, PerVertexExtensionAttribute)
{
    // Three floats for each vertex, the vec3 that the shader reads as KorvelTint.
    const KorvelVertexExtensionAttribute attribute = {"tint", 1, 0, 3, 0, 0, 0};
    const KorvelVertexExtension description = {sizeof(KorvelVertexExtension), 0, 1, &attribute};
    auto list = std::make_shared<Qel::FormatExtensionList>();
    list->Build(Qel_AllocatorSystem(), description);
    // The three floats fit into one extra unit of the size of a vertex, which the index arithmetic
    // below depends on.
    ASSERT_EQ(list->ExtraVertexCount(), 1u);

    auto program = GLTest::MakeProgram(GLTest::kColorFragment, kTintVertex);
    // The program is given a plain pointer, so the shared list has to stay alive while the program
    // is in use.
    program->SetShaderResource(nullptr, list.get(), nullptr);

    struct Case
    {
        bool onGPU;
        float tint[3];
        Pixel expected;
    } cases[] = {{false, {0, 1, 0}, {0, 255, 0, 255}}, {true, {1, 0, 1}, {255, 0, 255, 255}}};
    for (const Case& c : cases)
    {
        auto quad = GLTest::MakeQuad(4, 4, 36, 36, 255, 255, 255, 255, c.onGPU);
        Qel::Geometry::ExtensionBlock* block = quad->EnsureExtension();
        block->SetExtensionList(list);
        // Batched geometry keeps only the extra units; geometry on the GPU
        // keeps base and extra units together (the base is spliced in).
        block->UpdateData(c.onGPU, 4);
        std::uint32_t units = 0;
        Qel::Geometry::Vertex* extended = quad->GetWritableExtendedVertexData(&units);
        // Units for each vertex: base and extra for GPU geometry, the extra alone otherwise. Four
        // vertices thus take 8 units or 4.
        const std::uint32_t unit = c.onGPU ? 2 : 1;
        ASSERT_EQ(units, 4 * unit);
        for (std::uint32_t i = 0; i < 4; ++i)
        {
            // Writes into the last unit of each vertex. For vertex 1 that is index 2 * 1 + 2 - 1 =
            // 3 on the GPU and 1 * 1 + 1 - 1 = 1 from the CPU.
            std::memcpy(&extended[unit * i + unit - 1], c.tint, sizeof c.tint);
        }
        fScene->Begin(0, 0, 0);
        fScene->Draw(*quad, *program);
        fScene->End();
        EXPECT_TRUE(Near(fScene->At(20, 20), c.expected))
            << (c.onGPU ? "on GPU: " : "from CPU: ") << ToString(fScene->At(20, 20));
        EXPECT_PIXEL(*fScene, 50, 40, 0, 0, 0, 255);

        // An edit of the base vertices reaches the GPU copy with the extras kept.
        Qel::Geometry::Vertex::SetColor4ub(4, quad->GetVertexData(), 128, 128, 128, 255);
        quad->Invalidate();
        fScene->Begin(0, 0, 0);
        fScene->Draw(*quad, *program);
        fScene->End();
        // Base colour 128 halves the tint. The integer division gives 127, and Near absorbs the
        // difference of one.
        const Pixel half{c.expected[0] / 2, c.expected[1] / 2, c.expected[2] / 2, 255};
        EXPECT_TRUE(Near(fScene->At(20, 20), half))
            << (c.onGPU ? "on GPU: " : "from CPU: ") << ToString(fScene->At(20, 20));
    }
}

// The total time reaches each program, through its own time transform when
// it has one (3 seconds, modulo 2, is 1).
TEST_F(GLRendererTest, TotalTimeGoesThroughTheProgramsTimeTransform)
{
    const char* timeFragment = R"(
precision highp float;
uniform float u_TotalTime;
void main() { gl_FragColor = vec4(u_TotalTime / 4.0, 0.0, 0.0, 1.0); }
)";
    Qel::TimeTransform modulo;
    modulo.fFunc = Qel::TimeTransform::Modulo;
    // The divisor: 3 modulo 2 is 1.
    modulo.fA = 2.0f;
    auto plain = GLTest::MakeProgram(timeFragment);
    auto transformed = GLTest::MakeProgram(timeFragment);
    transformed->SetShaderResource(nullptr, nullptr, &modulo);
    auto left = GLTest::MakeQuad(0, 0, 32, 48, 255, 255, 255, 255);
    auto right = GLTest::MakeQuad(32, 0, 64, 48, 255, 255, 255, 255);

    // The frame is begun by hand because a total time of 3 seconds has to be passed in; the
    // context, target and clear are therefore set here as well.
    fView->MakeCurrent();
    Qel::Renderer& renderer = fScene->Renderer();
    renderer.BeginFrame(3.0f, 0.0f, nullptr, 1.0f, 1.0f, false);
    fScene->SetTarget(nullptr, 64, 48);
    renderer.Clear(0, 0, 0, 1);
    fScene->Draw(*left, *plain);
    fScene->Draw(*right, *transformed);
    fScene->Draw(*left, *plain); // the plain program sees the plain time again
    fScene->End();
    // The shader divides by 4: 3 / 4 * 255 is 191 for the plain time, and 1 / 4 * 255 is 64 for
    // the transformed one.
    EXPECT_PIXEL(*fScene, 10, 10, 191, 0, 0, 255);
    EXPECT_PIXEL(*fScene, 50, 10, 64, 0, 0, 255);
}

// Window pixels copied into a texture (rects in content pixels, y down), then
// drawn from it. GL textures keep rows bottom up, so the copy of a red-over-
// green block shows green over red when drawn with v growing downwards.
TEST_F(GLRendererTest, CaptureRectCopiesWindowPixels)
{
    Qel::TextureVolatile capture(Qel_AllocatorSystem(), 16, 16, Qel::Texture::kRGBA,
                                 Qel::Texture::kNearest, Qel::Texture::kClampToEdge,
                                 Qel::Texture::kClampToEdge);
    auto top = GLTest::MakeQuad(0, 0, 16, 8, 255, 0, 0, 255);
    auto bottom = GLTest::MakeQuad(0, 8, 16, 16, 0, 255, 0, 255);
    auto show = GLTest::MakeQuad(40, 24, 56, 40, 255, 255, 255, 255);
    Qel::Renderer& renderer = fScene->Renderer();
    // The texture has to exist on the GPU before the capture copies into it, as no draw has used
    // it by then.
    renderer.QueueCreate(&capture);

    fScene->Begin(0, 0, 1);
    fScene->Draw(*top, *fColor);
    fScene->Draw(*bottom, *fColor);
    // The capture goes straight into the command buffer, so the batched quads have to be put there
    // first or it would copy the bare clear colour.
    renderer.FlushBatch();
    renderer.GetBackCommandBuffer()->CaptureRect(nullptr, capture, Qel::Rect(0, 0, 16, 16),
                                                 Qel::Rect(0, 0, 16, 16));
    fScene->Draw(*show, *fTextured, &capture);
    fScene->End();
    // Row 3 of the 16 shown, where the captured block itself had red.
    EXPECT_PIXEL(*fScene, 44, 27, 0, 255, 0, 255);
    EXPECT_PIXEL(*fScene, 44, 37, 255, 0, 0, 255);
    EXPECT_PIXEL(*fScene, 30, 30, 0, 0, 255, 255);
}

namespace
{

// Moves each instance 20 pixels to the right of the one before. KorvelInstanceFloat is the
// instance number as a float, supplied by the assembled source.
const char* const kInstanceVertex = R"(
attribute vec3 a_Position;
attribute vec4 a_ColorScale;
uniform mat4 u_ViewProjectionMatrix;
varying vec4 v_Color;
void main()
{
    v_Color = a_ColorScale;
    vec2 at = a_Position.xy + vec2(KorvelInstanceFloat * 20.0, 0.0);
    gl_Position = u_ViewProjectionMatrix * vec4(at, 0.0, 1.0);
}
)";

} // namespace

// Instancing by instance ID: one quad drawn three times, each instance moved
// by its ID (the driver offers GL_EXT_draw_instanced).
TEST_F(GLRendererTest, InstancedByIDDrawsEveryInstance)
{
    if (!Qel::GLFunctions::SupportsInstancing())
    {
        GTEST_SKIP() << "no instanced drawing in this GL";
    }
    // Instanced, but with no attributes of its own: the instance number is all that tells the
    // copies apart.
    const KorvelVertexExtension description = {sizeof(KorvelVertexExtension), 1, 0, nullptr};
    auto list = std::make_shared<Qel::FormatExtensionList>();
    list->Build(Qel_AllocatorSystem(), description);
    ASSERT_TRUE(list->IsInstancedByID());
    auto program = GLTest::MakeProgram(GLTest::kColorFragment, kInstanceVertex);
    program->SetShaderResource(nullptr, list.get(), nullptr);

    for (bool onGPU : {false, true})
    {
        auto quad = GLTest::MakeQuad(2, 2, 12, 12, 255, 255, 0, 255, onGPU);
        Qel::Geometry::ExtensionBlock* block = quad->EnsureExtension();
        block->SetExtensionList(list);
        // Set on the geometry and not on the program, so quads sharing a program can differ in
        // their number of copies.
        block->fInstanceCount = 3;
        GLTest::LogCapture log;
        fScene->Begin(0, 0, 0);
        fScene->Draw(*quad, *program);
        fScene->End();
        // The quad spans columns 2 to 11, so the copies start at 2, 22 and 42 and each of these
        // columns falls inside one. Column 18 is in the first gap and 60 lies past the last copy.
        for (int x : {6, 26, 46})
        {
            EXPECT_PIXEL(*fScene, x, 6, 255, 255, 0, 255);
        }
        EXPECT_PIXEL(*fScene, 18, 6, 0, 0, 0, 255);
        EXPECT_PIXEL(*fScene, 60, 6, 0, 0, 0, 255);
        EXPECT_EQ(log.Text().find("ERROR"), std::string::npos) << log.Text();
    }
}

namespace
{

// Makes a driver without vertex array objects out of one that may have them: every function with
// VertexArray in its name is reported as absent, and the rest come from EGL.
void* LoaderWithoutVertexArrays(const char* name)
{
    if (std::strstr(name, "VertexArray"))
    {
        return nullptr;
    }
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

std::unique_ptr<Qel::Geometry> MakeIndexedQuad(float x0, float y0, float x1, float y1,
                                               std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                               bool onGPU)
{
    auto strip = GLTest::MakeQuad(x0, y0, x1, y1, r, g, b, 255);
    auto quad = std::make_unique<Qel::Geometry>(Qel_AllocatorSystem(),
                                                Qel::Geometry::kIndexedTriangles, 4, 6, onGPU);
    std::copy(strip->GetVertexData(), strip->GetVertexData() + 4, quad->GetVertexData());
    // The strip's corners run top left, bottom left, top right, bottom right. Two triangles over
    // the edge from 1 to 2 cover the same area, using the indices 0 to 3 once or twice each.
    const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    std::copy(indices, indices + 6, quad->GetIndexData());
    // The constructor sets the capacity; what is drawn depends on the counts set here and below.
    quad->SetVerticesUsed(4);
    quad->SetIndicesUsed(6);
    return quad;
}

} // namespace

// GPU-kept and indexed geometry draw the same with vertex array objects and
// with plain buffers (drivers without GL_OES_vertex_array_object).
TEST(GLGeometry, DrawsWithAndWithoutVertexArrays)
{
    for (bool vertexArrays : {true, false})
    {
        if (!vertexArrays)
        {
            // Set before the view exists, so the functions are looked up through this loader when
            // the context is set up.
            Qel::GLFunctions::SetProcLoader(LoaderWithoutVertexArrays);
        }
        {
            // The inner block ends the scene and its context before the loader is changed back.
            auto view = Qel::HeadlessGLView::Create(64, 48);
            ASSERT_NE(view, nullptr);
            GLTest::Scene scene(*view);
            // Makes sure that both passes really take different paths; a driver without vertex
            // arrays fails here and does not pass unnoticed.
            EXPECT_EQ(Qel::GLFunctions::SupportsVertexArrays(), vertexArrays);
            auto color = GLTest::MakeProgram(GLTest::kColorFragment);
            auto strip = GLTest::MakeQuad(0, 0, 16, 16, 255, 0, 0, 255, true);
            auto indexedGPU = MakeIndexedQuad(20, 0, 36, 16, 0, 255, 0, true);
            auto indexedCPU = MakeIndexedQuad(40, 0, 56, 16, 0, 0, 255, false);
            auto batched = GLTest::MakeQuad(0, 24, 16, 40, 255, 255, 0, 255);
            for (int frame = 0; frame < 2; ++frame) // created, then reused
            {
                scene.Begin(0, 0, 0);
                scene.Draw(*strip, *color);
                scene.Draw(*indexedGPU, *color);
                scene.Draw(*indexedCPU, *color);
                scene.Draw(*batched, *color);
                // Drawn again after the indexed and batched geometry, so the strip's buffers and
                // attributes have to be bound afresh.
                scene.Draw(*strip, *color);
                scene.End();
                EXPECT_PIXEL(scene, 8, 8, 255, 0, 0, 255);
                EXPECT_PIXEL(scene, 28, 8, 0, 255, 0, 255);
                EXPECT_PIXEL(scene, 48, 8, 0, 0, 255, 255);
                EXPECT_PIXEL(scene, 8, 30, 255, 255, 0, 255);
                EXPECT_PIXEL(scene, 30, 30, 0, 0, 0, 255);
                EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            }
        }
        // The loader is global to the process; null brings back the default for the second pass
        // and for later tests.
        Qel::GLFunctions::SetProcLoader(nullptr);
    }
}

// What the GL program hands the compiler: the language version first, the
// mask count of the version, and the extension attributes with their macros.
TEST_F(GLRendererTest, AssembledSourcesDeclareExtensionAttributes)
{
    // One attribute for each way a type is chosen. The macro names come from the attribute names
    // with the first letter raised, so foo becomes KorvelFoo.
    const KorvelVertexExtensionAttribute attributes[] = {
        {"foo", 1, 0, 3, 0, 0, 0}, // float vec3
        {"b", 0, 1, 1, 0, 0, 0},   // normalized byte: a float to the shader
        {"i", 0, 0, 2, 0, 0, 0},   // plain bytes
    };
    const KorvelVertexExtension description = {sizeof(KorvelVertexExtension), 1, 3, attributes};
    auto list = std::make_shared<Qel::FormatExtensionList>();
    list->Build(Qel_AllocatorSystem(), description);
    auto program = GLTest::MakeProgram(GLTest::kColorFragment);
    program->SetHeaderSource("#define P_DEFAULT highp\n");
    program->SetShaderResource(nullptr, list.get(), nullptr);

    std::vector<std::string> segments;
    // Assembles the text without compiling it, so the declarations are checked apart from what the
    // driver accepts.
    Qel::GLProgram::AssembleSources(*program, Qel::Program::kMaskCount2, false, segments, nullptr);
    std::string vertex;
    // Joined, so the checks on the vertex source do not depend on how it is divided into segments.
    for (const std::string& s : segments)
        vertex += s;
    // rfind from position 0 matches at the very start or not at all. GLSL wants the version line
    // before anything else.
    EXPECT_EQ(vertex.rfind("#version 100\n", 0), 0u) << vertex;
    for (const char* line :
         {"#define MASK_COUNT 2\n", "attribute vec3 a_foo;\n", "attribute float a_b;\n",
          "attribute ivec2 a_i;\n", "#define KorvelFoo a_foo\n", "#define KorvelB a_b\n",
          "#define KorvelI a_i\n", "#define P_DEFAULT highp\n", "KorvelInstanceID"})
    {
        EXPECT_NE(vertex.find(line), std::string::npos) << line << " missing in:\n" << vertex;
    }
    // Null when the driver needs no extension line for the instance ID, and then there is nothing
    // to check.
    if (const char* suffix = Qel::GLFunctions::InstanceIDSuffix())
    {
        // Enabled right after the version line, before any other text.
        EXPECT_EQ(vertex.find("#version 100\n\n#extension GL_EXT_draw_instanced : enable"), 0u)
            << suffix;
    }

    // The fragment source this time, into the same vector, which the call refills from the start.
    Qel::GLProgram::AssembleSources(*program, Qel::Program::kWireframe, true, segments, nullptr);
    // The wireframe version replaces the program's own kernel with a plain white one and comes
    // last, after the header segments.
    EXPECT_EQ(segments.back(), "void main(){gl_FragColor = vec4(1.0);}");
    // The wireframe version uses no masks, whatever the program's other versions have.
    EXPECT_EQ(segments[2], "#define MASK_COUNT 0\n");
}
